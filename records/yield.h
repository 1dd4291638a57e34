#pragma once
// Yield per head: PASS / FAIL / LOAD / NODATA counts of the records since the
// counters were reset, the pass rate, and the heads that fall behind.
//
// Pass rate = PASS / (PASS + FAIL): LOAD (no channel open) and NODATA (nothing
// read) judge no panel and stay out of it. A head is marked when its pass rate
// over its last kRecentRecords PASS and FAIL records is kMarkPoints percentage
// points or more below the grid's average over the same records (all heads'
// recent records pooled). Nothing is marked while fewer than two heads have a
// rate.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/channel_state.h"
#include "engine/head_judgement.h"

namespace veltra {

struct HeadYield {
    int row = 0;
    int col = 0;
    std::uint64_t pass = 0;
    std::uint64_t fail = 0;
    std::uint64_t load = 0;
    std::uint64_t noData = 0;
    std::optional<double> passRate;    // 0..1, none without PASS or FAIL
    std::optional<double> recentRate;  // over the last kRecentRecords
    bool marked = false;

    std::uint64_t total() const { return pass + fail + load + noData; }
};

struct YieldTable {
    std::int64_t sinceMs = 0;  // counters reset at (0: never)
    // Heads with at least one record, rows outer, columns inner.
    std::vector<HeadYield> heads;
    std::optional<double> recentAverage;

    const HeadYield* find(int row, int col) const;
};

class YieldCounter {
public:
    static constexpr int kRecentRecords = 50;
    static constexpr double kMarkPoints = 10.0;

    void add(int row, int col, HeadVerdict verdict);
    void clear();
    YieldTable table(std::int64_t sinceMs) const;

private:
    struct Head {
        std::uint64_t counts[4] = {};
        // The last kRecentRecords PASS (true) / FAIL (false) outcomes, a ring.
        std::array<bool, kRecentRecords> recent{};
        int recentCount = 0;
        int recentNext = 0;
    };
    std::array<std::array<Head, kMaxHeadCols>, kMaxHeadRows> heads_{};
};

}  // namespace veltra
