#pragma once
// The fast bar grid renderer: keeps the composed picture between paints and
// redraws only what changed, pixel for pixel the picture RenderGridReference
// draws.
//
// How: the grid is held as items in paint order (grid_items.h), plus a picture
// of the static items alone. A head whose version, verdict or the excess switch
// moved gets its value items redone and compared; the rectangles of the items
// that differ are redrawn by copying the static picture there and drawing, in
// paint order, every item from the first dynamic one that meets the rectangle.
// Since each item overwrites the pixels it touches (the overlay's AND comes
// last), that reproduces the full paint inside the rectangle, whatever overlaps
// whatever. A change of settings redraws the static picture under the head's
// old and new items; a change of size or layout redraws everything.

#include <QImage>
#include <QRegion>
#include <memory>
#include <optional>
#include <vector>

#include "display/grid_items.h"
#include "display/grid_raster.h"
#include "display/grid_scene.h"
#include "display/text_sprite.h"

namespace veltra {

class GridRenderer {
public:
    GridRenderer();
    ~GridRenderer();
    GridRenderer(const GridRenderer&) = delete;
    GridRenderer& operator=(const GridRenderer&) = delete;

    // Brings the picture up to date with scene, drawn at the device pixel
    // ratio (the picture is the scene's size times ratio); returns the
    // rectangles that changed, in the picture's pixels.
    const std::vector<PixelRect>& render(const GridScene& scene, double ratio = 1.0);
    const QImage& frame() const { return frame_; }

    // The next render redraws everything.
    void invalidate() { layout_.reset(); }

    static QRegion ToRegion(const std::vector<PixelRect>& rects);
    // rect less a band that spans its whole width and holds its top or its
    // bottom (rect itself otherwise).
    static PixelRect WithoutBand(const PixelRect& rect, const PixelRect& band);

private:
    struct LayoutKey {
        int width;
        int height;
        int rows;
        int cols;
        bool showVerdict;
        double ratio;
        Language language;
        bool operator==(const LayoutKey&) const = default;
    };
    struct HeadState {
        BoardRecord record;
        HeadVerdict verdict = HeadVerdict::Pass;
        std::uint64_t version = 0;
    };

    void rebuild(const GridScene& scene, const LayoutKey& key);
    void renderStatic(const PixelRect& rect);
    void renderRegion(const PixelRect& rect);
    void renderBar(int head, const BarRedraw& bar);
    void addChanged(const PixelRect& rect);
    void addChangedAreas(const ChangedAreas& areas);
    void drawItem(const RasterTarget& target, const DrawItem& item, const PixelRect& clip);

    std::optional<LayoutKey> layout_;
    TextSpriteCache sprites_;
    GradientColumns gradients_;
    std::unique_ptr<GridItemBuilder> builder_;
    ItemGroup background_;
    std::vector<HeadItems> heads_;
    ItemGroup overlay_;
    std::vector<const ItemGroup*> order_;  // paint order
    std::size_t firstBars_ = 0;            // index in order_ of the first head's bars
    std::vector<HeadState> shown_;
    bool overd_ = false;
    bool passOverlay_ = false;
    QImage frame_;
    QImage static_;
    std::vector<PixelRect> changed_;
    std::vector<BarRedraw> bars_;  // of this render, with their heads
    std::vector<int> barHeads_;
};

}  // namespace veltra
