#pragma once
// Geometry of the bar grid: where every cell, bar slot, value bar, frame, label,
// verdict box and text of CColorBar lands for a client area of W x H pixels.
//
// All quantities are computed in double precision and cut to pixels by
// truncation toward zero, in the same order of operations as the drawing has
// always used, so that every edge falls on the same pixel. Rectangles have
// exclusive right and bottom edges.

#include <cmath>
#include <functional>
#include <vector>

namespace veltra {

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive

    bool isEmpty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// The common part of a and b (empty when they do not meet).
inline PixelRect Intersected(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                      a.right < b.right ? a.right : b.right,
                      a.bottom < b.bottom ? a.bottom : b.bottom};
    return r.isEmpty() ? PixelRect{} : r;
}
// The smallest rectangle holding both; an empty one adds nothing.
inline PixelRect United(const PixelRect& a, const PixelRect& b) {
    if (a.isEmpty()) return b.isEmpty() ? PixelRect{} : b;
    if (b.isEmpty()) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
inline bool Intersects(const PixelRect& a, const PixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
           !a.isEmpty() && !b.isEmpty();
}

// Logical pixels (the geometry) to device pixels (the picture) at a device
// pixel ratio: an edge at logical x lies at device round(x * ratio), so shapes
// that meet in logical pixels meet in device pixels too. Ratio 1 changes
// nothing.
struct DeviceScale {
    double ratio = 1.0;

    int x(int logical) const {
        return ratio == 1.0 ? logical : static_cast<int>(std::lround(logical * ratio));
    }
    PixelRect rect(const PixelRect& r) const {
        return r.isEmpty() ? PixelRect{} : PixelRect{x(r.left), x(r.top), x(r.right), x(r.bottom)};
    }
    PixelPoint point(PixelPoint p) const { return {x(p.x), x(p.y)}; }
    // The logical rectangle that holds a device rectangle.
    PixelRect logical(const PixelRect& d) const {
        if (ratio == 1.0 || d.isEmpty()) return d;
        return {static_cast<int>(std::floor(d.left / ratio)),
                static_cast<int>(std::floor(d.top / ratio)),
                static_cast<int>(std::ceil(d.right / ratio)),
                static_cast<int>(std::ceil(d.bottom / ratio))};
    }
    // Device pixels per cell of a hatch pattern: the pattern keeps its logical
    // size, in whole device pixels.
    int hatchCell() const { return ratio <= 1.0 ? 1 : static_cast<int>(std::lround(ratio)); }
    bool operator==(const DeviceScale&) const = default;
};

// Truncation toward zero; NaN and values out of int range are not expected here.
inline int Trunc(double v) { return static_cast<int>(v); }

// Whole-grid quantities. rows and cols are the heads in use (0..8).
struct GridMetrics {
    int width = 0;   // W
    int height = 0;  // H
    int rows = 0;
    int cols = 0;
    double gridW = 0.0;  // W - 1
    double gridH = 0.0;  // H - 1
    double cellW = 0.0;  // gridW / cols, 0 without columns
    double cellH = 0.0;  // gridH / rows, 0 without rows

    bool hasHeads() const { return rows > 0 && cols > 0; }
};

GridMetrics ComputeGridMetrics(int width, int height, int rows, int cols);

// Positions of the grid lines: y of the horizontal ones, x of the vertical ones,
// stepping by gridH / rows (gridW / cols) from 0 while below H (W). The steps
// are accumulated, as the lines have always been drawn.
std::vector<int> GridLinesY(const GridMetrics& grid);
std::vector<int> GridLinesX(const GridMetrics& grid);

// Quantities of one head cell (row r, column c).
struct HeadMetrics {
    double x0 = 0.0;
    double y0 = 0.0;
    double cellW = 0.0;
    double cellH = 0.0;
    double barW = 0.0;    // cellW / 32
    double availH = 0.0;  // 0.95 cellH - 0.125 cellH - 6: height of the bar area
    int ext = 0;          // extra depth of bars and labels without the verdict row
    int sy1 = 0;          // top of every bar slot
    int sy2 = 0;          // bottom of every bar slot and value bar
    bool showVerdict = true;
};

HeadMetrics ComputeHeadMetrics(const GridMetrics& grid, int row, int col, bool showVerdict);

// Pixels per count of a head's view range. An empty range (max == min) is drawn
// as a range of one count instead of an infinite scale.
double ViewScale(double availH, double viewMax, double viewMin);

// Distance of a value's level below the top of the bar area, held to 0..availH.
double Drop(double value, double availH, double viewMin, double scale);

// Per display position i (0..31) of a head.
PixelRect BarSlot(const HeadMetrics& h, int i);
PixelRect ValueBar(const HeadMetrics& h, int i, double drop);
PixelRect BarFrame(const HeadMetrics& h, int i);
PixelRect LabelCell(const HeadMetrics& h, int i);

// Limit zones and the reference mark of slot i; empty where not drawn (a drop of
// 0 draws none of them). dropHigh and dropLow are the drops of the limits.
PixelRect UpperZone(const HeadMetrics& h, int i, double dropHigh);
PixelRect LowerZone(const HeadMetrics& h, int i, double dropLow);
PixelRect PassBand(const HeadMetrics& h, int i, double dropHigh, double dropLow);
PixelRect ReferenceMark(const HeadMetrics& h, int i, double dropRef);

PixelRect LabelRow(const HeadMetrics& h);
PixelRect VerdictBox(const HeadMetrics& h);
// The part of the verdict box that the verdict colour fills.
PixelRect VerdictFill(const HeadMetrics& h);

// Text origins: top-left corner of the text cell (before rotation).
PixelPoint RawTextOrigin(const HeadMetrics& h, int i);   // runs upward
PixelPoint DiffTextOrigin(const HeadMetrics& h, int i);  // runs downward
PixelPoint LabelTextOrigin(const HeadMetrics& h, int i);
PixelPoint PearsonTextOrigin(const HeadMetrics& h);
PixelPoint VerdictTextOrigin(const HeadMetrics& h);

// Font cells: height of the character cell and average character width in
// pixels (width 0: the face's own width).
struct FontCell {
    int height = 0;
    int width = 0;
    bool operator==(const FontCell&) const = default;
};

FontCell ValueTextFont(const HeadMetrics& h, int rows);
FontCell LabelFont(const HeadMetrics& h);
FontCell PearsonFont(const HeadMetrics& h);
FontCell VerdictFont(const HeadMetrics& h);

// A text's font and origin.
struct PlacedText {
    FontCell font;
    PixelPoint origin;
    bool operator==(const PlacedText&) const = default;
};

// The verdict text of a head, for any word: VerdictFont at VerdictTextOrigin
// where its ink stays inside the verdict fill; else moved to the middle of the
// fill; and where the fill is narrower than the ink, with the average width
// cut until it fits. inkOf gives the text's ink in a font, relative to the
// origin (empty: no ink).
PlacedText PlaceVerdictText(const HeadMetrics& h,
                            const std::function<PixelRect(const FontCell&)>& inkOf);

// The whole-grid PASS overlay.
FontCell PassOverlayFont(const GridMetrics& grid);
PixelPoint PassOverlayOrigin(const GridMetrics& grid);

// The head and display position under the mouse. Before the first mouse
// position the hover is head (0, 0) without a position (pos -1).
struct HoverState {
    int row = 0;
    int col = 0;
    int pos = -1;
    bool operator==(const HoverState&) const = default;
};

// Head and display position under (mouseX, mouseY). The head is held to the
// grid in use, so the last pixel row and column address the last head; with no
// heads the head stays as it was. A position on no slot (a gap or a frame
// line) keeps the previous position.
HoverState UpdateHover(const GridMetrics& grid, int mouseX, int mouseY, HoverState previous);

}  // namespace veltra
