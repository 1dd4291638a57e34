// Grid geometry against hand-computed tables.
#include "display/color_bar_geometry.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

// 1920 x 1040, 2 rows x 4 columns, verdict row: head (1, 2).
// gridW 1919, gridH 1039, cellW 479.75, cellH 519.5, x0 959.5, y0 519.5,
// barW 14.9921875, availH 422.5875, sy1 522, sy2 944.
class MainWindowGrid : public ::testing::Test {
protected:
    GridMetrics grid = ComputeGridMetrics(1920, 1040, 2, 4);
    HeadMetrics h = ComputeHeadMetrics(grid, 1, 2, true);
};

TEST_F(MainWindowGrid, CellQuantities) {
    EXPECT_DOUBLE_EQ(grid.gridW, 1919);
    EXPECT_DOUBLE_EQ(grid.gridH, 1039);
    EXPECT_DOUBLE_EQ(grid.cellW, 479.75);
    EXPECT_DOUBLE_EQ(grid.cellH, 519.5);
    EXPECT_DOUBLE_EQ(h.x0, 959.5);
    EXPECT_DOUBLE_EQ(h.y0, 519.5);
    EXPECT_DOUBLE_EQ(h.barW, 14.9921875);
    EXPECT_NEAR(h.availH, 422.5875, 1e-9);
    EXPECT_EQ(h.ext, 0);
    EXPECT_EQ(h.sy1, 522);
    EXPECT_EQ(h.sy2, 944);
}

