/*
 * Reads one head's arrays, display order and settings from the tester, then writes them into
 * ChannelState. Each read yields a HeadRead carrying the bytes and whether the tester answered.
 * All reads finish before a single state.update applies them, so the head's lock is never held
 * across device I/O. An unanswered read leaves its field as it was. The Reload functions ask each
 * read once. The Load functions pass every read through ConnectionReads, which asks again and
 * stops sending after the first read that stays silent.
 */
#include "engine/head_loader.h"

#include <algorithm>
#include <optional>

#include "device/command_transfers.h"
#include "engine/board_record_loader.h"

namespace veltra {

namespace {

// The reads of one head's load at connection, in order. A head judged with a
// limit that was never read (zeros at the first connection) can pass a panel
// it should fail, so a lost reply is asked again, up to kIdentityAttempts
// times. A read that none of those answers means the tester fell silent: the
// reads after it are not sent.
class ConnectionReads {
public:
    // Read is any callable returning a HeadRead; it is called once per attempt.
    template <typename Read>
    HeadRead operator()(Read read) {
        HeadRead result;
        // Once silent_ is set this loop never runs: every later read sends nothing and returns a
        // default, unanswered HeadRead.
        for (int attempt = 0; attempt < CUSBChannel::kIdentityAttempts && !silent_; ++attempt) {
            result = read();
            if (result.answered) return result;
        }
        silent_ = true;
        return result;
    }
    // True only when every read of this object was answered within its attempts.
    bool complete() const { return !silent_; }

private:
    bool silent_ = false;
};

HeadRead fromOptional(const std::optional<RegisterBytes>& reply) {
    // No reply gives an unanswered read with default bytes, which the apply functions then ignore.
    HeadRead read;
    if (reply) {
        read.bytes = *reply;
        read.answered = true;
    }
    return read;
}

}  // namespace

HeadRead ReadHeadRegister(CUSBChannel& channel, std::uint8_t reg) {
    return fromOptional(ReadRegisterCommand(channel, reg));
}

HeadRead ReadHeadBoardArray(CUSBChannel& channel, BoardArray array, std::uint8_t board) {
    return fromOptional(TryReadBoardArray(channel, array, board));
}

HeadRead ReadHeadCustomOrder(CUSBChannel& channel, std::uint8_t board) {
    HeadRead read;
    if (const std::optional<CustomOrder> page = ReadCustomOrderPage(channel, board)) {
        // The page goes into the start of read.bytes; applyOrderRead takes it back out through
        // customOrderFrom.
        std::copy(page->bytes.begin(), page->bytes.end(), read.bytes.begin());
        read.answered = true;
    }
    return read;
}

void applyHeadRead(BoardRecord& head, BoardArray array, const HeadRead& read) {
    if (read.answered) applyBoardArray(head, array, read.bytes);
}

void applyOrderRead(BoardRecord& head, const HeadRead& read) {
    // applyCustomOrder's result is discarded: an invalid page leaves the current order in place.
    if (read.answered) applyCustomOrder(head, customOrderFrom(read.bytes));
}

void ReloadSingleBoardHead(CUSBChannel& channel, ChannelState& state, bool withPearson) {
    // Each register is asked once, without retries, and no display order is read. Only head (0, 0)
    // is written.
    const HeadRead reference = ReadHeadRegister(channel, kRegReference);
    const HeadRead high = ReadHeadRegister(channel, kRegThresholdHigh);
    const HeadRead low = ReadHeadRegister(channel, kRegThresholdLow);
    const HeadRead mask = ReadHeadRegister(channel, kRegMask);
    // The config is taken from the channel as it stands; nothing here asks the tester for it
    // again.
    const ConfigRecord config = channel.config();
    state.update(0, 0, [&](BoardRecord& head) {
        applyHeadRead(head, BoardArray::Reference, reference);
        applyHeadRead(head, BoardArray::ThresholdHigh, high);
        applyHeadRead(head, BoardArray::ThresholdLow, low);
        applyHeadRead(head, BoardArray::Mask, mask);
        applyConfigViewRange(head, config);
        // Without withPearson, PEARSONEN and PEARSONTHRES keep their current values.
        if (withPearson) applyConfigPearson(head, config);
    });
    state.GUIOVERD = config.guiOverd();
}

bool ReloadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col) {
    if (!ChannelState::inRange(row, col)) return false;
    // For example, expandBoardCol 4, row 1, col 2 gives board 6.
    const std::uint8_t board = boardNumber(channel.config().expandBoardCol(), row, col);
    const HeadRead reference = ReadHeadBoardArray(channel, BoardArray::Reference, board);
    const HeadRead high = ReadHeadBoardArray(channel, BoardArray::ThresholdHigh, board);
    const HeadRead low = ReadHeadBoardArray(channel, BoardArray::ThresholdLow, board);
    const HeadRead mask = ReadHeadBoardArray(channel, BoardArray::Mask, board);
    const BoardBlock block = channel.boardBlock();
    state.update(row, col, [&](BoardRecord& head) {
        applyHeadRead(head, BoardArray::Reference, reference);
        applyHeadRead(head, BoardArray::ThresholdHigh, high);
        applyHeadRead(head, BoardArray::ThresholdLow, low);
        applyHeadRead(head, BoardArray::Mask, mask);
        applyBoardBlock(head, block);
    });
    return true;
}

