/*
 * Escapes device-supplied text for the terminal: one overload walks 8-bit bytes, the other walks
 * UTF-16 code units, joining surrogate pairs into UTF-8. Both write anything that could act as a
 * control sequence as a hex escape and double the backslash, so escaped text cannot be confused
 * with the same characters sent by the device.
 */
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace veltra::cli {

namespace {

void appendEscape(std::string& out, const char* format, std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    out += text;
}

// Code points reaching here are at most 0x10FFFF and never lone surrogates, which the caller
// escapes first; 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string printable(const std::string& deviceText) {
    std::string out;
    for (char ch : deviceText) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(ch);
        } else {
            // Bytes 0x80 and above are escaped too: 0x1B gives "\x1b", 0xE9 gives "\xe9".
            appendEscape(out, "\\x%02x", byte);
        }
    }
    return out;
}

std::string printable(const std::u16string& usbText) {
    std::string out;
    for (std::size_t i = 0; i < usbText.size(); ++i) {
        const char16_t u = usbText[i];
        if (u == u'\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7F) {
            appendEscape(out, "\\x%02x", u);
        } else if (u >= 0x80 && u <= 0x9F) {
            appendEscape(out, "\\u%04x", u);
        } else if (isHighSurrogate(u) && i + 1 < usbText.size() && isLowSurrogate(usbText[i + 1])) {
            const std::uint32_t cp = 0x10000 + ((std::uint32_t(u) - 0xD800) << 10) +
                                     (std::uint32_t(usbText[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendEscape(out, "\\u%04x", u);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace veltra::cli
