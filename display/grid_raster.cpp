/*
 * Writes the fast renderer's pixels straight into an RGB32 image's rows and caches gradient
 * colours. Each primitive first cuts its rectangle to the caller's clip and to the image, so a
 * redraw of any part writes nothing outside it. GradientColumns builds, once per end colours and
 * length, an array of one colour per step with GradientStepper; gradientV and gradientH index that
 * array from the unclipped rectangle's edge, so a clipped redraw puts the same colour on each row
 * or column as a full one. copy moves pixels between two targets at the same coordinates.
 */
#include "display/grid_raster.h"

#include <algorithm>
#include <cstring>

namespace veltra {

// Packs each end colour's three 16-bit components into 48 bits, spreads one by a multiply with a
// large odd constant before the xor, and puts len in the top bits; collisions only cost lookups
// since Key compares all fields.
std::size_t GradientColumns::KeyHash::operator()(const Key& k) const {
    const std::uint64_t a =
        (std::uint64_t{k.from.r} << 32) | (std::uint64_t{k.from.g} << 16) | k.from.b;
    const std::uint64_t b = (std::uint64_t{k.to.r} << 32) | (std::uint64_t{k.to.g} << 16) | k.to.b;
    return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ b ^ (std::uint64_t(k.len) << 48));
}

const QRgb* GradientColumns::get(Rgb16 from, Rgb16 to, int len) {
    // Lengths of a few hundred bars in a few colours; more means the size or
    // the ranges keep changing: start over.
    if (columns_.size() > 4096) columns_.clear();
    std::vector<QRgb>& column = columns_[Key{from, to, len}];
    // An empty column marks an entry just created; for len <= 0 nothing is built and the empty
    // vector's data pointer is returned.
    if (column.empty() && len > 0) {
        column.reserve(static_cast<std::size_t>(len));
        GradientStepper step(from, to, 0, len);
        for (int pos = 0; pos < len; ++pos, step.next()) column.push_back(ToQRgb(step.color()));
    }
    return column.data();
}

// bits() gives writable access (detaching a shared image); bytesPerLine is divided by 4 because
// RGB32 pixels are four bytes, so stride_ counts pixels.
RasterTarget::RasterTarget(QImage& image)
    : bits_(reinterpret_cast<QRgb*>(image.bits())),
      stride_(image.bytesPerLine() / 4),
      width_(image.width()),
      height_(image.height()) {}

PixelRect RasterTarget::bounded(const PixelRect& rect, const PixelRect& clip) const {
    return Intersected(Intersected(rect, clip), {0, 0, width_, height_});
}

void RasterTarget::fill(const PixelRect& rect, const PixelRect& clip, QRgb color) const {
    const PixelRect r = bounded(rect, clip);
    if (r.isEmpty()) return;
    for (int y = r.top; y < r.bottom; ++y) std::fill(row(y) + r.left, row(y) + r.right, color);
}

// The pattern is anchored at the image origin, not at rect, so a partial redraw lines up with the
// pixels around it; row y uses mask byte (y / cell) & 7 and bit (x / cell) & 7, e.g. cell 2 and x
// 5 read bit 2.
void RasterTarget::hatch(const PixelRect& rect, const PixelRect& clip,
                         const std::array<std::uint8_t, 8>& mask, int cell, QRgb line,
                         QRgb gap) const {
    const PixelRect r = bounded(rect, clip);
    if (r.isEmpty()) return;
    if (cell > 1) {
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint8_t bits = mask[static_cast<std::size_t>((y / cell) & 7)];
            QRgb* p = row(y);
            for (int x = r.left; x < r.right; ++x)
                p[x] = (bits >> ((x / cell) & 7)) & 1 ? line : gap;
        }
        return;
    }
    // With one-pixel cells the divisions are dropped.
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t bits = mask[static_cast<std::size_t>(y & 7)];
        QRgb* p = row(y);
        for (int x = r.left; x < r.right; ++x) p[x] = (bits >> (x & 7)) & 1 ? line : gap;
    }
}

void RasterTarget::gradientV(const PixelRect& rect, const PixelRect& clip,
                             const QRgb* colors) const {
    const PixelRect r = bounded(rect, clip);
    if (r.isEmpty()) return;
    const int width = r.width();
    for (int y = r.top; y < r.bottom; ++y) {
        // Indexed from rect.top, not the clipped top, so colors must hold rect's full height and a
        // clipped row gets the colour it has in the whole bar.
        const QRgb color = colors[y - rect.top];
        QRgb* p = row(y) + r.left;
        for (int i = 0; i < width; ++i) p[i] = color;
    }
}

void RasterTarget::gradientH(const PixelRect& rect, const PixelRect& clip,
                             const QRgb* colors) const {
    const PixelRect r = bounded(rect, clip);
    if (r.isEmpty()) return;
    // Starts at the clipped left edge's offset inside rect, so colors must hold rect's full width.
    const QRgb* from = colors + (r.left - rect.left);
    for (int y = r.top; y < r.bottom; ++y) std::copy(from, from + r.width(), row(y) + r.left);
}

void RasterTarget::text(const TextSprite& sprite, PixelPoint origin, const PixelRect& clip,
                        QRgb color) const {
    // Passing clip twice only cuts the clip to the image.
    const PixelRect r = bounded(clip, clip);
    const PixelRect ink{sprite.bounds.left + origin.x, sprite.bounds.top + origin.y,
                        sprite.bounds.right + origin.x, sprite.bounds.bottom + origin.y};
    // The ink rectangle is the sprite's bounds moved to origin; when it lies wholly in the clip,
    // every span is written without per-span bounds checks.
    if (Intersected(ink, r) == ink) {  // wholly inside: no clipping per run
        for (const SpriteSpan& span : sprite.spans) {
            QRgb* p = row(origin.y + span.y) + origin.x + span.x;
            for (int i = 0; i < span.length; ++i) p[i] = color;
        }
        return;
    }
    // Otherwise each span is dropped if its row is outside the clip and cut to the clip's columns.
    for (const SpriteSpan& span : sprite.spans) {
        const int y = origin.y + span.y;
        if (y < r.top || y >= r.bottom) continue;
        const int x1 = std::max(origin.x + span.x, r.left);
        const int x2 = std::min(origin.x + span.x + span.length, r.right);
        if (x1 < x2) std::fill(row(y) + x1, row(y) + x2, color);
    }
}

// Always clips per span; a mask of white leaves pixels unchanged and black clears them.
void RasterTarget::andText(const TextSprite& sprite, PixelPoint origin, const PixelRect& clip,
                           QRgb mask) const {
    const PixelRect r = bounded(clip, clip);
    for (const SpriteSpan& span : sprite.spans) {
        const int y = origin.y + span.y;
        if (y < r.top || y >= r.bottom) continue;
        const int x1 = std::max(origin.x + span.x, r.left);
        const int x2 = std::min(origin.x + span.x + span.length, r.right);
        QRgb* p = row(y);
        for (int x = x1; x < x2; ++x) p[x] &= mask;
    }
}

// Rows are copied at the same coordinates in both images, cut to the source's size and to this
// image's.
void RasterTarget::copy(const RasterTarget& source, const PixelRect& rect) const {
    const PixelRect r = bounded(rect, {0, 0, source.width_, source.height_});
    if (r.isEmpty()) return;
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(row(y) + r.left, source.row(y) + r.left, bytes);
}

}  // namespace veltra
