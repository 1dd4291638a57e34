#pragma once
// One test head's settings as the tester keeps them: read for the setting
// dialog (and veltractl head), written back by the dialog's OK, and the
// reload of the program's copy of the head that follows. Every transfer takes
// the command lock for itself alone, so acquisition goes on between them.
//
// A read the tester did not answer is marked as such: its bytes belong to
// some other command and are neither shown as the head's nor written back.

#include <cstdint>
#include <optional>
#include <vector>

#include "device/usb_channel.h"
#include "engine/channel_state.h"

namespace veltra::setting {

// The fields of the ConfigRecord (single board) or BoardBlock (expansion board)
// that belong to the head.
struct HeadFields {
    std::uint16_t viewMax = 0;
    std::uint16_t viewMin = 0;
    std::uint8_t type = 0;  // non-zero: percentage method
    std::uint16_t percentage = 0;
    std::uint16_t allowedThresHigh = 0;
    std::uint16_t allowedThresLow = 0;
    bool pearsonEnabled = false;
    double pearsonThres = 0.0;  // a stored NaN reads as 0
    bool operator==(const HeadFields&) const = default;
};

struct HeadSettings {
    DeviceFamily family = DeviceFamily::Unknown;
    int row = 0;
    int col = 0;
    std::uint8_t board = 0;  // multi-board: (EXPANDBOARDCOL x row + col) mod 256

    ChannelValues REFERENCE{};
    ChannelValues THRESHOLD_HIGH{};
    ChannelValues THRESHOLD_LOW{};
    ChannelBytes MASK{};
    RegisterBytes maskRegister{};  // single board: register 253 whole, as read
    HeadFields fields;
    CustomOrder orderPage;

    struct Answered {
        bool reference = false;
        bool high = false;
        bool low = false;
        bool mask = false;
        bool fields = false;  // the BoardBlock read (single board: the cache, always)
        bool order = false;
    } answered;
};

// Board number of head (row, col) from the ConfigRecord cache.
std::uint8_t headBoard(const CUSBChannel& channel, int row, int col);

// The dialog's load, in its order. Single board: registers 250, 251, 252, 253,
// the fields from the ConfigRecord cache (no transfer), then 20 ms and the
// order page of board 0. Multi-board: the four arrays of board n (each after
// 20 ms), its BoardBlock, then 20 ms and its order page. Another device type
// reads nothing.
HeadSettings loadHeadSettings(CUSBChannel& channel, DeviceFamily family, int row, int col);

// Where the preview's raw values come from: head (0, 0) for the single board,
// the head that mapping entry n names for the multi-board family.
struct HeadPosition {
    int row = 0;
    int col = 0;
};
HeadPosition rawDataSource(const CUSBChannel& channel, DeviceFamily family, std::uint8_t board);

// What OK writes.
struct HeadCommit {
    ChannelBytes MASK{};
    ChannelValues THRESHOLD_HIGH{};
    ChannelValues THRESHOLD_LOW{};
    ChannelValues REFERENCE{};
    // Single board: register 253 as the load read it; its bytes after the mask
    // are written back as they were. Without it the register is read first.
    std::optional<RegisterBytes> maskRegister;
    HeadFields fields;
    bool customOrder = false;
    ChannelBytes order{};               // the new table when customOrder
    std::vector<int> invalidPositions;  // entries above 31: the order is not written
};

struct CommitResult {
    bool fieldsWritten = false;  // ConfigRecord / BoardBlock (false: its read got no answer)
    bool orderWritten = false;
    // The board block as written (multi-board), for the reload.
    std::optional<BoardBlock> block;
};

// The commit of OK, transfer by transfer in the family's order; the head's
// order in state (head (0, 0) for the single board, (row, col) otherwise)
// follows the order page written.
CommitResult commitHeadSettings(CUSBChannel& channel, ChannelState& state, DeviceFamily family,
                                int row, int col, const HeadCommit& commit);

// The caller's reload after OK. Single board: registers 250..253 into head
// (0, 0), view range from the ConfigRecord cache, GUIOVERD, and with
// withPearson the Pearson fields. Multi-board (only withPearson, i.e. from the
// grid's context menu): the four arrays of board n into head (row, col), view
// range and Pearson from the block the commit wrote.
void reloadHeadAfterSetting(CUSBChannel& channel, ChannelState& state, DeviceFamily family, int row,
                            int col, bool withPearson, const CommitResult& commit);

}  // namespace veltra::setting
