/*
 * Positions the line edit over a table cell, kInset pixels in from its left, and remembers that x.
 */
#include "display/item_edit.h"

#include <algorithm>

namespace veltra {

CItemEdit::CItemEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("itemEdit"));
}

void CItemEdit::placeOver(const QRect& cell) {
    stayX_ = cell.x() + kInset;
    setGeometry(stayX_, cell.y(), std::max(0, cell.width() - kInset), cell.height());
}

}  // namespace veltra
