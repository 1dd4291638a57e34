/*
 * Builds display lists for the grid as DrawItems in device pixels: a background with grid lines,
 * per head an outline, bar frames, a bars group and a verdict group, and the PASS overlay. Each
 * ItemGroup keeps the union of all its item rectangles and, separately, that of its dynamic items.
 * The constructor resolves every font once into sprite-cache handles. buildHead lays a head out in
 * painting order and records which bar items depend on live values. updateValues and updateVerdict
 * rebuild just those items, compare them with the stored ones and return the areas to repaint, so
 * buildHead must run for a head before its updates.
 */
#include "display/grid_items.h"

#include <algorithm>

#include "device/protocol.h"
#include "display/grid_look.h"
#include "display/grid_raster.h"

namespace veltra {

namespace {

// One bar position per channel.
constexpr int kBars = kChannels;

std::size_t at(int ch) { return static_cast<std::size_t>(ch); }

// Items are kept in device pixels: the geometry's logical rectangles go
// through the scale as they are made.
DrawItem fillItem(const DeviceScale& s, const PixelRect& rect, Rgb color, bool dynamic = false) {
    DrawItem item;
    item.kind = DrawItem::Kind::Fill;
    item.dynamic = dynamic;
    item.rect = s.rect(rect);
    // The colour is converted to QRgb once, when the item is made.
    item.color = ToQRgb(color);
    return item;
}

DrawItem hatchItem(const DeviceScale& s, const PixelRect& rect, bool dynamic = false) {
    DrawItem item;
    item.kind = DrawItem::Kind::Hatch;
    item.dynamic = dynamic;
    item.rect = s.rect(rect);
    return item;
}

DrawItem gradientItem(const DeviceScale& s, DrawItem::Kind kind, const PixelRect& rect, Rgb16 from,
                      Rgb16 to) {
    DrawItem item;
    item.kind = kind;
    // Gradient items are always dynamic because they follow live values.
    item.dynamic = true;
    item.rect = s.rect(rect);
    item.from = from;
    item.to = to;
    return item;
}

// Static items skip empty rectangles; dynamic ones keep their place.
void addStatic(ItemGroup& group, const DrawItem& item) {
    if (!item.rect.isEmpty()) group.add(item);
}

// GDI's Rectangle with a one-pixel pen: the inside, then the outline.
void addRectangle(ItemGroup& group, const DeviceScale& s, const PixelRect& r, bool hatched) {
    if (r.isEmpty()) return;
    const PixelRect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    addStatic(group, hatched ? hatchItem(s, inside) : fillItem(s, inside, look::kWhite));
    // The edges are added after the inside, so the grid-pen outline paints over its border pixels.
    addStatic(group, fillItem(s, {r.left, r.top, r.right, r.top + 1}, look::kGridPen));
    addStatic(group, fillItem(s, {r.left, r.bottom - 1, r.right, r.bottom}, look::kGridPen));
    addStatic(group, fillItem(s, {r.left, r.top, r.left + 1, r.bottom}, look::kGridPen));
    addStatic(group, fillItem(s, {r.right - 1, r.top, r.right, r.bottom}, look::kGridPen));
}

}  // namespace

void ItemGroup::clear() {
    items.clear();
    bounds = {};
    dynamicBounds = {};
}

void ItemGroup::add(const DrawItem& item) {
    // Every item widens bounds, dynamic ones also dynamicBounds. Only addStatic filters out empty
    // rectangles.
    items.push_back(item);
    bounds = United(bounds, item.rect);
    if (item.dynamic) dynamicBounds = United(dynamicBounds, item.rect);
}

PixelRect HeadItems::bounds() const {
    // values is not a group and adds nothing here.
    return United(United(outline.bounds, frames.bounds), United(bars.bounds, verdict.bounds));
}

bool SameHeadSettings(const BoardRecord& a, const BoardRecord& b) {
    // Only settings fields are compared; rawData and pearsonR are not.
    return a.THRESHOLD_HIGH == b.THRESHOLD_HIGH && a.THRESHOLD_LOW == b.THRESHOLD_LOW &&
           a.MASK == b.MASK && a.REFERENCE == b.REFERENCE && a.order == b.order &&
           a.VIEWDATARANGE_MAX == b.VIEWDATARANGE_MAX &&
           a.VIEWDATARANGE_MIN == b.VIEWDATARANGE_MIN && a.PEARSONEN == b.PEARSONEN;
}

GridItemBuilder::GridItemBuilder(TextSpriteCache& sprites, const GridMetrics& grid,
                                 bool showVerdict, DeviceScale scale, Language language)
    : sprites_(sprites),
      grid_(grid),
      showVerdict_(showVerdict),
      scale_(scale),
      language_(language) {
    // Heads are pushed in row-major order, so head r, c is index r * cols + c.
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            const HeadMetrics h = ComputeHeadMetrics(grid, r, c, showVerdict);
            // Each head gets its own label font, since LabelFont works from that head's metrics.
            const FontCell label = LabelFont(h);
            heads_.push_back(
                {h, &sprites.font({FontFace::Arial, label.height, label.width, false, scale.ratio},
                                  TextDirection::Right)});
        }
    }
    // Value texts and the Pearson text depend on the cell size only.
    const HeadMetrics h = ComputeHeadMetrics(grid, 0, 0, showVerdict);
    const FontCell value = ValueTextFont(h, grid.rows);
    const FontCell pearson = PearsonFont(h);
    const FontCell overlay = PassOverlayFont(grid);
    const double ratio = scale.ratio;
    // The same size is asked for in both directions; up and down give separate sprite fonts.
    valueUp_ = &sprites.font({FontFace::Arial, value.height, value.width, false, ratio},
                             TextDirection::Up);
    valueDown_ = &sprites.font({FontFace::Arial, value.height, value.width, false, ratio},
                               TextDirection::Down);
    pearson_ = &sprites.font({FontFace::Arial, pearson.height, pearson.width, true, ratio},
                             TextDirection::Right);
    overlay_ = &sprites.font({FontFace::ArialBlack, overlay.height, overlay.width, false, ratio},
                             TextDirection::Right);
}

