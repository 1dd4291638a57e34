/*
 * Turns a client area and a head count into pixel positions for the bar grid. ComputeGridMetrics
 * comes first, then ComputeHeadMetrics for each head cell. The slot, zone, text and font helpers
 * all work from that HeadMetrics, and limit levels enter as Drop values scaled by ViewScale.
 * UpdateHover maps a mouse pixel back to a head and slot using the same cell sizes.
 * PlaceVerdictText takes a caller's ink measure and narrows the verdict font until the text fits.
 */
#include "display/color_bar_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "device/protocol.h"

namespace veltra {

namespace {

constexpr int kBars = kChannels;

// Accumulated steps from 0 while below limit. A step of 0 (a one-pixel client
// area) would never reach the limit: one line at 0 then.
std::vector<int> linePositions(int limit, double step, int count) {
    std::vector<int> lines;
    if (limit <= 0) return lines;
    // The negated test also sends a NaN step here; zero rows or columns likewise give one line at
    // 0.
    if (count <= 0 || !(step > 0.0)) {
        lines.push_back(0);
        return lines;
    }
    for (double v = 0.0; v < limit; v += step) lines.push_back(Trunc(v));
    return lines;
}

// trunc(pos / cell), held to 0..count-1 before the cut so that no quotient
// (infinite for a one-pixel client area) reaches the conversion.
int headIndex(int pos, double cell, int count) {
    // A zero cell gives +infinity, or NaN for pos 0, which the next two tests turn into 0 or
    // count-1.
    const double q = pos / cell;
    if (!(q >= 0.0)) return 0;
    // Example: cell 25, count 4, pos 99 gives q 3.96 and head 3; pos 200 gives head 3 as well.
    if (q >= count - 1) return count - 1;
    return Trunc(q);
}

}  // namespace

GridMetrics ComputeGridMetrics(int width, int height, int rows, int cols) {
    GridMetrics g;
    g.width = width;
    g.height = height;
    g.rows = rows;
    g.cols = cols;
    // From |left - right + 1| and |top - bottom + 1| of the client rectangle.
    g.gridW = std::abs(0 - width + 1);
    g.gridH = std::abs(0 - height + 1);
    // This is floating division, so 801 pixels over 4 columns gives cellW 200.0.
    g.cellW = cols > 0 ? g.gridW / cols : 0.0;
    g.cellH = rows > 0 ? g.gridH / rows : 0.0;
    return g;
}

std::vector<int> GridLinesY(const GridMetrics& grid) {
    return linePositions(grid.height, grid.cellH, grid.rows);
}

std::vector<int> GridLinesX(const GridMetrics& grid) {
    return linePositions(grid.width, grid.cellW, grid.cols);
}

HeadMetrics ComputeHeadMetrics(const GridMetrics& grid, int row, int col, bool showVerdict) {
    HeadMetrics h;
    h.cellW = grid.cellW;
    h.cellH = grid.cellH;
    h.x0 = col * grid.cellW;
    h.y0 = row * grid.cellH;
    h.barW = grid.cellW * 0.03125;
    // Example: cellH 200 gives 190 - 25 - 6 = 159 pixels of bar area.
    h.availH = 0.95 * grid.cellH - 0.125 * grid.cellH - 6;
    // Without the verdict row, bars and labels take over its eighth of the cell; cellH 200 gives
    // ext 25.
    h.ext = showVerdict ? 0 : Trunc(Trunc(grid.cellH) * 0.125);
    h.sy1 = Trunc(h.y0 + 3);
    h.sy2 = Trunc(h.sy1 + h.availH) + h.ext;
    h.showVerdict = showVerdict;
    return h;
}

double ViewScale(double availH, double viewMax, double viewMin) {
    double range = viewMax - viewMin;
    // An empty range counts as one, so the scale stays finite.
    if (range == 0.0) range = 1.0;
    return availH / range;
}

double Drop(double value, double availH, double viewMin, double scale) {
    // Example: availH 159 and view 0..100 give scale 1.59, so value 50 gives drop 79.5 and value
    // 120 is held to 0.
    double d = availH - (value - viewMin) * scale;
    if (!(d > 0.0)) d = 0.0;  // also catches NaN
    if (d > availH) d = availH;
    return d;
}

PixelRect BarSlot(const HeadMetrics& h, int i) {
    // The slot starts 3 pixels into its bar and ends 2 pixels before the next bar, which leaves a
    // gap between slots.
    return {Trunc(h.x0 + i * h.barW + 3), h.sy1, Trunc(h.x0 + (i + 1) * h.barW - 2), h.sy2};
}

PixelRect ValueBar(const HeadMetrics& h, int i, double drop) {
    return {Trunc(h.x0 + i * h.barW + h.barW / 4), Trunc(h.sy1 + drop),
            Trunc(h.x0 + (i + 1) * h.barW + 1 - h.barW / 4), h.sy2};
}

PixelRect BarFrame(const HeadMetrics& h, int i) {
    return {Trunc(h.x0 + i * h.barW + 2), Trunc(h.y0 + 2), Trunc(h.x0 + (i + 1) * h.barW - 1),
            Trunc(h.y0 + 0.95 * h.cellH - 0.125 * h.cellH - 2) + h.ext};
}

PixelRect LabelCell(const HeadMetrics& h, int i) {
    // The label row starts at 0.95 of the cell, less the eighth taken by the verdict row.
    const double y0Label = Trunc(0.95 * h.cellH) + h.y0 - 0.125 * h.cellH;
    const double d0Label = h.y0 + h.cellH - 1 - 0.125 * h.cellH;
    int top = Trunc(y0Label + 2);
    int bottom = Trunc(d0Label - 2);
    if (!h.showVerdict) {
        top = Trunc(top + Trunc(h.cellH) * 0.125);
        bottom = Trunc(bottom + Trunc(h.cellH) * 0.125);
    }
    return {Trunc(h.x0 + i * h.barW + 3), top, Trunc(h.x0 + (i + 1) * h.barW - 2), bottom};
}

PixelRect UpperZone(const HeadMetrics& h, int i, double dropHigh) {
    if (!(dropHigh > 0.0)) return {};
    PixelRect r = BarSlot(h, i);
    r.bottom = Trunc(h.sy1 + dropHigh);
    return r;
}

PixelRect LowerZone(const HeadMetrics& h, int i, double dropLow) {
    if (!(dropLow > 0.0)) return {};
    PixelRect r = BarSlot(h, i);
    r.top = Trunc(h.sy1 + dropLow);
    return r;
}

PixelRect PassBand(const HeadMetrics& h, int i, double dropHigh, double dropLow) {
    if (!(dropHigh > 0.0) && !(dropLow > 0.0)) return {};
    PixelRect r = BarSlot(h, i);
    r.top = Trunc(h.sy1 + dropHigh);
    // The band runs from the upper-limit level down to the lower-limit level.
    r.bottom = Trunc(r.top + dropLow - dropHigh);
    return r;
}

PixelRect ReferenceMark(const HeadMetrics& h, int i, double dropRef) {
    if (!(dropRef > 0.0)) return {};
    PixelRect r = BarSlot(h, i);
    r.top = Trunc(h.sy1 + dropRef - 2);
    // A 2-pixel line whose bottom edge lies on the reference level.
    r.bottom = r.top + 2;
    return r;
}

PixelRect LabelRow(const HeadMetrics& h) {
    return {Trunc(h.x0 + 2), Trunc(Trunc(0.95 * h.cellH) + h.y0 - 0.125 * h.cellH) + h.ext,
            Trunc(h.x0 + h.cellW - 1), Trunc(h.y0 + h.cellH - 1 - 0.125 * h.cellH) + h.ext};
}

PixelRect VerdictBox(const HeadMetrics& h) {
    return {Trunc(h.x0 + 2), Trunc(h.y0 + Trunc(0.875 * h.cellH)), Trunc(h.x0 + h.cellW - 1),
            Trunc(h.y0 + h.cellH - 1)};
}

PixelRect VerdictFill(const HeadMetrics& h) {
    const PixelRect b = VerdictBox(h);
    return {b.left + 2, b.top + 2, b.right - 2, b.bottom - 2};
}

PixelPoint RawTextOrigin(const HeadMetrics& h, int i) {
    const PixelRect s = BarSlot(h, i);
    return {Trunc(s.left + h.barW * 0.125), s.bottom - 1};
}

PixelPoint DiffTextOrigin(const HeadMetrics& h, int i) {
    const PixelRect s = BarSlot(h, i);
    return {Trunc(s.left + 2 * h.barW / 3 + h.barW * 0.125), s.top + 1};
}

PixelPoint LabelTextOrigin(const HeadMetrics& h, int i) {
    const PixelRect cell = LabelCell(h, i);
    return {cell.left + 1, cell.top - 1};
}

PixelPoint PearsonTextOrigin(const HeadMetrics& h) { return {Trunc(h.x0 + 3), Trunc(h.y0 + 30)}; }

PixelPoint VerdictTextOrigin(const HeadMetrics& h) {
    const PixelRect b = VerdictBox(h);
    // The fixed 90-pixel shift is only a first guess; PlaceVerdictText moves the text when its ink
    // leaves the fill.
    return {b.left + (b.right - b.left) / 2 - 90, b.top + 1};
}

FontCell ValueTextFont(const HeadMetrics& h, int rows) {
    return {Trunc(2 * h.barW / 3), rows > 1 ? 5 : 8};
}

FontCell LabelFont(const HeadMetrics& h) {
    const PixelRect row = LabelRow(h);
    // The average character width is a quarter of one bar's share of the label row.
    return {row.bottom - row.top, (row.right - row.left) / kBars / 2 / 2};
}

FontCell PearsonFont(const HeadMetrics& h) { return {Trunc(h.cellH * 0.125), 0}; }

FontCell VerdictFont(const HeadMetrics& h) {
    const PixelRect b = VerdictBox(h);
    return {b.bottom - b.top, 30};
}

PlacedText PlaceVerdictText(const HeadMetrics& h,
                            const std::function<PixelRect(const FontCell&)>& inkOf) {
    PlacedText placed{VerdictFont(h), VerdictTextOrigin(h)};
    PixelRect ink = inkOf(placed.font);
    const PixelRect room = VerdictFill(h);
    if (ink.isEmpty() || room.isEmpty()) return placed;
    const int x = placed.origin.x;
    // Ink already inside the fill keeps the font and origin unchanged.
    if (x + ink.left >= room.left && x + ink.right <= room.right) return placed;

    if (ink.width() > room.width()) {
        // Ink grows about in step with the width; the first guess mostly fits.
        int width = std::max(1, placed.font.width * room.width() / ink.width());
        for (;; --width) {
            ink = inkOf({placed.font.height, width});
            if (ink.width() <= room.width() || width == 1) break;
        }
        placed.font.width = width;
    }
    // Centres the measured ink in the fill; subtracting ink.left allows for ink that starts away
    // from the origin.
    placed.origin.x = room.left + (room.width() - ink.width()) / 2 - ink.left;
    return placed;
}

FontCell PassOverlayFont(const GridMetrics& grid) { return {grid.height / 5, grid.width / 9}; }

PixelPoint PassOverlayOrigin(const GridMetrics& grid) {
    // 9 is the length of "PASS" plus 5.
    const int x = Trunc(grid.width - 4 * (grid.width / 9) * 1.3) / 2;
    // Example: height 501 gives 501 / 5 = 100, so y = Trunc(501 - 150) / 2 = 175.
    const int y = Trunc(grid.height - (grid.height / 5) * 1.5) / 2;
    return {x, y};
}

HoverState UpdateHover(const GridMetrics& grid, int mouseX, int mouseY, HoverState previous) {
    HoverState hover = previous;
    // With no heads the cell sizes are 0, so the previous hover is returned as it is.
    if (!grid.hasHeads()) return hover;
    hover.col = headIndex(mouseX, grid.cellW, grid.cols);
    hover.row = headIndex(mouseY, grid.cellH, grid.rows);
    const double barW = grid.cellW / kBars;
    const double x0 = hover.col * grid.cellW;
    // The strict tests leave each slot's edge pixels and the gaps between slots outside every
    // slot, so pos keeps its previous value there. Example: cellW 320 gives barW 10, so slot 1 of
    // column 0 covers x 13..18.
    for (int k = 0; k < kBars; ++k) {
        const int left = Trunc(k * barW + x0 + 2);
        const int right = Trunc((k + 1) * barW + x0 - 1);
        if (left < mouseX && mouseX < right) hover.pos = k;
    }
    return hover;
}

}  // namespace veltra
