/*
 * Carries out GdiPainter's calls on a QPainter: every logical rectangle goes through the
 * DeviceScale, and rectangles, outlines and gradients are all built from solid fills. Hatching
 * uses Qt's DiagCrossPattern over white when the hatch cell is one pixel, and otherwise a tile
 * built from DiagCrossMask enlarged n times. The mask is read back from an 8 x 8 image painted by
 * fillHatched itself. Text goes through the shared font cache, with the key's ratio set to the
 * scale's.
 */
#include "display/gdi_painter.h"

#include <QImage>

namespace veltra {

namespace {

// PixelRect edges are exclusive on the right and bottom, so its width and height map straight onto
// QRect's.
QRect toQRect(const PixelRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The hatch pattern with cells of n x n pixels, one period of it.
QImage hatchTile(int n) {
    const std::array<std::uint8_t, 8>& mask = DiagCrossMask();
    QImage tile(8 * n, 8 * n, QImage::Format_RGB32);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            // Each device pixel takes the mask bit of its cell: with n = 2 the tile is 16 x 16,
            // and pixel (5, 3) uses bit 2 of byte 1.
            const bool line = (mask[static_cast<std::size_t>(y / n)] >> (x / n)) & 1;
            tile.setPixel(
                x, y,
                qRgb(line ? look::kHatch.r : look::kWhite.r, line ? look::kHatch.g : look::kWhite.g,
                     line ? look::kHatch.b : look::kWhite.b));
        }
    }
    return tile;
}

}  // namespace

// Coordinates here are already device pixels and are not scaled again.
void GdiPainter::fillDevice(const PixelRect& rect, Rgb color) {
    if (rect.isEmpty()) return;
    painter_.fillRect(toQRect(rect), toQColor(color));
}

void GdiPainter::fillRect(const PixelRect& rect, Rgb color) {
    if (rect.isEmpty()) return;
    fillDevice(scale_.rect(rect), color);
}

void GdiPainter::fillHatched(const PixelRect& rect) {
    if (rect.isEmpty()) return;
    const PixelRect d = scale_.rect(rect);
    // Brush origin (0, 0): the pattern is aligned to the surface, as GDI's is.
    if (scale_.hatchCell() == 1) {
        // The pattern brush paints only its lines, so white is laid first to give GDI's opaque
        // background in the gaps.
        painter_.fillRect(toQRect(d), toQColor(look::kWhite));
        painter_.fillRect(toQRect(d), QBrush(toQColor(look::kHatch), Qt::DiagCrossPattern));
    } else {
        // The enlarged tile holds both lines and gaps, so one fill covers the rect.
        painter_.fillRect(toQRect(d), QBrush(hatchTile(scale_.hatchCell())));
    }
}

void GdiPainter::outline(const PixelRect& r, Rgb pen) {
    // The four edges are one-pixel strips inside the rectangle, each scaled through fillRect.
    fillRect({r.left, r.top, r.right, r.top + 1}, pen);
    fillRect({r.left, r.bottom - 1, r.right, r.bottom}, pen);
    fillRect({r.left, r.top, r.left + 1, r.bottom}, pen);
    fillRect({r.right - 1, r.top, r.right, r.bottom}, pen);
}

void GdiPainter::rectangle(const PixelRect& rect, Rgb pen, Rgb brush) {
    if (rect.isEmpty()) return;
    // The inside is inset by one on every side; a rect two pixels wide has an empty inside that
    // fillRect skips.
    fillRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, brush);
    outline(rect, pen);
}

void GdiPainter::hatchedRectangle(const PixelRect& rect, Rgb pen) {
    if (rect.isEmpty()) return;
    fillHatched({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
    outline(rect, pen);
}

void GdiPainter::gradientV(const PixelRect& rect, Rgb16 top, Rgb16 bottom) {
    if (rect.isEmpty()) return;
    const PixelRect d = scale_.rect(rect);
    for (int y = d.top; y < d.bottom; ++y) {
        // Each device row gets one colour from its offset and the total height: a 4-row gradient
        // uses offsets 0 to 3 of 4.
        fillDevice({d.left, y, d.right, y + 1}, GradientColor(top, bottom, y - d.top, d.height()));
    }
}

void GdiPainter::gradientH(const PixelRect& rect, Rgb16 left, Rgb16 right) {
    if (rect.isEmpty()) return;
    const PixelRect d = scale_.rect(rect);
    for (int x = d.left; x < d.right; ++x) {
        fillDevice({x, d.top, x + 1, d.bottom}, GradientColor(left, right, x - d.left, d.width()));
    }
}

void GdiPainter::textOut(const GdiFontKey& font, TextDirection direction, PixelPoint origin,
                         const std::string& text, Rgb color) {
    GdiFontKey deviceFont = font;
    // The scale's ratio is set on a copy of the key, so the cached font is made at device size.
    deviceFont.ratio = scale_.ratio;
    GdiTextOut(painter_, GdiFontFor(deviceFont), direction, scale_.point(origin),
               QString::fromStdString(text), qRgb(color.r, color.g, color.b));
}

const std::array<std::uint8_t, 8>& DiagCrossMask() {
    // The mask is computed once, on first use.
    static const std::array<std::uint8_t, 8> mask = [] {
        QImage tile(8, 8, QImage::Format_RGB32);
        {
            QPainter painter(&tile);
            GdiPainter(painter).fillHatched({0, 0, 8, 8});
        }
        const QRgb line = qRgb(look::kHatch.r, look::kHatch.g, look::kHatch.b);
        std::array<std::uint8_t, 8> bits{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Bit x of byte y is set wherever the painted pixel is exactly the hatch colour.
                if (tile.pixel(x, y) == line) bits[static_cast<std::size_t>(y)] |= 1u << x;
            }
        }
        return bits;
    }();
    return mask;
}

}  // namespace veltra