DrawItem GridItemBuilder::textItem(const TextSprite& sprite, PixelPoint logicalOrigin, QRgb color,
                                   bool dynamic) {
    const PixelPoint origin = scale_.point(logicalOrigin);  // sprites are in device pixels
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.dynamic = dynamic;
    item.sprite = &sprite;
    item.origin = origin;
    item.color = color;
    // The rect is the sprite's bounds shifted to the origin; a sprite with empty bounds leaves the
    // rect empty.
    if (!sprite.bounds.isEmpty()) {
        item.rect = {sprite.bounds.left + origin.x, sprite.bounds.top + origin.y,
                     sprite.bounds.right + origin.x, sprite.bounds.bottom + origin.y};
    }
    return item;
}

void GridItemBuilder::buildBackground(ItemGroup& group) const {
    group.clear();
    // kNoHeads is used only when rows and columns are both zero.
    const Rgb background = grid_.rows != 0 || grid_.cols != 0 ? look::kWhite : look::kNoHeads;
    addStatic(group, fillItem(scale_, {0, 0, grid_.width, grid_.height}, background));
    // Grid lines are one logical pixel wide, across the full width or height.
    for (int y : GridLinesY(grid_))
        addStatic(group, fillItem(scale_, {0, y, grid_.width, y + 1}, look::kGridPen));
    for (int x : GridLinesX(grid_))
        addStatic(group, fillItem(scale_, {x, 0, x + 1, grid_.height}, look::kGridPen));
}

DrawItem GridItemBuilder::valueItem(const HeadMetrics& h, const BoardRecord& rec, ValueKind kind,
                                    int pos, bool overd) {
    const int ch = ChannelAtPosition(rec, pos);
    switch (kind) {
        case ValueKind::Bar: {
            // The same scale and drop as buildHead, so live bars line up with the static zones and
            // marks.
            const double scale = ViewScale(h.availH, rec.VIEWDATARANGE_MAX, rec.VIEWDATARANGE_MIN);
            const PixelRect bar =
                ValueBar(h, pos, Drop(rec.rawData[at(ch)], h.availH, rec.VIEWDATARANGE_MIN, scale));
            // MASK 0 gives a vertical gradient from the value colour down to white; other masks,
            // only 2 given buildHead's filter, get a horizontal white-to-black one.
            if (rec.MASK[at(ch)] == 0) {
                return gradientItem(scale_, DrawItem::Kind::GradientV, bar,
                                    ValueBarTopColor(rec, ch, overd), look::kGradientWhite);
            }
            return gradientItem(scale_, DrawItem::Kind::GradientH, bar, look::kGradientWhite,
                                look::kGradientBlack);
        }
        // RawText and DiffText, found by value.
        case ValueKind::RawText:
            return textItem(sprites_.number(*valueUp_, rec.rawData[at(ch)]), RawTextOrigin(h, pos),
                            ToQRgb(look::kRawText), true);
        case ValueKind::DiffText:
            // The difference is computed in int, so a reference above the raw value gives a
            // negative number: 10 - 25 = -15.
            return textItem(
                sprites_.number(*valueDown_, int{rec.rawData[at(ch)]} - int{rec.REFERENCE[at(ch)]}),
                DiffTextOrigin(h, pos), ToQRgb(DiffTextColor(rec, ch)), true);
        case ValueKind::LabelFill:
            return fillItem(scale_, LabelCell(h, pos), LabelFillColor(rec, ch), true);
        // Pearson leaves the switch and is built below; pos plays no part for it.
        case ValueKind::Pearson: break;
    }
    return textItem(sprites_.get(*pearson_, PearsonText(rec.pearsonR)), PearsonTextOrigin(h),
                    ToQRgb(PearsonTextColor(rec)), true);
}

