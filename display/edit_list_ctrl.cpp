/*
 * Implements an in-place editable table whose highlight is kept by the list itself (selRow_,
 * selColumn_, selActive_, clicked_) instead of Qt's selection, which is switched off. A private
 * delegate paints every cell: an optional check box in column 0, a highlight box sized to the
 * text, and a dotted frame. The delegate also creates the CItemEdit editor and records it and its
 * cell on the list. Mouse presses, keys and focus changes update the highlight and repaint the
 * viewport. A second press on the highlighted cell, or F2/Enter, opens the editor through edit().
 * commitData then reports the stored text, and closeEditor clears the editor bookkeeping.
 */
#include "display/edit_list_ctrl.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace veltra {

namespace {

constexpr int kCheckLeft = 3;  // check box this far into the cell
constexpr int kCheckGap = 2;   // label starts this far after the check box

// The indicator size comes from the style and is centred vertically with integer halving: a cell
// at y 40, 20 high, with a 13-pixel indicator puts the box top at 40 + 3 = 43.
QRect checkBoxIn(const QRect& cell, const QStyle* style) {
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight);
    return {cell.x() + kCheckLeft, cell.y() + (cell.height() - h) / 2, w, h};
}

// The part of a cell that holds its text: all of it, or what is right of the check box.
QRect labelIn(const QRect& cell, bool withCheckBox, const QStyle* style) {
    QRect label = cell;
    // QRect::right() is inclusive, so right() + 1 is the first pixel past the box. With a cell at
    // x 0 and a 13-wide indicator, the box spans 3..15 and the label starts at 15 + 1 + 2 = 18.
    if (withCheckBox) label.setLeft(checkBoxIn(cell, style).right() + 1 + kCheckGap);
    return label;
}

}  // namespace

// Draws every cell itself (highlight box, text) and hands out CItemEdit as the editor.
class EditListDelegate : public QStyledItemDelegate {
public:
    // The list pointer lets the delegate read and write the list's private highlight and editor
    // state through the friend declaration.
    explicit EditListDelegate(CEditListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const int column = index.column();
        const QRect cell = option.rect;
        // Only column 0 gets a check box, and only while check boxes are switched on.
        const bool withCheckBox = list_->checkBoxes_ && column == 0;
        const QRect label = labelIn(cell, withCheckBox, list_->style());

        painter->save();
        // Clipping to the cell keeps the check box, frame and text from reaching neighbouring
        // cells.
        painter->setClipRect(cell);
        if (withCheckBox) {
            QStyleOptionViewItem check(option);
            check.rect = checkBoxIn(cell, list_->style());
            // Only the Enabled bit is kept from the item's state, so hover or selection flags
            // never change how the indicator looks.
            check.state = (option.state & QStyle::State_Enabled) |
                          (list_->isRowChecked(row) ? QStyle::State_On : QStyle::State_Off);
            list_->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter,
                                          list_);
        }

        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        // An empty cell gets a fixed width, so its highlight box still has a clickable, visible
        // size.
        const int textWidth =
            text.isEmpty() ? CEditListCtrl::kEmptyTextWidth : metrics.horizontalAdvance(text);
        const int boxLeft = label.x() + CEditListCtrl::kBoxLeft;
        // The box is clamped to the label's right edge. With label x 18 and width 100, text 30
        // wide gives box 22..58; text 200 wide gives 22..118.
        const int boxRight =
            std::min(label.x() + textWidth + CEditListCtrl::kBoxExtra, label.x() + label.width());
        const QRect box(boxLeft, label.y(), boxRight - boxLeft, label.height());

        QColor textColor = option.palette.color(QPalette::Text);
        // In a label narrower than kBoxLeft, boxRight falls left of boxLeft, the box is invalid
        // and no highlight is drawn. The frame is drawn whenever the cell is the highlighted one,
        // even when selActive_ is false.
        if (list_->clicked_ && row == list_->selRow_ && column == list_->selColumn_ &&
            box.isValid()) {
            if (list_->selActive_) {
                painter->fillRect(box, option.palette.color(QPalette::Highlight));
                textColor = option.palette.color(QPalette::HighlightedText);
            }
            // Dotted frame around the box, also while the highlight is inactive.
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws one pixel beyond width and height, so the rect is shrunk by
            // one to keep the frame inside the box.
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }

        const QRect textRect = label.adjusted(CEditListCtrl::kTextLeft, 0, 0, 0);
        painter->setFont(option.font);
        painter->setPen(textColor);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

    // The editor and its cell are recorded on the list so that commitData and closeEditor can
    // recognise this editor later.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new CItemEdit(parent);
        list_->editor_ = editor;
        list_->editRow_ = index.row();
        list_->editColumn_ = index.column();
        return editor;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        const bool withCheckBox = list_->checkBoxes_ && index.column() == 0;
        // The editor is placed over the label part only, leaving the check box area of column 0
        // outside it.
        static_cast<CItemEdit*>(editor)->placeOver(
            labelIn(option.rect, withCheckBox, list_->style()));
    }

    // Check boxes are toggled by the list itself, on the press.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override {
        // Returning false without calling the base keeps QStyledItemDelegate from toggling a
        // checkable item's state on its own.
        return false;
    }

