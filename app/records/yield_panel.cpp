/*
 * Shows a yield table as a seven-column grid with four labels around it, rebuilding every cell and
 * label from the stored table and the current language on each change. showTable and setLanguage
 * only store their input and call fill, so the widgets always reflect the pair (shown_,
 * language_). After each rebuild the panel's minimum width is raised to the full column width,
 * which lets the dock grow when a column widens.
 */
#include "app/records/yield_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commands/language_text.h"
#include "app/records/record_texts.h"
#include "records/time_text.h"

namespace veltra {

namespace {

// An absent rate shows as "-". A rate of 0.873 shows as "87.3%", always with one decimal place.
QString percent(const std::optional<double>& rate) {
    return rate ? QString::number(*rate * 100.0, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

// Background for every cell of a row whose head is marked.
const QColor kMarked(255, 200, 200);

}  // namespace

YieldPanel::YieldPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("yieldPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    since_ = new QLabel(this);
    since_->setObjectName(QStringLiteral("yieldSince"));
    // The seven columns must match the seven header labels that fill sets.
    table_ = new QTableWidget(0, 7, this);
    table_->setObjectName(QStringLiteral("yieldTable"));
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    average_ = new QLabel(this);
    average_->setObjectName(QStringLiteral("yieldAverage"));
    average_->setWordWrap(true);
    marked_ = new QLabel(this);
    marked_->setObjectName(QStringLiteral("yieldMarked"));
    marked_->setWordWrap(true);
    // Stays hidden until setStatus is given non-empty text.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("yieldStatus"));
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(since_);
    layout->addWidget(table_, 1);
    layout->addWidget(average_);
    layout->addWidget(marked_);
    layout->addWidget(status_);
    // Fills the labels and headers before any table arrives, so the empty-table texts show from
    // the start.
    fill();
}

QSize YieldPanel::sizeHint() const { return {wholeWidth(), QWidget::sizeHint().height()}; }

// Adds the frame on both sides, room for a vertical scroll bar, and the layout's left and right
// margins (4 + 4). Each column counts at the larger of its contents hint and its current size, so
// no column is cut.
int YieldPanel::wholeWidth() const {
    const QMargins m = layout()->contentsMargins();
    int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < table_->columnCount(); ++c) {
        const QHeaderView* header = table_->horizontalHeader();
        width += std::max(header->sectionSizeHint(c), header->sectionSize(c));
    }
    return width + m.left() + m.right();
}

void YieldPanel::setLanguage(Language language) {
    // The same language needs no rebuild.
    if (language == language_) return;
    language_ = language;
    fill();
}

void YieldPanel::showTable(const YieldTable& table) {
    shown_ = table;
    fill();
}

void YieldPanel::setStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

// Rebuilds from scratch: the row count is reset, and every cell gets a new item that replaces the
// old one.
void YieldPanel::fill() {
    using namespace record_texts;
    const Language l = language_;
    table_->setHorizontalHeaderLabels({textIn(kHead, l), textIn(kPass, l), textIn(kFail, l),
                                       textIn(kLoad, l), textIn(kNoData, l), textIn(kRate, l),
                                       textIn(kRecent, l)});
    // With no table shown, a default table stands in. Its sinceMs is assumed to be at most 0, so
    // the "since" line shows the since-first text instead of a time.
    const YieldTable empty;
    const YieldTable& t = shown_ ? *shown_ : empty;
    since_->setText(
        textIn(kSince, l) + QStringLiteral(": ") +
        (t.sinceMs > 0 ? QString::fromStdString(UtcTimeText(t.sinceMs)) : textIn(kSinceFirst, l)));
    average_->setText(textIn(kAverage, l) + QStringLiteral(": ") + percent(t.recentAverage));
    marked_->setText(QStringLiteral("▼ ") + textIn(kMarkedNote, l));
    table_->setRowCount(static_cast<int>(t.heads.size()));
    for (int i = 0; i < static_cast<int>(t.heads.size()); ++i) {
        const HeadYield& h = t.heads[static_cast<std::size_t>(i)];
        // Row 2, column 3 reads "2,3". A marked head reads "▼ 2,3", matching the note in marked_.
        const QString head = QStringLiteral("%1,%2").arg(h.row).arg(h.col);
        const QStringList cells{h.marked ? QStringLiteral("▼ ") + head : head,
                                QString::number(h.pass),
                                QString::number(h.fail),
                                QString::number(h.load),
                                QString::number(h.noData),
                                percent(h.passRate),
                                percent(h.recentRate)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The head name is left-aligned; the counts and rates are right-aligned.
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            if (h.marked) item->setBackground(kMarked);
            table_->setItem(i, c, item);
        }
    }
    // The dock keeps the width it was given; only a minimum makes it grow when
    // the words or the counts widen a column. The sections are sized now, not
    // at the next layout.
    table_->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    setMinimumWidth(wholeWidth());
}

}  // namespace veltra
