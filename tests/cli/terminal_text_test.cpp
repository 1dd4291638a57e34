// Device text on its way to a terminal: no control character gets through raw.

#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace veltra::cli {
namespace {

TEST(TerminalText, EightBitDeviceTextIsEscaped) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"BRASTEL", "BRASTEL"},
        {"\x1b]0;X\x07", "\\x1b]0;X\\x07"},
        {"a\\b", "a\\\\b"},  // a backslash in the text cannot pose as an escape
        {std::string("\x7f\x9b\xff", 3), "\\x7f\\x9b\\xff"},
        {"tab\there\n", "tab\\x09here\\x0a"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;
}

TEST(TerminalText, UsbStringsKeepTheirCharactersButNotControls) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"VarnholtLinkV4", "VarnholtLinkV4"},
        {u"Gr\u00fc\u00dfe \u4e2d",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe4\xb8\xad"},
        {u"\x1b[2J", "\\x1b[2J"},
        {u"\u009b31m", "\\u009b31m"},  // C1 CSI
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\\ud800x"},  // lone surrogate
        {u"\\", "\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace veltra::cli