private:
    CEditListCtrl* list_;
};

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new EditListDelegate(this));
    // Qt never opens editors by itself; editSelectedCell opens them with AllEditTriggers.
    setEditTriggers(NoEditTriggers);
    // Qt's selection is off because the highlight is kept in selRow_/selColumn_ and drawn by the
    // delegate.
    setSelectionMode(NoSelection);
    // With Tab navigation off, Tab moves focus out of the list instead of between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fitRowHeight();

    // Check state lives in column 0's CheckStateRole. Any change to it, from setRowChecked or from
    // direct item calls, comes back through dataChanged.
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                // Ranges not starting in column 0, or changes without CheckStateRole, are not
                // check changes.
                if (topLeft.column() != 0 || !roles.contains(Qt::CheckStateRole)) return;
                // Each row in the range is reported with its state as read back after the change.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    emit rowCheckChanged(row, isRowChecked(row));
                }
            });
}

int CEditListCtrl::addColumn(const QString& heading, int width) {
    // New columns always go after the last one, so the returned index equals the old column count.
    const int column = columnCount();
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
    setColumnWidth(column, width);
    return column;
}

void CEditListCtrl::setItemText(int row, int column, const QString& text) {
    // Out-of-range cells are ignored silently. A cell with no item yet gets a new item holding the
    // text.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
    } else {
        setItem(row, column, new QTableWidgetItem(text));
    }
}

QString CEditListCtrl::itemText(int row, int column) const {
    // item() gives null both for an empty cell and for an index out of range, and either case
    // reads as an empty string.
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CEditListCtrl::setCheckBoxes(bool on) {
    checkBoxes_ = on;
    // Repainting lets the delegate add or drop the check boxes and move column 0's text.
    viewport()->update();
}

void CEditListCtrl::setRowChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    // Unchanged state is a no-op, so redundant calls emit no rowCheckChanged.
    if (isRowChecked(row) == checked) return;
    // Column 0 may have no item yet; an empty one is created to hold the check state.
    QTableWidgetItem* cell = item(row, 0);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, 0, cell);
    }
    // Reported through dataChanged as rowCheckChanged.
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool CEditListCtrl::isRowChecked(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    // A missing item or a PartiallyChecked state both read as unchecked.
    return cell && cell->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QRect CEditListCtrl::checkBoxRect(int row, int column) const {
    // An empty rect is returned where there is no check box, so leftPress's contains() test fails
    // there.
    if (!checkBoxes_ || column != 0 || row < 0 || row >= rowCount() || columnCount() == 0) {
        return {};
    }
    // visualRect gives viewport coordinates, matching the positions of mouse events.
    return checkBoxIn(visualRect(model()->index(row, 0)), style());
}

QRect CEditListCtrl::labelRect(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return labelIn(visualRect(model()->index(row, column)), checkBoxes_ && column == 0, style());
}

void CEditListCtrl::selectCell(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    selRow_ = row;
    selColumn_ = column;
    selActive_ = true;
    // clicked_ must be set because paint draws the highlight only while it is true.
    clicked_ = true;
    viewport()->update();
}

bool CEditListCtrl::editSelectedCell() {
    // Nothing opens while an edit box is already open or no cell is actively highlighted.
    if (!selActive_ || isEditing()) return false;
    if (selRow_ < 0 || selRow_ >= rowCount() || selColumn_ < 0 || selColumn_ >= columnCount()) {
        return false;
    }
    const QModelIndex index = model()->index(selRow_, selColumn_);
    // Scrolling first places the editor on a visible cell.
    scrollTo(index);
    // AllEditTriggers passes the NoEditTriggers set in the constructor. The result is false if the
    // model refuses the edit.
    return edit(index, AllEditTriggers, nullptr);
}

void CEditListCtrl::clearCellSelection() {
    // The -1 values are what keyPressEvent reads as having no highlight.
    selRow_ = -1;
    selColumn_ = -1;
    clicked_ = false;
    selActive_ = false;
    viewport()->update();
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    // Left presses are routed to leftPress; other buttons keep QTableWidget's behaviour.
    leftPress(event);
}

void CEditListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double-click arrives only as this event: it is a
    // second click.
    leftPress(event);
}

