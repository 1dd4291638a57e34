#pragma once
// The yield pane: per head the PASS / FAIL / LOAD / no-data counts since the
// counters were reset, the pass rate, the rate over the last 50, and a mark on
// heads that fall 10 points or more below the grid's average. Shows the
// tables it is given; GUI thread only.

#include <QWidget>
#include <optional>

#include "device/language.h"
#include "records/yield.h"

class QLabel;
class QTableWidget;

namespace veltra {

class YieldPanel : public QWidget {
    Q_OBJECT

public:
    explicit YieldPanel(QWidget* parent = nullptr);

    void showTable(const YieldTable& table);
    void setLanguage(Language language);
    // A line under the table (notices, recording off); empty hides it.
    void setStatus(const QString& text);

    // As wide as the table's columns: the wrapped notes below it would
    // otherwise ask the dock for a long line's width, taken from the grid.
    QSize sizeHint() const override;

    QTableWidget* table() const { return table_; }
    const std::optional<YieldTable>& shown() const { return shown_; }

private:
    void fill();
    // Every column whole, its header's words and its cells (a rate is wider
    // than some headers), with room for a vertical scroll bar.
    int wholeWidth() const;

    Language language_ = Language::Chinese;
    std::optional<YieldTable> shown_;
    QLabel* since_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* average_ = nullptr;
    QLabel* marked_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace veltra
