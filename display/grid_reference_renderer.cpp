/*
 * Paints the whole bar grid through GdiPainter in logical coordinates that GdiPainter scales to
 * device pixels. The target image is resized to the scene's device size, filled, then the grid
 * lines, verdict and label boxes and bar frames of every head are drawn, then each head's zones,
 * bars, reference marks, hatching and texts, then the verdict boxes if shown, and last the PASS
 * overlay. Heads are laid out row by row, the k-th metrics paired with scene.heads[k]. Inside
 * drawBars each pass runs over all positions before the next, and later passes cover earlier ones
 * where they overlap, so the order of passes sets what is visible.
 */
#include "display/grid_reference_renderer.h"

#include <QPainter>

#include "device/protocol.h"
#include "display/color_bar_geometry.h"
#include "display/gdi_painter.h"
#include "display/grid_look.h"
#include "display/text_sprite.h"

namespace veltra {

namespace {

constexpr int kBars = kChannels;

std::size_t at(int ch) { return static_cast<std::size_t>(ch); }

// All label and verdict boxes come before any bar frame, and verdict boxes only when the scene
// shows verdicts.
void drawGrid(GdiPainter& gdi, const GridScene& scene, const GridMetrics& grid,
              const std::vector<HeadMetrics>& heads) {
    for (int y : GridLinesY(grid)) gdi.fillRect({0, y, grid.width, y + 1}, look::kGridPen);
    for (int x : GridLinesX(grid)) gdi.fillRect({x, 0, x + 1, grid.height}, look::kGridPen);
    for (const HeadMetrics& h : heads) {
        if (scene.showVerdict) gdi.rectangle(VerdictBox(h), look::kGridPen, look::kWhite);
        gdi.rectangle(LabelRow(h), look::kGridPen, look::kWhite);
    }
    for (const HeadMetrics& h : heads) {
        for (int i = 0; i < kBars; ++i) gdi.rectangle(BarFrame(h, i), look::kGridPen, look::kWhite);
    }
}

// The view scale is computed once per head; drop turns a value into a vertical offset within the
// head's available height for the record's view range.
void drawBars(GdiPainter& gdi, const GridScene& scene, const HeadMetrics& h,
              const BoardRecord& rec) {
    const double scale = ViewScale(h.availH, rec.VIEWDATARANGE_MAX, rec.VIEWDATARANGE_MIN);
    auto drop = [&](double v) { return Drop(v, h.availH, rec.VIEWDATARANGE_MIN, scale); };

    for (int i = 0; i < kBars; ++i) {
        // Positions whose order entry names no channel are skipped in every pass.
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            gdi.fillRect(UpperZone(h, i, drop(rec.THRESHOLD_HIGH[at(ch)])), look::kUpperZone);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            gdi.fillRect(LowerZone(h, i, drop(rec.THRESHOLD_LOW[at(ch)])), look::kLowerZone);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        gdi.fillRect(
            PassBand(h, i, drop(rec.THRESHOLD_HIGH[at(ch)]), drop(rec.THRESHOLD_LOW[at(ch)])),
            look::kPassBand);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        // MASK 0 draws a vertical gradient from the state colour at the top to white, MASK 2 a
        // horizontal white-to-black gradient, and any other MASK value no bar.
        const PixelRect bar = ValueBar(h, i, drop(rec.rawData[at(ch)]));
        if (rec.MASK[at(ch)] == 0) {
            gdi.gradientV(bar, ValueBarTopColor(rec, ch, scene.overd), look::kGradientWhite);
        } else if (rec.MASK[at(ch)] == 2) {
            gdi.gradientH(bar, look::kGradientWhite, look::kGradientBlack);
        }
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch >= 0)
            gdi.fillRect(ReferenceMark(h, i, drop(rec.REFERENCE[at(ch)])), look::kReference);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        // Odd MASK values hatch the whole slot, over the bar and the reference mark drawn before.
        if (ch >= 0 && rec.MASK[at(ch)] % 2 == 1)
            gdi.hatchedRectangle(BarSlot(h, i), look::kGridPen);
    }

