#pragma once
// The release history of the about box: fixed text built into the program,
// one row per release of the program, the firmware and the bootloader,
// oldest first (the list inserts each row at its top, so the newest release
// shows first). Release 11 has two rows.

#include <array>
#include <span>
#include <string_view>

namespace veltra::about {

struct ReleaseColumn {
    std::string_view header;
    int width;  // pixels
};

// Num, the release date, and a version with its description for the program,
// the firmware and the bootloader.
inline constexpr std::array<ReleaseColumn, 8> kReleaseColumns{{
    {"Num", 60},
    {"Data", 100},
    {"App Ver", 100},
    {"Description", 200},
    {"FW Ver", 100},
    {"Description", 200},
    {"BootLoader Ver", 120},
    {"Description", 200},
}};

using ReleaseRow = std::array<std::string_view, 8>;

// 35 rows, oldest first; UTF-8.
std::span<const ReleaseRow> releaseHistory();

}  // namespace veltra::about
