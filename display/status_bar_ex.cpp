#include "display/status_bar_ex.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSizeGrip>
#include <QToolTip>
#include <algorithm>

namespace veltra {

namespace {

// Shown by a pane until the program first sets one of its attributes.
const char* const kIndicators[] = {">", "请插入设备", "请插入设备"};
constexpr int kIndicatorCount = static_cast<int>(std::size(kIndicators));

const QColor kHatchColor(155, 155, 155);

}  // namespace

CStatusBarEx::CStatusBarEx(QWidget* parent) : QStatusBar(parent) {
    // The panes own the whole width; the window is resized by its frame.
    setSizeGripEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setGeometry(0, 0, 300, 10);
    progress_->hide();
}

bool CStatusBarEx::setPanes(int count) {
    if (count < 0) return false;
    panes_.assign(static_cast<std::size_t>(count), Pane{});
    const QFontMetrics metrics(font());
    for (int i = 0; i < count; ++i) {
        Pane& p = panes_[static_cast<std::size_t>(i)];
        if (i < kIndicatorCount) p.indicator = QString::fromUtf8(kIndicators[i]);
        p.width = metrics.horizontalAdvance(p.indicator);
        p.backColor = palette().color(QPalette::Button);
        p.textColor = Qt::black;
    }
    update();
    return true;
}

void CStatusBarEx::setPaneWidth(int index, int width, bool stretch) {
    Pane* p = pane(index);
    if (!p) return;
    p->width = std::max(0, width);
    p->stretch = stretch;
    update();
}

int CStatusBarEx::paneWidth(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].width : 0;
}

int CStatusBarEx::usableWidth() const {
    // The size grip sits at the right end; the last pane stops before it.
    const auto* grip = findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly);
    return width() - (grip && grip->isVisible() ? grip->width() : 0);
}

QRect CStatusBarEx::paneRect(int index) const {
    if (!validPane(index)) return {};
    int fixed = 0;
    int stretching = 0;
    for (const Pane& p : panes_) {
        fixed += p.width;
        if (p.stretch) ++stretching;
    }
    fixed += kPaneGap * (paneCount() - 1);
    const int spare = std::max(0, usableWidth() - fixed);

    int left = 0;
    int seen = 0;
    for (int i = 0;; ++i) {
        const Pane& p = panes_[static_cast<std::size_t>(i)];
        int w = p.width;
        if (p.stretch) {
            ++seen;
            // The last stretching pane takes what integer division leaves over.
            w += seen == stretching ? spare - (spare / stretching) * (stretching - 1)
                                    : spare / stretching;
        }
        if (i == index) return QRect(left, kPaneTop, w, std::max(0, height() - kPaneTop));
        left += w + kPaneGap;
    }
}

QString CStatusBarEx::paneText(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].text : QString();
}
QColor CStatusBarEx::paneTextColor(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].textColor : QColor();
}
int CStatusBarEx::paneBackMode(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].backMode : kBackNone;
}
QColor CStatusBarEx::paneBackColor(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].backColor : QColor();
}
int CStatusBarEx::paneAlign(int index) const {
    return validPane(index) ? panes_[static_cast<std::size_t>(index)].align : kAlignLeft;
}

CStatusBarEx::Pane* CStatusBarEx::pane(int index) {
    return validPane(index) ? &panes_[static_cast<std::size_t>(index)] : nullptr;
}

void CStatusBarEx::paneChanged(int index) {
    panes_[static_cast<std::size_t>(index)].ownerDrawn = true;
    update(paneRect(index));
}

void CStatusBarEx::setPaneText(int index, const QString& text) {
    if (Pane* p = pane(index)) {
        p->text = text;
        paneChanged(index);
    }
}

void CStatusBarEx::setPaneTextColor(int index, const QColor& color) {
    if (Pane* p = pane(index)) {
        p->textColor = color;
        paneChanged(index);
    }
}

void CStatusBarEx::setPaneBackMode(int index, int mode) {
    if (Pane* p = pane(index)) {
        p->backMode = mode;
        paneChanged(index);
    }
}

void CStatusBarEx::setPaneBackColor(int index, const QColor& color) {
    if (Pane* p = pane(index)) {
        p->backColor = color;
        paneChanged(index);
    }
}

