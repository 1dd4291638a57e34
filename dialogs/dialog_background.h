#pragma once
// The tiled background of the configuration dialogs and the about boxes: a
// pale blue-grey ground with a faint pattern of board traces and pads, drawn
// in code so it is sharp at every device pixel ratio.

#include <QPixmap>

class QWidget;

namespace veltra {

// One tile, square, of side kTileSize logical pixels, drawn at ratio.
inline constexpr int kBackgroundTileSize = 48;
QPixmap BackgroundTile(qreal devicePixelRatio);

// Fills the widget's window background with the tile. Child widgets that draw
// no background of their own show it through.
void applyTiledBackground(QWidget& widget);

}  // namespace veltra
