/*
 * Keeps the composed frame and a picture of the static items alone between paints, and brings the
 * frame up to date with each scene. render compares the scene with the stored layout key and each
 * head's shown state. A new layout, a dropped sprite or a reset key goes through rebuild, which
 * builds every item group, fixes the paint order and paints both pictures whole. Otherwise,
 * changed heads either get their value items updated, with bars recorded for single redraws, or
 * get rebuilt. renderRegion and renderBar then restore from the static picture and draw in order_,
 * and changed_ collects the rectangles returned.
 */
#include "display/grid_renderer.h"

#include <algorithm>

#include "display/gdi_painter.h"
#include "display/grid_raster.h"

namespace veltra {

namespace {

// More sprites than any steady picture needs (every raw value of a 16-bit
// range in one font would be 65536); past it they are dropped and re-rendered.
constexpr std::size_t kSpriteLimit = 1u << 17;

}  // namespace

// Draws one item onto target, never outside clip; gradient columns come from the cache, keyed by
// both colours and the item's length along the gradient.
void GridRenderer::drawItem(const RasterTarget& target, const DrawItem& item,
                            const PixelRect& clip) {
    switch (item.kind) {
        case DrawItem::Kind::Fill: target.fill(item.rect, clip, item.color); break;
        case DrawItem::Kind::Hatch:
            target.hatch(item.rect, clip, DiagCrossMask(), builder_->scale().hatchCell(),
                         ToQRgb(look::kHatch), ToQRgb(look::kWhite));
            break;
        case DrawItem::Kind::GradientV:
            // An empty rectangle is skipped, so no column of zero length is asked for.
            if (!item.rect.isEmpty()) {
                target.gradientV(item.rect, clip,
                                 gradients_.get(item.from, item.to, item.rect.height()));
            }
            break;
        case DrawItem::Kind::GradientH:
            if (!item.rect.isEmpty()) {
                target.gradientH(item.rect, clip,
                                 gradients_.get(item.from, item.to, item.rect.width()));
            }
            break;
        case DrawItem::Kind::Text:
            // Text draws only where clip and the item's own rectangle meet, so a sprite is cut at
            // its item's edges.
            target.text(*item.sprite, item.origin, Intersected(clip, item.rect), item.color);
            break;
        case DrawItem::Kind::AndText:
            target.andText(*item.sprite, item.origin, Intersected(clip, item.rect), item.color);
            break;
    }
}

GridRenderer::GridRenderer() = default;
GridRenderer::~GridRenderer() = default;

QRegion GridRenderer::ToRegion(const std::vector<PixelRect>& rects) {
    QRegion region;
    for (const PixelRect& r : rects) region += QRect(r.left, r.top, r.width(), r.height());
    return region;
}

// Clips rect to the frame and drops it if empty, so changed_ holds only non-empty rectangles
// inside the picture.
void GridRenderer::addChanged(const PixelRect& rect) {
    const PixelRect r = Intersected(rect, {0, 0, frame_.width(), frame_.height()});
    if (!r.isEmpty()) changed_.push_back(r);
}

// For example, rect {0,10,50,40} (left, top, right, bottom) less band {0,30,60,50} is
// {0,10,50,30}. A band that holds both edges empties rect, and a band strictly inside it leaves
// rect as it is.
PixelRect GridRenderer::WithoutBand(const PixelRect& rect, const PixelRect& band) {
    if (rect.isEmpty() || band.isEmpty() || band.left > rect.left || band.right < rect.right)
        return rect;
    PixelRect r = rect;
    if (band.top <= r.top && r.top < band.bottom) r.top = band.bottom;
    if (band.top < r.bottom && r.bottom <= band.bottom) r.bottom = band.top;
    return r.isEmpty() ? PixelRect{} : r;
}

void GridRenderer::addChangedAreas(const ChangedAreas& areas) {
    // An area inside another one is redrawn with it.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        bool inside = false;
        for (std::size_t j = 0; j < areas.size() && !inside; ++j) {
            // Equal areas count as inside each other only toward the earlier one, so of A, A, B
            // with B inside A, just the first A is added.
            inside = j != i && !areas[j].isEmpty() && Intersected(areas[i], areas[j]) == areas[i] &&
                     (areas[i] != areas[j] || j < i);
        }
        if (!inside) addChanged(areas[i]);
    }
}

