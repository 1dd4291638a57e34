// The main window driven against the simulated tester: connection, removal and
// arrival, stall restart, menus and commands, keys, the context menu, the
// language switch and a refused layout.

#include "app/main_window.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <memory>

#include "app/app_texts.h"
#include "app/menu_table.h"
#include "app/termination_signals.h"
#include "display/color_bar.h"
#include "display/status_bar_ex.h"
#include "sim/simulated_bus.h"
#include "tests/support/window_rig.h"

using namespace veltra;

namespace {

// The bus as the transport, but opening a tester is refused for want of
// permission while refuse is set (a hidraw node without the udev rule).
class RefusingTransport final : public HidTransport {
public:
    // Wraps another transport; enumeration always passes through, so the tester is listed even
    // while it cannot be opened.
    explicit RefusingTransport(HidTransport& inner) : inner_(inner) {}
    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    // While refuse is set, every open reports PermissionDenied and yields no handle; otherwise the
    // inner transport opens the path and fills in status.
    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override {
        if (refuse) {
            status = OpenStatus::PermissionDenied;
            return nullptr;
        }
        return inner_.open(path, status);
    }
    // Starts set, so the window's first attempt to open the tester is refused.
    std::atomic<bool> refuse{true};

private:
    HidTransport& inner_;
};

// The shared rig, and the status bar's panes by number.
struct Rig : testing::WindowRig {
    using WindowRig::WindowRig;
    // As the tests below read them, pane 0 shows the connection state, pane 1 the no-answer
    // message and pane 2 the product line or the permission note.
    QString pane(int i) const { return window->statusBarEx().paneText(i); }
};

constexpr int kWaitMs = 10000;

// Takes the image by value, edits one stored register in place and returns the result, so a
// factory image can be changed inline when building a rig; reg throws for numbers below 249.
sim::TesterImage withRegister(sim::TesterImage image, std::uint8_t reg,
                              const std::function<void(RegisterBytes&)>& change) {
    change(image.store.reg(reg));
    return image;
}

// Two bytes of parameter memory read low byte first: bytes 0x34 then 0x12 give 0x1234.
std::uint16_t memoryWord(const sim::SimulatedTester& tester, std::uint16_t address) {
    const auto bytes = tester.memory(address, 2);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsDisconnectedWithoutTester() {
        // present = false leaves the tester off the bus, so the window starts with nothing to
        // connect.
        Rig rig({.present = false});
        QCOMPARE(rig.window->windowTitle(), texts::kTitleNoTester);
        QVERIFY(!rig.window->connected());
        // Each of the four top menus is disabled while no tester is connected.
        for (int i = 0; i < 4; ++i) QVERIFY(!rig.window->topMenu(i)->menuAction()->isEnabled());
        QCOMPARE(rig.pane(0), QString::fromUtf8("未连接"));  // fresh cache: Chinese
        // Pane 0 is red while disconnected; the connected case below checks green.
        QCOMPARE(rig.window->statusBarEx().paneBackColor(0), QColor(255, 0, 0));
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 0);
    }

