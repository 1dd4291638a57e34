/*
 * Draws one square tile of pale board traces and pads into a pixmap sized for the device pixel
 * ratio, and installs it as a widget's Window brush so the palette repeats it across the
 * background.
 */
#include "dialogs/dialog_background.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace veltra {

namespace {

const QColor kGround(0xEC, 0xF0, 0xF4);
const QColor kTrace(0xDD, 0xE4, 0xEC);
const QColor kPad(0xD3, 0xDC, 0xE6);

}  // namespace

QPixmap BackgroundTile(qreal devicePixelRatio) {
    // A ratio of zero or below falls back to 1; at 1.5 a 48-pixel tile becomes qRound(72) = 72
    // device pixels, still drawn in 48 logical coordinates.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = kBackgroundTileSize;
    QPixmap tile(qRound(side * ratio), qRound(side * ratio));
    tile.setDevicePixelRatio(ratio);
    tile.fill(kGround);

    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    // Traces run off one edge and on at the opposite one, so tiles join.
    QPen trace(kTrace, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trace);
    p.drawPolyline(QPolygonF{{0, 12}, {14, 12}, {22, 20}, {48, 20}});
    p.drawPolyline(QPolygonF{{30, 0}, {30, 6}, {36, 12}, {36, 20}});
    p.drawPolyline(QPolygonF{{0, 36}, {10, 36}, {18, 44}, {18, 48}});
    // This stub at x = 18 picks up where the previous trace leaves the bottom edge at x = 18.
    p.drawPolyline(QPolygonF{{18, 0}, {18, 4}});
    p.drawPolyline(QPolygonF{{30, 48}, {30, 42}, {40, 32}, {48, 32}});
    p.drawPolyline(QPolygonF{{0, 32}, {6, 32}});
    // Pads where traces end or turn.
    p.setPen(Qt::NoPen);
    p.setBrush(kPad);
    for (const QPointF& pad : {QPointF{22, 20}, QPointF{36, 20}, QPointF{10, 36}, QPointF{40, 32}})
        p.drawEllipse(pad, 2.5, 2.5);
    return tile;
}

void applyTiledBackground(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setBrush(QPalette::Window, QBrush(BackgroundTile(widget.devicePixelRatioF())));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace veltra
