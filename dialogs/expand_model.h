#pragma once
// The expansion board setting without its widget: the fields it edits in the
// ConfigRecord, the mapping list's rows, and its device work (Read, Save,
// Save&Apply, OK). CExpandDlg shows it; veltractl layout runs the same code.
//
// Every number typed into a field or cell is read as its leading decimal
// integer and kept as its lowest 8 bits; nothing else is checked. Each device
// step is a transaction of the device layer: a read that went unanswered
// writes nothing, and nothing is written after it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/usb_channel.h"
#include "engine/work_progress.h"

namespace veltra::expand {

// The eleven fields, in the order OK stores them.
enum class Field {
    Num,  // EXPANDBOARDNUM
    Address0,
    Address1,
    Address2,
    Address3,
    Address4,
    Address5,
    Address6,
    Address7,  // EXPANDBOARDADDRESS 0..7
    Rows,      // EXPANDBOARDROW
    Cols,      // EXPANDBOARDCOL
};
inline constexpr std::size_t kFieldCount = 11;
inline constexpr std::array<Field, kFieldCount> kFieldOrder = {
    Field::Num,      Field::Address0, Field::Address1, Field::Address2,
    Field::Address3, Field::Address4, Field::Address5, Field::Address6,
    Field::Address7, Field::Rows,     Field::Cols};

std::uint8_t fieldValue(const ConfigRecord& config, Field field);
void setField(ConfigRecord& config, Field field, std::uint8_t value);

// Leading decimal integer (0 when none), its lowest 8 bits: "300" gives 44.
std::uint8_t byteOf(std::string_view text);

// The mapping list: row k is head k's entry (Row, Col, Index, Channel).
using MappingRows = std::vector<MappingEntry>;
inline constexpr int kMappingColumns = 4;  // after "Num"
using MappingCells = std::array<std::string, kMappingColumns>;

// R x C rows: head k = C x r + c gets (r, c, k / 8, k mod 8).
MappingRows defaultMapping(int rows, int cols);
MappingEntry entryFromCells(const MappingCells& cells);
MappingCells cellsOf(const MappingEntry& entry);

// Read (the list's Read button): LoadConfig, then ReadMappingTable. Rows past
// the table's 64 entries have no entry.
struct MappingRead {
    bool answered = false;  // both reads got their replies
    int rows = 0;           // EXPANDBOARDROW x EXPANDBOARDCOL as loaded
    int cols = 0;
    MappingTable table;
    std::optional<MappingEntry> entry(int k) const;
};
MappingRead ReadMapping(CUSBChannel& device);

// Save: LoadConfig; with EXPANDBOARDROW x EXPANDBOARDCOL heads, head k's row of
// the list goes to entry k, one SetMappingEntry per row (each its own hold of
// the command lock, so the acquisition runs between rows). Heads without a row
// in the list, and heads past the table's 64 entries, are not written. One
// progress step per row written; a stop ends it between rows.
struct SaveResult {
    bool answered = true;  // false: a read went unanswered, nothing written after it
    // false: entry `written` did not reach the tester (unplugged); nothing sent after it
    bool sent = true;
    bool stopped = false;
    int heads = 0;    // R x C as loaded
    int written = 0;  // entries written
};
SaveResult SaveMapping(CUSBChannel& device, const MappingRows& list, WorkProgress& progress);

// Save&Apply's store: EXPANDBOARDROW and EXPANDBOARDCOL in one read-modify-write.
bool StoreLayout(CUSBChannel& device, std::uint8_t rows, std::uint8_t cols);

// OK: each field its own read-modify-write of register 249, in kFieldOrder.
// Stops at the first that went unanswered.
struct FieldsResult {
    std::size_t stored = 0;  // fields stored, from the first on
    ConfigRecord config;     // the cache after the last store
    bool complete() const { return stored == kFieldCount; }
};
FieldsResult StoreFields(CUSBChannel& device, const std::array<std::uint8_t, kFieldCount>& values);

}  // namespace veltra::expand
