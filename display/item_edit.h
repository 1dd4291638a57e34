#pragma once
// The in-place edit box of CEditListCtrl. It sits over the cell being edited,
// 4 pixels in from the cell's left edge, whatever the view asks of it.

#include <QLineEdit>
#include <QRect>

namespace veltra {

class CItemEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kInset = 4;

    explicit CItemEdit(QWidget* parent = nullptr);

    // Takes the cell's place: x stays at the cell's left edge + kInset.
    void placeOver(const QRect& cell);
    int stayX() const { return stayX_; }

private:
    int stayX_ = 0;
};

}  // namespace veltra