void CEditListCtrl::leftPress(QMouseEvent* event) {
    // clicked_ is set on any left press, even one outside the cells.
    clicked_ = true;
    const QPoint pos = event->position().toPoint();
    const QModelIndex hit = indexAt(pos);
    if (!hit.isValid()) {
        // A press outside the cells deactivates the highlight, unless an edit is open.
        // selRow_/selColumn_ stay, so that cell keeps only its dotted frame.
        if (!isEditing()) selActive_ = false;
        QTableWidget::mousePressEvent(event);
        viewport()->update();
        return;
    }
    // The base handler runs before the highlight logic, so Qt's own press handling is done by
    // then.
    QTableWidget::mousePressEvent(event);
    // A press on a check box toggles it and returns before the highlight is touched.
    if (checkBoxRect(hit.row(), hit.column()).contains(pos)) {
        setRowChecked(hit.row(), !isRowChecked(hit.row()));
        viewport()->update();
        return;
    }
    // A second press on the active highlighted cell opens the editor. For a double-click on a new
    // cell, the first press highlights it and the second edits it.
    if (selActive_ && hit.row() == selRow_ && hit.column() == selColumn_) {
        editSelectedCell();
        return;
    }
    selRow_ = hit.row();
    selColumn_ = hit.column();
    selActive_ = true;
    viewport()->update();
}

void CEditListCtrl::moveHighlight(int row, int column) {
    if (rowCount() == 0 || columnCount() == 0) return;
    // Targets are clamped to the table, so Up from row 0 asks for -1 and stays on row 0.
    selectCell(std::clamp(row, 0, rowCount() - 1), std::clamp(column, 0, columnCount() - 1));
    const QModelIndex index = model()->index(selRow_, selColumn_);
    // Qt's current index is kept in step, so it matches the highlight when keyPressEvent falls
    // back to it.
    setCurrentIndex(index);
    scrollTo(index);
}

void CEditListCtrl::keyPressEvent(QKeyEvent* event) {
    // While editing, keys go to the base view and the open editor.
    if (isEditing()) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    // With no highlight, the first arrow key highlights the current cell without moving. An
    // invalid current index counts as row 0, column 0.
    const bool has = selRow_ >= 0 && selColumn_ >= 0;
    const int row = has ? selRow_ : std::max(currentIndex().row(), 0);
    const int column = has ? selColumn_ : std::max(currentIndex().column(), 0);
    switch (event->key()) {
        case Qt::Key_Up: moveHighlight(has ? row - 1 : row, column); break;
        case Qt::Key_Down: moveHighlight(has ? row + 1 : row, column); break;
        case Qt::Key_Left: moveHighlight(row, has ? column - 1 : column); break;
        case Qt::Key_Right: moveHighlight(row, has ? column + 1 : column); break;
        case Qt::Key_Home: moveHighlight(0, column); break;
        case Qt::Key_End: moveHighlight(rowCount() - 1, column); break;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no cell to edit, Enter is left to the dialog's default button.
            if (!editSelectedCell()) event->ignore();
            break;
        case Qt::Key_Space:
            // Rows may have been removed after the highlight was set, hence the row bound. An
            // ignored Space goes on to the parent widget.
            if (checkBoxes_ && has && selRow_ < rowCount()) {
                setRowChecked(selRow_, !isRowChecked(selRow_));
            } else {
                event->ignore();
            }
            break;
        // Other keys skip QAbstractItemView's handling, so they neither move Qt's current index
        // nor start a keyboard search.
        default: QAbstractScrollArea::keyPressEvent(event); break;
    }
}

void CEditListCtrl::commitData(QWidget* editor) {
    // The base writes the editor's text into the model first, so itemText already reads the new
    // text.
    QTableWidget::commitData(editor);
    // Only the editor made by the delegate for a recorded cell is reported.
    if (editor == editor_ && editRow_ >= 0) {
        emit cellTextCommitted(editRow_, editColumn_, itemText(editRow_, editColumn_));
    }
}

void CEditListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab ends the edit like Enter; it does not open the next cell.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        hint = QAbstractItemDelegate::NoHint;
    }
    // The base closes the editor before the bookkeeping is reset. editor_ is a QPointer and also
    // reads as null once the widget is deleted.
    QTableWidget::closeEditor(editor, hint);
    if (editor == editor_) {
        editor_ = nullptr;
        editRow_ = -1;
        editColumn_ = -1;
    }
    // With the pointer outside the list the highlight goes entirely; inside, it stays and is
    // repainted.
    if (!pointerInside()) {
        clearCellSelection();
    } else {
        viewport()->update();
    }
}

void CEditListCtrl::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    // focusWidget() already names the widget receiving focus, or is null when no widget of the
    // application has focus.
    QWidget* focus = QApplication::focusWidget();
    // Focus going to the edit box is part of editing.
    if (focus && isAncestorOf(focus)) return;
    // A pointer still over the list keeps the highlight, for example when the list itself is being
    // clicked.
    if (pointerInside()) return;
    // A null focus widget keeps the highlight; it is dropped only when focus moves to another
    // widget.
    if (focus) clearCellSelection();
}

void CEditListCtrl::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    // Row heights follow the font, so a font change resizes them.
    if (event->type() == QEvent::FontChange) fitRowHeight();
}

bool CEditListCtrl::pointerInside() const {
    // The whole widget's rectangle is tested in global coordinates, including the header and
    // scroll bars.
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

void CEditListCtrl::fitRowHeight() {
    // A minimum of one pixel stops the header's minimum section size from holding rows above font
    // height + 6, e.g. 22 for a 16-pixel font.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

}  // namespace veltra
