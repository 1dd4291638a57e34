// CColorBar as a widget: attaching, the repaint timer, hover and double-clicks.
#include <QtTest>
#include <atomic>
#include <thread>

#include "display/color_bar.h"
#include "display/grid_reference_renderer.h"

using namespace veltra;

namespace {

// A host frame in a window, with the grid attached over it. 2 x 4 heads on a
// 962 x 522 client: cellW 240.25, barW 7.5078125, cellH 260.5.
struct Attached {
    QWidget window;
    QWidget* host = new QWidget(&window);
    CColorBar bar;

    explicit Attached(bool mouseInput, QSize size = {962, 522}) {
        window.resize(size + QSize(20, 20));
        host->setGeometry(QRect(QPoint(10, 10), size));
        bar.state().GUIROW = 2;
        bar.state().GUICOL = 4;
        bar.AttachControl(host, mouseInput);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Centre of slot pos of head (r, c).
    QPoint slotCentre(int r, int c, int pos) const {
        const GridMetrics grid =
            ComputeGridMetrics(bar.width(), bar.height(), bar.state().rows(), bar.state().cols());
        const PixelRect slot = BarSlot(ComputeHeadMetrics(grid, r, c, true), pos);
        return {(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2};
    }
    std::uint8_t mask(int r, int c, int ch) const {
        return bar.state().snapshot(r, c).MASK[static_cast<std::size_t>(ch)];
    }
};

// A mouse move as the widget receives it. QTest::mouseMove goes through the
// window system, where whether a move arrives depends on where earlier tests
// left the cursor.
void moveMouse(QWidget& widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

}  // namespace

class ColorBarWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsTheSystemDoes();
    void attachFollowsTheHostFrame();
    void repaintTimerJudgesAndShows();
    void judgesWhileHidden();
    void hoverOverAGapKeepsThePosition();
    void hoverIsHeldToTheLastHead();
    void doubleClickCyclesTheMaskOfTheHoveredChannel();
    void doubleClickWithoutPositionChangesNothing();
    void doubleClickOutsideTheGridInUseChangesNothing();
    void withoutMouseInputClicksReachTheHost();
    void contextMenuPositionSetsTheHover();
    void clearExcessMarks();
    void paintsWhileTheAcquisitionThreadWrites();
};

void ColorBarWidgetTest::startsAsTheSystemDoes() {
    CColorBar bar;
    QCOMPARE(bar.state().GUIROW.load(), 2);
    QCOMPARE(bar.state().GUICOL.load(), 2);
    QCOMPARE(bar.state().GUIOVERD.load(), 0);
    QVERIFY(bar.showVerdict());
    QVERIFY(!bar.attached());
    QCOMPARE(bar.hoverRow(), 0);
    QCOMPARE(bar.hoverCol(), 0);
    QCOMPARE(bar.hoverPos(), -1);
    QVERIFY(!bar.mousePosition());
    const BoardRecord head = bar.state().snapshot(7, 7);
    QCOMPARE(head.VIEWDATARANGE_MAX, 8000.0);
    QCOMPARE(head.order[31], std::uint8_t{31});
}

void ColorBarWidgetTest::attachFollowsTheHostFrame() {
    Attached grid(false);
    QVERIFY(grid.bar.attached());
    QCOMPARE(grid.bar.parentWidget(), grid.host);
    QCOMPARE(grid.bar.geometry(), grid.host->rect());
    grid.host->resize(700, 400);
    QCOMPARE(grid.bar.size(), QSize(700, 400));
    // Attaching again changes nothing.
    QWidget other;
    grid.bar.AttachControl(&other, true);
    QCOMPARE(grid.bar.parentWidget(), grid.host);
    QVERIFY(grid.bar.testAttribute(Qt::WA_TransparentForMouseEvents));
}

void ColorBarWidgetTest::repaintTimerJudgesAndShows() {
    Attached grid(false);
    // Fresh heads pass (0 within 0..0); one value above its upper limit of 0.
    grid.bar.state().update(1, 3, [](BoardRecord& h) { h.rawData[4] = 100; });
    grid.bar.startRepaintTimer(5);
    QCOMPARE(grid.bar.repaintInterval(), 5);
    QTRY_COMPARE(grid.bar.state().failHeadCount.load(), 1);
    QTRY_COMPARE(grid.bar.frame().size(), grid.bar.size());
    QImage reference;
    RenderGridReference(grid.bar.lastScene(), reference);
    QCOMPARE(grid.bar.frame(), reference);
}

void ColorBarWidgetTest::judgesWhileHidden() {
    CColorBar bar;
    bar.state().GUIROW = 1;
    bar.state().GUICOL = 2;
    bar.state().update(0, 1, [](BoardRecord& h) { h.THRESHOLD_LOW.fill(10); });
    bar.startRepaintTimer(5);
    QVERIFY(!bar.isVisible());
    QTRY_COMPARE(bar.state().failHeadCount.load(), 1);
}

void ColorBarWidgetTest::hoverOverAGapKeepsThePosition() {
    Attached grid(true);
    // Head (0, 1): x0 240.25. Position 3 is strictly between
    // trunc(3 barW + x0 + 2) = 264 and trunc(4 barW + x0 - 1) = 269, position 4
    // starts after 272: 269 .. 272 are a gap.
    moveMouse(grid.bar, QPoint(267, 100));
    grid.bar.UpdateHover();
    QCOMPARE(grid.bar.hoverCol(), 1);
    QCOMPARE(grid.bar.hoverPos(), 3);
    moveMouse(grid.bar, QPoint(270, 100));
    grid.bar.RepaintGrid();  // a paint recomputes the hover
    QCOMPARE(grid.bar.hoverPos(), 3);
    // A double-click there changes the slot kept.
    QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, QPoint(270, 100));
    QCOMPARE(grid.mask(0, 1, 3), std::uint8_t{1});
}

void ColorBarWidgetTest::hoverIsHeldToTheLastHead() {
    Attached grid(true);
    grid.bar.UpdateHover(QPoint(grid.bar.width() - 1, grid.bar.height() - 1));
    QCOMPARE(grid.bar.hoverRow(), 1);
    QCOMPARE(grid.bar.hoverCol(), 3);
    // A smaller grid in use: the same point addresses its last head.
    grid.bar.state().GUIROW = 1;
    grid.bar.state().GUICOL = 2;
    grid.bar.UpdateHover();
    QCOMPARE(grid.bar.hoverRow(), 0);
    QCOMPARE(grid.bar.hoverCol(), 1);
}

void ColorBarWidgetTest::doubleClickCyclesTheMaskOfTheHoveredChannel() {
    Attached grid(true);
    // The channel shown at position 5 of head (1, 2) is 26.
    grid.bar.state().update(1, 2,
                            [](BoardRecord& h) { std::reverse(h.order.begin(), h.order.end()); });
    const QPoint p = grid.slotCentre(1, 2, 5);
    moveMouse(grid.bar, p);
    grid.bar.RepaintGrid();
    QCOMPARE(grid.bar.hoverPos(), 5);
    const std::uint8_t cycle[] = {1, 2, 0, 1};
    for (std::uint8_t want : cycle) {
        QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, p);
        QCOMPARE(grid.mask(1, 2, 26), want);
    }
    QCOMPARE(grid.mask(1, 2, 5), std::uint8_t{0});
    // A value outside the three states stays.
    grid.bar.state().update(1, 2, [](BoardRecord& h) { h.MASK[26] = 7; });
    QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, p);
    QCOMPARE(grid.mask(1, 2, 26), std::uint8_t{7});
    // The click repainted at once: the picture shows the closed slot's outline.
    grid.bar.state().update(1, 2, [](BoardRecord& h) { h.MASK[26] = 0; });
    QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, p);
    GridScene scene = grid.bar.lastScene();
    QCOMPARE(scene.head(1, 2).record.MASK[26], std::uint8_t{1});
    QImage reference;
    RenderGridReference(scene, reference);
    QCOMPARE(grid.bar.frame(), reference);
}

