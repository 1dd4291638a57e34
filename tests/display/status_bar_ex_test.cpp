// The status bar's panes as drawn, and the progress bar laid over them.

#include "display/status_bar_ex.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <memory>

using veltra::CStatusBarEx;

namespace {

// These two colours differ from the black, white and grey that the bar draws itself. Pixels found
// in them can therefore only come from the test's text and fill.
const QColor kInk(0, 0, 255);
const QColor kFill(255, 255, 200);

// A fixed pixel size keeps text metrics independent of screen scaling, so the expected pixel
// positions hold on every machine.
QFont testFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);  // ink pixels are exactly the text colour
    return font;
}

// The bar as the main window sets it up: panes 90, 350 and a stretching 200.
std::unique_ptr<CStatusBarEx> makeBar(int width = 800, int height = 22) {
    // The size grip is turned off because it would draw in the last pane's corner and spoil the
    // pixel comparisons.
    auto bar = std::make_unique<CStatusBarEx>();
    bar->setSizeGripEnabled(false);
    bar->setFont(testFont());
    bar->setPanes(3);
    bar->setPaneWidth(0, 90);
    bar->setPaneWidth(1, 350);
    bar->setPaneWidth(2, 200, true);
    bar->resize(width, height);
    return bar;
}

// The grab is converted to RGB32 so that pixelColor compares plain opaque colours.
QImage render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Collects the coordinates of pixels that exactly match a colour, with both rect edges included. A
// set lets two drawings be compared regardless of order.
QSet<QPair<int, int>> inkIn(const QImage& image, const QRect& area, const QColor& ink) {
    QSet<QPair<int, int>> points;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == ink) points.insert({x, y});
        }
    }
    return points;
}

// Where the text must be, drawn independently: its top-left cell corner at origin.
QSet<QPair<int, int>> expectedInk(const QSize& size, const QString& text, QPoint origin,
                                  const QRect& area) {
    // The image has the bar's size, so its coordinates line up with the bar's grab. Moving down by
    // the ascent turns the cell's top-left corner into the baseline that drawText expects.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(testFont());
    painter.setPen(kInk);
    painter.drawText(origin + QPoint(0, QFontMetrics(testFont()).ascent()), text);
    painter.end();
    // Collecting only inside the area copies the clipping that the pane applies.
    return inkIn(image, area, kInk);
}

}  // namespace

class StatusBarExTest : public QObject {
    Q_OBJECT

private slots:
    void panesLieSideBySideAndTheStretchingOneTakesTheRest_data();
    void panesLieSideBySideAndTheStretchingOneTakesTheRest();
    void solidPaneFillsInsideItsFrame();
    void hatchedPaneIsAnOutlinedCrossHatch();
    void textIsDrawnWhereTheAlignmentSays_data();
    void textIsDrawnWhereTheAlignmentSays();
    void hatchedTextSitsOnePixelRightAndLowerThanSolid();
    void indicatorTextShowsUntilTheFirstAttribute();
    void panesThatDoNotExistAreIgnored();
    void aClippedTextShowsWholeInATooltip_data();
    void aClippedTextShowsWholeInATooltip();

    void progressStartsHiddenWithItsInitialPlace();
    void showingLaysTheProgressOverTheFirstTwoPanes();
    void progressFollowsResizesWhileShown_data();
    void progressFollowsResizesWhileShown();
    void hiddenProgressIsNotMoved();
    void placementOverOtherPanes_data();
    void placementOverOtherPanes();
    void placementOverAMissingPaneKeepsTheLastOne();
    void steppingAdvancesAndStopsAtTheMaximum();
};

// Panes are separated by 2-pixel gaps and start at y = 2 with height bar - 2. At 800, pane 2
// starts at 92 + 350 + 2 = 444 and takes the remaining 356. The exact fit is 90 + 2 + 350 + 2 +
// 200 = 644. At 500 no pane shrinks, and pane 2 runs past the edge.
void StatusBarExTest::panesLieSideBySideAndTheStretchingOneTakesTheRest_data() {
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("barHeight");
    QTest::addColumn<QRect>("pane0");
    QTest::addColumn<QRect>("pane1");
    QTest::addColumn<QRect>("pane2");
    QTest::newRow("room to spare")
        << 800 << 22 << QRect(0, 2, 90, 20) << QRect(92, 2, 350, 20) << QRect(444, 2, 356, 20);
    QTest::newRow("exact fit") << 644 << 30 << QRect(0, 2, 90, 28) << QRect(92, 2, 350, 28)
                               << QRect(444, 2, 200, 28);
    QTest::newRow("too narrow: no pane shrinks")
        << 500 << 22 << QRect(0, 2, 90, 20) << QRect(92, 2, 350, 20) << QRect(444, 2, 200, 20);
}