void GridItemBuilder::buildHead(int head, const BoardRecord& rec, HeadVerdict verdict, bool overd,
                                HeadItems& items) {
    const Head& entry = heads_[static_cast<std::size_t>(head)];
    const HeadMetrics& h = entry.metrics;
    // The verdict group is not cleared here; buildVerdict clears it.
    items.outline.clear();
    items.frames.clear();
    items.bars.clear();
    items.values.clear();

    if (showVerdict_) addRectangle(items.outline, scale_, VerdictBox(h), false);
    addRectangle(items.outline, scale_, LabelRow(h), false);
    // One frame per bar position, whether or not a channel sits there.
    for (int i = 0; i < kBars; ++i) addRectangle(items.frames, scale_, BarFrame(h, i), false);

    ItemGroup& bars = items.bars;
    auto addValue = [&](ValueKind kind, int pos) {
        // The item's index in bars is recorded before it is added, so updateValues can find and
        // replace it.
        items.values.push_back(
            {static_cast<std::uint16_t>(bars.items.size()), kind, static_cast<std::uint8_t>(pos)});
        bars.add(valueItem(h, rec, kind, pos, overd));
    };
    const double scale = ViewScale(h.availH, rec.VIEWDATARANGE_MAX, rec.VIEWDATARANGE_MIN);
    auto drop = [&](double v) { return Drop(v, h.availH, rec.VIEWDATARANGE_MIN, scale); };
    auto open = [&](int i) {
        // Open means a channel sits at position i and its mask is 0.
        return ChannelAtPosition(rec, i) >= 0 && rec.MASK[at(ChannelAtPosition(rec, i))] == 0;
    };

    // Painting order: upper zones, lower zones, pass bands, value bars, reference marks, hatched
    // slots, raw texts, diff texts, label cells, label texts, then Pearson. Later items paint over
    // earlier ones.
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            addStatic(bars, fillItem(scale_, UpperZone(h, i, drop(rec.THRESHOLD_HIGH[at(ch)])),
                                     look::kUpperZone));
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            addStatic(bars, fillItem(scale_, LowerZone(h, i, drop(rec.THRESHOLD_LOW[at(ch)])),
                                     look::kLowerZone));
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        addStatic(bars, fillItem(scale_,
                                 PassBand(h, i, drop(rec.THRESHOLD_HIGH[at(ch)]),
                                          drop(rec.THRESHOLD_LOW[at(ch)])),
                                 look::kPassBand));
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        // Value bars are drawn only for masks 0 and 2.
        if (ch >= 0 && (rec.MASK[at(ch)] == 0 || rec.MASK[at(ch)] == 2))
            addValue(ValueKind::Bar, i);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            addStatic(bars, fillItem(scale_, ReferenceMark(h, i, drop(rec.REFERENCE[at(ch)])),
                                     look::kReference));
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        // Odd masks put a hatched rectangle over the slot, covering that position's bar area.
        if (ch >= 0 && rec.MASK[at(ch)] % 2 == 1) addRectangle(bars, scale_, BarSlot(h, i), true);
    }
    for (int i = 0; i < kBars; ++i) {
        if (open(i)) addValue(ValueKind::RawText, i);
    }
    for (int i = 0; i < kBars; ++i) {
        if (open(i)) addValue(ValueKind::DiffText, i);
    }
    for (int i = 0; i < kBars; ++i) {
        if (ChannelAtPosition(rec, i) < 0) continue;
        // An open channel's label cell is a live fill; any other gets a static hatched rectangle.
        if (open(i)) {
            addValue(ValueKind::LabelFill, i);
        } else {
            addRectangle(bars, scale_, LabelCell(h, i), true);
        }
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        addStatic(bars, textItem(sprites_.get(*entry.label, LabelText(ch)), LabelTextOrigin(h, i),
                                 ToQRgb(look::kLabelText), false));
    }
    // Pearson text is added only when enabled, recorded at position 0.
    if (rec.PEARSONEN != 0) addValue(ValueKind::Pearson, 0);

    // The static part of the bounds is kept, so updateValues can rebuild the group bounds after
    // dynamic items change.
    items.staticBarBounds = {};
    for (const DrawItem& item : bars.items) {
        if (!item.dynamic) items.staticBarBounds = United(items.staticBarBounds, item.rect);
    }
    buildVerdict(entry, verdict, items.verdict);
}

