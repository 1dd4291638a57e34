#pragma once
// CColorBar: the live bar grid of the test heads. It owns the channel state
// that the acquisition loops write into and that every paint judges (verdicts,
// failHeadCount, excess marks, Pearson coefficients), draws the heads with the
// fast GridRenderer, and sends the window only the parts that changed.
//
// Threads: the widget lives on the GUI thread; other threads touch state() only
// (ChannelState is safe for that), never the widget.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "display/color_bar_geometry.h"
#include "display/grid_renderer.h"
#include "display/grid_scene.h"
#include "engine/channel_state.h"

namespace veltra {

class CColorBar : public QWidget {
    Q_OBJECT

public:
    explicit CColorBar(QWidget* parent = nullptr);
    ~CColorBar() override;

    ChannelState& state() { return state_; }
    const ChannelState& state() const { return state_; }

    // 1: verdict row drawn and heads judged; 0: bars and labels use its space.
    bool showVerdict() const { return showVerdict_; }
    void setShowVerdict(bool show);

    // Language of the grid's own words (the no-data verdict box).
    Language language() const { return language_; }
    void setLanguage(Language language);

    // Places the grid over hostFrame, filling it and following its size. With
    // mouseInput false the mouse passes through to the host (the main window
    // handles it); with true the grid tracks the mouse and double-clicks cycle
    // MASK. Does nothing once attached.
    void AttachControl(QWidget* hostFrame, bool mouseInput);
    bool attached() const { return attached_; }

    // Repaints every ms milliseconds (5 in the main window, 10 in the setting
    // dialog) until the widget dies.
    void startRepaintTimer(int ms);
    int repaintInterval() const { return timer_.isActive() ? timer_.interval() : 0; }

    // Head and display position under the mouse at the last UpdateHover;
    // hoverPos is -1 until the mouse has been over a bar slot.
    int hoverRow() const { return hover_.row; }
    int hoverCol() const { return hover_.col; }
    int hoverPos() const { return hover_.pos; }
    std::optional<QPoint> mousePosition() const { return mouse_; }

    // Recomputes the hover from the last mouse position (no position: nothing).
    void UpdateHover();
    // Sets the mouse position (client pixels) first: the main window's context
    // menu uses this, since the grid gets no mouse messages there.
    void UpdateHover(QPoint clientPos);

    // Clears the excess marks of every head in use.
    void ClearExcessMarks();

    // One paint: judges the heads, redraws what changed and schedules the copy
    // of those parts to the window. The repaint timer calls this.
    void RepaintGrid();

    // The composed picture of the last paint.
    const QImage& frame() const { return renderer_.frame(); }  // device pixels
    // The scene of the last paint (what was drawn and judged).
    const GridScene& lastScene() const { return scene_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintStep(bool toWindow);

    ChannelState state_;
    bool showVerdict_ = true;
    Language language_ = Language::English;
    bool attached_ = false;
    bool stale_ = true;  // the picture lags behind a resize, show or setting
    QPointer<QWidget> host_;
    QTimer timer_;
    GridScene scene_;
    GridRenderer renderer_;
    std::optional<QPoint> mouse_;
    HoverState hover_;
};

}  // namespace veltra
