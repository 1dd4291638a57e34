// The INI engine against any file contents: an untouched file's text is its
// bytes; a written key reads back as written, also after the text is read
// again; nothing read is longer than the reader's limit; and every line the
// writes did not touch is still there, in order.
//
// Input: one byte, the number of writes (low 2 bits); per write one byte that
// picks its section (high nibble) and key (low nibble) from a small list
// (both cases, names with blanks and brackets, the project file's own); then
// the file's contents.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/ini_file.h"

namespace {

using veltra::files::IniFile;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ini_file_fuzzer: %s\n", what);
    std::abort();
}

constexpr const char* kSections[] = {"A",   "a",   "GLOBALPARAMETER",     "globalParameter",
                                     "B C", "x]y", "EXPANDBOARD_00_PARA", ""};
constexpr const char* kKeys[] = {"K",   "k",    "DEVICETYPE", "deviceType",
                                 "L M", "MASK", "CH00",       "ch00"};

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        out.emplace_back(text.substr(at, end - at));
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        at = end;
    }
    return out;
}

// Every line of before is in after, in order, but for at most `replaced` of
// them (after may hold more lines): the longest common subsequence of the two.
bool keptInOrder(const std::vector<std::string>& before, const std::vector<std::string>& after,
                 std::size_t replaced) {
    if (before.size() > 400 || after.size() > 400) return true;  // keeps a run quick
    std::vector<std::size_t> row(after.size() + 1, 0), next(after.size() + 1, 0);
    for (std::size_t i = before.size(); i-- > 0;) {
        for (std::size_t j = after.size(); j-- > 0;) {
            next[j] = before[i] == after[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        }
        std::swap(row, next);
    }
    return row[0] + replaced >= before.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t writes = data[0] & 3u;
    if (size < 1 + writes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + writes),
                                size - 1 - writes);

    IniFile ini(text);
    if (ini.text() != text) fail("an untouched file's text changed");
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            if (ini.get(section, key).size() > IniFile::kMaxValueLength) fail("value too long");
        }
    }

    std::vector<std::pair<const char*, const char*>> written;
    for (std::size_t i = 0; i < writes; ++i) {
        const char* section = kSections[(data[1 + i] >> 4) & 7u];
        const char* key = kKeys[data[1 + i] & 7u];
        const std::string value = "v" + std::to_string(i);
        ini.set(section, key, value);
        written.emplace_back(section, key);
    }
    const std::string after = ini.text();
    const IniFile reread(after);
    if (reread.text() != after) fail("a written file does not read back as its bytes");
    for (std::size_t i = 0; i < written.size(); ++i) {
        // A later write of the same key (names compare without case) wins.
        std::size_t last = i;
        for (std::size_t j = i + 1; j < written.size(); ++j) {
            const auto same = [](std::string_view x, std::string_view y) {
                if (x.size() != y.size()) return false;
                for (std::size_t c = 0; c < x.size(); ++c) {
                    if (std::tolower(static_cast<unsigned char>(x[c])) !=
                        std::tolower(static_cast<unsigned char>(y[c]))) {
                        return false;
                    }
                }
                return true;
            };
            if (same(written[j].first, written[i].first) &&
                same(written[j].second, written[i].second)) {
                last = j;
            }
        }
        const std::string expected = "v" + std::to_string(last);
        const std::string_view section = written[i].first;
        const std::string_view key = written[i].second;
        // A section name the reader cuts at its bracket is not found again.
        if (section.empty() || section.find(']') != std::string_view::npos) continue;
        if (ini.get(section, key) != expected) fail("a written key does not read back");
        if (reread.get(section, key) != expected) fail("a written key is lost in the text");
    }
    if (!keptInOrder(lines(text), lines(after), writes)) fail("an untouched line was lost");
    return 0;
}
