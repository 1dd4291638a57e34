// Expand board > Setting in the main window against the simulated tester:
// while the dialog is open the grid keeps its raw values, a reconnection's
// layout load refreshes the open dialog, and OK restarts the tester, which
// comes back with the new layout.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/commands/command_ids.h"
#include "app/commands/device_work_runner.h"
#include "app/main_window.h"
#include "dialogs/expand_dlg.h"
#include "display/color_bar.h"
#include "display/edit_list_ctrl.h"
#include "engine/head_judgement.h"
#include "sim/simulated_bus.h"
#include "tests/support/window_rig.h"

using namespace veltra;

namespace {

// Upper bound for each polled condition; the QTRY macros return as soon as it holds.
constexpr int kWaitMs = 10000;

struct Rig : testing::WindowRig {
    using WindowRig::WindowRig;
    // The first raw value of a head as the window's grid last stored it.
    std::uint16_t raw(int row, int col) const {
        return window->grid().state().snapshot(row, col).rawData[0];
    }
};

// Runs steps in the dialog once it is up, then leaves it with the button id.
void inExpandDialog(bool* done, std::function<void(CExpandDlg&)> steps, const char* leave) {
    // runCommand opens the dialog modally and returns only once it closes, so the steps must run
    // from the event loop it spins: a zero-delay single shot fires there, and while the active
    // modal widget is not yet the expand dialog, the lambda schedules itself again.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CExpandDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            inExpandDialog(done, steps, leave);
            return;
        }
        steps(*dialog);
        // Clicking the leave button closes the dialog so runCommand can return; done then tells
        // the test that the steps ran.
        dialog->findChild<QAbstractButton*>(QString::fromLatin1(leave))->click();
        *done = true;
    });
}

// Buttons and edits are found by their object names, which are the numbers the tests pass.
void click(CExpandDlg& dialog, const char* id) {
    dialog.findChild<QAbstractButton*>(QString::fromLatin1(id))->click();
}
void type(CExpandDlg& dialog, const char* id, const QString& text) {
    dialog.findChild<QLineEdit*>(QString::fromLatin1(id))->setText(text);
}

}  // namespace

class ExpandCommandTest : public QObject {
    Q_OBJECT

private slots:
    void theGridKeepsItsValuesWhileTheDialogIsOpen() {
        Rig rig(sim::TesterImage::multiBoard(1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Factory baseline of the first channel of head (0, 1), which the grid shows once
        // acquisition reaches that head.
        const std::uint16_t factory = rig.tester->panel(rig.tester->headPanel(0, 1)).baseline()[0];
        QTRY_COMPARE_WITH_TIMEOUT(rig.raw(0, 1), factory, kWaitMs);
        bool done = false;
        inExpandDialog(
            &done,
            [&](CExpandDlg&) {
                // Raises that channel by 500 on the simulated panel while the dialog is open.
                rig.tester->updatePanel(rig.tester->headPanel(0, 1), [](sim::SimulatedPanel& p) {
                    RawValues values = p.baseline();
                    values[0] = static_cast<std::uint16_t>(values[0] + 500);
                    p.setBaseline(values);
                });
                // Several cycles of the acquisition go by.
                QTest::qWait(500);
                QCOMPARE(rig.raw(0, 1), factory);
            },
            "2");
        rig.window->runCommand(ID_EXPAND_SETTING);
        QVERIFY(done);
        // Once the dialog closes, acquisition carries the raised value to the grid.
        QTRY_COMPARE_WITH_TIMEOUT(rig.raw(0, 1), std::uint16_t(factory + 500), kWaitMs);
    }

    void aReconnectionRefreshesTheOpenDialog() {
        Rig rig(sim::TesterImage::multiBoard(1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        bool done = false;
        inExpandDialog(
            &done,
            [&](CExpandDlg& dialog) {
                // Edits 1019 and 1027 take the rows and the columns, here 1 and 3.
                type(dialog, "1019", QStringLiteral("1"));
                type(dialog, "1027", QStringLiteral("3"));
                click(dialog, "1033");  // Save&Apply: the tester holds 1 x 3 now
                // Shrinking the list by hand makes the refresh visible: only a reload from the
                // tester brings back the 3 rows and 5 columns shown for the 1 x 3 layout.
                dialog.mappingList().setRowCount(1);
                dialog.mappingList().setColumnCount(2);
                // Unplugging and replugging makes the window reconnect and load the layout while
                // the dialog is still open.
                rig.bus.unplug(rig.index);
                rig.bus.plug(rig.index);
                QTRY_VERIFY_WITH_TIMEOUT(dialog.mappingList().rowCount() == 3, kWaitMs);
                QCOMPARE(dialog.mappingList().columnCount(), 5);
                QCOMPARE(dialog.mappingList().itemText(2, 0), QStringLiteral("2"));
            },
            "2");
        rig.window->runCommand(ID_EXPAND_SETTING);
        QVERIFY(done);
    }

    void okRestartsTheTesterWithTheNewLayout() {
        Rig rig(sim::TesterImage::multiBoard(1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Restart count before the dialog, so the check after it sees exactly one more.
        const std::uint64_t restarts = rig.tester->restartCommands();
        bool done = false;
        inExpandDialog(
            &done,
            [&](CExpandDlg& dialog) {
                type(dialog, "1019", QStringLiteral("2"));
                type(dialog, "1027", QStringLiteral("3"));
                click(dialog, "1033");
                // Button 1030 starts work on the window's runner; waiting for its finished signal
                // makes sure that work is over before the dialog is left with button 1.
                QSignalSpy saved(&rig.window->runner(), &DeviceWorkRunner::finished);
                click(dialog, "1030");
                QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, kWaitMs);
            },
            "1");
        rig.window->runCommand(ID_EXPAND_SETTING);
        QVERIFY(done);
        // Leaving with button 1 sent exactly one restart command.
        QCOMPARE(rig.tester->restartCommands(), restarts + 1);
        // The tester comes back with the 2 x 3 layout typed in the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring() && rig.window->grid().state().GUICOL.load() == 3,
                                 kWaitMs);
        QCOMPARE(rig.window->grid().state().GUIROW.load(), 2);
        // True only when the scene holds the six heads of 2 x 3 and each is Pass; a scene with
        // another head count is not the new layout yet.
        const auto allPass = [&] {
            const GridScene& scene = rig.window->grid().lastScene();
            if (scene.heads.size() != 6) return false;
            for (const HeadScene& head : scene.heads) {
                if (head.verdict != HeadVerdict::Pass) return false;
            }
            return true;
        };
        // Twice the usual wait, as the restart, the reconnection and whole cycles must all pass
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(allPass(), 2 * kWaitMs);
    }
};

QTEST_MAIN(ExpandCommandTest)
#include "expand_command_test.moc"
