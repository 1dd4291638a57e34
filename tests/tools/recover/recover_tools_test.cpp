// The recovery tool against the simulated tester: its connected and
// disconnected states, the worker's selection, both switches with their
// messages, a close while the worker runs, and the main window that follows
// it testing the tester in its new family.

#include "tools/recover/recover_tools.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/commands/device_work_runner.h"
#include "app/main_window.h"
#include "display/color_bar.h"
#include "engine/head_judgement.h"
#include "sim/simulated_bus.h"
#include "tests/support/quick_pacer.h"
#include "tests/support/recording_prompts.h"
#include "tools/recover/recovery_switch.h"

using namespace veltra;
using veltra::testing::RecordingPrompts;

namespace {

// Ten seconds for each polled condition; the main window's all-pass wait gets three times this.
constexpr int kWaitMs = 10000;

QString utf8(const char* text) { return QString::fromUtf8(text); }

// One simulated tester on a bus with instant restarts and no noise, optionally unplugged at the
// start; the bus is passed as both of the first two arguments to the tool and to the window.
struct Rig {
    explicit Rig(sim::TesterImage image, bool present = true)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setRestartMode(sim::RestartMode::Instant);
        tester->setNoiseAmplitude(0);
        index = bus.addTester(tester, present);
    }

    std::unique_ptr<CRecoverTools> openTool() {
        auto tool = std::make_unique<CRecoverTools>(bus, bus, pacer, prompts);
        tool->show();
        return tool;
    }

    // Built with 50, the same value WindowRig uses by default for its pacer.
    testing::QuickPacer pacer{50};
    RecordingPrompts prompts;
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    std::size_t index = 0;
};

// Looks up the combo and the switch button by the object names the tool gives them.
QComboBox* combo(QWidget& tool) { return tool.findChild<QComboBox*>(QStringLiteral("1061")); }
QPushButton* button(QWidget& tool) { return tool.findChild<QPushButton*>(QStringLiteral("1062")); }

// The worker has handed its result over: the controls are enabled.
bool ready(CRecoverTools& tool) { return !tool.workerRunning() && button(tool)->isEnabled(); }

// Waits for the worker's result first so that its own selection cannot overwrite the one made
// here; the spy is attached before the click so a quickly emitted switchFinished is still counted.
void switchTo(Rig& rig, CRecoverTools& tool, int item) {
    QTRY_VERIFY_WITH_TIMEOUT(ready(tool), kWaitMs);
    QSignalSpy finished(&tool, &CRecoverTools::switchFinished);
    combo(tool)->setCurrentIndex(item);
    button(tool)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    (void)rig;
}

// Connects the main window to the bus and waits for every head's verdict.
void expectMainWindowTests(Rig& rig, DeviceFamily family, int rows, int cols) {
    // A fresh main window on the same bus and tester, so it sees the family the switch left
    // behind.
    CVeltraconductPlusDlgDlg window(rig.bus, rig.bus, rig.pacer, rig.prompts);
    window.resize(1000, 600);
    window.show();
    window.initialise();
    QTRY_VERIFY_WITH_TIMEOUT(window.session().acquiring() == family, kWaitMs);
    QCOMPARE(window.grid().state().GUIROW.load(), rows);
    QCOMPARE(window.grid().state().GUICOL.load(), cols);
    // Passes only when the last scene has exactly rows × cols heads and each head's verdict is
    // Pass.
    const auto allPass = [&] {
        const GridScene& scene = window.grid().lastScene();
        if (static_cast<int>(scene.heads.size()) != rows * cols) return false;
        for (const HeadScene& head : scene.heads) {
            if (head.verdict != HeadVerdict::Pass) return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allPass(), 3 * kWaitMs);
    window.close();
}

}  // namespace

