#include "engine/head_judgement.h"

#include <algorithm>
#include <cmath>

namespace veltra {

namespace {

constexpr std::size_t kChannelCount = kHeadChannels;

bool isOpen(const BoardRecord& head, std::size_t ch) { return head.MASK[ch] == 0; }

// One size for the whole pass: GUIROW/GUICOL may change on another thread while
// a pass runs.
struct GridSize {
    int rows;
    int cols;
};

GridSize inUse(const ChannelState& state) { return {state.rows(), state.cols()}; }

std::vector<BoardRecord> snapshots(const ChannelState& state, GridSize size) {
    std::vector<BoardRecord> heads;
    heads.reserve(static_cast<std::size_t>(size.rows * size.cols));
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.cols; ++c) heads.push_back(state.snapshot(r, c));
    }
    return heads;
}

// heads: the records of the grid in use, as the marks stand now.
bool dueForClearing(std::span<const BoardRecord> heads, int failHeadCount) {
    if (heads.empty() || failHeadCount != 0) return false;
    int openCount = 0;
    int markedCount = 0;
    for (const BoardRecord& head : heads) {
        for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
            if (isOpen(head, ch)) ++openCount;
            // Marks on channels closed since they were set still count.
            if (head.excessMark[ch] != 0) ++markedCount;
        }
    }
    return openCount - markedCount == 0;
}

void clearMarks(ChannelState& state, GridSize size) {
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.cols; ++c) state.setExcessMarks(r, c, ChannelBytes{});
    }
}

}  // namespace

double PearsonCoefficient(const BoardRecord& head) {
    double sx = 0.0;
    double sy = 0.0;
    double sxy = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        // Closed channels stay in the sums as (0, 0); n is always 32.
        const double x = isOpen(head, ch) ? head.rawData[ch] : 0.0;
        const double y = isOpen(head, ch) ? head.REFERENCE[ch] : 0.0;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    constexpr double n = kChannelCount;
    const double num = sxy - sx * sy / n;
    const double den = std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
    if (den == 0.0) return 0.0;
    return num / den;
}

bool MarkExcess(BoardRecord& head) {
    bool newMark = false;
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        if (!isOpen(head, ch) || head.rawData[ch] <= head.THRESHOLD_HIGH[ch]) continue;
        if (head.excessMark[ch] == 0) newMark = true;
        head.excessMark[ch] = 1;
    }
    return newMark;
}

bool MarkExcess(ChannelState& state, int row, int col) {
    return state.updateIf(row, col, [](BoardRecord& head) { return MarkExcess(head); });
}

HeadVerdict JudgeHead(const BoardRecord& head) {
    // Values the tester did not confirm are no measurement of the panel now in
    // the fixture, whatever they would show.
    if (head.noData) return HeadVerdict::NoData;
    bool fail = false;
    bool anyOpen = false;
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        if (!isOpen(head, ch)) continue;
        anyOpen = true;
        const auto value = head.rawData[ch];
        if (value > head.THRESHOLD_HIGH[ch] || value < head.THRESHOLD_LOW[ch]) fail = true;
    }
    if (!anyOpen) return HeadVerdict::Load;  // overrides the limits and Pearson
    // Strictly below the threshold fails; a NaN on either side never does.
    if (head.PEARSONEN != 0 && head.PEARSONTHRES > head.pearsonR) fail = true;
    return fail ? HeadVerdict::Fail : HeadVerdict::Pass;
}

int CountFailedHeads(std::span<const HeadVerdict> verdicts) {
    return static_cast<int>(std::count_if(verdicts.begin(), verdicts.end(), CountsAsFailing));
}

std::vector<HeadVerdict> JudgeGrid(ChannelState& state) {
    const GridSize size = inUse(state);
    std::vector<BoardRecord> heads;
    heads.reserve(static_cast<std::size_t>(size.rows * size.cols));

    // Bars pass: marks and the Pearson coefficient, head by head. Marking and the
    // copy share one lock hold so the verdict judges the values that were marked.
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.cols; ++c) {
            BoardRecord head;
            state.updateIf(r, c, [&head](BoardRecord& record) {
                const bool changed = MarkExcess(record);
                head = record;
                return changed;
            });
            if (head.PEARSONEN != 0) {
                head.pearsonR = PearsonCoefficient(head);
                state.setPearsonR(r, c, head.pearsonR);
            }
            heads.push_back(head);
        }
    }

    // Verdicts, at r * cols + c: the order in which they were judged.
    std::vector<HeadVerdict> verdicts;
    verdicts.reserve(heads.size());
    for (const BoardRecord& head : heads) verdicts.push_back(JudgeHead(head));
    const int failed = CountFailedHeads(verdicts);
    state.failHeadCount.store(failed);

    if (dueForClearing(heads, failed)) clearMarks(state, size);
    return verdicts;
}

bool ExcessMarksDueForClearing(const ChannelState& state) {
    return dueForClearing(snapshots(state, inUse(state)), state.failHeadCount.load());
}

void ClearExcessMarks(ChannelState& state) { clearMarks(state, inUse(state)); }

bool ClearExcessMarksIfDue(ChannelState& state) {
    const GridSize size = inUse(state);
    if (!dueForClearing(snapshots(state, size), state.failHeadCount.load())) return false;
    clearMarks(state, size);
    return true;
}

}  // namespace veltra
