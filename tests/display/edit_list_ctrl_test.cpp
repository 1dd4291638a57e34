// The editable list: the click sequence, ending an edit, keyboard access, check
// boxes and the highlight box as drawn.

#include "display/edit_list_ctrl.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "display/item_edit.h"

using veltra::CEditListCtrl;

namespace {

// Four rows is what the clamping cases rely on: from row 1, five Down presses stop at row 3, and
// Up twice stops at row 0.
constexpr int kRows = 4;
const QStringList kHeadings = {QStringLiteral("Num"), QStringLiteral("Row"), QStringLiteral("Col")};

// Each cell gets a distinct text, a column letter followed by the row number; for example (2, 1)
// gives 'a' + 1 = 'b' and then "2", so "b2". Any stray write into another cell therefore shows up
// as a changed text.
QString cellText(int row, int column) {
    return QStringLiteral("%1%2").arg(QChar(u'a' + column)).arg(row);
}

}  // namespace

// Each test function gets a fresh window, because QtTest calls init before it and cleanup after
// it.
class EditListCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstClickHighlightsSecondClickEdits();
    void endingAnEdit_data();
    void endingAnEdit();
    void clickingAnotherCellMovesTheHighlight();
    void clickOnEmptySpaceDeactivatesTheHighlight();
    void doubleClickOpensTheEditor_data();
    void doubleClickOpensTheEditor();
    void arrowKeysMoveTheHighlight_data();
    void arrowKeysMoveTheHighlight();
    void keyboardOpensTheEditor_data();
    void keyboardOpensTheEditor();
    void enterWithoutHighlightIsLeftToTheDialog();
    void listLosingTheFocus_data();
    void listLosingTheFocus();
    void checkBoxesToggleWithoutMovingTheHighlight();
    void editorOfACheckedColumnSitsRightOfTheBox();
    void highlightBoxAsDrawn_data();
    void highlightBoxAsDrawn();

private:
    // The rectangle is in viewport coordinates, which are the coordinates that click and the
    // direct QTest mouse calls on list_->viewport() use.
    QRect cell(int row, int column) const {
        return list_->visualRect(list_->model()->index(row, column));
    }
    void click(int row, int column) {
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, cell(row, column).center());
    }
    // Two single clicks on the same cell: the first highlights it and the second opens the editor.
    void openEditor(int row, int column) {
        click(row, column);
        click(row, column);
        QVERIFY(list_->isEditing());
    }
    // The edit box lets Enter reach it first; the edit ends in a posted call.
    void pressEnterInEditor() {
        QTest::keyClick(list_->editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // These helpers move the real cursor. Where the pointer is when an edit ends or the focus
    // leaves decides whether the highlight stays or is dropped. (-30, -30) in list coordinates
    // lies above and to the left of the list.
    void pointerInside() { QCursor::setPos(list_->mapToGlobal(list_->rect().center())); }
    void pointerOutside() { QCursor::setPos(list_->mapToGlobal(QPoint(-30, -30))); }
    // Row and column -1 with both flags false is the "nothing highlighted" state that the tests
    // expect after the highlight is dropped.
    void verifySelection(int row, int column, bool active, bool clicked) {
        QCOMPARE(list_->selRow(), row);
        QCOMPARE(list_->selColumn(), column);
        QCOMPARE(list_->selActive(), active);
        QCOMPARE(list_->clicked(), clicked);
    }
    // Counts the viewport pixels whose colour exactly equals the palette's highlight colour. The
    // tests only use it to tell "some highlight drawn" (> 0) from "none" (0).
    int highlightPixels() {
        const QImage image = list_->viewport()->grab().toImage();
        const QColor highlight = list_->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == highlight;
        }
        return count;
    }

    std::unique_ptr<QWidget> host_;
    CEditListCtrl* list_ = nullptr;
    QLineEdit* other_ = nullptr;
};

// The line edit shares the layout so that the focus has somewhere else to go. The test waits for
// the window to become active because focus and key clicks need an active window. The pointer is
// moved inside last, so every test starts with the cursor over the list.
void EditListCtrlTest::init() {
    host_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host_.get());
    list_ = new CEditListCtrl;
    other_ = new QLineEdit;
    layout->addWidget(list_);
    layout->addWidget(other_);
    for (const QString& heading : kHeadings) list_->addColumn(heading, 60);
    list_->setRowCount(kRows);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kHeadings.size(); ++column) {
            list_->setItemText(row, column, cellText(row, column));
        }
    }
    host_->resize(320, 260);
    host_->show();
    host_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host_.get()));
    list_->setFocus();
    pointerInside();
}

// Deleting the host also deletes the list and the line edit, which the layout parented to it.
// list_ and other_ then dangle until the next init assigns them again.
void EditListCtrlTest::cleanup() { host_.reset(); }

