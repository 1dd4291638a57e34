#pragma once
// A report-style list whose cells are edited in place, one at a time.
//
// Mouse: the first click on a cell highlights it, a second click on the same cell
// (or a double-click) opens the edit box over it; clicking another cell moves the
// highlight. Enter or leaving the box stores the text in the cell, Escape drops
// it. When an edit ends, or the list loses the focus, with the mouse pointer
// outside the list, the highlight goes.
// Keyboard: the arrow keys and Home/End move the highlight, F2 or Enter opens the
// edit box on it, Space toggles the row's check box.
//
// Rows may carry a check box in column 0. A click on the box toggles it and
// leaves the highlight alone.
//
// Fill and read the list with the ordinary QTableWidget operations or the text
// helpers below; an edit arrives as a changed cell text.

#include <QPointer>
#include <QRect>
#include <QTableWidget>

#include "display/item_edit.h"

namespace veltra {

class CEditListCtrl : public QTableWidget {
    Q_OBJECT

public:
    // Highlight box of a cell with no text: this wide plus the box's margins.
    static constexpr int kEmptyTextWidth = 41;
    static constexpr int kBoxLeft = 4;    // box starts this far into the label
    static constexpr int kBoxExtra = 10;  // box ends text width + this into the label
    static constexpr int kTextLeft = 6;   // text starts this far into the label

    explicit CEditListCtrl(QWidget* parent = nullptr);

    // Appends a column; returns its index.
    int addColumn(const QString& heading, int width);
    void setItemText(int row, int column, const QString& text);
    QString itemText(int row, int column) const;

    void setCheckBoxes(bool on);
    bool checkBoxes() const { return checkBoxes_; }
    void setRowChecked(int row, bool checked);
    bool isRowChecked(int row) const;

    int selRow() const { return selRow_; }
    int selColumn() const { return selColumn_; }
    bool selActive() const { return selActive_; }
    bool clicked() const { return clicked_; }
    bool isEditing() const { return state() == EditingState && editor_; }
    // The open edit box, or null.
    CItemEdit* editor() const { return isEditing() ? editor_.data() : nullptr; }

    // Where a cell's check box and label lie, in viewport coordinates. Only
    // column 0 of a list with check boxes has a check box; its label starts after it.
    QRect checkBoxRect(int row, int column) const;
    QRect labelRect(int row, int column) const;

public slots:
    // Highlights a cell as a click would (no edit).
    void selectCell(int row, int column);
    // Opens the edit box on the highlighted cell; false when there is none.
    bool editSelectedCell();
    // Drops the highlight.
    void clearCellSelection();

signals:
    void cellTextCommitted(int row, int column, const QString& text);
    void rowCheckChanged(int row, bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

protected slots:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class EditListDelegate;

    void leftPress(QMouseEvent* event);
    void moveHighlight(int row, int column);
    bool pointerInside() const;
    void fitRowHeight();

    int selColumn_ = -1;
    int selRow_ = -1;
    bool selActive_ = false;
    bool clicked_ = false;
    bool checkBoxes_ = false;
    QPointer<CItemEdit> editor_;
    int editRow_ = -1;
    int editColumn_ = -1;
};

}  // namespace veltra
