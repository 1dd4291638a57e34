#pragma once
// Rendered texts kept as runs of ink pixels, so that a text drawn again costs a
// few row fills instead of a glyph rasterisation. Sprites are rendered with
// GdiTextOut itself; text is unantialiased, so a sprite composited at the same
// origin sets exactly the pixels GdiTextOut would.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/color_bar_geometry.h"
#include "display/gdi_font.h"

namespace veltra {

struct SpriteSpan {
    std::int16_t x;  // relative to the text origin
    std::int16_t y;
    std::int16_t length;
};

struct TextSprite {
    std::vector<SpriteSpan> spans;
    PixelRect bounds;  // of the ink, relative to the text origin; empty without ink
};

// Renders the sprite of text (GUI thread only).
TextSprite RenderTextSprite(const GdiFontKey& font, TextDirection direction, const QString& text);

// Sprites by font, direction and text. References stay valid until trim()
// drops them.
class TextSpriteCache {
public:
    class Font;

    // The sprites of one font and direction; look texts up through it.
    Font& font(const GdiFontKey& key, TextDirection direction);
    const TextSprite& get(Font& font, const std::string& text);
    // The sprite of "%d" of value, for |value| <= 65535, found by index.
    const TextSprite& number(Font& font, int value);

    // Drops every sprite when more than limit are held, so that values that
    // wander do not grow the cache without end. Returns true when it dropped
    // them: every reference obtained before is void.
    bool trim(std::size_t limit);
    std::size_t size() const { return count_; }

    class Font {
        friend class TextSpriteCache;
        GdiFontKey key_;
        TextDirection direction_ = TextDirection::Right;
        std::unordered_map<std::string, std::unique_ptr<TextSprite>> sprites_;
        std::vector<std::unique_ptr<TextSprite>> numbers_;  // at value + 65535
    };

private:
    std::map<std::pair<GdiFontKey, TextDirection>, std::unique_ptr<Font>> fonts_;
    std::size_t count_ = 0;
};

}  // namespace veltra