void ColorBarWidgetTest::doubleClickWithoutPositionChangesNothing() {
    Attached grid(true);
    // No mouse move and no paint yet: head (0, 0), no position.
    QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, grid.slotCentre(0, 0, 0));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) QCOMPARE(grid.bar.state().snapshot(r, c).MASK, ChannelBytes{});
    }
}

void ColorBarWidgetTest::doubleClickOutsideTheGridInUseChangesNothing() {
    Attached grid(true);
    const QPoint p = grid.slotCentre(1, 3, 2);
    grid.bar.UpdateHover(p);
    QCOMPARE(grid.bar.hoverCol(), 3);
    // The grid shrinks before the click: head (1, 3) is no longer shown.
    grid.bar.state().GUICOL = 2;
    QTest::mouseDClick(&grid.bar, Qt::LeftButton, {}, p);
    QCOMPARE(grid.mask(1, 3, 2), std::uint8_t{0});
}

void ColorBarWidgetTest::withoutMouseInputClicksReachTheHost() {
    Attached grid(false);
    grid.bar.UpdateHover(grid.slotCentre(0, 0, 4));
    QCOMPARE(grid.bar.hoverPos(), 4);
    // Through the window, as a real click arrives: the grid is not hit.
    const QPoint inWindow = grid.host->mapTo(&grid.window, grid.slotCentre(0, 0, 4));
    QTest::mouseDClick(grid.window.windowHandle(), Qt::LeftButton, {}, inWindow);
    QCOMPARE(grid.mask(0, 0, 4), std::uint8_t{0});

    Attached withInput(true);
    withInput.bar.UpdateHover(withInput.slotCentre(0, 0, 4));
    const QPoint there = withInput.host->mapTo(&withInput.window, withInput.slotCentre(0, 0, 4));
    QTest::mouseDClick(withInput.window.windowHandle(), Qt::LeftButton, {}, there);
    QCOMPARE(withInput.mask(0, 0, 4), std::uint8_t{1});
}