void CStatusBarEx::setPaneAlign(int index, int align) {
    if (Pane* p = pane(index)) {
        p->align = align;
        paneChanged(index);
    }
}

void CStatusBarEx::showProgress() {
    if (progressShown_) return;
    progress_->show();
    progressShown_ = true;
    placeProgress(0, 1);
    repaint();
}

void CStatusBarEx::hideProgress() {
    if (!progressShown_) return;
    progress_->hide();
    progressShown_ = false;
}

void CStatusBarEx::placeProgress(int first, int other) {
    // A pane that does not exist has no rectangle to go by: keep the last placement.
    if (!validPane(first) || !validPane(other)) return;
    progressFirstPane_ = first;
    progressOtherPane_ = other;
    const QRect f = paneRect(first);
    const QRect o = paneRect(other);
    progressWidth_ = first == other ? f.width() : o.width() + f.width();
    // Starting 2 pixels into the first pane, the width of both panes reaches the
    // right edge of the next one (panes are 2 pixels apart).
    const int bottom = f.y() + f.height();
    progress_->setGeometry(f.x() + 2, f.y(), progressWidth_, std::max(0, bottom - 2 * f.y() + 2));
}

void CStatusBarEx::stepProgress() {
    progress_->setValue(std::min(progress_->value() + progressStep_, progress_->maximum()));
}

int CStatusBarEx::paneWidthFor(const QString& text) const {
    // The frame line and 1 pixel before the text, the frame line after it and
    // 1 pixel spare.
    return QFontMetrics(font()).horizontalAdvance(text) + 5;
}

QSize CStatusBarEx::sizeHint() const {
    // The text cell fills the pane's height.
    return {QStatusBar::sizeHint().width(), kPaneTop + fontMetrics().height()};
}

void CStatusBarEx::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    if (progressShown_) placeProgress(progressFirstPane_, progressOtherPane_);
}

bool CStatusBarEx::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QStatusBar::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < paneCount(); ++i) {
        const QRect item = paneRect(i);
        if (!item.contains(help->pos())) continue;
        const QString& text = shownText(panes_[static_cast<std::size_t>(i)]);
        // The frame and the text's inset take 4 pixels of the pane.
        if (QFontMetrics(font()).horizontalAdvance(text) > item.width() - 4) {
            QToolTip::showText(help->globalPos(), text, this, item);
            return true;
        }
        break;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void CStatusBarEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < paneCount(); ++i) {
        const QRect item = paneRect(i);
        if (item.isEmpty()) continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(item.adjusted(0, 0, -1, -1));
        painter.save();
        painter.setClipRect(item);
        drawPane(painter, panes_[static_cast<std::size_t>(i)], item);
        painter.restore();
    }
}

void CStatusBarEx::drawPane(QPainter& painter, const Pane& pane, const QRect& item) const {
    // Text cells start at the pane's top, inside the frame's left line: a font
    // whose cell is the pane's height fits it. The frame's top line lies under
    // the cell's first row, which is leading, not ink.
    QRect textArea = item.adjusted(1, 0, -1, 0);
    const QFontMetrics metrics(font());
    if (!pane.ownerDrawn) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(textArea.x() + 1, textArea.y() + metrics.ascent()), pane.indicator);
        return;
    }

    const QRect inside = item.adjusted(1, 1, -1, -1);
    if (pane.backMode == kBackSolid) {
        painter.fillRect(inside, pane.backColor);
    } else if (pane.backMode == kBackHatched) {
        // Outlined white box, grey cross-hatch inside; the hatch gaps stay white.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(inside.adjusted(0, 0, -1, -1));
        painter.fillRect(inside.adjusted(1, 1, -1, -1), QBrush(kHatchColor, Qt::DiagCrossPattern));
        textArea.adjust(1, 1, -1, -1);  // inside the outline
    }

    painter.setPen(pane.textColor);
    if (pane.align == kAlignLeft) {
        painter.drawText(QPoint(textArea.x() + 1, textArea.y() + metrics.ascent()), pane.text);
    } else if (pane.align == kAlignRight) {
        const int right = item.x() + item.width();
        const int x = right - metrics.horizontalAdvance(pane.text) - 2;
        painter.drawText(QPoint(x, item.y() + metrics.ascent()), pane.text);
    }
}

}  // namespace veltra