const std::vector<PixelRect>& GridRenderer::render(const GridScene& scene, double ratio) {
    changed_.clear();
    bars_.clear();
    barHeads_.clear();
    // Everything that moves item geometry is in the key; a difference in any field rebuilds
    // everything.
    const LayoutKey key{scene.width,       scene.height, scene.rows,    scene.cols,
                        scene.showVerdict, ratio,        scene.language};
    // Dropping sprites voids the items that point at them: rebuild then.
    const bool dropped = sprites_.trim(kSpriteLimit);
    // layout_ is empty on the first call and after invalidate.
    if (!layout_ || *layout_ != key || dropped) {
        rebuild(scene, key);
        return changed_;
    }

    // A change of the excess switch sends every head through the update, since marked bars change
    // colour with it.
    const bool overdMoved = scene.overd != overd_;
    overd_ = scene.overd;
    std::vector<PixelRect> staticChanged;
    for (std::size_t k = 0; k < scene.heads.size(); ++k) {
        const HeadScene& now = scene.heads[k];
        // shown_ and heads_ were sized in rebuild; rows and cols are in the key, so scene.heads
        // keeps that size here.
        HeadState& shown = shown_[k];
        if (!overdMoved && now.version == shown.version && now.verdict == shown.verdict) continue;
        HeadItems& items = heads_[k];
        const int head = static_cast<int>(k);
        // Same settings: only the value items are redone, and the bars they touch are appended to
        // bars_ from firstBar on.
        if (SameHeadSettings(now.record, shown.record)) {
            const std::size_t firstBar = bars_.size();
            const ChangedAreas areas =
                builder_->updateValues(head, now.record, scene.overd, items, bars_);
            // Where an area is redrawn whole (the value texts' bands at the foot
            // and the top of the bars), the bars need not be drawn again.
            for (std::size_t b = firstBar; b < bars_.size(); ++b) {
                for (const PixelRect& area : areas) {
                    bars_[b].rect = WithoutBand(bars_[b].rect, area);
                    bars_[b].strip = WithoutBand(bars_[b].strip, area);
                }
            }
            // New entries take head, so barHeads_[b] names the head of bars_[b].
            barHeads_.resize(bars_.size(), head);
            addChangedAreas(areas);
            addChanged(builder_->updateVerdict(head, now.verdict, items));
        } else {
            const PixelRect before = items.bounds();
            builder_->buildHead(head, now.record, now.verdict, scene.overd, items);
            // The union of old and new bounds also repaints where items of the old build no longer
            // reach.
            const PixelRect area = United(before, items.bounds());
            staticChanged.push_back(area);
            addChanged(area);
        }
        shown = {now.record, now.verdict, now.version};
    }
    if (scene.passOverlay != passOverlay_) {
        passOverlay_ = scene.passOverlay;
        const PixelRect before = overlay_.bounds;
        builder_->buildOverlay(passOverlay_, overlay_);
        // Old and new bounds together, so a hidden overlay is wiped and a shown one drawn.
        addChanged(United(before, overlay_.bounds));
    }

    // renderRegion and renderBar copy from static_, so the static picture is brought up to date
    // before either runs.
    for (const PixelRect& r : staticChanged) renderStatic(r);
    for (const PixelRect& r : changed_) renderRegion(r);
    // Bars that only grew or shrank are drawn each on its own.
    for (std::size_t b = 0; b < bars_.size(); ++b) {
        // A bar emptied by WithoutBand lies wholly in an area already redrawn.
        if (bars_[b].rect.isEmpty()) continue;
        renderBar(barHeads_[b], bars_[b]);
        addChanged(bars_[b].rect);
    }
    return changed_;
}

