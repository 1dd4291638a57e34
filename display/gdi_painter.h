#pragma once
// The GDI drawing calls of the grid, done with QPainter: FillRect, Rectangle
// with a one-pixel pen, the HS_DIAGCROSS brush, GradientFill and TextOut.
// Rectangles have exclusive right and bottom edges; one given with its edges in
// reverse order draws nothing.
//
// Coordinates are logical; the painter's device is drawn at the scale's ratio
// (edges through DeviceScale, gradients per device row or column, hatch cells
// of DeviceScale::hatchCell pixels, text in fonts made for the device).

#include <QPainter>
#include <array>
#include <cstdint>
#include <string>

#include "display/color_bar_geometry.h"
#include "display/gdi_font.h"
#include "display/grid_look.h"

namespace veltra {

class GdiPainter {
public:
    explicit GdiPainter(QPainter& painter, DeviceScale scale = {})
        : painter_(painter), scale_(scale) {}

    void fillRect(const PixelRect& rect, Rgb color);
    // FillRect with the hatched brush: hatch lines in the hatch grey, the gaps
    // in the white background colour (opaque background mode).
    void fillHatched(const PixelRect& rect);
    // Rectangle: a one-pixel outline in pen, the inside filled with brush.
    void rectangle(const PixelRect& rect, Rgb pen, Rgb brush);
    void hatchedRectangle(const PixelRect& rect, Rgb pen);
    void gradientV(const PixelRect& rect, Rgb16 top, Rgb16 bottom);
    void gradientH(const PixelRect& rect, Rgb16 left, Rgb16 right);
    void textOut(const GdiFontKey& font, TextDirection direction, PixelPoint origin,
                 const std::string& text, Rgb color);

private:
    void outline(const PixelRect& rect, Rgb pen);
    void fillDevice(const PixelRect& rect, Rgb color);
    QPainter& painter_;
    DeviceScale scale_;
};

// The hatch of fillHatched as an 8 x 8 mask aligned to the image origin: bit x
// of byte y is set where pixel (x mod 8, y mod 8) is a hatch line. With hatch
// cells of n device pixels, device pixel (x, y) takes bit x / n of byte y / n.
const std::array<std::uint8_t, 8>& DiagCrossMask();

}  // namespace veltra
