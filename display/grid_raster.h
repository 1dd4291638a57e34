#pragma once
// Pixel primitives of the fast grid renderer, writing straight into an RGB32
// image. Each one draws exactly the pixels its GdiPainter counterpart draws,
// restricted to a clip rectangle, so that any part of a picture can be redrawn
// on its own.

#include <QImage>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "display/color_bar_geometry.h"
#include "display/grid_look.h"
#include "display/text_sprite.h"

namespace veltra {

// The colours of gradients by step (GradientColor), kept per end colours and
// length: a bar redrawn at a length seen before costs one copy per row.
class GradientColumns {
public:
    const QRgb* get(Rgb16 from, Rgb16 to, int len);

private:
    struct Key {
        Rgb16 from;
        Rgb16 to;
        int len;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    std::unordered_map<Key, std::vector<QRgb>, KeyHash> columns_;
};

// An RGB32 image's pixels; valid while the image is neither resized nor shared.
class RasterTarget {
public:
    explicit RasterTarget(QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }
    QRgb* row(int y) const { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }

    // clip is cut to the image in all of these.
    void fill(const PixelRect& rect, const PixelRect& clip, QRgb color) const;
    // Pattern cells of cell x cell pixels (DiagCrossMask).
    void hatch(const PixelRect& rect, const PixelRect& clip,
               const std::array<std::uint8_t, 8>& mask, int cell, QRgb line, QRgb gap) const;
    // colors: one per row (gradientV) or column (gradientH) of rect.
    void gradientV(const PixelRect& rect, const PixelRect& clip, const QRgb* colors) const;
    void gradientH(const PixelRect& rect, const PixelRect& clip, const QRgb* colors) const;
    void text(const TextSprite& sprite, PixelPoint origin, const PixelRect& clip, QRgb color) const;
    // pixel &= mask under the sprite's ink.
    void andText(const TextSprite& sprite, PixelPoint origin, const PixelRect& clip,
                 QRgb mask) const;
    void copy(const RasterTarget& source, const PixelRect& rect) const;

private:
    PixelRect bounded(const PixelRect& rect, const PixelRect& clip) const;

    QRgb* bits_;
    std::ptrdiff_t stride_;  // in pixels
    int width_;
    int height_;
};

inline QRgb ToQRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

}  // namespace veltra