bool LoadSingleBoardHead(CUSBChannel& channel, ChannelState& state) {
    // The result of LoadConfig is not checked. config() below returns whatever the channel then
    // holds.
    channel.LoadConfig();
    // A single board is always a 1 x 1 grid.
    state.GUIROW = 1;
    state.GUICOL = 1;

    ConnectionReads reads;
    const auto reg = [&](std::uint8_t r) {
        return reads([&] { return ReadHeadRegister(channel, r); });
    };
    const HeadRead reference = reg(kRegReference);
    const HeadRead high = reg(kRegThresholdHigh);
    const HeadRead low = reg(kRegThresholdLow);
    // The order page comes from board 0. If an earlier register stayed silent, this read and the
    // mask read are not sent.
    const HeadRead order = reads([&] { return ReadHeadCustomOrder(channel, 0); });
    const HeadRead mask = reg(kRegMask);
    const ConfigRecord config = channel.config();

    state.update(0, 0, [&](BoardRecord& head) {
        applyHeadRead(head, BoardArray::Reference, reference);
        applyHeadRead(head, BoardArray::ThresholdHigh, high);
        applyHeadRead(head, BoardArray::ThresholdLow, low);
        applyOrderRead(head, order);
        applyHeadRead(head, BoardArray::Mask, mask);
        // Sets the view range and the Pearson settings together, unlike the reload, which can
        // leave the Pearson settings out.
        applyConfigRecord(head, config);
    });
    state.GUIOVERD = config.guiOverd();
    // False when a read stayed unanswered. The answered fields before it have still been applied.
    return reads.complete();
}

HeadLoad LoadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col) {
    // A 9 x 9 layout is accepted upstream; its ninth row and column have no
    // record, so there is nothing to read them into.
    if (!ChannelState::inRange(row, col)) return HeadLoad::NotInRecords;
    // The board number comes from the cached config's column count at this moment.
    const std::uint8_t board = boardNumber(channel.config().expandBoardCol(), row, col);

    ConnectionReads reads;
    const auto array = [&](BoardArray a) {
        return reads([&] { return ReadHeadBoardArray(channel, a, board); });
    };
    const HeadRead reference = array(BoardArray::Reference);
    const HeadRead high = array(BoardArray::ThresholdHigh);
    const HeadRead low = array(BoardArray::ThresholdLow);
    const HeadRead mask = array(BoardArray::Mask);
    const HeadRead order = reads([&] { return ReadHeadCustomOrder(channel, board); });
    // Only when this read refreshed the cache: otherwise it holds some other
    // board's block.
    std::optional<BoardBlock> block;
    // Adapts the optional block to ConnectionReads: answered means the block was read.
    reads([&] {
        block = TryReadBoardBlock(channel, board);
        HeadRead read;
        read.answered = block.has_value();
        return read;
    });

    state.update(row, col, [&](BoardRecord& head) {
        applyHeadRead(head, BoardArray::Reference, reference);
        applyHeadRead(head, BoardArray::ThresholdHigh, high);
        applyHeadRead(head, BoardArray::ThresholdLow, low);
        applyHeadRead(head, BoardArray::Mask, mask);
        applyOrderRead(head, order);
        // An unanswered block leaves the view range and the Pearson fields as they were.
        if (block) applyBoardBlock(head, *block);
    });
    // Unanswered tells LoadExpansionLayout to stop loading the remaining heads.
    return reads.complete() ? HeadLoad::Loaded : HeadLoad::Unanswered;
}

}  // namespace veltra