void EditListCtrlTest::firstClickHighlightsSecondClickEdits() {
    click(1, 2);
    verifySelection(1, 2, true, true);
    QVERIFY(!list_->isEditing());

    click(1, 2);
    QVERIFY(list_->isEditing());
    veltra::CItemEdit* editor = list_->editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), cellText(1, 2));
    // The editor sits 4 pixels right of the cell's left edge, and stayX reports that same x.
    QCOMPARE(editor->pos(), cell(1, 2).topLeft() + QPoint(4, 0));
    QCOMPARE(editor->stayX(), cell(1, 2).x() + 4);
    QVERIFY(editor->hasFocus());
    verifySelection(1, 2, true, true);
}

// Columns: how the edit ends, whether the pointer is over the list, and whether the typed text is
// kept. Escape is the only ending that discards the edit.
void EditListCtrlTest::endingAnEdit_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("stored");
    QTest::newRow("Enter, pointer in the list") << "enter" << true << true;
    QTest::newRow("Enter, pointer outside") << "enter" << false << true;
    QTest::newRow("Escape, pointer in the list") << "escape" << true << false;
    QTest::newRow("Escape, pointer outside") << "escape" << false << false;
    QTest::newRow("focus out, pointer in the list") << "focus" << true << true;
    QTest::newRow("focus out, pointer outside") << "focus" << false << true;
    QTest::newRow("Tab, pointer in the list") << "tab" << true << true;
}

void EditListCtrlTest::endingAnEdit() {
    QFETCH(QString, end);
    QFETCH(bool, inside);
    QFETCH(bool, stored);
    QSignalSpy committed(list_, &CEditListCtrl::cellTextCommitted);
    openEditor(2, 1);
    QTest::keyClicks(list_->editor(), QStringLiteral("17"));  // replaces the selected text
    // The pointer moves after typing but before the edit ends, because the ending is what decides
    // the highlight.
    if (!inside) pointerOutside();

    if (end == "enter") pressEnterInEditor();
    if (end == "escape") QTest::keyClick(list_->editor(), Qt::Key_Escape);
    if (end == "focus") other_->setFocus();
    if (end == "tab") QTest::keyClick(list_->editor(), Qt::Key_Tab);

    QVERIFY(!list_->isEditing());
    QCOMPARE(list_->itemText(2, 1), stored ? QStringLiteral("17") : cellText(2, 1));
    // Only the edited cell changes; column 0 in particular keeps its text.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kHeadings.size(); ++column) {
            if (row != 2 || column != 1)
                QCOMPARE(list_->itemText(row, column), cellText(row, column));
        }
    }
    QCOMPARE(committed.size(), stored ? 1 : 0);
    // The signal carries the row, the column and the new text, and it fires only for endings that
    // store the edit.
    if (stored) QCOMPARE(committed.first(), (QList<QVariant>{2, 1, QStringLiteral("17")}));

    // Pointer inside keeps the edited cell highlighted. Pointer outside drops the highlight and
    // clears the clicked flag as well.
    if (inside) {
        verifySelection(2, 1, true, true);
    } else {
        verifySelection(-1, -1, false, false);
    }
}

void EditListCtrlTest::clickingAnotherCellMovesTheHighlight() {
    click(0, 0);
    click(3, 2);
    verifySelection(3, 2, true, true);
    QVERIFY(!list_->isEditing());

    // A click elsewhere while editing stores the edit and moves the highlight.
    click(3, 2);
    QVERIFY(list_->isEditing());
    QTest::keyClicks(list_->editor(), QStringLiteral("5"));
    // This click lands on another cell while the editor is open, so it both stores the text and
    // moves the highlight.
    click(0, 1);
    QVERIFY(!list_->isEditing());
    QCOMPARE(list_->itemText(3, 2), QStringLiteral("5"));
    verifySelection(0, 1, true, true);
}

void EditListCtrlTest::clickOnEmptySpaceDeactivatesTheHighlight() {
    click(1, 1);
    QVERIFY(highlightPixels() > 0);
    // The point lies 20 pixels below the last row and hits no index, so the click lands on empty
    // viewport space. Row and column stay 1, 1; only the active flag and the drawn highlight go.
    const QPoint below = cell(kRows - 1, 1).bottomLeft() + QPoint(5, 20);
    QVERIFY(!list_->indexAt(below).isValid());
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, below);
    verifySelection(1, 1, false, true);
    QCOMPARE(highlightPixels(), 0);

    // The inactive cell is not "selected": clicking it highlights it, the next click edits.
    click(1, 1);
    QVERIFY(!list_->isEditing());
    verifySelection(1, 1, true, true);
    click(1, 1);
    QVERIFY(list_->isEditing());
}

