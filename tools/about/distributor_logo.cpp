/*
 * Maps a distributor code to a logo bitmap number by a linear search of a nine-entry table, and
 * falls back to the maker's logo when nothing matches.
 */
#include "tools/about/distributor_logo.h"

#include <array>
#include <string>

namespace veltra::about {

namespace {

struct LogoEntry {
    std::string_view code;
    int bitmap;
};

constexpr std::array<LogoEntry, 9> kLogos{{
    {"SELKRAN", 135},
    {"FENDRIX", 131},
    {"TORVALDINEX", 134},
    {"BRASTEL", 133},
    {"WEXFORDLIN", 148},
    {"MARVOLT", 149},
    {"PALMIR", 150},
    {"DENTRAVOS", 153},
    {"QUARSTEVIND", 155},
}};

}  // namespace

int logoBitmapFor(std::string_view distributorCode) {
    // Only ASCII a to z are raised, so "palmir" finds 150, while all other bytes stay as they are.
    std::string upper(distributorCode);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const LogoEntry& entry : kLogos) {
        if (entry.code == upper) return entry.bitmap;
    }
    return kMakerLogo;
}

}  // namespace veltra::about
