#pragma once
// The main window's status bar. Every pane is drawn here, with its own text, text
// colour, background and alignment, and a progress bar can be laid over panes
// while the tester is being prepared.
//
// Geometry, in logical pixels (HiDPI-safe): panes run left to right from x = 0,
// 2 pixels apart, from y = 2 to the bottom of the bar. A pane's rectangle is its
// item rectangle; a 1-pixel frame is drawn just inside it and the background
// inside that frame. Text cells start at the item's top (inside the outline of
// a hatched pane), so a font whose cell height is the item's height fits. Stretching panes share
// what is left of the bar's width (less a visible size grip); no pane gets narrower than its width.
//
// Temporary messages (showMessage, status tips) are not shown: the panes are.
//
// GUI thread only. Other threads reach the bar through queued calls
// (QMetaObject::invokeMethod): the setters are slots for that reason.

#include <QColor>
#include <QRect>
#include <QStatusBar>
#include <QString>
#include <vector>

class QPainter;
class QProgressBar;

namespace veltra {

class CStatusBarEx : public QStatusBar {
    Q_OBJECT

public:
    // paneBackMode values.
    static constexpr int kBackNone = 0;
    static constexpr int kBackSolid = 1;
    static constexpr int kBackHatched = 2;
    // paneAlign values; any other value draws no text.
    static constexpr int kAlignLeft = 0;
    static constexpr int kAlignRight = 2;

    static constexpr int kPaneGap = 2;
    static constexpr int kPaneTop = 2;

    explicit CStatusBarEx(QWidget* parent = nullptr);

    // Sets up count panes with fresh attributes (no background, button-face fill
    // colour, black text, no text, left alignment). Until a pane's first attribute
    // is set it shows its indicator text (">", "请插入设备", "请插入设备", then none).
    bool setPanes(int count);
    int paneCount() const { return static_cast<int>(panes_.size()); }
    void setPaneWidth(int pane, int width, bool stretch = false);
    int paneWidth(int pane) const;
    // The width a left-aligned pane needs to show text whole in the bar's font.
    int paneWidthFor(const QString& text) const;

    // Item rectangle of a pane in bar coordinates; empty for a pane that does not exist.
    QRect paneRect(int pane) const;

    QString paneText(int pane) const;
    QColor paneTextColor(int pane) const;
    int paneBackMode(int pane) const;
    QColor paneBackColor(int pane) const;
    int paneAlign(int pane) const;

    // Range and position are set on the bar directly; it starts at 0 of 0..100.
    QProgressBar* progress() const { return progress_; }
    bool progressShown() const { return progressShown_; }
    int progressWidth() const { return progressWidth_; }
    int progressFirstPane() const { return progressFirstPane_; }
    int progressOtherPane() const { return progressOtherPane_; }
    int progressStep() const { return progressStep_; }

    QSize sizeHint() const override;

public slots:
    // Setters ignore a pane that does not exist.
    void setPaneText(int pane, const QString& text);
    void setPaneTextColor(int pane, const QColor& color);
    void setPaneBackMode(int pane, int mode);
    void setPaneBackColor(int pane, const QColor& color);
    void setPaneAlign(int pane, int align);

    // Shows the progress bar over panes 0 and 1 and repaints the bar at once.
    void showProgress();
    void hideProgress();
    // Lays the progress bar over pane first and, when other differs, pane other.
    void placeProgress(int first, int other);
    // Advances the progress by the step, stopping at the maximum.
    void stepProgress();
    void setProgressStep(int step) { progressStep_ = step; }

protected:
    // A pane's text that does not fit its pane shows whole in a tooltip.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pane {
        int width = 0;
        bool stretch = false;
        bool ownerDrawn = false;  // false until the first attribute is set
        QString indicator;
        int backMode = kBackNone;
        QColor backColor;
        QColor textColor;
        QString text;
        int align = kAlignLeft;
    };

    bool validPane(int pane) const { return pane >= 0 && pane < paneCount(); }
    Pane* pane(int index);
    void paneChanged(int index);
    int usableWidth() const;
    void drawPane(QPainter& painter, const Pane& pane, const QRect& item) const;
    const QString& shownText(const Pane& pane) const {
        return pane.ownerDrawn ? pane.text : pane.indicator;
    }

    std::vector<Pane> panes_;
    QProgressBar* progress_ = nullptr;
    int progressFirstPane_ = 0;
    int progressOtherPane_ = 0;
    int progressWidth_ = 300;
    bool progressShown_ = false;
    int progressStep_ = 1;
};

}  // namespace veltra
