/*
 * Reads one test head's reference, limits, mask, head fields and order page from the tester,
 * writes them back when the dialog commits, and then refreshes the program's copy of the head.
 * Each family takes its own path. The single board uses whole registers and the ConfigRecord
 * cache. The multi-board family uses per-board arrays and the shared BoardBlock cache, which it
 * holds under the command lock. Every read pairs its bytes with whether the tester answered, so
 * callers can fall back instead of trusting stray bytes. commitHeadSettings returns a CommitResult
 * whose block is what reloadHeadAfterSetting applies, so the reload has to follow the commit.
 */
#include "dialogs/head_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/board_record_loader.h"
#include "engine/head_loader.h"

namespace veltra::setting {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The bytes of one transfer, with a flag saying whether the tester answered it; callers must check
// answered before treating bytes as this head's.
struct Read {
    RegisterBytes bytes{};
    bool answered = false;
};

// An empty reply leaves bytes value-initialised (all zero) and answered false.
Read readRegister(CUSBChannel& channel, std::uint8_t reg) {
    Read read;
    if (auto reply = channel.TryReadRegister(reg)) {
        read.bytes = *reply;
        read.answered = true;
    }
    return read;
}

// ReadBoardArray reports its answer through the out-flag; its returned bytes are kept either way,
// and only answered says whether they belong to this board.
Read readBoardArray(CUSBChannel& channel, BoardArray array, std::uint8_t board) {
    Read read;
    read.bytes = channel.ReadBoardArray(array, board, &read.answered);
    return read;
}

// The lock is held across the pause and the memory read, so no other command can slip between
// them.
Read readOrderPage(CUSBChannel& channel, std::uint8_t board) {
    Lock command(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    Read read;
    if (auto reply = channel.TryReadMemory(customOrderAddress(board), CustomOrder::kSize)) {
        read.bytes = *reply;
        read.answered = true;
    }
    return read;
}

// A stored NaN becomes 0 so the dialog always has a number to show; infinities pass through
// unchanged.
double finiteOrZero(double value) { return std::isnan(value) ? 0.0 : value; }

// Copies the six threshold and view fields that ConfigRecord and BoardBlock share; the Pearson
// flag and threshold are filled by the caller, because the two types expose the flag differently.
template <typename Settings>
HeadFields fieldsOf(const Settings& settings) {
    HeadFields fields;
    fields.viewMax = settings.viewDataRangeMax();
    fields.viewMin = settings.viewDataRangeMin();
    fields.type = settings.type();
    fields.percentage = settings.percentage();
    fields.allowedThresHigh = settings.allowedThresHigh();
    fields.allowedThresLow = settings.allowedThresLow();
    return fields;
}

// Writes pearsonThres along with the six shared fields, but not pearsonEnabled, which each caller
// sets in its family's own way.
template <typename Settings>
void putFields(Settings& settings, const HeadFields& fields) {
    settings.setViewDataRangeMax(fields.viewMax);
    settings.setViewDataRangeMin(fields.viewMin);
    settings.setType(fields.type);
    settings.setPercentage(fields.percentage);
    settings.setAllowedThresHigh(fields.allowedThresHigh);
    settings.setAllowedThresLow(fields.allowedThresLow);
    settings.setPearsonThres(fields.pearsonThres);
}

// Packs the channel values into the 64-byte array used by both register and board-array writes.
std::array<std::uint8_t, 64> bytesOf(const ChannelValues& values) {
    std::array<std::uint8_t, 64> bytes{};
    encodeLe16Array(values, bytes);
    return bytes;
}

// Builds the order page from either the new table or the noted order and updates the head's order
// in state before the page goes to the tester; orderWritten is set only when the page is written.
void writeOrder(CUSBChannel& channel, ChannelState& state, std::uint8_t board, int row, int col,
                const HeadCommit& commit, CommitResult& result) {
    CustomOrder page;
    if (commit.customOrder) {
        if (!commit.invalidPositions.empty()) return;  // nothing of the order is written
        std::copy(commit.order.begin(), commit.order.end(), page.bytes.begin());
        // Byte 32 of the page carries the marker that puts the table in force.
        page.bytes[32] = CustomOrder::kInForce;
        state.update(row, col, [&](BoardRecord& head) { head.order = commit.order; });
    } else {
        // With the marker 0xAA the table bytes mean nothing; the head's own
        // order is written, the head shows the identity order from now on.
        const ChannelBytes noted = state.snapshot(row, col).order;
        // The table bytes keep the order state had noted; only the marker changes.
        std::copy(noted.begin(), noted.end(), page.bytes.begin());
        page.bytes[32] = CustomOrder::kNotInForce;
        state.update(row, col, [](BoardRecord& head) { head.order = identityOrder(); });
    }
    // The lock covers only the pause and the write; state has already been updated above without
    // it.
    Lock command(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    channel.WriteMemory(customOrderAddress(board), page.bytes, CustomOrder::kSize);
    result.orderWritten = true;
}

}  // namespace

std::uint8_t headBoard(const CUSBChannel& channel, int row, int col) {
    return boardNumber(channel.config().expandBoardCol(), row, col);
}

// Each part is read on its own: a part without an answer keeps its zero value and a false flag
// while the others still load. An unknown family returns with only family, row and col set.
HeadSettings loadHeadSettings(CUSBChannel& channel, DeviceFamily family, int row, int col) {
    HeadSettings s;
    s.family = family;
    s.row = row;
    s.col = col;
    if (family == DeviceFamily::SingleBoard) {
        const Read reference = readRegister(channel, kRegReference);
        const Read high = readRegister(channel, kRegThresholdHigh);
        const Read low = readRegister(channel, kRegThresholdLow);
        const Read mask = readRegister(channel, kRegMask);
        s.REFERENCE = decodeLe16Array(reference.bytes);
        s.THRESHOLD_HIGH = decodeLe16Array(high.bytes);
        s.THRESHOLD_LOW = decodeLe16Array(low.bytes);
        // MASK takes the register's leading bytes, while maskRegister keeps the whole register so
        // the commit can write its trailing bytes back unchanged.
        std::copy_n(mask.bytes.begin(), s.MASK.size(), s.MASK.begin());
        s.maskRegister = mask.bytes;
        s.answered.reference = reference.answered;
        s.answered.high = high.answered;
        s.answered.low = low.answered;
        s.answered.mask = mask.answered;

        // The fields come from the cached ConfigRecord without a transfer, which is why they are
        // marked answered unconditionally.
        const ConfigRecord config = channel.config();
        s.fields = fieldsOf(config);
        s.fields.pearsonEnabled = config.flag(CONFIG_PEARSONEN);
        s.fields.pearsonThres = finiteOrZero(config.pearsonThres());
        s.answered.fields = true;
    } else if (family == DeviceFamily::MultiBoard) {
        s.board = headBoard(channel, row, col);
        const Read reference = readBoardArray(channel, BoardArray::Reference, s.board);
        const Read high = readBoardArray(channel, BoardArray::ThresholdHigh, s.board);
        const Read low = readBoardArray(channel, BoardArray::ThresholdLow, s.board);
        const Read mask = readBoardArray(channel, BoardArray::Mask, s.board);
        s.REFERENCE = decodeLe16Array(reference.bytes);
        s.THRESHOLD_HIGH = decodeLe16Array(high.bytes);
        s.THRESHOLD_LOW = decodeLe16Array(low.bytes);
        std::copy_n(mask.bytes.begin(), s.MASK.size(), s.MASK.begin());
        s.answered.reference = reference.answered;
        s.answered.high = high.answered;
        s.answered.low = low.answered;
        s.answered.mask = mask.answered;
        {
            // The cache holds whichever board was read last: take it at once.
            Lock command(channel.commandLock);
            // A failed block read leaves the fields at their defaults and answered.fields false.
            if (channel.ReadBoardBlock(s.board)) {
                const BoardBlock block = channel.boardBlock();
                s.fields = fieldsOf(block);
                s.fields.pearsonEnabled = block.pearsonEnabled();
                s.fields.pearsonThres = finiteOrZero(block.pearsonThres());
                s.answered.fields = true;
            }
        }
    } else {
        // An unknown family skips the order page read too.
        return s;
    }
    // The single board's order page is the one of board 0.
    const Read order = readOrderPage(channel, family == DeviceFamily::MultiBoard ? s.board : 0);
    s.orderPage = customOrderFrom(order.bytes);
    s.answered.order = order.answered;
    return s;
}

// Single board and unknown family both give head (0, 0); the multi-board family looks the board
// number up in the mapping table.
HeadPosition rawDataSource(const CUSBChannel& channel, DeviceFamily family, std::uint8_t board) {
    if (family != DeviceFamily::MultiBoard) return {};
    const MappingEntry entry = channel.mappingTable().entry(board);
    return {entry.ROW, entry.COL};
}

// Writes the mask, the high limits, the low limits and the reference in that order, then the head
// fields, then the order page. An unknown family writes nothing and returns a default result.
CommitResult commitHeadSettings(CUSBChannel& channel, ChannelState& state, DeviceFamily family,
                                int row, int col, const HeadCommit& commit) {
    CommitResult result;
    if (family == DeviceFamily::SingleBoard) {
        // With the loaded register, its bytes after the mask go back as they were read; without
        // it, EditRegister edits the register's current content.
        if (commit.maskRegister) {
            RegisterBytes mask = *commit.maskRegister;
            std::copy(commit.MASK.begin(), commit.MASK.end(), mask.begin());
            channel.WriteRegister(kRegMask, mask);
        } else {
            channel.EditRegister(kRegMask, [&](RegisterBytes& mask) {
                std::copy(commit.MASK.begin(), commit.MASK.end(), mask.begin());
            });
        }
        channel.WriteRegister(kRegThresholdHigh, bytesOf(commit.THRESHOLD_HIGH));
        channel.WriteRegister(kRegThresholdLow, bytesOf(commit.THRESHOLD_LOW));
        channel.WriteRegister(kRegReference, bytesOf(commit.REFERENCE));
        // One command lock over LoadConfig, the edit and StoreConfig: another
        // thread's change to register 249 cannot fall between them.
        result.fieldsWritten = channel.EditConfig([&](ConfigRecord& config) {
            putFields(config, commit.fields);
            config.setFlag(CONFIG_PEARSONEN, commit.fields.pearsonEnabled);
        });
        // The single board uses board 0's page and head (0, 0) in state.
        writeOrder(channel, state, 0, 0, 0, commit, result);
    } else if (family == DeviceFamily::MultiBoard) {
        const std::uint8_t board = headBoard(channel, row, col);
        // Bytes past MASK's length stay zero in the 64-byte board array.
        std::array<std::uint8_t, 64> mask{};
        std::copy(commit.MASK.begin(), commit.MASK.end(), mask.begin());
        channel.WriteBoardArray(BoardArray::Mask, board, mask);
        channel.WriteBoardArray(BoardArray::ThresholdHigh, board, bytesOf(commit.THRESHOLD_HIGH));
        channel.WriteBoardArray(BoardArray::ThresholdLow, board, bytesOf(commit.THRESHOLD_LOW));
        channel.WriteBoardArray(BoardArray::Reference, board, bytesOf(commit.REFERENCE));
        {
            // The block cache is shared with every other board's reader: read,
            // edit and write it under one hold. Without an answer the cache
            // holds another board's bytes, which must not land on this board.
            Lock command(channel.commandLock);
            // If the block read fails, neither fieldsWritten nor block is set, so the reload later
            // skips the block.
            if (channel.ReadBoardBlock(board)) {
                BoardBlock block = channel.boardBlock();
                putFields(block, commit.fields);
                block.setPearsonEnabled(commit.fields.pearsonEnabled);
                channel.setBoardBlock(block);
                channel.WriteBoardBlock(board);
                result.fieldsWritten = true;
                result.block = block;
            }
        }
        writeOrder(channel, state, board, row, col, commit, result);
    }
    return result;
}

// The single board delegates to ReloadSingleBoardHead and does not use commit. The multi-board
// family reloads only when withPearson is set, and an unknown family does nothing.
void reloadHeadAfterSetting(CUSBChannel& channel, ChannelState& state, DeviceFamily family, int row,
                            int col, bool withPearson, const CommitResult& commit) {
    if (family == DeviceFamily::SingleBoard) {
        ReloadSingleBoardHead(channel, state, withPearson);
    } else if (family == DeviceFamily::MultiBoard && withPearson) {
        // A head outside the state's range has no record to refresh, so nothing is read.
        if (!ChannelState::inRange(row, col)) return;
        const std::uint8_t board = headBoard(channel, row, col);
        const Read reference = readBoardArray(channel, BoardArray::Reference, board);
        const Read high = readBoardArray(channel, BoardArray::ThresholdHigh, board);
        const Read low = readBoardArray(channel, BoardArray::ThresholdLow, board);
        const Read mask = readBoardArray(channel, BoardArray::Mask, board);
        // Only answered arrays replace the head's values; unanswered ones leave state as it was,
        // and the block applies only if the commit actually wrote it.
        state.update(row, col, [&](BoardRecord& head) {
            if (reference.answered) applyBoardArray(head, BoardArray::Reference, reference.bytes);
            if (high.answered) applyBoardArray(head, BoardArray::ThresholdHigh, high.bytes);
            if (low.answered) applyBoardArray(head, BoardArray::ThresholdLow, low.bytes);
            if (mask.answered) applyBoardArray(head, BoardArray::Mask, mask.bytes);
            if (commit.block) applyBoardBlock(head, *commit.block);
        });
    }
}

}  // namespace veltra::setting