void StatusBarExTest::panesLieSideBySideAndTheStretchingOneTakesTheRest() {
    QFETCH(int, barWidth);
    QFETCH(int, barHeight);
    QFETCH(QRect, pane0);
    QFETCH(QRect, pane1);
    QFETCH(QRect, pane2);
    auto bar = makeBar(barWidth, barHeight);
    QCOMPARE(bar->paneRect(0), pane0);
    QCOMPARE(bar->paneRect(1), pane1);
    QCOMPARE(bar->paneRect(2), pane2);
}

// The fill covers all 88 x 18 pixels inside the frame but not the frame corners. Without its own
// background, pane 1 ignores its red back colour.
void StatusBarExTest::solidPaneFillsInsideItsFrame() {
    auto bar = makeBar();
    bar->setPaneBackMode(0, CStatusBarEx::kBackSolid);
    bar->setPaneBackColor(0, Qt::red);
    bar->setPaneBackMode(1, CStatusBarEx::kBackNone);
    bar->setPaneBackColor(1, Qt::red);  // no effect without a background of its own
    const QImage image = render(*bar);

    // Pane 0 is (0, 2, 90, 20); its drawing area is inside the 1-pixel frame.
    const QRect inside(1, 3, 88, 18);
    QCOMPARE(inkIn(image, inside, Qt::red).size(), inside.width() * inside.height());
    QVERIFY(image.pixelColor(0, 2) != QColor(Qt::red));
    QVERIFY(image.pixelColor(89, 21) != QColor(Qt::red));
    QVERIFY(inkIn(image, bar->paneRect(1), Qt::red).isEmpty());
}

// The black outline lies one pixel inside the pane: (93,3)..(440,20). The hatch inside it is
// checked against Qt's DiagCrossPattern painted on a same-sized image with the same brush origin,
// so the grey pixels must match one for one.
void StatusBarExTest::hatchedPaneIsAnOutlinedCrossHatch() {
    auto bar = makeBar();
    bar->setPaneBackMode(1, CStatusBarEx::kBackHatched);
    const QImage image = render(*bar);

    // Pane 1 is (92, 2, 350, 20): outline on (93, 3)..(440, 20), hatch inside.
    const QRect outline(93, 3, 348, 18);
    for (int x = outline.left(); x <= outline.right(); ++x) {
        QCOMPARE(image.pixelColor(x, outline.top()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, outline.bottom()), QColor(Qt::black));
    }
    for (int y = outline.top(); y <= outline.bottom(); ++y) {
        QCOMPARE(image.pixelColor(outline.left(), y), QColor(Qt::black));
        QCOMPARE(image.pixelColor(outline.right(), y), QColor(Qt::black));
    }
    // Inside: a diagonal cross of grey lines with white gaps, nothing else.
    const QRect hatch = outline.adjusted(1, 1, -1, -1);
    const QColor grey(155, 155, 155);
    QImage expected(bar->size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.fillRect(hatch, QBrush(grey, Qt::DiagCrossPattern));
    painter.end();
    const auto greyPixels = inkIn(image, hatch, grey);
    QVERIFY(!greyPixels.isEmpty());
    QCOMPARE(greyPixels, inkIn(expected, hatch, grey));
    // Grey and white must account for every pixel inside the hatch, so no other colour appears
    // there.
    QCOMPARE(inkIn(image, hatch, Qt::white).size(),
             hatch.width() * hatch.height() - greyPixels.size());
}

// Modes are 0 none, 1 solid and 2 hatched; alignments are 0 left and 2 right, while 1 and -1 draw
// no text. Left text sits at 444 + 1 (frame) + 1 = 446, and hatched text one pixel further right
// and lower. Right-aligned text ends 2 pixels before 800 in both modes.
void StatusBarExTest::textIsDrawnWhereTheAlignmentSays_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("align");
    QTest::addColumn<QPoint>("origin");  // empty: no text at all
    const QString text = QStringLiteral("Connected");
    const int width = QFontMetrics(testFont()).horizontalAdvance(text);
    // Pane 2 of an 800-pixel bar: (444, 2, 356, 20).
    QTest::newRow("solid, left") << 1 << 0 << QPoint(444 + 1 + 1, 2);
    QTest::newRow("none, left") << 0 << 0 << QPoint(444 + 1 + 1, 2);
    QTest::newRow("hatched, left") << 2 << 0 << QPoint(444 + 2 + 1, 2 + 1);
    QTest::newRow("solid, right") << 1 << 2 << QPoint(800 - width - 2, 2);
    QTest::newRow("hatched, right") << 2 << 2 << QPoint(800 - width - 2, 2);
    QTest::newRow("solid, alignment 1") << 1 << 1 << QPoint();
    QTest::newRow("solid, alignment -1") << 1 << -1 << QPoint();
}

