// The judgement one paint runs while taking its scene, and its order.
#include "display/grid_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace veltra {
namespace {

// Fills the limits of all channels and puts every raw value at their midpoint, so each channel
// starts inside: 100 and 1000 give 550. The sum is taken in int before the cast, so it cannot wrap
// at 16 bits.
void setLimits(ChannelState& state, int r, int c, std::uint16_t low, std::uint16_t high) {
    state.update(r, c, [&](BoardRecord& head) {
        head.THRESHOLD_LOW.fill(low);
        head.THRESHOLD_HIGH.fill(high);
        head.rawData.fill(static_cast<std::uint16_t>((low + high) / 2));
    });
}

// The scene copies the record before this paint judges it. A mark set by the paint therefore
// reaches the screen only on the next paint. The mark then stays after the value returns inside,
// while the verdict follows the current value.
TEST(CaptureGridScene, ANewExcessMarkShowsFromTheNextPaint) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 1;
    state.GUIOVERD = 1;
    setLimits(state, 0, 0, 100, 1000);
    // Channel 7 goes above the upper limit 1000 and becomes the only failing channel.
    state.update(0, 0, [](BoardRecord& head) { head.rawData[7] = 1500; });

    GridScene scene;
    // The second argument is the verdict-row flag; a later test passes false to check what happens
    // without it.
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.head(0, 0).record.excessMark[7], 0);  // drawn as it was
    EXPECT_EQ(state.snapshot(0, 0).excessMark[7], 1);     // set by this paint
    EXPECT_EQ(scene.head(0, 0).verdict, HeadVerdict::Fail);
    EXPECT_EQ(state.failHeadCount.load(), 1);
    EXPECT_TRUE(scene.overd);

    state.update(0, 0, [](BoardRecord& head) { head.rawData[7] = 500; });
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.head(0, 0).record.excessMark[7], 1);
    EXPECT_EQ(scene.head(0, 0).verdict, HeadVerdict::Pass);
}

// Each raw value is exactly twice its reference, so the coefficient is exactly 1.0. The stale -5
// must be replaced before the head is drawn, judged and stored. 1.0 is above the 0.999 threshold,
// so the head passes.
TEST(CaptureGridScene, PearsonCoefficientIsDrawnAndStoredInTheSamePaint) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 2;
    state.update(0, 1, [](BoardRecord& head) {
        for (int ch = 0; ch < kHeadChannels; ++ch) {
            head.REFERENCE[static_cast<std::size_t>(ch)] =
                static_cast<std::uint16_t>(1000 + 10 * ch);
            head.rawData[static_cast<std::size_t>(ch)] = static_cast<std::uint16_t>(2000 + 20 * ch);
            // An upper limit of 65535 keeps every channel inside, so only the Pearson check can
            // decide the verdict.
            head.THRESHOLD_HIGH[static_cast<std::size_t>(ch)] = 65535;
        }
        head.PEARSONEN = 1;
        head.PEARSONTHRES = 0.999;
        head.pearsonR = -5;  // stale: must not be drawn or judged
    });
    GridScene scene;
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_DOUBLE_EQ(scene.head(0, 1).record.pearsonR, 1.0);
    EXPECT_DOUBLE_EQ(state.snapshot(0, 1).pearsonR, 1.0);
    EXPECT_EQ(scene.head(0, 1).verdict, HeadVerdict::Pass);
}

// 5000 is above the limit. Without the verdict row the paint leaves the fail count alone but still
// sets the excess mark.
TEST(CaptureGridScene, WithoutVerdictRowFailHeadCountIsLeftAlone) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 1;
    setLimits(state, 0, 0, 100, 1000);
    state.update(0, 0, [](BoardRecord& head) { head.rawData[0] = 5000; });
    GridScene scene;
    CaptureGridScene(state, false, 640, 360, scene);
    EXPECT_EQ(state.failHeadCount.load(), 0);
    EXPECT_EQ(state.snapshot(0, 0).excessMark[0], 1);  // marks still set
}

