/*
 * Converts between the dialog's text, the ConfigRecord fields and mapping entries, and runs the
 * expansion board's device steps on a CUSBChannel. Fields are reached through Field, with the
 * eight addresses as one consecutive run. ReadMapping reports whether the tester answered but
 * returns the caches either way; SaveMapping and StoreFields write one step at a time and stop at
 * the first failure.
 */
#include "dialogs/expand_model.h"

#include <algorithm>

#include "files/leading_integer.h"

namespace veltra::expand {

namespace {

// Meaningful only for Address0 to Address7: Address3 gives 3. The default branches below reach it
// for just these eight, since Num, Rows and Cols have their own cases.
std::size_t addressIndex(Field field) {
    return static_cast<std::size_t>(field) - static_cast<std::size_t>(Field::Address0);
}

}  // namespace

std::uint8_t fieldValue(const ConfigRecord& config, Field field) {
    switch (field) {
        case Field::Num: return config.expandBoardNum();
        case Field::Rows: return config.expandBoardRow();
        case Field::Cols: return config.expandBoardCol();
        default: return config.expandBoardAddress(addressIndex(field));
    }
}

void setField(ConfigRecord& config, Field field, std::uint8_t value) {
    switch (field) {
        case Field::Num: config.setExpandBoardNum(value); break;
        case Field::Rows: config.setExpandBoardRow(value); break;
        case Field::Cols: config.setExpandBoardCol(value); break;
        default: config.setExpandBoardAddress(addressIndex(field), value); break;
    }
}

std::uint8_t byteOf(std::string_view text) {
    // Through uint32 so the mask keeps the lowest byte: 300 & 0xFF = 44.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(files::leadingInteger(text)) &
                                     0xFFu);
}

MappingRows defaultMapping(int rows, int cols) {
    // A negative product yields an empty list; with 2 rows and 10 columns head 13 = 10 x 1 + 3
    // gets (1, 3, 1, 5).
    MappingRows list(static_cast<std::size_t>(std::max(0, rows * cols)));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int k = cols * r + c;
            list[static_cast<std::size_t>(k)] = {
                static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c),
                static_cast<std::uint8_t>(k / 8), static_cast<std::uint8_t>(k % 8)};
        }
    }
    return list;
}

MappingEntry entryFromCells(const MappingCells& cells) {
    return {byteOf(cells[0]), byteOf(cells[1]), byteOf(cells[2]), byteOf(cells[3])};
}

MappingCells cellsOf(const MappingEntry& e) {
    // The uint8_t fields promote to int, so to_string gives digits, not characters.
    return {std::to_string(e.ROW), std::to_string(e.COL), std::to_string(e.ADDRESS),
            std::to_string(e.CHANNEL)};
}

std::optional<MappingEntry> MappingRead::entry(int k) const {
    if (k < 0 || k >= static_cast<int>(kMappingEntries)) return std::nullopt;
    return table.entry(static_cast<std::size_t>(k));
}

MappingRead ReadMapping(CUSBChannel& device) {
    MappingRead read;
    const bool config = device.LoadConfig();
    const bool mapping = device.ReadMappingTable();
    // answered records the replies, but rows, cols and table are taken from the caches whether or
    // not they came.
    read.answered = config && mapping;
    // Without a reply the caches show what they held (the fields show what
    // the reads leave).
    const ConfigRecord cached = device.config();
    read.rows = cached.expandBoardRow();
    read.cols = cached.expandBoardCol();
    read.table = device.mappingTable();
    return read;
}

SaveResult SaveMapping(CUSBChannel& device, const MappingRows& list, WorkProgress& progress) {
    SaveResult result;
    if (!device.LoadConfig()) {
        result.answered = false;
        return result;
    }
    const ConfigRecord config = device.config();
    result.heads = config.expandBoardRow() * config.expandBoardCol();
    // Rows past the 64 entries would wrap (entry k mod 256) onto the first
    // entries and overwrite heads that have rows of their own.
    const int count =
        std::min({result.heads, static_cast<int>(list.size()), static_cast<int>(kMappingEntries)});
    // With a 9 x 8 layout and a 72-row list, count is 64, and the progress range matches the
    // writes attempted.
    progress.progressRange(count);
    for (int k = 0; k < count; ++k) {
        if (progress.stopRequested()) {
            result.stopped = true;
            break;
        }
        // The unsent-report count is taken before each write; a change after it means that write
        // did not leave, and the loop ends with sent false.
        const std::uint64_t unsent = device.unsentReports();
        if (!device.SetMappingEntry(k, list[static_cast<std::size_t>(k)])) {
            result.answered = false;
            break;
        }
        // The tester acknowledges no write: an unplugged one shows only here.
        if (device.unsentReports() != unsent) {
            result.sent = false;
            break;
        }
        ++result.written;
        progress.progressStep();
    }
    return result;
}

bool StoreLayout(CUSBChannel& device, std::uint8_t rows, std::uint8_t cols) {
    // Both fields change inside one EditConfig call, unlike StoreFields, which spends one per
    // field.
    return device.EditConfig([&](ConfigRecord& config) {
        config.setExpandBoardRow(rows);
        config.setExpandBoardCol(cols);
    });
}

FieldsResult StoreFields(CUSBChannel& device, const std::array<std::uint8_t, kFieldCount>& values) {
    FieldsResult result;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // Each field is its own EditConfig, so an unanswered one leaves the earlier ones stored;
        // result.config is read from the cache even after a break.
        const bool stored = device.EditConfig(
            [&](ConfigRecord& config) { setField(config, kFieldOrder[i], values[i]); });
        if (!stored) break;
        ++result.stored;
    }
    result.config = device.config();
    return result;
}

}  // namespace veltra::expand
