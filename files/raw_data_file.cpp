/*
 * Writes and reads the raw-data CSV of one test head. saveRawData creates the folder if needed,
 * then writes the text from formatRawData in one piece. loadRawData reads the whole file and
 * passes it to parseRawData, which splits it into lines and comma-separated fields. The path is
 * made from defaultRawDataFolder and rawDataFileName. A failed save returns a reason for the
 * operator; a file that cannot be opened loads as opened false with no lines.
 */
#include "files/raw_data_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "files/leading_integer.h"

namespace veltra::files {

namespace {

// An empty line, or one of only spaces and tabs, is dropped before the checks, so it is neither
// read nor counted in skipped.
bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string formatRawData(const std::vector<RawDataRow>& rows) {
    std::string text;
    // The separator goes before every row but the first, so two rows give "0,1,...\r\n1,0,..."
    // with no line end after the last row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += std::to_string(i);
        // The position written is the loop index, so the top row is always 0 whatever label it was
        // loaded with.
        text += rows[i].checked ? ",1," : ",0,";
        for (std::size_t ch = 0; ch < rows[i].values.size(); ++ch) {
            if (ch > 0) text += ',';
            text += std::to_string(rows[i].values[ch]);
        }
    }
    return text;
}

ParsedRawData parseRawData(std::string_view text) {
    ParsedRawData parsed;
    while (!text.empty()) {
        // Lines are cut at LF and a trailing CR is removed below, so files with CR LF and files
        // with bare LF both read.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When there is no LF left, the rest of the text is the last line and the loop ends after
        // it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (blank(line)) continue;
        // Overlong lines and lines without any comma count as skipped before they are split.
        if (line.size() > kRawDataMaxLine || line.find(',') == std::string_view::npos) {
            ++parsed.skipped;
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t from = 0;
        // Each comma ends a field and the stretch after the last comma is one more field, so
        // "1,,2" gives three fields with an empty middle one. When comma is npos, substr runs to
        // the end of the line.
        while (true) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        // A line with fewer than 34 fields is skipped; fields past the 34th are accepted and never
        // read.
        if (fields.size() < kRawDataFields) {
            ++parsed.skipped;
            continue;
        }
        RawDataLine row;
        row.label = leadingInteger16(fields[0]);
        row.checked = leadingInteger16(fields[1]) != 0;
        for (std::size_t ch = 0; ch < row.values.size(); ++ch) {
            row.values[ch] = leadingInteger16(fields[2 + ch]);
        }
        parsed.lines.push_back(row);
    }
    return parsed;
}

std::string rawDataFileName(int row, int col) {
    return "rawdata_" + std::to_string(row) + "_" + std::to_string(col) + ".csv";
}

std::filesystem::path defaultRawDataFolder() {
    std::filesystem::path base;
    // XDG_DATA_HOME is used only when it is an absolute path. An empty or relative value falls
    // through to HOME, and without HOME the current directory is the base.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::current_path();
    }
    return base / "veltraconduct" / "rawdata";
}

SaveResult saveRawData(const std::filesystem::path& file, const std::vector<RawDataRow>& rows) {
    SaveResult result;
    std::error_code ec;
    // A bare file name has no parent path, and no folder is created.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            result.error = ec.message();
            return result;
        }
    }
    const std::string text = formatRawData(rows);
    // errno is cleared so that a value left by an earlier call is not reported. When the stream
    // fails without setting errno, fixed text is used.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        result.error = errno ? std::strerror(errno) : "cannot be created";
        return result;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a write error that shows up only at the flush is still caught
    // by the check after it.
    out.close();
    if (!out) {
        result.error = errno ? std::strerror(errno) : "cannot be written";
        return result;
    }
    result.ok = true;
    return result;
}

LoadResult loadRawData(const std::filesystem::path& file) {
    LoadResult result;
    std::error_code ec;
    // A directory is turned down before the open, so it reads as not opened rather than as an
    // empty file.
    if (std::filesystem::is_directory(file, ec)) return result;
    std::ifstream in(file, std::ios::binary);
    if (!in) return result;
    result.opened = true;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    result.data = parseRawData(text);
    return result;
}

}  // namespace veltra::files