TEST_F(MainWindowGrid, Rectangles) {
    struct Case {
        const char* what;
        PixelRect got;
        PixelRect want;
    };
    const Case cases[] = {
        {"slot 0", BarSlot(h, 0), {962, 522, 972, 944}},
        {"slot 31", BarSlot(h, 31), {1427, 522, 1437, 944}},
        {"value bar 5, drop 100.4", ValueBar(h, 5, 100.4), {1038, 622, 1046, 944}},
        {"frame 0", BarFrame(h, 0), {961, 521, 973, 946}},
        {"label row", LabelRow(h), {961, 947, 1438, 973}},
        {"label cell 0", LabelCell(h, 0), {962, 949, 972, 971}},
        {"verdict box", VerdictBox(h), {961, 973, 1438, 1038}},
        {"verdict fill", VerdictFill(h), {963, 975, 1436, 1036}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what << ": got " << c.got.left << "," << c.got.top << ","
                                 << c.got.right << "," << c.got.bottom;
    }
}

TEST_F(MainWindowGrid, ZonesAndReferenceFromTheViewRange) {
    // 0..8000: scale 0.0528234375; high 6000 -> drop 105.646875, low 2000 ->
    // 316.940625, reference 4000 -> 211.29375.
    const double scale = ViewScale(h.availH, 8000, 0);
    const double dHigh = Drop(6000, h.availH, 0, scale);
    const double dLow = Drop(2000, h.availH, 0, scale);
    const double dRef = Drop(4000, h.availH, 0, scale);
    EXPECT_NEAR(dHigh, 105.646875, 1e-9);
    EXPECT_NEAR(dLow, 316.940625, 1e-9);
    EXPECT_EQ(UpperZone(h, 0, dHigh), (PixelRect{962, 522, 972, 627}));
    EXPECT_EQ(LowerZone(h, 0, dLow), (PixelRect{962, 838, 972, 944}));
    EXPECT_EQ(PassBand(h, 0, dHigh, dLow), (PixelRect{962, 627, 972, 838}));
    EXPECT_EQ(ReferenceMark(h, 0, dRef), (PixelRect{962, 731, 972, 733}));
}

TEST_F(MainWindowGrid, TextOriginsAndFonts) {
    EXPECT_EQ(RawTextOrigin(h, 0), (PixelPoint{963, 943}));
    EXPECT_EQ(DiffTextOrigin(h, 0), (PixelPoint{973, 523}));
    EXPECT_EQ(LabelTextOrigin(h, 0), (PixelPoint{963, 948}));
    EXPECT_EQ(PearsonTextOrigin(h), (PixelPoint{962, 549}));
    EXPECT_EQ(VerdictTextOrigin(h), (PixelPoint{1109, 974}));
    EXPECT_EQ(ValueTextFont(h, 2), (FontCell{9, 5}));
    EXPECT_EQ(LabelFont(h), (FontCell{26, 3}));
    EXPECT_EQ(PearsonFont(h), (FontCell{64, 0}));
    EXPECT_EQ(VerdictFont(h), (FontCell{65, 30}));
    EXPECT_EQ(PassOverlayFont(grid), (FontCell{208, 213}));
    EXPECT_EQ(PassOverlayOrigin(grid), (PixelPoint{406, 364}));
}

TEST_F(MainWindowGrid, GridLinesAccumulateTheCellSize) {
    EXPECT_EQ(GridLinesY(grid), (std::vector<int>{0, 519, 1039}));
    EXPECT_EQ(GridLinesX(grid), (std::vector<int>{0, 479, 959, 1439, 1919}));
}

// The setting dialog's preview: 640 x 360, one head, no verdict row.
// cellW 639, cellH 359, barW 19.96875, availH 290.175, ext 44.
TEST(PreviewGrid, BarsAndLabelsMoveDownWithoutTheVerdictRow) {
    const GridMetrics grid = ComputeGridMetrics(640, 360, 1, 1);
    const HeadMetrics h = ComputeHeadMetrics(grid, 0, 0, false);
    EXPECT_NEAR(h.availH, 290.175, 1e-9);
    EXPECT_EQ(h.ext, 44);
    EXPECT_EQ(h.sy2, 337);
    EXPECT_EQ(BarSlot(h, 0), (PixelRect{3, 3, 17, 337}));
    EXPECT_EQ(BarSlot(h, 31), (PixelRect{622, 3, 637, 337}));
    EXPECT_EQ(BarFrame(h, 0), (PixelRect{2, 2, 18, 338}));
    EXPECT_EQ(LabelRow(h), (PixelRect{2, 340, 638, 357}));
    EXPECT_EQ(LabelCell(h, 0), (PixelRect{3, 342, 17, 355}));
    EXPECT_EQ(RawTextOrigin(h, 0), (PixelPoint{5, 336}));
    EXPECT_EQ(DiffTextOrigin(h, 0), (PixelPoint{18, 4}));
    EXPECT_EQ(LabelTextOrigin(h, 0), (PixelPoint{4, 341}));
    EXPECT_EQ(ValueTextFont(h, 1), (FontCell{13, 8}));
    EXPECT_EQ(LabelFont(h), (FontCell{17, 4}));
    EXPECT_EQ(PearsonFont(h), (FontCell{44, 0}));
    EXPECT_EQ(GridLinesY(grid), (std::vector<int>{0, 359}));
    EXPECT_EQ(GridLinesX(grid), (std::vector<int>{0, 639}));
    // The scale is that of the verdict layout: only the bottoms move.
    const HeadMetrics withVerdict = ComputeHeadMetrics(grid, 0, 0, true);
    EXPECT_EQ(withVerdict.sy2 + 44, h.sy2);
    EXPECT_DOUBLE_EQ(withVerdict.availH, h.availH);
}

TEST(Drop, HeldToTheBarArea) {
    const double availH = 400;
    const double scale = ViewScale(availH, 8000, 0);
    struct Case {
        double value;
        double drop;
    };
    const Case cases[] = {{0, 400}, {4000, 200}, {8000, 0}, {9000, 0}, {65535, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Drop(c.value, availH, 0, scale), c.drop) << c.value;
    // Below the minimum of a raised range.
    EXPECT_DOUBLE_EQ(Drop(100, availH, 1000, ViewScale(availH, 8000, 1000)), 400);
}

TEST(Drop, EqualMaxAndMinDrawAsARangeOfOneCount) {
    const double availH = 400;
    const double scale = ViewScale(availH, 500, 500);
    EXPECT_DOUBLE_EQ(scale, 400);
    EXPECT_DOUBLE_EQ(Drop(500, availH, 500, scale), 400);
    EXPECT_DOUBLE_EQ(Drop(501, availH, 500, scale), 0);
    EXPECT_DOUBLE_EQ(Drop(0, availH, 500, scale), 400);
}

TEST(Drop, ZeroDropDrawsNoZoneOrMark) {
    const HeadMetrics h = ComputeHeadMetrics(ComputeGridMetrics(1920, 1040, 2, 4), 0, 0, true);
    EXPECT_TRUE(UpperZone(h, 3, 0).isEmpty());
    EXPECT_TRUE(LowerZone(h, 3, 0).isEmpty());
    EXPECT_TRUE(PassBand(h, 3, 0, 0).isEmpty());
    EXPECT_TRUE(ReferenceMark(h, 3, 0).isEmpty());
    // One limit inside the range is enough for the pass band.
    EXPECT_FALSE(PassBand(h, 3, 0, 100).isEmpty());
}

TEST(GridLines, EmptyAndDegenerateClients) {
    // No heads: the lines at 0 only (both grey on the grey background).
    const GridMetrics none = ComputeGridMetrics(300, 200, 0, 0);
    EXPECT_EQ(GridLinesY(none), std::vector<int>{0});
    EXPECT_EQ(GridLinesX(none), std::vector<int>{0});
    // A one-pixel-high client has a step of 0: one line, no endless loop.
    const GridMetrics flat = ComputeGridMetrics(300, 1, 2, 2);
    EXPECT_EQ(GridLinesY(flat), std::vector<int>{0});
    EXPECT_TRUE(GridLinesX(ComputeGridMetrics(0, 10, 1, 1)).empty());
}

class Hover : public ::testing::Test {
protected:
    GridMetrics grid = ComputeGridMetrics(1920, 1040, 2, 4);
};

TEST_F(Hover, SlotsAndGapsOfTheFirstHead) {
    // Slot 0 is 2 < x < 13, slot 1 is 16 < x < 28.
    HoverState hover;
    hover = UpdateHover(grid, 10, 50, hover);
    EXPECT_EQ(hover, (HoverState{0, 0, 0}));
    hover = UpdateHover(grid, 14, 50, hover);  // a gap keeps the position
    EXPECT_EQ(hover.pos, 0);
    hover = UpdateHover(grid, 20, 50, hover);
    EXPECT_EQ(hover.pos, 1);
    hover = UpdateHover(grid, 16, 50, hover);  // slot edges are not inside
    EXPECT_EQ(hover.pos, 1);
    hover = UpdateHover(grid, 13, 50, hover);
    EXPECT_EQ(hover.pos, 1);
}

TEST_F(Hover, LastPixelRowAndColumnAddressTheLastHead) {
    // x 1919 / 479.75 = 4 and y 1039 / 519.5 = 2: held to head (1, 3). The
    // pixel is right of slot 31 (1906 < x < 1918), so the position stays.
    HoverState hover = UpdateHover(grid, 1919, 1039, {});
    EXPECT_EQ(hover, (HoverState{1, 3, -1}));
    hover = UpdateHover(grid, 1915, 1039, hover);
    EXPECT_EQ(hover, (HoverState{1, 3, 31}));
}

TEST_F(Hover, OutsideTheClientIsHeldToTheGrid) {
    EXPECT_EQ(UpdateHover(grid, -40, -3, {}), (HoverState{0, 0, -1}));
    EXPECT_EQ(UpdateHover(grid, 5000, 5000, {}), (HoverState{1, 3, -1}));
}

TEST(HoverWithoutHeads, KeepsTheLastHead) {
    const GridMetrics none = ComputeGridMetrics(800, 600, 0, 0);
    EXPECT_EQ(UpdateHover(none, 100, 100, {1, 2, 5}), (HoverState{1, 2, 5}));
    // A one-pixel client: the quotient would be infinite.
    EXPECT_EQ(UpdateHover(ComputeGridMetrics(1, 1, 2, 2), 0, 0, {}), (HoverState{0, 0, -1}));
}

// Verdict texts, with ink that grows with the average width as letters do:
// from 1 pixel right of the origin, perAverage pixels per pixel of average width.
struct FakeInk {
    int perAverage;
    PixelRect operator()(const FontCell& f) const { return {1, 5, 1 + perAverage * f.width, 40}; }
};

TEST(PlaceVerdictText, PerWordAndBoxWidth) {
    // 8 x 8 heads, head (0, 0): at 1920 the fill runs 4..236 and the text starts
    // at 30; at 1024 the fill runs 4..124 and the text would start at -26.
    const HeadMetrics wide = ComputeHeadMetrics(ComputeGridMetrics(1920, 1040, 8, 8), 0, 0, true);
    const HeadMetrics narrow = ComputeHeadMetrics(ComputeGridMetrics(1024, 700, 8, 8), 0, 0, true);
    ASSERT_EQ(VerdictFill(wide).left, 4);
    ASSERT_EQ(VerdictFill(wide).right, 236);
    ASSERT_EQ(VerdictFill(narrow).left, 4);
    ASSERT_EQ(VerdictFill(narrow).right, 124);
    const int height = VerdictFont(wide).height;
    const int y = VerdictTextOrigin(wide).y;
    struct Case {
        const char* what;
        const HeadMetrics& h;
        int perAverage;
        PlacedText want;
    };
    const Case cases[] = {
        // 180 pixels of ink from 31: inside, as it has always been drawn.
        {"four letters, wide box", wide, 6, {{height, 30}, {30, y}}},
        // 210 pixels do not fit from 31 but do in the middle of the fill.
        {"a longer word, wide box", wide, 7, {{height, 30}, {14, y}}},
        // 240 pixels in 232: narrowed to width 29, 232 pixels from the fill's left.
        {"too long for the box", wide, 8, {{height, 29}, {3, y}}},
        // 180 pixels in 120: width 20 gives 120.
        {"four letters, narrow box",
         narrow,
         6,
         {{VerdictFont(narrow).height, 20}, {3, VerdictTextOrigin(narrow).y}}},
    };
    for (const Case& c : cases) {
        const PlacedText placed = PlaceVerdictText(c.h, FakeInk{c.perAverage});
        EXPECT_EQ(placed, c.want) << c.what << ": width " << placed.font.width << ", x "
                                  << placed.origin.x;
        const PixelRect ink = FakeInk{c.perAverage}(placed.font);
        EXPECT_GE(placed.origin.x + ink.left, VerdictFill(c.h).left) << c.what;
        EXPECT_LE(placed.origin.x + ink.right, VerdictFill(c.h).right) << c.what;
    }
}

TEST(PlaceVerdictText, NoInkKeepsThePlace) {
    const HeadMetrics h = ComputeHeadMetrics(ComputeGridMetrics(300, 200, 8, 8), 0, 0, true);
    const PlacedText placed = PlaceVerdictText(h, [](const FontCell&) { return PixelRect{}; });
    EXPECT_EQ(placed, (PlacedText{VerdictFont(h), VerdictTextOrigin(h)}));
}

TEST(Rects, UnionAndIntersectionIgnoreEmptyRects) {
    const PixelRect a{0, 0, 10, 10};
    const PixelRect b{5, 5, 20, 8};
    EXPECT_EQ(United(a, b), (PixelRect{0, 0, 20, 10}));
    EXPECT_EQ(Intersected(a, b), (PixelRect{5, 5, 10, 8}));
    EXPECT_EQ(United(a, PixelRect{50, 50, 40, 60}), a);
    EXPECT_TRUE(Intersected(a, PixelRect{10, 0, 20, 10}).isEmpty());
}

}  // namespace
}  // namespace veltra