ChangedAreas GridItemBuilder::updateValues(int head, const BoardRecord& rec, bool overd,
                                           HeadItems& items, std::vector<BarRedraw>& bars) {
    const HeadMetrics& h = heads_[static_cast<std::size_t>(head)].metrics;
    ChangedAreas changed{};
    PixelRect dynamicBounds;
    for (const HeadItems::ValueItem& v : items.values) {
        // Each recorded value item is rebuilt from the new record and compared with the stored
        // one.
        DrawItem fresh = valueItem(h, rec, v.kind, v.pos, overd);
        DrawItem& old = items.bars.items[v.index];
        if (!(fresh == old)) {
            const PixelRect& a = old.rect;
            const PixelRect& b = fresh.rect;
            // A bar that only grew or shrank from its foot: redrawn alone.
            if (v.kind == ValueKind::Bar && !a.isEmpty() && !b.isEmpty() && a.left == b.left &&
                a.right == b.right && a.bottom == b.bottom) {
                bars.push_back(
                    {United(a, b), {a.left, a.top, a.right, std::max(a.top, b.top)}, v.index});
            } else {
                // Every other change widens the area of its kind, old and new rects together.
                PixelRect& area = changed[static_cast<std::size_t>(v.kind)];
                area = United(area, United(a, b));
            }
            old = fresh;
        }
        // The dynamic bounds are rebuilt from current rects, so they can shrink as well as grow.
        dynamicBounds = United(dynamicBounds, old.rect);
    }
    items.bars.dynamicBounds = dynamicBounds;
    items.bars.bounds = United(items.staticBarBounds, dynamicBounds);
    return changed;
}

void GridItemBuilder::buildVerdict(const Head& head, HeadVerdict verdict, ItemGroup& group) {
    group.clear();
    // With the verdict hidden the group stays empty.
    if (!showVerdict_) return;
    const HeadMetrics& h = head.metrics;
    const VerdictLook v = LookOfVerdict(verdict, language_);
    group.add(v.hatched ? hatchItem(scale_, VerdictFill(h), true)
                        : fillItem(scale_, VerdictFill(h), v.fill, true));
    auto font = [&](const FontCell& f) -> TextSpriteCache::Font& {
        return sprites_.font({FontFace::Arial, f.height, f.width, false, scale_.ratio},
                             TextDirection::Right);
    };
    // PlaceVerdictText measures candidate fonts through this callback, which turns each sprite's
    // device bounds back into logical ones.
    const PlacedText placed = PlaceVerdictText(
        h, [&](const FontCell& f) { return scale_.logical(sprites_.get(font(f), v.text).bounds); });
    group.add(textItem(sprites_.get(font(placed.font), v.text), placed.origin, ToQRgb(v.textColor),
                       true));
}

PixelRect GridItemBuilder::updateVerdict(int head, HeadVerdict verdict, HeadItems& items) {
    ItemGroup fresh;
    buildVerdict(heads_[static_cast<std::size_t>(head)], verdict, fresh);
    // An unchanged verdict needs no repaint and yields an empty rect; otherwise old and new bounds
    // together.
    if (fresh.items == items.verdict.items) return {};
    const PixelRect changed = United(items.verdict.bounds, fresh.bounds);
    items.verdict = std::move(fresh);
    return changed;
}

void GridItemBuilder::buildOverlay(bool shown, ItemGroup& group) {
    group.clear();
    if (!shown) return;
    DrawItem item = textItem(sprites_.get(*overlay_, "PASS"), PassOverlayOrigin(grid_),
                             ToQRgb(look::kOverlayText), true);
    // The item keeps textItem's sprite, origin and rect; only its kind changes, to AndText.
    item.kind = DrawItem::Kind::AndText;
    group.add(item);
}

}  // namespace veltra
