#pragma once
// The camera window's preview frame: a sunken black frame that draws the
// latest frame at its own size (keeping the picture's proportions), a hint
// while no picture has come, and a note line at its foot for the snapshots.
// GUI thread only.

#include <QFrame>
#include <QString>
#include <QVideoFrame>

class QLabel;

namespace veltra {

class VideoPreview : public QFrame {
    Q_OBJECT

public:
    explicit VideoPreview(QWidget* parent = nullptr);

    void showFrame(const QVideoFrame& frame);
    // Shown in the middle while no frame is shown.
    void setHint(const QString& hint);
    QString hint() const { return hint_; }
    // The note line; empty hides it. A failure is shown in an alarm colour.
    void setNote(const QString& text, bool failure);
    QString note() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNote();

    QVideoFrame frame_;
    QString hint_;
    QString noteText_;
    QLabel* note_ = nullptr;
};

}  // namespace veltra
