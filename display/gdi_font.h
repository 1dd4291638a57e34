#pragma once
// Fonts and text output with the semantics the grid was drawn with on GDI:
// a font is asked for by cell height and average character width, text is
// placed by the top-left corner of its cell, runs right, up (escapement 900) or
// down (2700), and is drawn without antialiasing, so that every pixel is
// either untouched or the text colour (which is what lets glyph sprites be
// composited exactly).
//
// "Arial" and "Arial Black" are drawn with Liberation Sans, which has Arial's
// metrics; Arial Black's heaviness is asked for as QFont::Black (Liberation
// Sans Bold), with an average width of its own.

#include <QFont>
#include <QPainter>
#include <QString>

#include "display/color_bar_geometry.h"

namespace veltra {

enum class FontFace : std::uint8_t { Arial, ArialBlack };
enum class TextDirection : std::uint8_t { Right, Up, Down };  // escapement 0, 900, 2700

struct GdiFontKey {
    FontFace face = FontFace::Arial;
    int height = 0;  // cell height in pixels
    int width = 0;   // average character width, 0 for the face's own
    bool italic = false;
    // Device pixels per pixel: height and width are logical, the font is made
    // for the device (a crisp glyph, not an enlarged one).
    double ratio = 1.0;
    auto operator<=>(const GdiFontKey&) const = default;
};

struct GdiFont {
    QFont font;
    int ascent = 0;
    bool usable = false;  // false for a cell height below one pixel: no text
};

// The font for key, made once (GUI thread only). The pixel size is the largest
// whose QFontMetrics::height() fits the cell; a width becomes a stretch against
// the face's own average width (Arial's is 0.441 em).
const GdiFont& GdiFontFor(const GdiFontKey& key);

// font at the largest pixel size whose QFontMetrics::height() fits cellHeight
// pixels: GDI's positive font height, the height of the character cell.
QFont FontForCellHeight(QFont font, int cellHeight);

// Draws text with its cell's top-left corner at origin, transparent background.
void GdiTextOut(QPainter& painter, const GdiFont& font, TextDirection direction, PixelPoint origin,
                const QString& text, QRgb color);

}  // namespace veltra
