/*
 * Renders a text once with GdiTextOut onto a white canvas and keeps its non-white pixels as
 * horizontal runs relative to the text origin, with their bounding box. TextSpriteCache holds
 * these sprites per font and direction: callers first get a Font from font(), then look texts up
 * through get() or integers through number(). trim() drops every Font at once, so every earlier
 * reference dies with it.
 */
#include "display/text_sprite.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace veltra {

namespace {

constexpr QRgb kPaper = 0xFFFFFFFF;

struct Canvas {
    int width;
    int height;
    PixelPoint origin;
};

// Room for the text cell in its direction plus pad on every side.
Canvas canvasFor(TextDirection direction, int advance, int cell, int pad) {
    switch (direction) {
        case TextDirection::Up:  // the cell lies right of the origin, above it
            return {cell + 2 * pad, advance + 2 * pad, {pad, advance + pad}};
        case TextDirection::Down:  // left of the origin, below it
            return {cell + 2 * pad, advance + 2 * pad, {cell + pad, pad}};
        case TextDirection::Right: break;
    }
    return {advance + 2 * pad, cell + 2 * pad, {pad, pad}};
}

// Any non-paper pixel in the outermost rows or columns means the render may have been clipped by
// the canvas.
bool inkOnBorder(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    for (int x = 0; x < w; ++x) {
        if (image.pixel(x, 0) != kPaper || image.pixel(x, h - 1) != kPaper) return true;
    }
    for (int y = 0; y < h; ++y) {
        if (image.pixel(0, y) != kPaper || image.pixel(w - 1, y) != kPaper) return true;
    }
    return false;
}

}  // namespace

TextSprite RenderTextSprite(const GdiFontKey& key, TextDirection direction, const QString& text) {
    TextSprite sprite;
    const GdiFont& font = GdiFontFor(key);
    if (!font.usable || text.isEmpty()) return sprite;
    const QFontMetrics metrics(font.font);
    const int advance = metrics.horizontalAdvance(text);
    const int cell = metrics.height();
    // Italic overhang and glyphs that reach outside their cell need room; grow
    // the pad until no ink touches the border.
    for (int pad = cell / 2 + 8;; pad *= 2) {
        const Canvas canvas = canvasFor(direction, advance, cell, pad);
        QImage image(canvas.width, canvas.height, QImage::Format_RGB32);
        image.fill(kPaper);
        {
            QPainter painter(&image);
            GdiTextOut(painter, font, direction, canvas.origin, text, 0xFF000000);
        }
        if (inkOnBorder(image) && pad < 4 * (advance + cell)) continue;

        // Bounds start inverted (left at the width, right at 0) so the min/max below shrink them
        // onto the ink. Without ink, sprite.bounds keeps its default.
        PixelRect bounds{canvas.width, canvas.height, 0, 0};
        for (int y = 0; y < canvas.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < canvas.width;) {
                if (row[x] == kPaper) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < canvas.width && row[x] != kPaper) ++x;
                sprite.spans.push_back({static_cast<std::int16_t>(start - canvas.origin.x),
                                        static_cast<std::int16_t>(y - canvas.origin.y),
                                        static_cast<std::int16_t>(x - start)});
                bounds.left = std::min(bounds.left, start);
                bounds.right = std::max(bounds.right, x);
                bounds.top = std::min(bounds.top, y);
                bounds.bottom = std::max(bounds.bottom, y + 1);
            }
        }
        if (!sprite.spans.empty()) {
            sprite.bounds = {bounds.left - canvas.origin.x, bounds.top - canvas.origin.y,
                             bounds.right - canvas.origin.x, bounds.bottom - canvas.origin.y};
        }
        return sprite;
    }
}

TextSpriteCache::Font& TextSpriteCache::font(const GdiFontKey& key, TextDirection direction) {
    // The first lookup of a key inserts an empty slot. The Font lives behind a unique_ptr, so its
    // address holds while other fonts are added.
    auto& slot = fonts_[{key, direction}];
    if (!slot) {
        slot = std::make_unique<Font>();
        slot->key_ = key;
        slot->direction_ = direction;
    }
    return *slot;
}

const TextSprite& TextSpriteCache::get(Font& font, const std::string& text) {
    // count_ grows by one for each rendered sprite, even one without ink. trim() compares against
    // this count.
    auto& slot = font.sprites_[text];
    if (!slot) {
        slot = std::make_unique<TextSprite>(
            RenderTextSprite(font.key_, font.direction_, QString::fromStdString(text)));
        ++count_;
    }
    return *slot;
}

const TextSprite& TextSpriteCache::number(Font& font, int value) {
    // Values within ±65535 index a vector of 131071 slots, allocated on this Font's first number
    // lookup. Other values go through get() under their decimal string.
    constexpr int kOffset = 65535;
    if (value < -kOffset || value > kOffset) return get(font, std::to_string(value));
    if (font.numbers_.empty()) font.numbers_.resize(2 * kOffset + 1);
    auto& slot = font.numbers_[static_cast<std::size_t>(value + kOffset)];
    if (!slot) {
        slot = std::make_unique<TextSprite>(
            RenderTextSprite(font.key_, font.direction_, QString::number(value)));
        ++count_;
    }
    return *slot;
}

bool TextSpriteCache::trim(std::size_t limit) {
    if (count_ <= limit) return false;
    fonts_.clear();
    count_ = 0;
    return true;
}

}  // namespace veltra
