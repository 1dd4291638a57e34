// The one-key setting as the operator uses it: on a tester whose panels read
// high every head fails; One Key Setting from the grid's context menu sets
// every head, the completion message comes, and the heads pass. A second
// one-key while one runs is refused; a tester pulled out during one ends it
// without the completion message.

#include <QMenu>
#include <QtTest>
#include <memory>

#include "app/app_texts.h"
#include "app/commands/command_ids.h"
#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/main_window.h"
#include "dialogs/one_key_setting.h"
#include "display/color_bar.h"
#include "engine/head_judgement.h"
#include "sim/simulated_bus.h"
#include "tests/support/window_rig.h"

using namespace veltra;

namespace {

constexpr int kWaitMs = 10000;

// A test that needs the one-key to take its real time sets the pacer's
// divisor to 1.
struct Rig : testing::WindowRig {
    explicit Rig(const sim::TesterImage& image)
        : WindowRig(image), rows(image.rows), cols(image.cols) {}

    // Every head in use shows this verdict at the last paint.
    bool allHeads(HeadVerdict verdict) const {
        const GridScene& scene = window->grid().lastScene();
        if (scene.rows != rows || scene.cols != cols) return false;
        for (const HeadScene& head : scene.heads) {
            if (head.verdict != verdict) return false;
        }
        return true;
    }
    // Every panel reads delta above its factory baseline.
    void raisePanels(int delta) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                tester->updatePanel(tester->headPanel(r, c), [delta](sim::SimulatedPanel& p) {
                    RawValues values = p.baseline();
                    for (auto& v : values) v = static_cast<std::uint16_t>(v + delta);
                    p.setBaseline(values);
                });
            }
        }
    }
    // Chooses One Key Setting from the grid's context menu, as the operator does.
    void chooseOneKey() {
        const QPoint inGrid = window->grid().mapTo(window.get(), QPoint(40, 40));
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, inGrid);
        QMenu* menu = window->contextMenu();
        QVERIFY(menu);
        QAction* oneKey = window->action(ID_ONE_KEY_SETTING);
        QVERIFY(oneKey && oneKey->isEnabled());
        oneKey->trigger();
        menu->close();
    }
    QString completed() const {
        return textIn(kOneKeyCompleted, languageOf(window->device().config()));
    }

    const int rows;
    const int cols;
};

ChannelValues memoryValues(const sim::SimulatedTester& tester, std::uint16_t address) {
    return decodeLe16Array(tester.memory(address, 64));
}

}  // namespace

class OneKeyCommandTest : public QObject {
    Q_OBJECT

private slots:
    void multiBoardHeadsFailThenOneKeySetsThemAndTheyPass() {
        Rig rig(sim::TesterImage::multiBoard(2, 4));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.allHeads(HeadVerdict::Pass), kWaitMs);
        rig.raisePanels(3000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.allHeads(HeadVerdict::Fail), kWaitMs);

        rig.chooseOneKey();
        QVERIFY(rig.window->runner().busy());
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.completed()), 1, kWaitMs);
        QCOMPARE(rig.prompts.shown.back().caption, QApplication::applicationName());
        QVERIFY(!rig.window->runner().busy());

        // Board k holds head k's reference and limits, as does the channel state.
        const ChannelState& state = rig.window->grid().state();
        for (int k = 0; k < rig.rows * rig.cols; ++k) {
            const BoardRecord head = state.snapshot(k / rig.cols, k % rig.cols);
            const auto base = static_cast<std::uint16_t>(256 * k + 256);
            QCOMPARE(memoryValues(*rig.tester, base), head.REFERENCE);
            QCOMPARE(memoryValues(*rig.tester, base + 64), head.THRESHOLD_HIGH);
            QCOMPARE(memoryValues(*rig.tester, base + 128), head.THRESHOLD_LOW);
            QCOMPARE(
                head.REFERENCE,
                rig.tester->panel(rig.tester->headPanel(k / rig.cols, k % rig.cols)).baseline());
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.allHeads(HeadVerdict::Pass), kWaitMs);
    }

    void singleBoardHeadFailsThenOneKeySetsItAndItPasses() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.raisePanels(3000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.allHeads(HeadVerdict::Fail), kWaitMs);

        rig.chooseOneKey();
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.completed()), 1, kWaitMs);
        const BoardRecord head = rig.window->grid().state().snapshot(0, 0);
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(kRegReference)), head.REFERENCE);
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(kRegThresholdHigh)),
                 head.THRESHOLD_HIGH);
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(kRegThresholdLow)), head.THRESHOLD_LOW);
        QTRY_VERIFY_WITH_TIMEOUT(rig.allHeads(HeadVerdict::Pass), kWaitMs);
    }

    void aSecondOneKeyWhileOneRunsIsRefused() {
        Rig rig(sim::TesterImage::multiBoard(2, 4));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.window->runCommand(ID_ONE_KEY_SETTING);
        // The first cannot have ended: its result comes through this thread's
        // event loop, which has not run since.
        rig.window->runCommand(ID_ONE_KEY_SETTING);
        const Language language = languageOf(rig.window->device().config());
        QCOMPARE(rig.prompts.count(textIn(kDeviceWorkBusy, language)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.completed()), 1, kWaitMs);
        QTest::qWait(50);
        QCOMPARE(rig.prompts.count(rig.completed()), 1);
    }

    void aTesterPulledOutEndsTheOneKeyWithoutCompletion() {
        Rig rig(sim::TesterImage::multiBoard(8, 8));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // At full pace the 64 heads take seconds: the removal comes first
        // however slowly this thread runs.
        rig.pacer.divisor = 1;
        rig.window->runCommand(ID_ONE_KEY_SETTING);
        QVERIFY(rig.window->runner().busy());
        rig.bus.unplug(rig.index);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window->connected(), kWaitMs);
        QVERIFY(!rig.window->runner().busy());
        QTest::qWait(50);
        QCOMPARE(rig.prompts.count(rig.completed()), 0);
        // The operator hears that the tester may hold only part of the setting.
        const QString cut = texts::workCutByRemoval(languageOf(rig.window->device().config()));
        QCOMPARE(rig.prompts.count(cut), 1);
    }
};

QTEST_MAIN(OneKeyCommandTest)
#include "one_key_command_test.moc"