void StatusBarExTest::textIsDrawnWhereTheAlignmentSays() {
    QFETCH(int, mode);
    QFETCH(int, align);
    QFETCH(QPoint, origin);
    const QString text = QStringLiteral("Connected");
    auto bar = makeBar();
    bar->setPaneText(2, text);
    bar->setPaneTextColor(2, kInk);
    bar->setPaneBackMode(2, mode);
    bar->setPaneBackColor(2, kFill);
    bar->setPaneAlign(2, align);
    const QImage image = render(*bar);

    const QRect pane = bar->paneRect(2);
    const auto ink = inkIn(image, pane, kInk);
    // A null origin marks the rows where no text may appear. The centre pixel still checks that
    // the background was drawn.
    if (origin.isNull()) {
        QVERIFY(ink.isEmpty());
        // The background is still there.
        QCOMPARE(image.pixelColor(pane.center()), kFill);
        return;
    }
    QVERIFY(!ink.isEmpty());
    // Equal sets mean the text is in exactly the expected place and clipped exactly as the pane
    // clips it.
    QCOMPARE(ink, expectedInk(bar->size(), text, origin, pane));
}

// The whole ink set of the hatched drawing must be the solid one shifted by (1,1), so both the
// offset and the glyph shapes are checked.
void StatusBarExTest::hatchedTextSitsOnePixelRightAndLowerThanSolid() {
    auto bar = makeBar();
    bar->setPaneText(0, QStringLiteral("Ab"));
    bar->setPaneTextColor(0, kInk);
    bar->setPaneBackMode(0, CStatusBarEx::kBackSolid);
    const auto solid = inkIn(render(*bar), bar->paneRect(0), kInk);
    bar->setPaneBackMode(0, CStatusBarEx::kBackHatched);
    const auto hatched = inkIn(render(*bar), bar->paneRect(0), kInk);

    QVERIFY(!solid.isEmpty());
    QSet<QPair<int, int>> moved;
    for (const auto& p : solid) moved.insert({p.first + 1, p.second + 1});
    QCOMPARE(hatched, moved);
}

// Until a pane gets an attribute, pane 0 shows ">" at (2,2) in the palette's WindowText colour.
// Setting any attribute switches the pane to its own drawing, and with empty text that draws no
// ink.
void StatusBarExTest::indicatorTextShowsUntilTheFirstAttribute() {
    auto bar = makeBar();
    QPalette palette = bar->palette();
    palette.setColor(QPalette::WindowText, kInk);
    bar->setPalette(palette);
    const QRect pane0 = bar->paneRect(0).adjusted(1, 1, -1, -1);
    const auto before = inkIn(render(*bar), pane0, kInk);
    QCOMPARE(before, expectedInk(bar->size(), QStringLiteral(">"), QPoint(2, 2), pane0));
    QVERIFY(!before.isEmpty());

    bar->setPaneBackMode(0, CStatusBarEx::kBackNone);  // the pane's own drawing, empty text
    QVERIFY(inkIn(render(*bar), pane0, kInk).isEmpty());

    // Set-up starts the panes afresh.
    bar->setPaneText(1, QStringLiteral("x"));
    // setPanes resets each pane to empty text, no background, left alignment, black text and the
    // palette's Button colour.
    QVERIFY(bar->setPanes(5));
    QCOMPARE(bar->paneText(1), QString());
    QCOMPARE(bar->paneBackMode(1), CStatusBarEx::kBackNone);
    QCOMPARE(bar->paneAlign(1), CStatusBarEx::kAlignLeft);
    QCOMPARE(bar->paneTextColor(1), QColor(Qt::black));
    QCOMPARE(bar->paneBackColor(1), bar->palette().color(QPalette::Button));
    // The width is set again so that pane 0 covers the same rect as before. The indicator ink can
    // then be compared pixel for pixel.
    bar->setPaneWidth(0, 90);
    QCOMPARE(inkIn(render(*bar), pane0, kInk), before);
}

