#pragma once
// The bar grid as a list of drawing items in paint order, the form in which the
// fast renderer keeps it between paints. An item is static when it changes only
// with the layout or a head's settings (zones, frames, closed slots, channel
// numbers), dynamic when it follows the values (bars, value texts, label
// colours, Pearson text, verdicts, the PASS overlay).

#include <QRgb>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/color_bar_geometry.h"
#include "display/grid_look.h"
#include "display/text_sprite.h"
#include "engine/head_judgement.h"

namespace veltra {

struct DrawItem {
    enum class Kind : std::uint8_t { Fill, Hatch, GradientV, GradientH, Text, AndText };
    Kind kind = Kind::Fill;
    bool dynamic = false;
    PixelRect rect;  // every pixel the item may write (text: its ink), in device pixels
    QRgb color = 0;  // Fill and Text colour; AndText: the mask
    Rgb16 from{};    // gradients
    Rgb16 to{};
    PixelPoint origin{};  // Text, AndText
    const TextSprite* sprite = nullptr;

    bool operator==(const DrawItem&) const = default;
};

struct ItemGroup {
    std::vector<DrawItem> items;
    PixelRect bounds;
    PixelRect dynamicBounds;

    void clear();
    void add(const DrawItem& item);
};

enum class ValueKind : std::uint8_t { Bar, RawText, DiffText, LabelFill, Pearson };
constexpr std::size_t kValueKinds = 5;
using ChangedAreas = std::array<PixelRect, kValueKinds>;

// A value bar that grew or shrank from its foot. Its new rectangle is covered
// by the bar itself (gradients overwrite every pixel), so only what lies over
// it needs drawing there; the strip it left needs the static picture back.
struct BarRedraw {
    PixelRect rect;       // old and new bar together
    PixelRect strip;      // the part of the old bar the new one left (may be empty)
    std::uint16_t index;  // in HeadItems::bars.items
};

// The items of one head, in the four places the paint draws them.
struct HeadItems {
    ItemGroup outline;  // verdict box and label row (grid)
    ItemGroup frames;   // bar frames (grid)
    ItemGroup bars;     // the ten bar passes
    ItemGroup verdict;  // verdict box fill and text
    PixelRect staticBarBounds;

    struct ValueItem {
        std::uint16_t index;  // in bars.items
        ValueKind kind;
        std::uint8_t pos;  // display position
    };
    std::vector<ValueItem> values;

    PixelRect bounds() const;
};

// Whether two records draw the same static items (and the same set of dynamic
// ones): limits, reference, masks, order, view range and the Pearson switch.
bool SameHeadSettings(const BoardRecord& a, const BoardRecord& b);

// Makes the items of one layout (size, heads in use, verdict row, device pixel
// ratio). The geometry is logical; items are in device pixels.
class GridItemBuilder {
public:
    GridItemBuilder(TextSpriteCache& sprites, const GridMetrics& grid, bool showVerdict,
                    DeviceScale scale = {}, Language language = Language::English);
    const DeviceScale& scale() const { return scale_; }

    void buildBackground(ItemGroup& group) const;
    // head = r * cols + c.
    void buildHead(int head, const BoardRecord& record, HeadVerdict verdict, bool overd,
                   HeadItems& items);
    // For a head whose settings are unchanged: redoes the value items and
    // returns the area they changed, per kind of value (bars, the value texts at
    // the bottom and at the top of the bars, and so on lie in different bands
    // of the head, so that their areas together are much smaller than their
    // union).
    // Bars that kept their column and foot are not in the areas but added to
    // bars.
    ChangedAreas updateValues(int head, const BoardRecord& record, bool overd, HeadItems& items,
                              std::vector<BarRedraw>& bars);
    PixelRect updateVerdict(int head, HeadVerdict verdict, HeadItems& items);
    void buildOverlay(bool shown, ItemGroup& group);

private:
    struct Head {
        HeadMetrics metrics;
        // Label cells are cut from the head's own y0: their heights, hence
        // fonts, can differ by a pixel from row to row (verdict cells too; their
        // fonts are looked up per word, which may have to be narrowed).
        TextSpriteCache::Font* label;
    };

    DrawItem valueItem(const HeadMetrics& h, const BoardRecord& record, ValueKind kind, int pos,
                       bool overd);
    void buildVerdict(const Head& head, HeadVerdict verdict, ItemGroup& group);
    DrawItem textItem(const TextSprite& sprite, PixelPoint origin, QRgb color, bool dynamic);

    TextSpriteCache& sprites_;
    GridMetrics grid_;
    bool showVerdict_;
    DeviceScale scale_;
    Language language_;
    std::vector<Head> heads_;
    TextSpriteCache::Font* valueUp_ = nullptr;
    TextSpriteCache::Font* valueDown_ = nullptr;
    TextSpriteCache::Font* pearson_ = nullptr;
    TextSpriteCache::Font* overlay_ = nullptr;
};

}  // namespace veltra