void EditListCtrlTest::doubleClickOpensTheEditor_data() {
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("press, release, double-click") << false;
    QTest::newRow("real double-click through the window") << true;
}

void EditListCtrlTest::doubleClickOpensTheEditor() {
    QFETCH(bool, throughWindow);
    const QPoint at = cell(2, 2).center();
    // The window route delivers a real double-click through the window system. The other route
    // builds press, release, double-click and a trailing release by hand. Both must open the
    // editor without a second single click.
    if (throughWindow) {
        QTest::mouseDClick(host_->windowHandle(), Qt::LeftButton, {},
                           list_->viewport()->mapTo(host_.get(), at));
    } else {
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, {}, at);
    }
    QVERIFY(list_->isEditing());
    QCOMPARE(list_->editor()->text(), cellText(2, 2));
    // The editor uses the same 4-pixel offset as when it is opened by a second click.
    QCOMPARE(list_->editor()->x(), cell(2, 2).x() + 4);
}

void EditListCtrlTest::arrowKeysMoveTheHighlight_data() {
    QTest::addColumn<QList<int>>("keys");
    // The QPoint holds (column, row), so verifySelection receives cell.y() as the row. Every case
    // starts from (row 1, column 1).
    QTest::addColumn<QPoint>("cell");  // (column, row)
    QTest::newRow("up") << QList<int>{Qt::Key_Up} << QPoint(1, 0);
    QTest::newRow("up past the top") << QList<int>{Qt::Key_Up, Qt::Key_Up} << QPoint(1, 0);
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << QPoint(1, 2);
    QTest::newRow("down past the bottom") << QList<int>(5, Qt::Key_Down) << QPoint(1, 3);
    QTest::newRow("left twice") << QList<int>{Qt::Key_Left, Qt::Key_Left} << QPoint(0, 1);
    QTest::newRow("right past the end") << QList<int>(4, Qt::Key_Right) << QPoint(2, 1);
    // End then Home ends on row 0, column 1: these keys move between rows and keep the column.
    QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << QPoint(1, 0);
}

void EditListCtrlTest::arrowKeysMoveTheHighlight() {
    QFETCH(QList<int>, keys);
    QFETCH(QPoint, cell);
    click(1, 1);
    for (int key : keys) QTest::keyClick(list_, static_cast<Qt::Key>(key));
    verifySelection(cell.y(), cell.x(), true, true);
    QVERIFY(!list_->isEditing());
}

void EditListCtrlTest::keyboardOpensTheEditor_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("F2") << int(Qt::Key_F2);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// With nothing highlighted yet, Down selects (0, 0) rather than moving down a row. Right then
// moves to (0, 1), the cell the key should open.
void EditListCtrlTest::keyboardOpensTheEditor() {
    QFETCH(int, key);
    // No highlight yet: the arrow keys start at the first cell.
    QTest::keyClick(list_, Qt::Key_Down);
    verifySelection(0, 0, true, true);
    QTest::keyClick(list_, Qt::Key_Right);
    // With the pointer elsewhere, the edit box taking the focus keeps the
    // highlight; ending the edit drops it.
    pointerOutside();
    QTest::keyClick(list_, static_cast<Qt::Key>(key));
    QVERIFY(list_->isEditing());
    QCOMPARE(list_->editor()->text(), cellText(0, 1));
    verifySelection(0, 1, true, true);
    QTest::keyClicks(list_->editor(), QStringLiteral("9"));
    // Because the pointer is outside the list, storing the edit with Enter also drops the
    // highlight.
    pressEnterInEditor();
    QCOMPARE(list_->itemText(0, 1), QStringLiteral("9"));
    verifySelection(-1, -1, false, false);
}