// Setters for -1, one past the last pane and 1000 are ignored, with a null rect and empty text
// returned. setPanes(-1) is refused and keeps three panes. No red is drawn anywhere.
void StatusBarExTest::panesThatDoNotExistAreIgnored() {
    auto bar = makeBar();
    for (int pane : {-1, 3, 1000}) {
        bar->setPaneText(pane, QStringLiteral("x"));
        bar->setPaneTextColor(pane, Qt::red);
        bar->setPaneBackMode(pane, 1);
        bar->setPaneBackColor(pane, Qt::red);
        bar->setPaneAlign(pane, 2);
        bar->setPaneWidth(pane, 50);
        QVERIFY(bar->paneRect(pane).isNull());
        QCOMPARE(bar->paneText(pane), QString());
    }
    QVERIFY(!bar->setPanes(-1));
    QCOMPARE(bar->paneCount(), 3);
    QVERIFY(inkIn(render(*bar), bar->rect(), Qt::red).isEmpty());
}

// Text clipped by its pane is offered whole as a tooltip. This also holds for the indicator text
// of a pane narrowed to 30 pixels. A text that fits gives no tooltip.
void StatusBarExTest::aClippedTextShowsWholeInATooltip_data() {
    QTest::addColumn<int>("pane");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");  // none: the pane keeps its indicator
    QTest::addColumn<QString>("tip");   // none: no tooltip
    const QString clipped = QStringLiteral("The tester /dev/hidraw3 may not be opened");
    QTest::newRow("fits") << 0 << 90 << QStringLiteral("Connected") << QString();
    QTest::newRow("clipped") << 0 << 90 << clipped << clipped;
    QTest::newRow("indicator fits") << 1 << 350 << QString() << QString();
    QTest::newRow("indicator clipped") << 1 << 30 << QString() << QString::fromUtf8("请插入设备");
}

void StatusBarExTest::aClippedTextShowsWholeInATooltip() {
    QFETCH(int, pane);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    auto bar = makeBar();
    bar->setPaneWidth(pane, width);
    if (!text.isEmpty()) bar->setPaneText(pane, text);
    // The bar is shown and exposed before the help event, so the tooltip has an on-screen widget
    // to appear over.
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    const QPoint at = bar->paneRect(pane).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar.get(), &help);
    QCOMPARE(QToolTip::isVisible(), !tip.isEmpty());
    if (!tip.isEmpty()) QCOMPARE(QToolTip::text(), tip);
    // The tooltip is hidden so that the next row starts with none visible.
    QToolTip::hideText();
}

// Before any showing, the progress bar is a hidden child at (0,0,300,10) with range 0 to 100 and
// value 0.
void StatusBarExTest::progressStartsHiddenWithItsInitialPlace() {
    auto bar = makeBar();
    bar->show();
    QProgressBar* progress = bar->progress();
    QVERIFY(!progress->isVisible());
    QVERIFY(!bar->progressShown());
    QCOMPARE(progress->geometry(), QRect(0, 0, 300, 10));
    QCOMPARE(bar->progressWidth(), 300);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(progress->parentWidget(), bar.get());
}

// The progress starts at pane 0's x + 2 and ends at pane 1's right edge: 92 + 350 - 2 = 440.
void StatusBarExTest::showingLaysTheProgressOverTheFirstTwoPanes() {
    auto bar = makeBar();
    bar->show();
    bar->showProgress();
    QVERIFY(bar->progress()->isVisible());
    QVERIFY(bar->progressShown());
    // From 2 pixels into pane 0 to the right edge of pane 1, full pane height.
    QCOMPARE(bar->progress()->geometry(), QRect(2, 2, 440, 20));
    QCOMPARE(bar->progressWidth(), 440);
    QCOMPARE(bar->progressFirstPane(), 0);
    QCOMPARE(bar->progressOtherPane(), 1);

    // Showing again while shown keeps a placement made in between.
    bar->placeProgress(2, 2);
    // Because the progress is already shown, this showing keeps the (2,2) placement instead of
    // going back to panes 0 and 1.
    bar->showProgress();
    QCOMPARE(bar->progressFirstPane(), 2);

    bar->hideProgress();
    QVERIFY(!bar->progress()->isVisible());
    QVERIFY(!bar->progressShown());
    // A second hide is harmless and leaves the bar hidden.
    bar->hideProgress();
    QVERIFY(!bar->progressShown());
}

