#pragma once
// The raw-data file of one test head: the setting dialog's readings list kept
// between openings. One line per row of the list, top row first: its position
// (0 for the top row), 1 or 0 for its check box, then the 32 channel values in
// decimal, 34 fields separated by ","; lines end CR LF, none after the last,
// no header. Load inserts each line at the top of the list, so the rows come
// back in reverse order, labelled by their saved positions.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/channel_state.h"

namespace veltra::files {

struct RawDataRow {
    bool checked = true;
    ChannelValues values{};
};

struct RawDataLine {
    std::uint16_t label = 0;  // field 0
    bool checked = false;     // field 1 not 0
    ChannelValues values{};   // fields 2..33
    bool operator==(const RawDataLine&) const = default;
};

inline constexpr std::size_t kRawDataFields = 34;
// Longer lines are not read as rows.
inline constexpr std::size_t kRawDataMaxLine = 255;

// The file's text for the list rows, top first.
std::string formatRawData(const std::vector<RawDataRow>& rows);

struct ParsedRawData {
    std::vector<RawDataLine> lines;  // in file order
    // Lines that are not rows: no ",", fewer than 34 fields, or longer than
    // 255 characters. Empty lines are not counted.
    int skipped = 0;
};
// Every field is read as its leading decimal integer, cut to 16 bits.
ParsedRawData parseRawData(std::string_view text);

// "rawdata_<row>_<col>.csv".
std::string rawDataFileName(int row, int col);
// The folder "rawdata" under the user's data folder for the program:
// $XDG_DATA_HOME/veltraconduct/rawdata, or ~/.local/share/veltraconduct/rawdata.
std::filesystem::path defaultRawDataFolder();

struct SaveResult {
    bool ok = false;
    std::string error;  // what went wrong, for the operator
};
// Creates the folder when missing, then creates or truncates the file and
// writes the text in one piece.
SaveResult saveRawData(const std::filesystem::path& file, const std::vector<RawDataRow>& rows);

struct LoadResult {
    bool opened = false;
    ParsedRawData data;
};
LoadResult loadRawData(const std::filesystem::path& file);

}  // namespace veltra::files