    const FontCell value = ValueTextFont(h, scene.rows);
    const GdiFontKey valueFont{FontFace::Arial, value.height, value.width, false};
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        // Raw and difference texts appear only for channels with MASK 0, the raw text rotated
        // upward and the difference text downward.
        if (ch < 0 || rec.MASK[at(ch)] != 0) continue;
        gdi.textOut(valueFont, TextDirection::Up, RawTextOrigin(h, i), RawText(rec, ch),
                    look::kRawText);
    }
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0 || rec.MASK[at(ch)] != 0) continue;
        gdi.textOut(valueFont, TextDirection::Down, DiffTextOrigin(h, i), DiffText(rec, ch),
                    DiffTextColor(rec, ch));
    }

    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        // The label cell takes the state colour for MASK 0 and is hatched for any other value.
        if (rec.MASK[at(ch)] == 0) {
            gdi.fillRect(LabelCell(h, i), LabelFillColor(rec, ch));
        } else {
            gdi.hatchedRectangle(LabelCell(h, i), look::kGridPen);
        }
    }
    const FontCell label = LabelFont(h);
    const GdiFontKey labelFont{FontFace::Arial, label.height, label.width, false};
    for (int i = 0; i < kBars; ++i) {
        const int ch = ChannelAtPosition(rec, i);
        if (ch < 0) continue;
        gdi.textOut(labelFont, TextDirection::Right, LabelTextOrigin(h, i), LabelText(ch),
                    look::kLabelText);
    }

    // The Pearson text, in a bold font, appears only when PEARSONEN is non-zero.
    if (rec.PEARSONEN != 0) {
        const FontCell pearson = PearsonFont(h);
        gdi.textOut({FontFace::Arial, pearson.height, pearson.width, true}, TextDirection::Right,
                    PearsonTextOrigin(h), PearsonText(rec.pearsonR), PearsonTextColor(rec));
    }
}

void drawVerdict(GdiPainter& gdi, const DeviceScale& scale, const HeadMetrics& h,
                 HeadVerdict verdict, Language language) {
    const VerdictLook v = LookOfVerdict(verdict, language);
    if (v.hatched) {
        gdi.fillHatched(VerdictFill(h));
    } else {
        gdi.fillRect(VerdictFill(h), v.fill);
    }
    const QString text = QString::fromStdString(v.text);
    // PlaceVerdictText picks a font by measuring the word: each candidate is rendered at the
    // device ratio and its ink bounds converted back to logical units, so the fit is judged on the
    // pixels that will actually be drawn.
    const PlacedText placed = PlaceVerdictText(h, [&](const FontCell& f) {
        return scale.logical(
            RenderTextSprite({FontFace::Arial, f.height, f.width, false, scale.ratio},
                             TextDirection::Right, text)
                .bounds);
    });
    gdi.textOut({FontFace::Arial, placed.font.height, placed.font.width, false},
                TextDirection::Right, placed.origin, v.text, v.textColor);
}

// The word is drawn on a white image and then ANDed bitwise into the picture: white leaves pixels
// as they are, while the text colour (0, 255, 0) keeps only the green of what lies beneath; the
// normal composition mode is restored afterwards.
void drawPassOverlay(QPainter& painter, const GridMetrics& grid, const DeviceScale& scale) {
    QImage overlay(scale.x(grid.width), scale.x(grid.height), QImage::Format_RGB32);
    overlay.fill(Qt::white);
    {
        QPainter b(&overlay);
        GdiPainter gdi(b, scale);
        const FontCell font = PassOverlayFont(grid);
        gdi.textOut({FontFace::ArialBlack, font.height, font.width, false}, TextDirection::Right,
                    PassOverlayOrigin(grid), "PASS", look::kOverlayText);
    }
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(0, 0, overlay);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

void RenderGridReference(const GridScene& scene, QImage& image, double ratio) {
    const DeviceScale scale{ratio};
    const QSize size(scale.x(scene.width), scale.x(scene.height));
    // The image is rebuilt only when its size or format differs, so repeated paints reuse the same
    // buffer.
    if (image.size() != size || image.format() != QImage::Format_RGB32) {
        image = QImage(size, QImage::Format_RGB32);
    }
    // A null image, e.g. from a zero size, is left unpainted.
    if (image.isNull()) return;

    const GridMetrics grid = ComputeGridMetrics(scene.width, scene.height, scene.rows, scene.cols);
    std::vector<HeadMetrics> heads;
    for (int r = 0; r < scene.rows; ++r) {
        for (int c = 0; c < scene.cols; ++c)
            heads.push_back(ComputeHeadMetrics(grid, r, c, scene.showVerdict));
    }

    QPainter painter(&image);
    GdiPainter gdi(painter, scale);
    gdi.fillRect({0, 0, scene.width, scene.height},
                 scene.rows != 0 || scene.cols != 0 ? look::kWhite : look::kNoHeads);
    drawGrid(gdi, scene, grid, heads);
    // scene.heads must have at least rows * cols entries, in the same row-major order as heads.
    for (std::size_t k = 0; k < heads.size(); ++k)
        drawBars(gdi, scene, heads[k], scene.heads[k].record);
    if (scene.showVerdict) {
        for (std::size_t k = 0; k < heads.size(); ++k)
            drawVerdict(gdi, scale, heads[k], scene.heads[k].verdict, scene.language);
    }
    if (scene.passOverlay) drawPassOverlay(painter, grid, scale);
}

}  // namespace veltra
