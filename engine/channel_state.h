#pragma once
// The program's working copy of the test set-up and the last measurements: 8 x 8
// test heads of 32 channels each, and the grid-level fields.
//
// Sharing: the acquisition thread writes rawData while the GUI thread paints,
// judges and edits. Each head has a small lock held only to copy fields in or
// out, never across device I/O. Readers take a snapshot and work on the copy.
// Every write bumps the head's version, so a painter can tell cheaply which heads
// changed since it last looked.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "device/protocol.h"

namespace veltra {

inline constexpr int kMaxHeadRows = 8;
inline constexpr int kMaxHeadCols = 8;
inline constexpr int kHeadChannels = kChannels;

using ChannelValues = std::array<std::uint16_t, kHeadChannels>;
using ChannelBytes = std::array<std::uint8_t, kHeadChannels>;

ChannelBytes identityOrder();

struct BoardRecord {
    ChannelValues THRESHOLD_HIGH{};
    ChannelValues THRESHOLD_LOW{};
    ChannelBytes MASK{};  // 0 open, 1 closed, 2 shown grey and not judged
    ChannelValues rawData{};
    ChannelValues REFERENCE{};
    ChannelBytes order = identityOrder();  // channel shown at display position i
    double VIEWDATARANGE_MAX = 8000.0;
    double VIEWDATARANGE_MIN = 0.0;
    ChannelBytes excessMark{};
    std::uint8_t PEARSONEN = 0;
    double pearsonR = 0.0;
    double PEARSONTHRES = 0.0;
    // The latest reading of this head got no reply: rawData is older than the
    // panel now in the fixture, so nothing may be judged from it.
    bool noData = false;

    bool operator==(const BoardRecord&) const = default;
};

// Head (row r, column c) is record [c][r]. Rows and columns outside 0..7 address
// nothing: reads give a fresh record, writes are dropped.
class ChannelState {
public:
    ChannelState() = default;
    ChannelState(const ChannelState&) = delete;
    ChannelState& operator=(const ChannelState&) = delete;

    static bool inRange(int row, int col) {
        return row >= 0 && row < kMaxHeadRows && col >= 0 && col < kMaxHeadCols;
    }

    BoardRecord snapshot(int row, int col) const;
    // Runs edit on the head's record under its lock. Keep edit short: copies only.
    void update(int row, int col, const std::function<void(BoardRecord&)>& edit);
    // Like update, but the version moves only when edit returns true (it changed
    // something), so a judgement pass that finds nothing new leaves the head
    // clean for the painter. Returns edit's result, false for a head out of range.
    bool updateIf(int row, int col, const std::function<bool(BoardRecord&)>& edit);
    // An answered reading: the values, and the head has data again.
    void setRawData(int row, int col, const ChannelValues& values);
    // The head's reading went unanswered; rawData stays as it was.
    void setNoData(int row, int col);
    void setExcessMarks(int row, int col, const ChannelBytes& marks);
    void setPearsonR(int row, int col, double r);

    // Increases at every write to the head (any field).
    std::uint64_t version(int row, int col) const;

    // Grid-level fields.
    std::atomic<int> GUIROW{2};
    std::atomic<int> GUICOL{2};
    std::atomic<int> GUIOVERD{0};
    // Heads not passed at the last paint: judged FAIL, or without data (their
    // latest reading went unanswered). A head never measured never passes, so
    // it keeps the pass lamp and the PASS overlay off as a failure does.
    std::atomic<int> failHeadCount{0};

    // Rows x columns currently in use, each clamped to 0..8.
    int rows() const;
    int cols() const;

private:
    struct Head {
        mutable std::mutex lock;
        BoardRecord record;
        std::atomic<std::uint64_t> version{0};
    };
    Head* head(int row, int col);
    const Head* head(int row, int col) const;

    std::array<std::array<Head, kMaxHeadRows>, kMaxHeadCols> heads_;  // [c][r]
};

}  // namespace veltra
