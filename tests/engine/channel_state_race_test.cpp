// Run under ThreadSanitizer (VELTRA_SANITIZE=thread): the acquisition thread
// writes raw values while the GUI thread snapshots and judges.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/channel_state.h"
#include "engine/head_judgement.h"

namespace veltra {
namespace {

TEST(ChannelStateRace, WriterAndJudgingReaderSeeWholeCopies) {
    ChannelState state;
    state.GUIROW = 2;
    state.GUICOL = 2;
    // All four heads of the 2 x 2 grid get limits 0 to 3000 before the writer starts. From cycle
    // 3001 on, every head is over its upper limit.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            state.update(r, c, [](BoardRecord& h) {
                h.THRESHOLD_LOW.fill(0);
                h.THRESHOLD_HIGH.fill(3000);
            });
        }
    }

    constexpr int kCycles = 4000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kCycles; ++i) {
            ChannelValues values;
            // Each cycle writes the same value to all 32 channels. A snapshot taken between whole
            // writes therefore always has equal channels.
            values.fill(static_cast<std::uint16_t>(i));  // above the limit now and then
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 2; ++c) state.setRawData(r, c, values);
            }
            (void)state.failHeadCount.load();
        }
        done = true;
    });

    int torn = 0;
    int judged = 0;
    while (!done.load()) {
        const std::vector<HeadVerdict> verdicts = JudgeGrid(state);
        ASSERT_EQ(verdicts.size(), 4u);
        for (int r = 0; r < 2; ++r) {
            const BoardRecord head = state.snapshot(r, 1);
            // Counts the channels that differ from channel 0. Any nonzero count means the snapshot
            // caught a write half done.
            for (std::uint16_t v : head.rawData) torn += v != head.rawData[0];
        }
        // Clearing marks every 16th pass adds a second kind of concurrent write to the heads
        // during judging.
        if (judged % 16 == 0) ClearExcessMarks(state);
        ++judged;
    }
    writer.join();

    EXPECT_EQ(torn, 0) << "a snapshot mixed two writes";
    // After the join, the last write (4000 on every channel) is over the 3000 limit. One more
    // judgement must then fail all 4 heads.
    JudgeGrid(state);
    EXPECT_EQ(state.snapshot(1, 1).rawData[31], kCycles);
    EXPECT_EQ(state.failHeadCount.load(), 4);
}

}  // namespace
}  // namespace veltra