    void connectsASingleBoardTesterAfterTheWarning() {
        // autoAnswer = false leaves the safe-running-mode warning open until the test answers it.
        Rig rig({.autoAnswer = false});
        // The title already says connected while the warning waits for the operator.
        QCOMPARE(rig.window->windowTitle(), texts::kTitleConnectedEn);
        QTRY_VERIFY_WITH_TIMEOUT(rig.prompts.pending(), kWaitMs);
        QCOMPARE(rig.prompts.shown.back().caption, texts::kSafeModeCaption);
        QCOMPARE(rig.prompts.shown.back().text, texts::kSafeModeText);
        QVERIFY(!rig.acquiring());  // waits for the operator
        rig.prompts.answer();
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QCOMPARE(rig.pane(0), QStringLiteral("Connected"));
        QCOMPARE(rig.window->statusBarEx().paneBackColor(0), QColor(0, 255, 0));
        // Pane 2 carries the product line, aligned right.
        QCOMPARE(rig.pane(2),
                 QStringLiteral("CTP Sabletrace System  www.veltra-instruments.example"));
        QCOMPARE(rig.window->statusBarEx().paneAlign(2), CStatusBarEx::kAlignRight);
        QVERIFY(!rig.window->statusBarEx().progressShown());
        // Single-board family: Setting enabled, the expand setting and the delay counter disabled.
        QVERIFY(rig.window->action(ID_SETTING)->isEnabled());
        QVERIFY(!rig.window->action(ID_EXPAND_SETTING)->isEnabled());
        QVERIFY(!rig.window->action(ID_DELAY_COUNTER)->isEnabled());
        QCOMPARE(rig.window->topMenu(0)->title(), QStringLiteral("&File"));
        // A single-board tester is one head, so the grid has one column.
        QCOMPARE(rig.window->grid().state().GUICOL.load(), 1);
        // A fresh simulated tester passes: pass lamp on, buzzer and fail lamp off.
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kPassLamp), std::uint8_t{1}, kWaitMs);
        QCOMPARE(rig.io(IoBlock::kFailLamp), std::uint8_t{0});
    }

    void chineseMultiBoardTesterWithADistributorThatHasTheDelayCounter() {
        sim::TesterImage image = sim::TesterImage::multiBoard(2, 4);
        // Config byte 0 carries only the buzzer and LED flags, so CONFIG_LANGUAGE_ENGLISH is
        // clear.
        image = withRegister(std::move(image), kRegConfig,
                             [](RegisterBytes& r) { r[0] = BUZZERENABLE | LEDENABLE; });  // Chinese
        image = withRegister(std::move(image), kRegIdentity, [](RegisterBytes& r) {
            // Bytes 32 to 47 of the identity register are zeroed, then given the distributor name
            // that brings the delay counter and its own product line.
            std::fill(r.begin() + 32, r.begin() + 48, 0);
            std::memcpy(r.data() + 32, "fendrix1", 8);  // compared upper-cased
        });
        Rig rig({.image = std::move(image), .present = false});
        // The tester arrives as a plug event after the window is up.
        rig.bus.plug(rig.index);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QCOMPARE(rig.window->windowTitle(), texts::kTitleConnectedZh);
        QCOMPARE(rig.window->topMenu(0)->title(), QString::fromUtf8("文件(&F)"));
        QCOMPARE(rig.pane(0), QString::fromUtf8("已连接"));
        QCOMPARE(rig.pane(2), QStringLiteral("%1 www.fendrix-touch.example")
                                  .arg(QString::fromUtf8("触摸屏翎拓系统")));
        QVERIFY(rig.window->action(ID_DELAY_COUNTER)->isEnabled());
        QVERIFY(!rig.window->action(ID_SETTING)->isEnabled());
        QVERIFY(rig.window->action(ID_EXPAND_SETTING)->isEnabled());
        // The 2 x 4 layout from the image reaches the grid's row and column counts; head (1, 3),
        // counted row by row, is 1 × 4 + 3 = 7.
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 2);
        QCOMPARE(rig.window->grid().state().GUICOL.load(), 4);
        // The last head's reference came from board 7's memory.
        QCOMPARE(rig.window->grid().state().snapshot(1, 3).REFERENCE[0],
                 memoryWord(*rig.tester, boardArrayAddress(BoardArray::Reference, 7)));
    }

    void unknownDeviceTypeDisablesEveryMenu() {
        Rig rig({.image = withRegister(sim::TesterImage::singleBoard(), kRegIdentity,
                                       [](RegisterBytes& r) {
                                           // Bytes 48 to 63 of the identity register hold the
                                           // device type, here one the window does not recognise.
                                           std::memcpy(r.data() + 48, "SOMETHINGELSE\0\0\0", 16);
                                       }),
                 .present = false});
        rig.bus.plug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pane(0), QStringLiteral("Connected"), kWaitMs);
        // The window connects but, with an unknown type, ends idle: no menu enabled and no
        // acquisition.
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), kWaitMs);
        for (int i = 0; i < 4; ++i) QVERIFY(!rig.window->topMenu(i)->menuAction()->isEnabled());
        QVERIFY(!rig.acquiring());
    }

    void removalOfTheTesterStopsOtherDevicesDoNot() {
        Rig rig(sim::TesterImage::singleBoard());
        // A second HID device on the bus, not a tester.
        const std::size_t mouse =
            rig.bus.addDevice(sim::DeviceIdentity{0x046D, 0xC52B, u"Logitech", u"Receiver"});
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);

        rig.bus.unplug(mouse);  // not the tester: the test goes on
        rig.bus.plug(mouse);
        // Gives any reaction to the other device time to happen before the checks.
        QTest::qWait(50);
        QVERIFY(rig.acquiring());
        QVERIFY(rig.window->connected());

        rig.bus.unplug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->windowTitle(), texts::kTitleRemoved, kWaitMs);
        // Removing the tester ends the session, marks pane 0 disconnected, clears the grid's rows
        // and disables the menus.
        QVERIFY(!rig.window->session().active());
        QCOMPARE(rig.pane(0), QStringLiteral("Disconnected"));
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 0);
        QVERIFY(!rig.window->topMenu(1)->menuAction()->isEnabled());

        rig.bus.plug(rig.index);
        // Plugging the same tester back reconnects it and restores its one row.
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QCOMPARE(rig.window->windowTitle(), texts::kTitleConnectedEn);
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 1);
    }

    void aSecondTesterArrivingChangesNothing() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Same factory image with serial 2, added unplugged and then plugged while the first
        // tester is in use.
        auto second = std::make_shared<sim::SimulatedTester>(sim::TesterImage::singleBoard(2));
        const std::size_t other = rig.bus.addTester(second, false);
        rig.bus.plug(other);
        QTest::qWait(50);
        // The window keeps the first tester's device path.
        QCOMPARE(rig.window->device().devicePath(), rig.bus.path(rig.index));
        QVERIFY(rig.acquiring());
    }

    void stalledHeadRestartsAndReconnects() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const std::size_t warningsBefore = rig.prompts.shown.size();
        // A stalled panel stops its data; the window answers with a restart that brings the
        // warning back.
        rig.tester->updatePanel(sim::PanelRef::single(),
                                [](sim::SimulatedPanel& p) { p.setStalled(true); });
        // Restart: removal, arrival, a fresh greeting (the warning again).
        QTRY_VERIFY_WITH_TIMEOUT(rig.prompts.shown.size() > warningsBefore, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // After the restart the stall is gone and raw data reaches the grid again.
        QVERIFY(!rig.tester->panel(sim::PanelRef::single()).stalled());
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->grid().state().snapshot(0, 0).rawData[0] != 0,
                                 kWaitMs);
    }

    // A tester that stays on USB but answers nothing: no head stays PASS, the
    // window says so, the tester is restarted, and once it answers again the
    // test goes on by itself.
    void aSilentTesterShowsNoDataAndTestingResumesByItself() {
        // Two heads: the overlay shows, and a silent cycle is shorter than the
        // silence limit.
        Rig rig(sim::TesterImage::multiBoard(1, 2));
        // True only when the last scene has heads and each has the given verdict; an empty scene
        // gives false, so a check cannot pass before the first scene is drawn.
        const auto every = [&](HeadVerdict verdict) {
            const GridScene& scene = rig.window->grid().lastScene();
            if (scene.heads.empty()) return false;
            for (const HeadScene& head : scene.heads) {
                if (head.verdict != verdict) return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(every(HeadVerdict::Pass), kWaitMs);
        // With every head passing, the pass overlay shows and pane 1 stays empty.
        QVERIFY(rig.window->grid().lastScene().passOverlay);
        QCOMPARE(rig.pane(1), QString());
        const std::uint64_t restarts = rig.tester->restartCommands();

        // Dropping every reply keeps the tester on the bus but silent.
        rig.tester->setReplyDropProbability(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pane(1), QStringLiteral("The tester does not answer"),
                                  kWaitMs);
        QCOMPARE(rig.window->statusBarEx().paneBackColor(1), QColor(255, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(every(HeadVerdict::NoData), kWaitMs);
        QVERIFY(!rig.window->grid().lastScene().passOverlay);
        // Heads without data count as failing heads.
        QVERIFY(rig.window->grid().state().failHeadCount.load() > 0);
        // The silence makes the window send at least one restart.
        QTRY_VERIFY_WITH_TIMEOUT(rig.tester->restartCommands() > restarts, kWaitMs);

        // Replies come back: with no action from the test, heads pass again, pane 1 clears and the
        // overlay and pass lamp return.
        rig.tester->setReplyDropProbability(0.0);
        QTRY_VERIFY_WITH_TIMEOUT(every(HeadVerdict::Pass), 2 * kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pane(1), QString(), kWaitMs);
        QVERIFY(rig.window->grid().lastScene().passOverlay);
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kPassLamp), std::uint8_t{1}, kWaitMs);
    }

    void noDataTextFollowsTheLanguage() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QCOMPARE(rig.window->grid().language(), Language::English);
        // The grid follows the language switch.
        rig.window->runCommand(ID_CHINESE);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->grid().language(), Language::Chinese, kWaitMs);
        // The same silence now gives the no-answer text in Chinese.
        rig.tester->setReplyDropProbability(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pane(1), QString::fromUtf8("测试仪无应答"), kWaitMs);
        // Replies are restored before the rig is torn down.
        rig.tester->setReplyDropProbability(0.0);
    }

    void failingHeadDrivesBuzzerAndFailLampAndMenusToggleTheFlags() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Channel 3 forced to 60000 makes the only head fail.
        rig.tester->updatePanel(sim::PanelRef::single(),
                                [](sim::SimulatedPanel& p) { p.setOverride(3, 60000); });
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kFailLamp), std::uint8_t{1}, kWaitMs);
        QCOMPARE(rig.io(IoBlock::kBuzzer), std::uint8_t{1});
        QCOMPARE(rig.io(IoBlock::kPassLamp), std::uint8_t{0});

        rig.window->runCommand(ID_LED_INVERT);  // fail and pass lamps swap
        // The command flips LEDINVERT in config byte 0 on the tester itself, not only in the
        // window.
        QVERIFY(rig.tester->registerBytes(kRegConfig)[0] & LEDINVERT);
        // A cycle that was between its lamps when the flag flipped drives one
        // of each; the next drives both with it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kPassLamp), std::uint8_t{1}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kFailLamp), std::uint8_t{0}, kWaitMs);
        rig.window->runCommand(ID_BUZZER_ENABLE);  // buzzer off
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kBuzzer), std::uint8_t{0}, kWaitMs);

        // The check marks follow the tester's flags when the menu drops down.
        emit rig.window->topMenu(1)->aboutToShow();
        // Buzzer now unchecked, LED invert checked, and English checked since the language was
        // never changed.
        QVERIFY(!rig.window->action(ID_BUZZER_ENABLE)->isChecked());
        QVERIFY(rig.window->action(ID_LED_INVERT)->isChecked());
        QVERIFY(rig.window->action(ID_ENGLISH)->isChecked());
    }

    void excessIndicationCommandsAndKeys() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        ChannelState& state = rig.window->grid().state();
        // Channel 5 forced to 60000 latches the excess mark for that channel.
        rig.tester->updatePanel(sim::PanelRef::single(),
                                [](sim::SimulatedPanel& p) { p.setOverride(5, 60000); });
        QTRY_VERIFY_WITH_TIMEOUT(state.snapshot(0, 0).excessMark[5] == 1, kWaitMs);

        // With the override gone, Space clears the mark at once, without waiting for a cycle.
        rig.tester->updatePanel(sim::PanelRef::single(),
                                [](sim::SimulatedPanel& p) { p.clearOverrides(); });
        QTest::keyClick(rig.window.get(), Qt::Key_Space);
        QCOMPARE(state.snapshot(0, 0).excessMark[5], std::uint8_t{0});

        // Config byte 15 is the excess-indication switch: the command flips it between 0 and 1 on
        // the tester, and GUIOVERD follows.
        const std::uint8_t before = rig.tester->registerBytes(kRegConfig)[15];
        rig.window->runCommand(ID_ENABLE_EXCESS);
        QCOMPARE(rig.tester->registerBytes(kRegConfig)[15], std::uint8_t(before ? 0 : 1));
        QCOMPARE(state.GUIOVERD.load(), before ? 0 : 1);

        QTest::keyClick(rig.window.get(), Qt::Key_Escape);
        QVERIFY(rig.window->isVisible());  // Escape never closes the window
    }

    void contextMenuTextsForBothFamilies() {
        {
            Rig rig(sim::TesterImage::multiBoard(2, 4));
            QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
            CColorBar& grid = rig.window->grid();
            // The middle of head (1, 2).
            const QPoint inGrid(grid.width() * 5 / 8, grid.height() * 3 / 4);
            const QPoint pos = grid.mapTo(rig.window.get(), inGrid);
            // The click goes to the window's handle at the grid point mapped into window
            // coordinates.
            QTest::mouseClick(rig.window->windowHandle(), Qt::RightButton, {}, pos);
            QTRY_VERIFY_WITH_TIMEOUT(rig.window->contextMenu() != nullptr, kWaitMs);
            // For the multi-board family the first entry names the clicked head.
            QCOMPARE(rig.window->contextMenu()->actions().front()->text(),
                     QStringLiteral("Row 1 Col 2 Setting"));
            rig.window->contextMenu()->close();
        }
        {
            Rig rig(sim::TesterImage::singleBoard());
            QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
            // Switched to Chinese, the single-board family's first entry names no head.
            rig.window->runCommand(ID_CHINESE);
            QTRY_COMPARE_WITH_TIMEOUT(rig.window->topMenu(0)->title(),
                                      QString::fromUtf8("文件(&F)"), kWaitMs);
            const QPoint pos = rig.window->grid().mapTo(rig.window.get(), QPoint(20, 20));
            QTest::mouseClick(rig.window->windowHandle(), Qt::RightButton, {}, pos);
            QTRY_VERIFY_WITH_TIMEOUT(rig.window->contextMenu() != nullptr, kWaitMs);
            QCOMPARE(rig.window->contextMenu()->actions().front()->text(),
                     QString::fromUtf8("基准值设定"));
            rig.window->contextMenu()->close();
        }
    }

    void noContextMenuWithoutTester() {
        Rig rig({.present = false});
        // With no tester a right click opens no menu; the short wait gives a queued menu time to
        // appear were one coming.
        QTest::mouseClick(rig.window->windowHandle(), Qt::RightButton, {}, QPoint(300, 300));
        QTest::qWait(20);
        QVERIFY(rig.window->contextMenu() == nullptr);
    }

    void languageSwitchRewritesTheTesterAndTheTexts() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.window->runCommand(ID_CHINESE);
        // Chinese clears CONFIG_LANGUAGE_ENGLISH in config byte 0 on the tester, and the title
        // changes at once.
        QCOMPARE(rig.tester->registerBytes(kRegConfig)[0] & CONFIG_LANGUAGE_ENGLISH, 0);
        QCOMPARE(rig.window->windowTitle(), texts::kTitleConnectedZh);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pane(0), QString::fromUtf8("已连接"), kWaitMs);
        // Acquisition runs again before switching back.
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.window->runCommand(ID_ENGLISH);
        QCOMPARE(rig.window->windowTitle(), texts::kTitleConnectedEn);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->topMenu(3)->title(), QStringLiteral("&Help"),
                                  kWaitMs);
    }

    void layoutOfTenRowsIsRefusedWithTheFailLamp() {
        // Ten rows is more than kMaxGridSide, so the window refuses the layout.
        Rig rig({.image = withRegister(sim::TesterImage::multiBoard(2, 2), kRegConfig,
                                       [](RegisterBytes& r) { r[26] = 10; }),  // EXPANDBOARDROW
                 .present = false});
        rig.bus.plug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->windowTitle(), texts::kTitleLayoutRefused, kWaitMs);
        // The refused layout lights the fail lamp.
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kFailLamp), std::uint8_t{1}, kWaitMs);
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 0);  // left as it was
        // Nothing to test: no acquisition turns the fail lamp into a pass lamp.
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), kWaitMs);
        QVERIFY(!rig.acquiring());
        // Idle, the fail lamp stays lit and the pass lamp dark.
        QCOMPARE(rig.io(IoBlock::kFailLamp), std::uint8_t{1});
        QCOMPARE(rig.io(IoBlock::kPassLamp), std::uint8_t{0});
    }

    void aQuickUnplugClosesTheWarningWithTheConnection() {
        Rig rig({.autoAnswer = false});
        // The worker posts the warning at once; the tester goes before the GUI
        // thread got to it, and the removal is handled first.
        rig.bus.unplug(rig.index);
        // Handles the pending removal before the event loop can run the queued warning.
        rig.window->handleDeviceEvents();
        QCOMPARE(rig.window->windowTitle(), texts::kTitleRemoved);
        QTest::qWait(50);
        // The warning meant for the lost connection never shows.
        QVERIFY(!rig.prompts.pending());
        QCOMPARE(rig.window->windowTitle(), texts::kTitleRemoved);

        // Shown, then the tester goes: the warning goes with it.
        rig.bus.plug(rig.index);
        QTRY_VERIFY_WITH_TIMEOUT(rig.prompts.pending(), kWaitMs);
        // Unplugging while the warning is shown closes it along with the connection.
        rig.bus.unplug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->windowTitle(), texts::kTitleRemoved, kWaitMs);
        QVERIFY(!rig.prompts.pending());
    }

    void rebuildingTheMenusKeepsNoOldMenus() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Deleted menus linger until DeferredDelete events run; flushing them first makes the
        // count hold only live menus.
        const auto menus = [&rig] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rig.window->menuBar()->findChildren<QMenu*>().size();
        };
        const auto before = menus();
        // Two round trips between the languages, each rebuilding the menus and waiting for
        // acquisition to resume.
        for (int id : {ID_CHINESE, ID_ENGLISH, ID_CHINESE, ID_ENGLISH}) {
            rig.window->runCommand(id);
            QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        }
        // The same number of menus as before: the rebuilds left none of the old ones.
        QCOMPARE(menus(), before);
        QCOMPARE(rig.window->topMenu(3)->title(), QStringLiteral("&Help"));
    }

    void aTesterThatMayNotBeOpenedIsExplainedOnce() {
        // The refusing transport wraps the simulated bus, so the tester is seen but cannot be
        // opened.
        Rig rig({.transport = testing::around<RefusingTransport>});
        const QString node = QString::fromStdString(rig.bus.path(rig.index));
        QCOMPARE(rig.window->windowTitle(), texts::kTitleNoTester);
        QVERIFY(!rig.window->connected());
        // Exactly one prompt explains the refusal.
        QCOMPARE(rig.prompts.shown.size(), std::size_t{1});
        const QString text = rig.prompts.shown.back().text;
        // The message names the device node, the udev rules file and the commands that reload the
        // rules.
        for (const QString& part :
             {node, QStringLiteral("70-veltra-tester.rules"),
              QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger")}) {
            QVERIFY2(text.contains(part), qPrintable(text));
        }
        // Pane 2 carries the same note as the prompt.
        QCOMPARE(rig.pane(2), text);

        // Plugged again, still refused: the pane says it, no second message.
        rig.bus.unplug(rig.index);
        rig.bus.plug(rig.index);
        // Handles the replug at once so the counts below see its outcome.
        rig.window->handleDeviceEvents();
        QCOMPARE(rig.prompts.shown.size(), std::size_t{1});
        QCOMPARE(rig.pane(2), text);

        // The rule is in: the next arrival connects and the note goes.
        rig.transport<RefusingTransport>().refuse = false;
        // With refusal off, a fresh unplug and plug make a new arrival.
        rig.bus.unplug(rig.index);
        rig.bus.plug(rig.index);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Once connected, pane 2 no longer holds the permission note.
        QVERIFY(!rig.pane(2).contains(QStringLiteral("udevadm")));
    }

    void terminationSignalsCloseTheWindowInOrder() {
        // Each signal gets a fresh rig and a fresh TerminationSignals.
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            Rig rig(sim::TesterImage::singleBoard());
            TerminationSignals terminations;
            // Received is wired to closing the window.
            connect(&terminations, &TerminationSignals::received, rig.window.get(),
                    &QWidget::close);
            QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
            // Supply B on shows outputs are being driven, so their switching off below is seen.
            QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kSupplyB), std::uint8_t{1}, kWaitMs);
            ::raise(sig);
            // The window closes, the session ends and all six outputs read 0.
            QTRY_VERIFY_WITH_TIMEOUT(!rig.window->isVisible(), kWaitMs);
            QVERIFY(!rig.window->session().active());
            for (std::size_t byte : {IoBlock::kBuzzer, IoBlock::kFailLamp, IoBlock::kAuxOutput,
                                     IoBlock::kPassLamp, IoBlock::kSupplyA, IoBlock::kSupplyB}) {
                QCOMPARE(rig.io(byte), std::uint8_t{0});
            }
        }
    }

    void closingSwitchesTheOutputsOff() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.io(IoBlock::kSupplyB), std::uint8_t{1}, kWaitMs);
        // Closing ends the session and leaves each output listed below at 0.
        rig.window->close();
        QVERIFY(!rig.window->session().active());
        for (std::size_t byte : {IoBlock::kBuzzer, IoBlock::kFailLamp, IoBlock::kAuxOutput,
                                 IoBlock::kPassLamp, IoBlock::kSupplyA, IoBlock::kSupplyB}) {
            QCOMPARE(rig.io(byte), std::uint8_t{0});
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
