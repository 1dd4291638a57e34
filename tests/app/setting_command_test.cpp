// The setting dialog as an operator uses it, in the main window against the
// simulated tester: a head whose panel reads high fails; Read three times,
// Get Baseline and OK learn the new baseline, and the head passes.

#include <QAbstractButton>
#include <QApplication>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/commands/command_ids.h"
#include "app/main_window.h"
#include "app/sim_control_window.h"
#include "dialogs/setting_dlg.h"
#include "display/color_bar.h"
#include "sim/simulated_bus.h"
#include "tests/support/window_rig.h"

using namespace veltra;

namespace {

struct Rig : testing::WindowRig {
    using WindowRig::WindowRig;
    // Raises every channel of a panel by half.
    void raise(const sim::PanelRef& panel) {
        tester->updatePanel(panel, [](sim::SimulatedPanel& p) {
            RawValues values = p.baseline();
            for (auto& v : values) v = static_cast<std::uint16_t>(v + v / 2);
            p.setBaseline(values);
        });
    }
};

constexpr int kWaitMs = 10000;

// Runs the operator's steps in the modal dialog once it is up; with byGaps
// the limits follow by the upper and lower gaps instead of the stored method.
void operateSettingDialog(bool* done, bool byGaps = false) {
    QTimer::singleShot(0, [done, byGaps] {
        auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            operateSettingDialog(done, byGaps);  // not up yet
            return;
        }
        const auto click = [dialog](const char* id) {
            dialog->findChild<QAbstractButton*>(QString::fromLatin1(id))->click();
        };
        for (int i = 0; i < 3; ++i) {
            click("1002");
            QTest::qWait(30);
        }
        if (byGaps) click("1005");
        click("1016");
        click("1");
        *done = true;
    });
}

}  // namespace

class SettingCommandTest : public QObject {
    Q_OBJECT

private slots:
    void singleBoardHeadLearnsItsNewBaseline() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        ChannelState& state = rig.window->grid().state();
        QTRY_COMPARE_WITH_TIMEOUT(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], std::uint8_t{1},
                                  kWaitMs);

        rig.raise(sim::PanelRef::single());
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 1, kWaitMs);

        bool done = false;
        operateSettingDialog(&done);
        rig.window->runCommand(ID_SETTING);
        QVERIFY(done);

        const RawValues learnt = rig.tester->panel(sim::PanelRef::single()).baseline();
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(kRegReference)), learnt);
        QCOMPARE(state.snapshot(0, 0).REFERENCE, learnt);
        rig.window->runCommand(ID_CLEAR_EXCESS);  // marks latched while it failed
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], std::uint8_t{1},
                                  kWaitMs);
    }

    // A channel set to read high in the simulator's window: its reading becomes
    // that channel's reference, the gaps give its limits.
    void channelThatReadsHighInTheSimulatorWindow() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        ChannelState& state = rig.window->grid().state();
        SimControlWindow simulator(rig.bus, 0);
        simulator.show();
        simulator.findChild<QSpinBox*>(QStringLiteral("channelSpin"))->setValue(3);
        simulator.findChild<QAbstractButton*>(QStringLiteral("highButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 1, kWaitMs);

        bool done = false;
        operateSettingDialog(&done, true);
        rig.window->runCommand(ID_SETTING);
        QVERIFY(done);

        QCOMPARE(state.snapshot(0, 0).REFERENCE[3], SimControlWindow::kReadsHigh);
        rig.window->runCommand(ID_CLEAR_EXCESS);
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 0, kWaitMs);
    }

    void multiBoardHeadFromTheContextMenu() {
        Rig rig(sim::TesterImage::multiBoard(2, 3));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        ChannelState& state = rig.window->grid().state();
        QTRY_VERIFY_WITH_TIMEOUT(state.snapshot(1, 2).rawData[0] != 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 0, kWaitMs);

        const sim::PanelRef panel = rig.tester->headPanel(1, 2);
        rig.raise(panel);
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 1, kWaitMs);

        bool done = false;
        operateSettingDialog(&done);
        rig.window->runCommand(ID_CONTEXT_SETTING, 1, 2);
        QVERIFY(done);

        const RawValues learnt = rig.tester->panel(panel).baseline();
        QCOMPARE(state.snapshot(1, 2).REFERENCE, learnt);
        rig.window->runCommand(ID_CLEAR_EXCESS);
        QTRY_COMPARE_WITH_TIMEOUT(state.failHeadCount.load(), 0, kWaitMs);
    }
};

QTEST_MAIN(SettingCommandTest)
#include "setting_command_test.moc"
