#include "tools/about/distributor_logo.h"

#include <gtest/gtest.h>

namespace veltra::about {
namespace {

TEST(DistributorLogo, ChosenByTheUpperCasedCode) {
    const struct {
        const char* code;
        int bitmap;
    } cases[] = {
        {"", 132},
        {"SELKRAN", 135},
        {"FENDRIX", 131},
        {"TORVALDINEX", 134},
        {"BRASTEL", 133},
        {"WEXFORDLIN", 148},
        {"MARVOLT", 149},
        {"PALMIR", 150},
        {"DENTRAVOS", 153},
        {"QUARSTEVIND", 155},
        // Stored in lower or mixed case: the same logo.
        {"selkran", 135},
        {"Quarstevind", 155},
        // Anything else: the maker's.
        {"UNKNOWN", 132},
        {"SELKRAN ", 132},
        {"SELKRA", 132},
    };
    for (const auto& c : cases) EXPECT_EQ(logoBitmapFor(c.code), c.bitmap) << '"' << c.code << '"';
}

}  // namespace
}  // namespace veltra::about
