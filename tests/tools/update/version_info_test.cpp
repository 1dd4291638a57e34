/*
 * Checks readProfileString, which takes an INI text, a section and a key and returns the value, or
 * an empty string when nothing matches. A table walks the matching rules case by case; a second
 * test checks the cut at kMaxProfileValue, counted in characters, not bytes.
 */
#include "tools/update/version_info.h"

#include <gtest/gtest.h>

namespace veltra::update {
namespace {

TEST(ReadProfileString, FindsTheValueAsThePrivateProfileReaderDoes) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    };
    // Names match whatever their case, and spaces around names and values are dropped. Quotes are
    // removed only when both ends match, a value may itself hold '=', lines starting with ';' are
    // skipped, the first of two equal keys wins, and only the first section of a name is searched.
    const Case cases[] = {
        {"[VERSION]\r\nver=1.0.0.35\r\n", "VERSION", "ver", "1.0.0.35"},
        {"[version]\nVER = 1.0.0.35 \n", "VERSION", "ver", "1.0.0.35"},
        {"  [ VERSION ]  \n  ver  =  2.0  \n", "VERSION", "ver", "2.0"},
        {"\xEF\xBB\xBF[VERSION]\nver=1.0\n", "VERSION", "ver", "1.0"},
        {"[INFO]\ninfo=\"quoted notes\"\n", "INFO", "info", "quoted notes"},
        {"[INFO]\ninfo='single'\n", "INFO", "info", "single"},
        {"[INFO]\ninfo=\"unmatched'\n", "INFO", "info", "\"unmatched'"},
        {"[INFO]\ninfo=a=b\n", "INFO", "info", "a=b"},
        {"[INFO]\ninfo=修复了若干问题\n", "INFO", "info", "修复了若干问题"},
        // Comments, other sections, the first of duplicates.
        {"[VERSION]\n;ver=9.9\nver=1.0\n", "VERSION", "ver", "1.0"},
        {"[URL]\nver=9.9\n[VERSION]\nver=1.0\n", "VERSION", "ver", "1.0"},
        {"[VERSION]\nver=1.0\nver=2.0\n", "VERSION", "ver", "1.0"},
        {"[VERSION]\nx=1\n[VERSION]\nver=2.0\n", "VERSION", "ver", ""},
        // Nothing there.
        {"[VERSION]\nversion=1.0\n", "VERSION", "ver", ""},
        {"ver=1.0\n", "VERSION", "ver", ""},
        {"", "VERSION", "ver", ""},
        {"<html>404</html>", "VERSION", "ver", ""},
        {"[VERSION]\nver\n", "VERSION", "ver", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readProfileString(c.text, c.section, c.key), c.value) << c.text;
    }
}

TEST(ReadProfileString, CutsALongValueToItsLengthInCharacters) {
    // 600 characters, beyond the limit, both in ASCII and in three-byte characters.
    const std::string ascii(600, 'a');
    EXPECT_EQ(readProfileString("[INFO]\ninfo=" + ascii + "\n", "INFO", "info"),
              std::string(kMaxProfileValue, 'a'));
    std::string chinese;
    for (int i = 0; i < 600; ++i) chinese += "新";
    const std::string read = readProfileString("[INFO]\ninfo=" + chinese, "INFO", "info");
    // Each of these characters is three bytes in UTF-8, so the cut at kMaxProfileValue characters
    // is three times as many bytes and never splits one.
    EXPECT_EQ(read.size(), kMaxProfileValue * 3);  // whole characters only
    EXPECT_EQ(read, chinese.substr(0, kMaxProfileValue * 3));
}

}  // namespace
}  // namespace veltra::update