// The key events are sent straight to the list. An event that stays unaccepted propagates to the
// parent, so a dialog's default button can still act on Return.
void EditListCtrlTest::enterWithoutHighlightIsLeftToTheDialog() {
    for (int key : {int(Qt::Key_Return), int(Qt::Key_F2)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(list_, &press);
        QVERIFY(!press.isAccepted());
        QVERIFY(!list_->isEditing());
    }
}

void EditListCtrlTest::listLosingTheFocus_data() {
    QTest::addColumn<bool>("inside");
    QTest::newRow("pointer in the list") << true;
    QTest::newRow("pointer outside") << false;
}

void EditListCtrlTest::listLosingTheFocus() {
    QFETCH(bool, inside);
    click(1, 1);
    QVERIFY(list_->hasFocus());
    if (!inside) pointerOutside();
    // Only the list losing the focus, with no edit open, decides the highlight here, again by
    // where the pointer is.
    other_->setFocus();
    if (inside) {
        verifySelection(1, 1, true, true);
    } else {
        verifySelection(-1, -1, false, false);
    }
}

void EditListCtrlTest::checkBoxesToggleWithoutMovingTheHighlight() {
    list_->setCheckBoxes(true);
    QSignalSpy changed(list_, &CEditListCtrl::rowCheckChanged);
    // Only column 0 has a check box. Its rectangle lies inside the cell, and column 1 yields a
    // null rectangle.
    const QRect box = list_->checkBoxRect(2, 0);
    QVERIFY(box.isValid());
    QVERIFY(cell(2, 0).contains(box));
    QVERIFY(list_->checkBoxRect(2, 1).isNull());

    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, box.center());
    QVERIFY(list_->isRowChecked(2));
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, box.center());
    QVERIFY(!list_->isRowChecked(2));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0), (QList<QVariant>{2, true}));
    QCOMPARE(changed.at(1), (QList<QVariant>{2, false}));
    // Toggling through the box never highlights the cell, so the row stays -1.
    QCOMPARE(list_->selRow(), -1);
    QVERIFY(!list_->isEditing());

    // The label of the same cell behaves like any cell; Space toggles its row.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {},
                      list_->labelRect(2, 0).center() + QPoint(10, 0));
    verifySelection(2, 0, true, true);
    QVERIFY(!list_->isRowChecked(2));
    QTest::keyClick(list_, Qt::Key_Space);
    QVERIFY(list_->isRowChecked(2));
    QCOMPARE(changed.size(), 3);

    // Setting the state it has is no change; rows that do not exist are ignored.
    list_->setRowChecked(2, true);
    list_->setRowChecked(kRows, true);
    list_->setRowChecked(-1, true);
    QCOMPARE(changed.size(), 3);
    list_->setRowChecked(0, true);
    QCOMPARE(changed.last(), (QList<QVariant>{0, true}));
    QCOMPARE(list_->itemText(0, 0), cellText(0, 0));
}

void EditListCtrlTest::editorOfACheckedColumnSitsRightOfTheBox() {
    list_->setCheckBoxes(true);
    list_->setColumnWidth(0, 90);
    const QPoint label = list_->labelRect(1, 0).center();
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, label);
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, label);
    QVERIFY(list_->isEditing());
    // right() is the box's last pixel, so +1 is the first pixel past the box. The editor then adds
    // a 2-pixel gap and the usual 4-pixel offset.
    QCOMPARE(list_->editor()->x(), list_->checkBoxRect(1, 0).right() + 1 + 2 + 4);
    QCOMPARE(list_->editor()->text(), cellText(1, 0));
}

// An empty cell still draws a highlight of fixed width, and the 30-pixel column checks that the
// highlight is clipped at the cell edge.
void EditListCtrlTest::highlightBoxAsDrawn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty cell") << QString() << 80;
    QTest::newRow("text") << QStringLiteral("12345") << 100;
    QTest::newRow("empty cell, narrow column") << QString() << 30;
}

void EditListCtrlTest::highlightBoxAsDrawn() {
    QFETCH(QString, text);
    QFETCH(int, width);
    list_->setColumnWidth(1, width);
    list_->setItemText(0, 1, text);
    click(0, 1);

    const QRect label = cell(0, 1);
    const int textWidth = text.isEmpty() ? 41 : list_->fontMetrics().horizontalAdvance(text);
    const int left = label.x() + 4;
    // For the empty cell in the 80 column: x + 41 + 10 = x + 51, which is less than x + 80, so
    // right is x + 51. In the 30 column, x + 51 is clipped to x + 30.
    const int right = std::min(label.x() + textWidth + 10, label.x() + label.width());  // exclusive

    const QImage image = list_->viewport()->grab().toImage();
    const QColor highlight = list_->palette().color(QPalette::Highlight);
    const int y = label.y() + 1;  // above the text, inside the dotted frame
    // One pixel is skipped at each end, where the dotted frame is drawn, so only the inner run
    // must be exactly the highlight colour.
    for (int x = left + 1; x <= right - 2; ++x) QCOMPARE(image.pixelColor(x, y), highlight);
    QVERIFY(image.pixelColor(left - 1, y) != highlight);
    // The pixel at right is checked only when the box ended before the cell edge. When the box is
    // clipped, right is already the next column's first pixel.
    if (right < label.x() + label.width()) QVERIFY(image.pixelColor(right, y) != highlight);
    // Two pixels past the cell's last pixel lies in the next column, which must carry no highlight
    // in every case.
    QVERIFY(image.pixelColor(label.right() + 2, y) != highlight);
}

QTEST_MAIN(EditListCtrlTest)
#include "edit_list_ctrl_test.moc"