// The overlay needs at least one row, at least two columns and no failing head. A 0x2 grid has no
// heads at all and shows no overlay.
TEST(CaptureGridScene, PassOverlayNeedsTwoColumnsAndNoFailure) {
    struct Case {
        int rows;
        int cols;
        bool failing;
        bool overlay;
    };
    const Case cases[] = {
        {1, 1, false, false}, {2, 1, false, false}, {1, 2, false, true},
        {2, 4, false, true},  {2, 4, true, false},  {0, 2, false, false},
    };
    for (const Case& c : cases) {
        ChannelState state;
        state.GUIROW = c.rows;
        state.GUICOL = c.cols;
        for (int r = 0; r < c.rows; ++r) {
            for (int col = 0; col < c.cols; ++col) setLimits(state, r, col, 100, 1000);
        }
        // A raw value of 50 is below the lower limit 100, so head (0,0) fails on channel 3.
        if (c.failing) state.update(0, 0, [](BoardRecord& head) { head.rawData[3] = 50; });
        GridScene scene;
        CaptureGridScene(state, true, 1920, 1040, scene);
        EXPECT_EQ(scene.passOverlay, c.overlay) << c.rows << "x" << c.cols << " " << c.failing;
        EXPECT_EQ(scene.heads.size(), static_cast<std::size_t>(c.rows * c.cols));
    }
}

// With every channel masked, both heads are Load. Load counts neither as a failure nor against the
// overlay.
TEST(CaptureGridScene, AllLoadHeadsShowTheOverlay) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 2;
    for (int c = 0; c < 2; ++c) state.update(0, c, [](BoardRecord& head) { head.MASK.fill(1); });
    GridScene scene;
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.head(0, 0).verdict, HeadVerdict::Load);
    EXPECT_EQ(state.failHeadCount.load(), 0);
    EXPECT_TRUE(scene.passOverlay);
}

// A head without data counts as failing and blocks the overlay, even beside a head that would be
// Load.
TEST(CaptureGridScene, AHeadWithoutDataKeepsTheOverlayOff) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 2;
    // Even over heads that would be LOAD: nothing was measured.
    for (int c = 0; c < 2; ++c) state.update(0, c, [](BoardRecord& head) { head.MASK.fill(1); });
    state.setNoData(0, 1);
    GridScene scene;
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.head(0, 1).verdict, HeadVerdict::NoData);
    EXPECT_EQ(state.failHeadCount.load(), 1);
    EXPECT_FALSE(scene.passOverlay);
}

// When every open channel is marked and nothing fails, the paint clears all marks after taking its
// copy. The scene still shows the marks, and the stored record has none.
TEST(CaptureGridScene, MarksAreClearedOnceEveryOpenChannelIsMarkedAndNothingFails) {
    ChannelState state;
    state.GUIROW = 1;
    state.GUICOL = 1;
    setLimits(state, 0, 0, 100, 1000);
    state.update(0, 0, [](BoardRecord& head) { head.excessMark.fill(1); });
    GridScene scene;
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.head(0, 0).record.excessMark[0], 1);  // drawn before the clearing
    EXPECT_EQ(state.snapshot(0, 0).excessMark, ChannelBytes{});
}

// A row count of 12 is held to 8 and a negative column count to 0, so the scene has no heads.
TEST(CaptureGridScene, GridSizeIsHeldToTheRecords) {
    ChannelState state;
    state.GUIROW = 12;
    state.GUICOL = -3;
    GridScene scene;
    CaptureGridScene(state, true, 800, 400, scene);
    EXPECT_EQ(scene.rows, 8);
    EXPECT_EQ(scene.cols, 0);
    EXPECT_TRUE(scene.heads.empty());
}

// The acquisition thread writes raw data while the GUI thread paints. Under
// ThreadSanitizer this shows the paint's reads are race-free; always it shows
// each head is copied whole (a head is written with 32 equal values).
TEST(CaptureGridScene, ConcurrentRawDataWritesAreCopiedWhole) {
    ChannelState state;
    state.GUIROW = 2;
    state.GUICOL = 4;
    std::atomic<bool> stop{false};
    // The writer gives every channel of all eight heads the same value on each pass. The value
    // wraps at 16 bits, which keeps each head's channels equal.
    std::thread writer([&] {
        std::uint16_t v = 0;
        while (!stop.load()) {
            ChannelValues values;
            values.fill(v++);
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 4; ++c) state.setRawData(r, c, values);
            }
        }
    });
    GridScene scene;
    for (int paint = 0; paint < 300; ++paint) {
        CaptureGridScene(state, true, 1920, 1040, scene);
        for (const HeadScene& head : scene.heads) {
            const auto& raw = head.record.rawData;
            // If each channel equals channel 0, this head was not copied in the middle of a write.
            ASSERT_EQ(std::count(raw.begin(), raw.end(), raw[0]), kHeadChannels);
        }
    }
    // The writer loops until this flag is set, so join would never return without it.
    stop = true;
    writer.join();
}

}  // namespace
}  // namespace veltra
