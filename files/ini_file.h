#pragma once
// An INI file read and written key by key, the way the Windows private-profile
// functions do it, so that files travel between this program and the testers'
// Windows stations unchanged:
// - a [SECTION] line opens a section; a key line is KEY=value; lines are
//   trimmed; a line starting with ';' is a comment;
// - sections and keys are found without regard to case; of duplicates the
//   first one counts, for reading and for writing;
// - a missing key reads as the empty text; a value loses one pair of matching
//   quotes around it, and at most kMaxValueLength characters of it are read;
// - writing replaces an existing key's line with KEY=value, adds a missing key
//   after the last key of its section and a missing section at the end of the
//   file; every other line stays byte for byte as it was; new lines end CR LF.
//
// All edits happen in memory; save() writes the whole text once, through a
// temporary file in the same folder that is then renamed over the file, so a
// crash or a full disk never leaves half a file behind.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltra::files {

class IniFile {
public:
    // What the reader gives of a value at most (the reader's 510-byte buffer).
    static constexpr std::size_t kMaxValueLength = 509;
    // Larger files are refused: a settings file of every board is some 100 KiB.
    static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;

    IniFile() = default;
    explicit IniFile(std::string_view text);

    // The value of key in section: trimmed, one pair of quotes taken off, cut
    // to kMaxValueLength characters; empty when either is missing.
    std::string get(std::string_view section, std::string_view key) const;
    bool contains(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;
    // Sets key in section to value (creating both when missing). A value is
    // one line: it is kept up to its first CR or LF.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file as it stands, every line with its own line end.
    std::string text() const;

    struct Load;
    // A missing file is an empty document (existed false); a file that exists
    // but cannot be read gives the reason in error, as do a path that is no
    // regular file (a folder, a named pipe, a device) and a file larger than
    // kMaxFileSize.
    static Load load(const std::filesystem::path& path);
    // Writes text() to path through a temporary file in the same folder and a
    // rename. Empty on success, else the reason (the file is then as it was).
    std::string save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string content;  // without its line end
        std::string end;      // "\r\n", "\n", "\r" or "" (the last line of a file)
        std::string key;      // lower-cased key of a key line, else empty
        bool isKey = false;
    };
    struct Section {
        std::string name;  // lower-cased; empty for the lines before the first section
        bool hasHeader = false;
        std::vector<Line> lines;  // the header line first when hasHeader
    };

    const Line* findKey(std::string_view section, std::string_view key) const;
    void index();

    std::vector<Section> sections_;
    // First section of each lower-cased name.
    std::unordered_map<std::string, std::size_t> byName_;
};

struct IniFile::Load {
    IniFile file;
    bool existed = false;
    std::string error;  // empty when the file was read or is missing
};

}  // namespace veltra::files
