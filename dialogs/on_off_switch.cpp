/*
 * Draws a checkable button as a rounded track with a round knob and an ON or OFF word, followed by
 * the button's own text. slideSize derives the track from the font. sizeHint adds the text width,
 * and paintEvent lays everything out from the same slideSize, so the hint and the painting agree.
 */
#include "dialogs/on_off_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace veltra {

namespace {

constexpr int kGap = 6;  // between slide and text

}  // namespace

COnOffSwitch::COnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize COnOffSwitch::slideSize() const {
    const QFontMetrics fm(font());
    // The track is the font height plus 6 tall, and wide enough for the word OFF, the knob and a
    // margin, but at least twice its height. Example: font height 14 gives h 20; an OFF advance of
    // 24 gives max(52, 40) = 52 wide.
    const int h = fm.height() + 6;
    return {qMax(fm.horizontalAdvance(QStringLiteral("OFF")) + h + 8, 2 * h), h};
}

QSize COnOffSwitch::sizeHint() const {
    const QSize slide = slideSize();
    const QFontMetrics fm(font());
    // Empty text adds neither gap nor width; the extra 2 pixels leave room for the track's
    // one-pixel inset and the focus outline.
    const int textWidth = text().isEmpty() ? 0 : kGap + fm.horizontalAdvance(text());
    return {slide.width() + textWidth + 2, slide.height() + 2};
}

void COnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize slide = slideSize();
    // The track starts one pixel in and is centred vertically, so the focus outline drawn one
    // pixel outside it stays inside the widget.
    const QRectF track(1, (height() - slide.height()) / 2.0, slide.width(), slide.height());
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    const bool enabled = isEnabled();

    const QColor onColour = enabled ? QColor(46, 160, 67) : QColor(150, 190, 155);
    const QColor offColour = enabled ? QColor(150, 150, 150) : QColor(200, 200, 200);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(on ? onColour : offColour);
    p.drawRoundedRect(track, radius, radius);

    // The knob sits at the end the switch is thrown to; the word on the other.
    const qreal knob = track.height() - 4;
    const QRectF knobRect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob,
                          knob);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(knobRect);

    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    // When on, the word fills the track left of the knob; when off, it fills the space right of
    // the knob.
    const QRectF wordRect =
        on ? QRectF(track.left() + 4, track.top(), track.width() - knob - 8, track.height())
           : QRectF(knobRect.right() + 2, track.top(), track.right() - knobRect.right() - 6,
                    track.height());
    p.drawText(wordRect, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));

    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(
            palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect textRect(static_cast<int>(track.right()) + kGap, 0,
                             width() - static_cast<int>(track.right()) - kGap, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The focus outline follows the track one pixel outside it.
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

}  // namespace veltra
