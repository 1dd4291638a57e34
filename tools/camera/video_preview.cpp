/*
 * Paints the preview: the sunken border, then either the held video frame scaled into the contents
 * rectangle with its proportions kept, or the centred hint while no valid frame is held. The note
 * is a child label laid over the foot of the contents rectangle; placeNote moves it and elides its
 * text again after every text change and every resize, since the elided text depends on the width.
 */
#include "tools/camera/video_preview.h"

#include <QLabel>
#include <QPainter>

namespace veltra {

namespace {
constexpr int kNoteHeight = 22;
}

VideoPreview::VideoPreview(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    // Auto-fill with a black Window colour paints the background before paintEvent, so the bars
    // beside a scaled frame and the empty state are black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("snapshotNote"));
    note_->setContentsMargins(8, 0, 8, 0);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
}

void VideoPreview::showFrame(const QVideoFrame& frame) {
    // The frame is only kept here; it is drawn by the paintEvent that update schedules.
    frame_ = frame;
    update();
}

void VideoPreview::setHint(const QString& hint) {
    hint_ = hint;
    update();
}

void VideoPreview::setNote(const QString& text, bool failure) {
    noteText_ = text;
    note_->setToolTip(text);
    note_->setStyleSheet(failure
                             ? QStringLiteral("background: rgba(150, 20, 20, 220); color: white;")
                             : QStringLiteral("background: rgba(0, 0, 0, 170); color: white;"));
    note_->setVisible(!text.isEmpty());
    placeNote();
}

QString VideoPreview::note() const { return noteText_; }

void VideoPreview::placeNote() {
    const QRect inner = contentsRect();
    // The label covers the last kNoteHeight pixel rows of the contents rectangle; bottom() + 1
    // because QRect::bottom is the last row inside.
    note_->setGeometry(inner.left(), inner.bottom() + 1 - kNoteHeight, inner.width(), kNoteHeight);
    // The path is what matters: keep its end (the file name) in view.
    note_->setText(note_->fontMetrics().elidedText(noteText_, Qt::ElideMiddle,
                                                   std::max(0, inner.width() - 16)));
    note_->raise();
}

void VideoPreview::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeNote();
}

void VideoPreview::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inner = contentsRect();
    // The clip keeps the frame and the hint off the sunken border.
    painter.setClipRect(inner);
    if (frame_.isValid()) {
        QVideoFrame::PaintOptions options;
        options.aspectRatioMode = Qt::KeepAspectRatio;
        options.backgroundColor = Qt::black;
        // A valid frame hides the hint: the return skips it.
        frame_.paint(&painter, inner, options);
        return;
    }
    if (hint_.isEmpty()) return;
    painter.setPen(QColor(150, 150, 150));
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    painter.setFont(font);
    painter.drawText(inner.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, hint_);
}

}  // namespace veltra