void ColorBarWidgetTest::contextMenuPositionSetsTheHover() {
    Attached grid(false);
    grid.bar.UpdateHover(grid.slotCentre(1, 2, 30));
    QCOMPARE(grid.bar.hoverRow(), 1);
    QCOMPARE(grid.bar.hoverCol(), 2);
    QCOMPARE(grid.bar.hoverPos(), 30);
    QCOMPARE(*grid.bar.mousePosition(), grid.slotCentre(1, 2, 30));
}

void ColorBarWidgetTest::clearExcessMarks() {
    Attached grid(false);
    for (int c = 0; c < 8; ++c) {
        grid.bar.state().update(c % 8, c, [](BoardRecord& h) { h.excessMark.fill(1); });
    }
    grid.bar.ClearExcessMarks();
    // Heads in use are cleared; the others keep their marks.
    QCOMPARE(grid.bar.state().snapshot(0, 0).excessMark, ChannelBytes{});
    QCOMPARE(grid.bar.state().snapshot(1, 1).excessMark, ChannelBytes{});
    QCOMPARE(grid.bar.state().snapshot(2, 2).excessMark[0], std::uint8_t{1});
}

// The acquisition thread writes raw values while the grid paints: every paint
// draws whole heads and the picture is the reference picture of what it drew.
void ColorBarWidgetTest::paintsWhileTheAcquisitionThreadWrites() {
    Attached grid(false);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::uint16_t v = 0;
        while (!stop.load()) {
            ChannelValues values;
            values.fill(static_cast<std::uint16_t>(v++ % 9000));
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 4; ++c) grid.bar.state().setRawData(r, c, values);
            }
        }
    });
    for (int paint = 0; paint < 50; ++paint) grid.bar.RepaintGrid();
    stop = true;
    writer.join();
    for (const HeadScene& head : grid.bar.lastScene().heads) {
        const auto& raw = head.record.rawData;
        QCOMPARE(std::count(raw.begin(), raw.end(), raw[0]), std::ptrdiff_t{kHeadChannels});
    }
    QImage reference;
    RenderGridReference(grid.bar.lastScene(), reference);
    QCOMPARE(grid.bar.frame(), reference);
}

QTEST_MAIN(ColorBarWidgetTest)
#include "color_bar_widget_test.moc"
