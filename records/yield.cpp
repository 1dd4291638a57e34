/*
 * Keeps, for each head of the grid, verdict counts and a ring of recent PASS and FAIL outcomes. On
 * request it turns them into a YieldTable holding pass rates, recent rates, the pooled recent
 * average and which heads are marked. clear resets every head at once.
 */
#include "records/yield.h"

namespace veltra {

const HeadYield* YieldTable::find(int row, int col) const {
    for (const HeadYield& h : heads) {
        // Linear search over the listed heads; the result is null for a head with no records.
        if (h.row == row && h.col == col) return &h;
    }
    return nullptr;
}

void YieldCounter::add(int row, int col, HeadVerdict verdict) {
    // Records for a head outside the grid are dropped without a trace.
    if (!ChannelState::inRange(row, col)) return;
    Head& h = heads_[row][col];
    // The & 3 keeps the index within the four counters.
    ++h.counts[static_cast<int>(verdict) & 3];
    if (verdict != HeadVerdict::Pass && verdict != HeadVerdict::Fail) return;
    // The ring overwrites its oldest slot once full, and recentCount stops at kRecentRecords.
    h.recent[h.recentNext] = verdict == HeadVerdict::Pass;
    h.recentNext = (h.recentNext + 1) % kRecentRecords;
    if (h.recentCount < kRecentRecords) ++h.recentCount;
}

void YieldCounter::clear() { heads_ = {}; }

YieldTable YieldCounter::table(std::int64_t sinceMs) const {
    YieldTable t;
    t.sinceMs = sinceMs;
    std::uint64_t recentPass = 0;
    std::uint64_t recentAll = 0;
    int withRate = 0;
    for (int r = 0; r < kMaxHeadRows; ++r) {
        for (int c = 0; c < kMaxHeadCols; ++c) {
            const Head& h = heads_[r][c];
            HeadYield y;
            y.row = r;
            y.col = c;
            y.pass = h.counts[static_cast<int>(HeadVerdict::Pass)];
            y.fail = h.counts[static_cast<int>(HeadVerdict::Fail)];
            y.load = h.counts[static_cast<int>(HeadVerdict::Load)];
            y.noData = h.counts[static_cast<int>(HeadVerdict::NoData)];
            if (y.total() == 0) continue;
            if (y.pass + y.fail > 0) {
                y.passRate = static_cast<double>(y.pass) / static_cast<double>(y.pass + y.fail);
            }
            if (h.recentCount > 0) {
                int passes = 0;
                // Order does not matter for a rate, and slots 0 to recentCount-1 are exactly the
                // filled ones until the ring wraps.
                for (int i = 0; i < h.recentCount; ++i) passes += h.recent[i] ? 1 : 0;
                y.recentRate = static_cast<double>(passes) / h.recentCount;
                recentPass += static_cast<std::uint64_t>(passes);
                recentAll += static_cast<std::uint64_t>(h.recentCount);
                ++withRate;
            }
            t.heads.push_back(y);
        }
    }
    if (recentAll > 0) {
        // The average pools records, not heads: a head with 50 recent records weighs more than one
        // with 5.
        t.recentAverage = static_cast<double>(recentPass) / static_cast<double>(recentAll);
    }
    if (withRate >= 2) {
        // A hair of tolerance: 0.7 - 0.8 is not quite -0.1 in binary.
        constexpr double kEpsilon = 1e-9;
        for (HeadYield& y : t.heads) {
            // A head with no recent rate is never marked.
            y.marked = y.recentRate &&
                       (*t.recentAverage - *y.recentRate) * 100.0 >= kMarkPoints - kEpsilon;
        }
    }
    return t;
}

}  // namespace veltra
