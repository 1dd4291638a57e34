#include "display/gdi_font.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <map>

namespace veltra {

namespace {

// Average character widths as fractions of the em, against which a requested
// width becomes a stretch: each face against its own, and against the face
// asked for, not the one that stands in for it. Arial's is 0.441 (Liberation
// Sans has its metrics). "Arial Black" is drawn with Liberation Sans Bold and
// only ever writes the PASS overlay, which is placed for a word 5.2 average
// widths wide (4 letters at 1.3): Liberation Sans Bold's "PASS" is 5577/2048 em,
// so its average width is 5577 / 2048 / 5.2 = 0.5237 em.
constexpr double kArialAverageWidth = 0.441;
constexpr double kArialBlackAverageWidth = 5577.0 / 2048.0 / 5.2;

GdiFont makeFont(const GdiFontKey& key) {
    GdiFont made;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setKerning(false);  // TextOut does not kern
    font.setItalic(key.italic);
    font.setWeight(key.face == FontFace::ArialBlack ? QFont::Black : QFont::Normal);
    if (key.height < 1) {
        made.font = font;
        return made;
    }
    font = FontForCellHeight(font, static_cast<int>(std::lround(key.height * key.ratio)));
    const int pixelSize = font.pixelSize();
    if (key.width > 0) {
        const double average =
            key.face == FontFace::ArialBlack ? kArialBlackAverageWidth : kArialAverageWidth;
        const long stretch = std::lround(100.0 * key.width * key.ratio / (average * pixelSize));
        font.setStretch(static_cast<int>(std::clamp(stretch, 1L, 4000L)));
    }
    made.font = font;
    made.ascent = QFontMetrics(font).ascent();
    made.usable = true;
    return made;
}

}  // namespace

QFont FontForCellHeight(QFont font, int cellHeight) {
    int pixelSize = std::max(cellHeight, 1);
    for (; pixelSize > 1; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    font.setPixelSize(pixelSize);
    return font;
}

const GdiFont& GdiFontFor(const GdiFontKey& key) {
    // Never destroyed: QFonts must not outlive the application object, which
    // static destructors would make them do.
    static auto* fonts = new std::map<GdiFontKey, GdiFont>;
    auto it = fonts->find(key);
    if (it == fonts->end()) it = fonts->emplace(key, makeFont(key)).first;
    return it->second;
}

void GdiTextOut(QPainter& painter, const GdiFont& font, TextDirection direction, PixelPoint origin,
                const QString& text, QRgb color) {
    if (!font.usable) return;
    painter.save();
    painter.setFont(font.font);
    painter.setPen(QColor::fromRgb(color));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.translate(origin.x, origin.y);
    if (direction == TextDirection::Up) painter.rotate(-90);
    if (direction == TextDirection::Down) painter.rotate(90);
    painter.drawText(0, font.ascent, text);
    painter.restore();
}

}  // namespace veltra