void StatusBarExTest::progressFollowsResizesWhileShown_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("geometry");
    // Pane 1 stretches here, pane 2 is fixed at 200: pane 1 = width - 90 - 200 - 4.
    QTest::newRow("800 x 22") << QSize(800, 22) << QRect(2, 2, 90 + 506, 20);
    QTest::newRow("1000 x 30") << QSize(1000, 30) << QRect(2, 2, 90 + 706, 28);
    QTest::newRow("600 x 22: pane 1 at its width") << QSize(600, 22) << QRect(2, 2, 440, 20);
}

void StatusBarExTest::progressFollowsResizesWhileShown() {
    QFETCH(QSize, size);
    QFETCH(QRect, geometry);
    auto bar = makeBar();
    // Pane 1 is made the stretching pane and pane 2 fixed, so resizes move the right edge of the
    // progress.
    bar->setPaneWidth(1, 350, true);
    bar->setPaneWidth(2, 200, false);
    bar->resize(700, 22);
    bar->show();
    bar->showProgress();
    bar->resize(size);
    QCOMPARE(bar->progress()->geometry(), geometry);
}

// A hidden progress keeps its geometry through a resize. Showing it again recomputes the placement
// for 1200 x 40: pane 1 = 1200 - 294 = 906, and height 40 - 2 = 38.
void StatusBarExTest::hiddenProgressIsNotMoved() {
    auto bar = makeBar();
    bar->setPaneWidth(1, 350, true);
    bar->setPaneWidth(2, 200, false);
    bar->show();
    bar->showProgress();
    bar->hideProgress();
    const QRect before = bar->progress()->geometry();
    bar->resize(1200, 40);
    QCOMPARE(bar->progress()->geometry(), before);

    bar->showProgress();
    QCOMPARE(bar->progress()->geometry(), QRect(2, 2, 90 + 906, 38));
}

// Over a single pane, the progress keeps that pane's width shifted 2 pixels right. Over two panes,
// it runs from 2 pixels into the first to the right edge of the other: 800 - 94 = 706.
void StatusBarExTest::placementOverOtherPanes_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("other");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("width");
    QTest::newRow("pane 0 alone") << 0 << 0 << QRect(2, 2, 90, 20) << 90;
    QTest::newRow("pane 1 alone") << 1 << 1 << QRect(94, 2, 350, 20) << 350;
    // Reaches the right edge of pane 2 (444 + 356).
    QTest::newRow("panes 1 and 2") << 1 << 2 << QRect(94, 2, 706, 20) << 706;
}

void StatusBarExTest::placementOverOtherPanes() {
    QFETCH(int, first);
    QFETCH(int, other);
    QFETCH(QRect, geometry);
    QFETCH(int, width);
    auto bar = makeBar();
    // The placement is checked without showProgress, so placing works whether or not the progress
    // is visible.
    bar->show();
    bar->placeProgress(first, other);
    QCOMPARE(bar->progress()->geometry(), geometry);
    QCOMPARE(bar->progressWidth(), width);
    QCOMPARE(bar->progressFirstPane(), first);
    QCOMPARE(bar->progressOtherPane(), other);
}

// A placement that names a missing pane, either 3 or -1, is ignored, so the placement over panes 0
// and 1 stands.
void StatusBarExTest::placementOverAMissingPaneKeepsTheLastOne() {
    auto bar = makeBar();
    bar->show();
    bar->showProgress();
    bar->placeProgress(0, 3);
    bar->placeProgress(-1, 1);
    QCOMPARE(bar->progress()->geometry(), QRect(2, 2, 440, 20));
    QCOMPARE(bar->progressFirstPane(), 0);
    QCOMPARE(bar->progressOtherPane(), 1);
    QCOMPARE(bar->progressWidth(), 440);

    // Fewer panes than the stored placement: a resize leaves the progress where it is.
    bar->setPanes(1);
    bar->resize(900, 22);
    QCOMPARE(bar->progress()->geometry(), QRect(2, 2, 440, 20));
}

// Each step adds the step size, 1 by default, and stops at the maximum: with range 0 to 3, four
// steps give 1, 2, 3, 3. After setProgressStep(10), one step moves from 0 to 10.
void StatusBarExTest::steppingAdvancesAndStopsAtTheMaximum() {
    auto bar = makeBar();
    QProgressBar* progress = bar->progress();
    progress->setRange(0, 3);
    progress->setValue(0);
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
        bar->stepProgress();
        seen << progress->value();
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 3}));

    progress->setRange(0, 100);
    progress->setValue(0);
    bar->setProgressStep(10);
    bar->stepProgress();
    QCOMPARE(progress->value(), 10);
}

QTEST_MAIN(StatusBarExTest)
#include "status_bar_ex_test.moc"