class RecoverToolsTest : public QObject {
    Q_OBJECT

private slots:
    void startsDisconnectedWithoutTester() {
        Rig rig(sim::TesterImage::singleBoard(), false);
        auto tool = rig.openTool();
        QCOMPARE(tool->windowTitle(), QStringLiteral("USB Disconnected"));
        QVERIFY(!combo(*tool)->isEnabled());
        QVERIFY(!button(*tool)->isEnabled());
        QVERIFY(!tool->workerRunning());
        // The eight choices exist even while the controls are disabled.
        QCOMPARE(combo(*tool)->count(), 8);
        QCOMPARE(combo(*tool)->itemText(0), utf8("一拖一"));
        QCOMPARE(combo(*tool)->itemText(7), utf8("一拖八"));
        QCOMPARE(button(*tool)->text(), utf8("切换"));
    }

    void theWorkerSelectsTheTestersHeadCount_data() {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("item");
        QTest::newRow("three columns") << 3 << 2;
        QTest::newRow("no columns") << 0 << -1;
        QTest::newRow("more than eight") << 9 << -1;
    }
    void theWorkerSelectsTheTestersHeadCount() {
        QFETCH(int, cols);
        QFETCH(int, item);
        sim::TesterImage image = sim::TesterImage::multiBoard(1, 3);
        // Byte 25 of the configuration register is set to the column count; the worker selects
        // item cols - 1 for 1 to 8, so 3 gives item 2, while 0 and 9 leave nothing selected (-1).
        image.store.reg(kRegConfig)[25] = static_cast<std::uint8_t>(cols);
        Rig rig(std::move(image));
        auto tool = rig.openTool();
        QCOMPARE(tool->windowTitle(), QStringLiteral("USB Connected"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
        QCOMPARE(combo(*tool)->currentIndex(), item);
        // The power-up ran: buzzer off again, supplies on.
        QCOMPARE(rig.tester->ioBlock().bytes[IoBlock::kBuzzer], 0);
        QCOMPARE(rig.tester->ioBlock().bytes[IoBlock::kSupplyA], 1);
    }

    void chineseTesterTitle() {
        sim::TesterImage image = sim::TesterImage::singleBoard();
        // Clearing the English flag gives the Chinese title.
        image.store.reg(kRegConfig)[0] &= static_cast<std::uint8_t>(~CONFIG_LANGUAGE_ENGLISH);
        Rig rig(std::move(image));
        auto tool = rig.openTool();
        QCOMPARE(tool->windowTitle(), utf8("设备已连接"));
    }

    void removalThenArrival() {
        Rig rig(sim::TesterImage::singleBoard());
        auto tool = rig.openTool();
        QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
        rig.bus.unplug(rig.index);
        // After a removal the title reads "Disconnected", not the "USB Disconnected" shown when
        // the tool starts without a tester.
        QTRY_COMPARE_WITH_TIMEOUT(tool->windowTitle(), QStringLiteral("Disconnected"), kWaitMs);
        QVERIFY(!button(*tool)->isEnabled());
        QVERIFY(!combo(*tool)->isEnabled());
        rig.bus.plug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(tool->windowTitle(), QStringLiteral("USB Connected"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
        // A single-board tester selects the first item again after reconnection.
        QCOMPARE(combo(*tool)->currentIndex(), 0);
    }

    // The operator's way: recover, 一拖四, close; the main window then tests a
    // 1 x 4 multi-board tester. Back with 一拖一: a single-board tester again.
    void switchToFourThenBackToOne() {
        Rig rig(sim::TesterImage::singleBoard());
        {
            auto tool = rig.openTool();
            // Item 3 is the four-head choice; the one-to-N notice and then the success message
            // must be the only boxes shown.
            switchTo(rig, *tool, 3);
            QCOMPARE(rig.prompts.texts(),
                     (QStringList{utf8(recover::kOneToNNotice), utf8(recover::kSwitched)}));
            QVERIFY(button(*tool)->isEnabled());
            tool->close();
            // The worker is no longer running once close() returns.
            QVERIFY(!tool->workerRunning());
        }
        // The switch has changed the simulated tester's family before any main window connects.
        QCOMPARE(rig.tester->family(), DeviceFamily::MultiBoard);
        expectMainWindowTests(rig, DeviceFamily::MultiBoard, 1, 4);

        // Forgets the first round's boxes so that the second round's texts can be checked on their
        // own.
        rig.prompts.shown.clear();
        {
            auto tool = rig.openTool();
            QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
            // The tool reads the 1 x 4 tester back as the four-head item.
            QCOMPARE(combo(*tool)->currentText(), utf8("一拖四"));
            switchTo(rig, *tool, 0);
            QStringList expected{utf8(recover::kOneToOneNotice), utf8(recover::kSwitched)};
            QStringList shown = rig.prompts.texts();
            // The main window's own boxes (its safe-mode warning) came before.
            QCOMPARE(shown.mid(shown.size() - 2), expected);
            tool->close();
        }
        QCOMPARE(rig.tester->family(), DeviceFamily::SingleBoard);
        expectMainWindowTests(rig, DeviceFamily::SingleBoard, 1, 1);
    }

    void aSilentTesterIsNotSwitched() {
        Rig rig(sim::TesterImage::singleBoard());
        auto tool = rig.openTool();
        QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
        const RegisterBytes identity = rig.tester->registerBytes(kRegIdentity);
        // With every reply dropped the switch cannot complete, and the identity register must be
        // left exactly as it was.
        rig.tester->setReplyDropProbability(1.0);
        switchTo(rig, *tool, 5);
        QCOMPARE(rig.prompts.texts().last(), utf8(recover::kNotSwitched));
        QCOMPARE(rig.tester->registerBytes(kRegIdentity), identity);
    }

    // Closing while the power-up runs stops the worker at its next pause; its
    // result never reaches the closed tool, and the buzzer is off.
    void closingWhileTheWorkerRunsStopsIt() {
        Rig rig(sim::TesterImage::singleBoard());
        SleepPacer slow;  // the power-up's real 200 ms pauses
        auto tool = std::make_unique<CRecoverTools>(rig.bus, rig.bus, slow, rig.prompts);
        tool->show();
        // The worker starts from show() and is still running right after it.
        QVERIFY(tool->workerRunning());
        tool->close();
        QVERIFY(!tool->workerRunning());
        // Delivers anything the stopped worker posted; the button must stay disabled, since no
        // result reached the tool.
        QCoreApplication::processEvents();
        QVERIFY(!button(*tool)->isEnabled());
        QCOMPARE(rig.tester->ioBlock().bytes[IoBlock::kBuzzer], 0);
    }

    // Closing while a one-to-N switch writes its mapping ends it between
    // entries: no message comes after.
    void closingWhileSwitchingStopsTheSwitch() {
        Rig rig(sim::TesterImage::singleBoard());
        SleepPacer slow;
        auto tool = std::make_unique<CRecoverTools>(rig.bus, rig.bus, slow, rig.prompts);
        tool->show();
        QTRY_VERIFY_WITH_TIMEOUT(ready(*tool), kWaitMs);
        // Item 7, the last one-to-N choice, so the notice is shown before the switch starts.
        combo(*tool)->setCurrentIndex(7);
        button(*tool)->click();  // the notice is answered at once
        QVERIFY(tool->runner().busy());
        tool->close();
        // The runner is idle once close() returns.
        QVERIFY(!tool->runner().busy());
        QCoreApplication::processEvents();
        // Only the notice was shown: no switched or not-switched message followed the stopped
        // switch.
        QCOMPARE(rig.prompts.texts(), QStringList{utf8(recover::kOneToNNotice)});
    }
};

// Creates the QApplication and runs each private slot as a test.
QTEST_MAIN(RecoverToolsTest)
#include "recover_tools_test.moc"