void GridRenderer::rebuild(const GridScene& scene, const LayoutKey& key) {
    layout_ = key;
    overd_ = scene.overd;
    passOverlay_ = scene.passOverlay;
    const DeviceScale scale{key.ratio};
    // Both pictures are in device pixels: the scene size scaled by the key's ratio.
    const QSize size(scale.x(scene.width), scale.x(scene.height));
    if (frame_.size() != size) {
        frame_ = QImage(size, QImage::Format_RGB32);
        static_ = QImage(size, QImage::Format_RGB32);
    }
    const GridMetrics grid = ComputeGridMetrics(scene.width, scene.height, scene.rows, scene.cols);
    builder_ =
        std::make_unique<GridItemBuilder>(sprites_, grid, scene.showVerdict, scale, scene.language);
    builder_->buildBackground(background_);
    heads_.assign(scene.heads.size(), HeadItems{});
    shown_.assign(scene.heads.size(), HeadState{});
    for (std::size_t k = 0; k < scene.heads.size(); ++k) {
        const HeadScene& head = scene.heads[k];
        builder_->buildHead(static_cast<int>(k), head.record, head.verdict, scene.overd, heads_[k]);
        shown_[k] = {head.record, head.verdict, head.version};
    }
    builder_->buildOverlay(passOverlay_, overlay_);

    // Paint order is the background, then every head's outline, every head's frames, every head's
    // bars, every head's verdict, then the overlay. Head k's bars therefore sit at firstBars_ + k;
    // renderBar relies on this.
    order_.clear();
    order_.push_back(&background_);
    for (const HeadItems& h : heads_) order_.push_back(&h.outline);
    for (const HeadItems& h : heads_) order_.push_back(&h.frames);
    firstBars_ = order_.size();
    for (const HeadItems& h : heads_) order_.push_back(&h.bars);
    for (const HeadItems& h : heads_) order_.push_back(&h.verdict);
    order_.push_back(&overlay_);

    const PixelRect all{0, 0, size.width(), size.height()};
    // A zero size leaves both pictures null; nothing is painted and changed_ stays empty.
    if (frame_.isNull()) return;
    renderStatic(all);
    renderRegion(all);
    changed_.push_back(all);
}

// Paints only non-dynamic items that meet rect, in paint order, clipped to rect; groups whose
// bounds miss rect are skipped whole.
void GridRenderer::renderStatic(const PixelRect& rect) {
    if (static_.isNull()) return;
    const RasterTarget target(static_);
    for (const ItemGroup* group : order_) {
        if (!Intersects(group->bounds, rect)) continue;
        for (const DrawItem& item : group->items) {
            if (!item.dynamic && Intersects(item.rect, rect)) drawItem(target, item, rect);
        }
    }
}

// bar.index is the position in the head's bars group from which the bar's items are drawn again.
void GridRenderer::renderBar(int head, const BarRedraw& bar) {
    const ItemGroup& group = heads_[static_cast<std::size_t>(head)].bars;
    const std::size_t at = firstBars_ + static_cast<std::size_t>(head);
    // The shortcut holds while no dynamic item before the bar meets its
    // rectangle (the static picture would lack it); otherwise redraw the area.
    for (std::size_t g = firstBars_; g < at; ++g) {
        if (Intersects(order_[g]->dynamicBounds, bar.rect)) return renderRegion(bar.rect);
    }
    // Items of the same group before bar.index are checked the same way.
    for (std::size_t i = 0; i < bar.index; ++i) {
        const DrawItem& item = group.items[i];
        if (item.dynamic && Intersects(item.rect, bar.rect)) return renderRegion(bar.rect);
    }
    if (frame_.isNull()) return;
    const RasterTarget target(frame_);
    // The static picture is restored over bar.strip, while items are drawn clipped to bar.rect.
    target.copy(RasterTarget(static_), bar.strip);
    for (std::size_t i = bar.index; i < group.items.size(); ++i) {
        if (Intersects(group.items[i].rect, bar.rect)) drawItem(target, group.items[i], bar.rect);
    }
    // Every later group, static and dynamic items alike, lies above the bar and is drawn again
    // where it meets bar.rect.
    for (std::size_t g = at + 1; g < order_.size(); ++g) {
        if (!Intersects(order_[g]->bounds, bar.rect)) continue;
        for (const DrawItem& item : order_[g]->items) {
            if (Intersects(item.rect, bar.rect)) drawItem(target, item, bar.rect);
        }
    }
}

void GridRenderer::renderRegion(const PixelRect& rect) {
    if (frame_.isNull()) return;
    const RasterTarget target(frame_);
    target.copy(RasterTarget(static_), rect);
    // Up to the first dynamic item that meets rect, the static picture already
    // holds the result; from there on every item that meets rect is drawn.
    bool started = false;
    for (const ItemGroup* group : order_) {
        auto item = group->items.begin();
        if (!started) {
            // Until started, a group whose dynamic items all miss rect is skipped.
            if (!Intersects(group->dynamicBounds, rect)) continue;
            while (item != group->items.end() && !(item->dynamic && Intersects(item->rect, rect)))
                ++item;
            if (item == group->items.end()) continue;
            // In that group, drawing starts at the dynamic item found; its earlier items are
            // already in the copy.
            started = true;
        } else if (!Intersects(group->bounds, rect)) {
            continue;
        }
        for (; item != group->items.end(); ++item) {
            if (Intersects(item->rect, rect)) drawItem(target, *item, rect);
        }
    }
}

}  // namespace veltra
