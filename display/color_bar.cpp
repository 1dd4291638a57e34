#include "display/color_bar.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "engine/head_judgement.h"

namespace veltra {

CColorBar::CColorBar(QWidget* parent) : QWidget(parent) {
    // The picture covers every pixel: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CColorBar::RepaintGrid);
}

CColorBar::~CColorBar() {
    if (host_) host_->removeEventFilter(this);
}

void CColorBar::setShowVerdict(bool show) {
    showVerdict_ = show;
    stale_ = true;
    update();
}

void CColorBar::setLanguage(Language language) {
    if (language_ == language) return;
    language_ = language;
    stale_ = true;
    update();
}

void CColorBar::AttachControl(QWidget* hostFrame, bool mouseInput) {
    if (attached_ || hostFrame == nullptr) return;
    host_ = hostFrame;
    setParent(hostFrame);
    setGeometry(hostFrame->rect());
    hostFrame->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, !mouseInput);
    setMouseTracking(mouseInput);
    show();
    attached_ = true;
}

bool CColorBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

void CColorBar::startRepaintTimer(int ms) { timer_.start(ms); }

void CColorBar::UpdateHover() {
    if (!mouse_) return;
    const GridMetrics grid = ComputeGridMetrics(width(), height(), state_.rows(), state_.cols());
    hover_ = veltra::UpdateHover(grid, mouse_->x(), mouse_->y(), hover_);
}

void CColorBar::UpdateHover(QPoint clientPos) {
    mouse_ = clientPos;
    UpdateHover();
}

void CColorBar::ClearExcessMarks() { veltra::ClearExcessMarks(state_); }

void CColorBar::RepaintGrid() { paintStep(true); }

void CColorBar::paintStep(bool toWindow) {
    // The judgement runs at every tick, also while the window is hidden or
    // minimised, so that failHeadCount (buzzer and lamps) follows the panels.
    CaptureGridScene(state_, showVerdict_, width(), height(), scene_);
    scene_.language = language_;
    UpdateHover();
    if (!isVisible()) return;
    stale_ = false;
    // The picture is drawn at the screen's resolution: geometry in logical
    // pixels, text and gradients in device pixels.
    const DeviceScale scale{devicePixelRatioF()};
    const std::vector<PixelRect>& changed = renderer_.render(scene_, scale.ratio);
    if (!toWindow || changed.empty()) return;
    if (scale.ratio == 1.0) {
        update(GridRenderer::ToRegion(changed));
        return;
    }
    std::vector<PixelRect> logical;
    logical.reserve(changed.size());
    for (const PixelRect& r : changed) logical.push_back(scale.logical(r));
    update(GridRenderer::ToRegion(logical));
}

void CColorBar::paintEvent(QPaintEvent* event) {
    // A paint not asked for by a tick (first show, resize, a new layout or
    // screen) would find an out-of-date picture until the next tick: bring it
    // up to date here.
    const DeviceScale scale{devicePixelRatioF()};
    if (stale_ || renderer_.frame().size() != QSize(scale.x(width()), scale.x(height())))
        paintStep(false);
    QPainter painter(this);
    const QImage& picture = renderer_.frame();
    for (const QRect& r : event->region()) {
        if (scale.ratio == 1.0) {
            painter.drawImage(r.topLeft(), picture, r);
            continue;
        }
        // Device pixels one for one into the logical rectangle.
        const PixelRect d = scale.rect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        painter.drawImage(QRectF(r), picture, QRectF(d.left, d.top, d.width(), d.height()));
    }
}

void CColorBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stale_ = true;
    update();
}

void CColorBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    stale_ = true;
    update();
}

void CColorBar::mouseMoveEvent(QMouseEvent* event) {
    // Only stored: the next tick's UpdateHover uses it.
    mouse_ = event->position().toPoint();
    QWidget::mouseMoveEvent(event);
}

void CColorBar::mouseDoubleClickEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();
    // The head and position of the last UpdateHover, not of the click point.
    const HoverState hover = hover_;
    if (hover.pos >= 0 && hover.row < state_.rows() && hover.col < state_.cols()) {
        state_.update(hover.row, hover.col, [&](BoardRecord& head) {
            const std::size_t ch = head.order[static_cast<std::size_t>(hover.pos)];
            if (ch >= head.MASK.size()) return;
            std::uint8_t& mask = head.MASK[ch];
            if (mask <= 2) mask = static_cast<std::uint8_t>((mask + 1) % 3);
        });
        RepaintGrid();
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace veltra
