// The simulated tester's control window, clicked like an operator would, checked
// against the tester object and the bus.

#include "app/sim_control_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QtTest>
#include <memory>
#include <optional>
#include <stdexcept>

#include "device/pacer.h"
#include "device/usb_channel.h"
#include "engine/work_progress.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"
#include "tests/support/no_pause.h"
#include "tools/recover/recovery_switch.h"

using namespace veltra;
using namespace veltra::sim;
using veltra::testing::NoPause;

namespace {

struct Rig {
    explicit Rig(TesterImage image = TesterImage::multiBoard(2, 4))
        : tester(std::make_shared<SimulatedTester>(std::move(image))) {
        // Reads are set to Immediate timeouts, so a read that gets no reply returns at once.
        // pollAnswered relies on this with its zero wait to tell an unanswered poll apart without
        // blocking.
        bus.setReadTimeouts(ReadTimeouts::Immediate);
        // The bus does not restart the tester by itself; stallStopsOnlyTheChosenHeadUntilRestart
        // restarts it explicitly with powerCycle.
        bus.setRestartMode(RestartMode::Manual);
        // addTester gives the tester's slot on the bus. window(), pollAnswered and the plug tests
        // all address the tester through this index.
        index = bus.addTester(tester);
    }

    // Each call builds a new window on the same bus and slot. Tests that preset the tester, such
    // as the trigger input or the drop share, do it before calling this, because the window starts
    // from the tester's state.
    std::unique_ptr<SimControlWindow> window() {
        return std::make_unique<SimControlWindow>(bus, index);
    }

    // The tester's layout changed the way the program changes it: register 249
    // over the wire.
    void writeLayout(std::uint8_t rows, std::uint8_t cols) {
        // Each wire helper builds its own pacer and channel, so its traffic shares no channel
        // state with the window under test.
        NoPause pacer;
        CUSBChannel channel(bus, pacer);
        // Reconnect signals success by returning false, which is why it is negated here and a true
        // result counts as failure in readHead. A failed QVERIFY returns from this helper only;
        // the test goes on after recording the failure.
        QVERIFY(!channel.Reconnect());
        // Starts from the tester's current register, so only the two layout bytes change. The rest
        // of the record is written back unchanged.
        RegisterBytes reg = tester->registerBytes(kRegConfig);
        reg[26] = rows;
        reg[25] = cols;
        channel.WriteRegister(kRegConfig, reg);
        // The tester's own copy must equal what went over the wire. This confirms the write landed
        // before the test refreshes the window.
        QCOMPARE(tester->registerBytes(kRegConfig), reg);
    }

    // Sends PollStatus on a handle of its own: does a reply come back?
    bool pollAnswered() {
        OpenStatus status;
        // Opens a handle of its own, so the answer does not depend on any channel. It is false
        // when the device cannot be opened.
        auto handle = bus.open(bus.path(index), status);
        if (!handle) return false;
        // The header report carries fixed bytes in positions 1 and 2 and the command in byte 3;
        // the parameters report follows as a second write.
        Report header{};
        header[1] = 0xAA;
        header[2] = 0x55;
        header[3] = CMD_POLL_STATUS;
        Report parameters{};
        parameters[1] = 1;
        handle->write(header);
        handle->write(parameters);
        Payload reply;
        // Zero wait: with Immediate timeouts, a dropped reply yields no bytes and counts as
        // unanswered. At a 100 % drop share this is false every time, which the clear and drop
        // tests rely on.
        return handle->read(reply, 0) > 0;
    }

    // The quick recovery switch over the wire, as the operator runs it.
    void switchHeads(int heads) {
        NoPause pacer;
        CUSBChannel channel(bus, pacer);
        QVERIFY(!channel.Reconnect());
        NoWorkProgress progress;
        // Only a Switched outcome passes; any other outcome of the recovery switch fails the test
        // here.
        QCOMPARE(recover::Switch(channel, heads, progress).outcome, recover::Outcome::Switched);
    }

    // What the program reads as head (row, col): the head's mapping entry, its
    // board selected, one reading discarded, the next kept (as the acquisition
    // does). Nothing when no entry of the layout names the head.
    std::optional<RawValues> readHead(int row, int col) {
        NoPause pacer;
        CUSBChannel channel(bus, pacer);
        // A failure to reconnect, load the config or read the mapping table gives nullopt. That is
        // the same answer as a head missing from the layout, so the caller's QVERIFY(raw) fails in
        // both cases.
        if (channel.Reconnect() || !channel.LoadConfig() || !channel.ReadMappingTable()) {
            return std::nullopt;
        }
        const ConfigRecord config = channel.config();
        // Only the entries the layout uses are scanned, rows times columns. After a one-to-eight
        // switch that is 1 × 8 = 8 entries.
        const int count = config.expandBoardRow() * config.expandBoardCol();
        for (int i = 0; i < count; ++i) {
            const MappingEntry e = channel.mappingTable().entry(static_cast<std::size_t>(i));
            // Entries naming other heads are skipped; the first entry that matches row and column
            // is the one read.
            if (e.ROW != row || e.COL != col) continue;
            const std::uint8_t address = config.expandBoardAddress(e.ADDRESS);
            // The entry's channel becomes a one-bit mask, for example channel 2 gives mask 4. The
            // address is first expanded through the config record.
            channel.SelectBoard(address, static_cast<std::uint8_t>(1u << e.CHANNEL));
            channel.ReadRawData();
            const RawValues raw = channel.ReadRawData();
            // Mask 0 deselects the board again, so the next read starts with no board selected.
            channel.SelectBoard(address, 0);
            return raw;
        }
        return std::nullopt;
    }

    // Follows the tester's own head-to-panel mapping. The result is nullopt when that panel has no
    // override on the channel.
    std::optional<std::uint16_t> overrideAt(int row, int col, int channel) const {
        return tester->panel(tester->headPanel(row, col)).overrideAt(channel);
    }

    SimulatedBus bus;
    // The test's handle on the tester it registered. Tests change panels, registers, trigger input
    // and drop share through it directly, and the window sees the result.
    std::shared_ptr<SimulatedTester> tester;
    std::size_t index = 0;
};

// Finds a named child of type T, or ends the whole run with qFatal. A renamed widget therefore
// stops the tests instead of being dereferenced as null.
template <typename T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no %s in the window", name);
    return found;
}

// Sets the head and channel the fault buttons act on. A spin box clamps a value beyond its range,
// so a head outside the layout cannot be chosen this way.
void chooseHead(QWidget& w, int row, int col, int channel) {
    child<QSpinBox>(w, "rowSpin")->setValue(row);
    child<QSpinBox>(w, "colSpin")->setValue(col);
    child<QSpinBox>(w, "channelSpin")->setValue(channel);
}

QString statusText(QWidget& w) { return child<QLabel>(w, "statusLine")->text(); }

// Returns the lowercased character after the first single '&'; a doubled "&&" is skipped. For
// example, "Un&plugged" gives 'p', and "A && &B" gives 'b'. The loop stops one short of the end,
// so a trailing '&' or no '&' gives a null QChar.
QChar mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
            ++i;
        }
    }
    return {};
}

}  // namespace

class SimControlWindowTest : public QObject {
    Q_OBJECT

private slots:
    void refusesADeviceThatIsNoTester() {
        SimulatedBus bus;
        const std::size_t plain = bus.addDevice(DeviceIdentity{0x1234, 0x5678, u"Other", u"Mouse"});
        // A device on the bus that is not a tester throws invalid_argument. A slot one past the
        // last device throws out_of_range.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SimControlWindow(bus, plain));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, SimControlWindow(bus, plain + 1));
    }

    void keyboardReachesEveryControlByItsOwnMnemonic() {
        Rig rig;
        auto w = rig.window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Simulated tester"));
        QVERIFY(w->isWindow());

        QSet<QChar> seen;
        auto take = [&](const QString& text) {
            const QChar key = mnemonic(text);
            QVERIFY2(!key.isNull(), qPrintable(text + " has no mnemonic"));
            QVERIFY2(!seen.contains(key), qPrintable(text + " repeats a mnemonic"));
            seen.insert(key);
        };
        // findChildren catches every button, the check boxes and the plug button included, so each
        // must carry a mnemonic not yet seen.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) take(b->text());
        for (const char* spin : {"rowSpin", "colSpin", "channelSpin"}) {
            bool labelled = false;
            for (QLabel* l : w->findChildren<QLabel*>()) {
                // A spin box counts as labelled only through a label whose buddy it is. Each such
                // label adds its key to the set.
                if (l->buddy() == child<QSpinBox>(*w, spin)) {
                    take(l->text());
                    labelled = true;
                }
            }
            QVERIFY2(labelled, spin);
        }
        // Both faces of the plug button keep one key.
        QPushButton* plug = child<QPushButton>(*w, "plugButton");
        // The plug button changes its text on click ("&Plugged in" to "Un&plugged"), and both
        // faces must keep the same key.
        const QChar before = mnemonic(plug->text());
        plug->click();
        QCOMPARE(mnemonic(plug->text()), before);
    }

    void tabOrderFollowsTheForm() {
        Rig rig;
        auto w = rig.window();
        const char* order[] = {"plugButton",   "triggerBox",  "rowSpin",     "colSpin",
                               "channelSpin",  "highButton",  "lowButton",   "zeroButton",
                               "normalButton", "stallButton", "clearButton", "dropBox",
                               "dropSpin"};
        // What Tab visits: the focus chain without the widgets that take no Tab
        // and without the spin boxes' own line edits.
        QStringList visited;
        QWidget* start = child<QWidget>(*w, order[0]);
        QWidget* at = start;
        do {
            // A spin box's inner line edit sits in the focus chain with the spin box as parent; it
            // is left out so each spin box appears once.
            const bool inner = qobject_cast<QAbstractSpinBox*>(at->parentWidget()) != nullptr;
            if ((at->focusPolicy() & Qt::TabFocus) && !inner) visited << at->objectName();
            // The walk goes round the circular focus chain until it returns to the first widget,
            // visiting each widget once.
            at = at->nextInFocusChain();
        } while (at != start);
        QStringList expected;
        for (const char* name : order) expected << QLatin1String(name);
        // Order and membership must match exactly. A widget added to the Tab chain, or one out of
        // place, fails here.
        QCOMPARE(visited, expected);
    }

    void channelFaultButtons_data() {
        QTest::addColumn<QString>("button");
        // The data columns give the button name, the override it must leave on channel 7 (−1
        // meaning none), and the status line it must show.
        QTest::addColumn<int>("expected");  // -1: no override
        QTest::addColumn<QString>("status");
        QTest::newRow("high") << "highButton" << int(SimControlWindow::kReadsHigh)
                              << "Head 1,2 channel 7 reads high";
        QTest::newRow("low") << "lowButton" << int(SimControlWindow::kReadsLow)
                             << "Head 1,2 channel 7 reads low";
        QTest::newRow("zero") << "zeroButton" << 0 << "Head 1,2 channel 7 reads 0";
        QTest::newRow("normal") << "normalButton" << -1 << "Head 1,2 channel 7 reads normally";
    }

    void channelFaultButtons() {
        QFETCH(QString, button);
        QFETCH(int, expected);
        QFETCH(QString, status);
        Rig rig;
        // An override of 555 is preset on channel 7. Each row thus shows the button replacing or
        // removing an existing override, not only setting one on a clear channel.
        rig.tester->updatePanel(rig.tester->headPanel(1, 2),
                                [](SimulatedPanel& p) { p.setOverride(7, 555); });
        auto w = rig.window();
        chooseHead(*w, 1, 2, 7);

        child<QPushButton>(*w, qPrintable(button))->click();

        const std::optional<std::uint16_t> now = rig.overrideAt(1, 2, 7);
        if (expected < 0) {
            QVERIFY(!now);
        } else {
            QCOMPARE(now, std::optional<std::uint16_t>(expected));
            SimulatedPanel panel = rig.tester->panel(rig.tester->headPanel(1, 2));
            // The panel's reading on channel 7 must equal the override, so the fault reaches what
            // the tester reports, not just its stored setting.
            QCOMPARE(int(panel.read()[7]), expected);
        }
        // Nothing else moved: the neighbours, the next channel.
        QVERIFY(!rig.overrideAt(1, 1, 7));
        QVERIFY(!rig.overrideAt(0, 2, 7));
        QVERIFY(!rig.overrideAt(1, 2, 6));
        QCOMPARE(statusText(*w), status);
    }

    void faultsOnASingleBoardTesterHitItsOnlyPanel() {
        Rig rig(TesterImage::singleBoard());
        auto w = rig.window();
        // On a single-board tester, head 0,0 is the single panel. Channel 31 exercises the top of
        // the channel range used here.
        chooseHead(*w, 0, 0, 31);
        child<QPushButton>(*w, "lowButton")->click();
        QCOMPARE(rig.tester->panel(PanelRef::single()).overrideAt(31),
                 std::optional<std::uint16_t>(SimControlWindow::kReadsLow));
    }

    void stallStopsOnlyTheChosenHeadUntilRestart() {
        Rig rig;
        auto w = rig.window();
        chooseHead(*w, 0, 3, 0);
        child<QPushButton>(*w, "stallButton")->click();

        SimulatedPanel stalled = rig.tester->panel(rig.tester->headPanel(0, 3));
        QVERIFY(stalled.stalled());
        // A stalled panel reads all zeros, a value-initialised RawValues. The neighbour head 0,2
        // must stay running.
        QCOMPARE(stalled.read(), RawValues{});
        QVERIFY(!rig.tester->panel(rig.tester->headPanel(0, 2)).stalled());
        QCOMPARE(statusText(*w),
                 QStringLiteral("Head 0,3 stalled: reads 0 until the tester restarts"));

        // powerCycle is the restart the status text names, and it lifts the stall.
        rig.tester->powerCycle();
        QVERIFY(!rig.tester->panel(rig.tester->headPanel(0, 3)).stalled());
    }

    void clearAllFaultsClearsEveryPanelAndTheDrops() {
        Rig rig;
        auto w = rig.window();
        chooseHead(*w, 1, 3, 5);
        child<QPushButton>(*w, "highButton")->click();
        child<QPushButton>(*w, "stallButton")->click();
        // Faults the current layout does not show.
        rig.tester->updatePanel(PanelRef::board(7, 7), [](SimulatedPanel& p) {
            p.setOverride(0, 1);
            p.setStalled(true);
        });
        rig.tester->updatePanel(PanelRef::single(), [](SimulatedPanel& p) { p.setOverride(9, 9); });
        child<QSpinBox>(*w, "dropSpin")->setValue(100);
        child<QCheckBox>(*w, "dropBox")->click();
        // A 100 % drop share makes the poll go unanswered, which proves the drop is in force
        // before Clear.
        QVERIFY(!rig.pollAnswered());

        child<QPushButton>(*w, "clearButton")->click();

        // The check walks every board and group panel, not only the heads the current layout
        // shows.
        for (int board = 0; board < kExpansionBoards; ++board) {
            for (int group = 0; group < kChannelGroups; ++group) {
                const SimulatedPanel p = rig.tester->panel(PanelRef::board(board, group));
                QVERIFY(!p.stalled());
                for (int ch = 0; ch < kChannels; ++ch) QVERIFY(!p.overrideAt(ch));
            }
        }
        QVERIFY(!rig.tester->panel(PanelRef::single()).overrideAt(9));
        QVERIFY(!child<QCheckBox>(*w, "dropBox")->isChecked());
        // Clear also unchecks the drop box, and replies come back.
        QVERIFY(rig.pollAnswered());
        QCOMPARE(statusText(*w), QStringLiteral("All faults cleared"));
    }

    void triggerCheckBoxDrivesIoByte2() {
        Rig rig;
        auto w = rig.window();
        QCheckBox* trigger = child<QCheckBox>(*w, "triggerBox");
        // Checked means trigger byte 0, as the "(0)" in the label says. Unchecked means byte 1,
        // the idle level.
        QCOMPARE(trigger->text(), QStringLiteral("&Trigger input active (0)"));
        QVERIFY(!trigger->isChecked());  // factory idle
        QCOMPARE(int(rig.tester->ioBlock().bytes[IoBlock::kTrigger]), 1);

        trigger->click();
        QCOMPARE(int(rig.tester->ioBlock().bytes[IoBlock::kTrigger]), 0);
        trigger->click();
        QCOMPARE(int(rig.tester->ioBlock().bytes[IoBlock::kTrigger]), 1);
    }

    void triggerCheckBoxStartsFromTheTester() {
        Rig rig;
        rig.tester->setTriggerInput(0);
        auto w = rig.window();
        // The window reads the trigger input at construction: input 0 shows as checked.
        QVERIFY(child<QCheckBox>(*w, "triggerBox")->isChecked());
    }

    void plugButtonUnplugsAndPlugsTheTester() {
        Rig rig;
        auto w = rig.window();
        QPushButton* plug = child<QPushButton>(*w, "plugButton");
        QVERIFY(plug->isChecked());
        QCOMPARE(plug->text(), QStringLiteral("&Plugged in"));

        plug->click();
        QVERIFY(!rig.bus.present(rig.index));
        QVERIFY(!plug->isChecked());
        QCOMPARE(plug->text(), QStringLiteral("Un&plugged"));
        std::vector<DeviceEvent> events = rig.bus.drain();
        // Each unplug queues exactly one event, a Removal; each plug queues one Arrival.
        QCOMPARE(events.size(), std::size_t{1});
        QVERIFY(events[0].kind == DeviceEvent::Kind::Removal);

        // The panels live in the tester: faults can be set while it is away.
        chooseHead(*w, 1, 0, 4);
        child<QPushButton>(*w, "zeroButton")->click();
        // Overrides live in the tester's panels and stay set while the tester is off the bus.
        QCOMPARE(rig.overrideAt(1, 0, 4), std::optional<std::uint16_t>(0));

        plug->click();
        QVERIFY(rig.bus.present(rig.index));
        QVERIFY(plug->isChecked());
        events = rig.bus.drain();
        QCOMPARE(events.size(), std::size_t{1});
        QVERIFY(events[0].kind == DeviceEvent::Kind::Arrival);
        QCOMPARE(statusText(*w), QStringLiteral("Tester plugged in"));
    }

    void plugStateFollowsTheBus() {
        Rig rig;
        auto w = rig.window();
        QPushButton* plug = child<QPushButton>(*w, "plugButton");

        rig.bus.unplug(rig.index);  // e.g. a restart, or another hand on the bus
        // Bus changes made elsewhere are not pushed to the window. refresh(), or show() as below,
        // re-reads the plug state.
        w->refresh();
        QVERIFY(!plug->isChecked());

        rig.bus.plug(rig.index);
        w->show();  // showing re-reads as well
        QVERIFY(plug->isChecked());
    }

    void headRangesFollowTheFamilyAndLayout_data() {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("maxRow");
        QTest::addColumn<int>("maxCol");
        // The highest row is rows − 1 and the highest column is cols − 1. A single-board tester is
        // always 1 × 1, so both maxima are 0.
        QTest::newRow("single board") << false << 1 << 1 << 0 << 0;
        QTest::newRow("2 x 4") << true << 2 << 4 << 1 << 3;
        QTest::newRow("1 x 1") << true << 1 << 1 << 0 << 0;
        QTest::newRow("8 x 8") << true << 8 << 8 << 7 << 7;
    }

    void headRangesFollowTheFamilyAndLayout() {
        QFETCH(bool, multi);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, maxRow);
        QFETCH(int, maxCol);
        Rig rig(multi ? TesterImage::multiBoard(rows, cols) : TesterImage::singleBoard());
        auto w = rig.window();
        QSpinBox* row = child<QSpinBox>(*w, "rowSpin");
        QSpinBox* col = child<QSpinBox>(*w, "colSpin");
        QCOMPARE(row->minimum(), 0);
        QCOMPARE(row->maximum(), maxRow);
        QCOMPARE(col->minimum(), 0);
        QCOMPARE(col->maximum(), maxCol);
        QCOMPARE(child<QSpinBox>(*w, "channelSpin")->maximum(), kChannels - 1);
    }

    void headRangesFollowARewrittenRegister_data() {
        QTest::addColumn<int>("rowsByte");
        QTest::addColumn<int>("colsByte");
        QTest::addColumn<int>("maxRow");
        QTest::addColumn<int>("maxCol");
        // The layout bytes are read clamped: 0 reads as 1, and anything above 8 reads as 8. Both
        // 200 and 9 therefore give a maximum of 7.
        QTest::newRow("3 x 2") << 3 << 2 << 2 << 1;
        QTest::newRow("zeros read as 1 x 1") << 0 << 0 << 0 << 0;
        QTest::newRow("too large read as 8") << 200 << 9 << 7 << 7;
    }

    void headRangesFollowARewrittenRegister() {
        QFETCH(int, rowsByte);
        QFETCH(int, colsByte);
        QFETCH(int, maxRow);
        QFETCH(int, maxCol);
        Rig rig;
        auto w = rig.window();
        QSpinBox* col = child<QSpinBox>(*w, "colSpin");
        // The column is set to 3 before the rewrite. After it, the value is clamped to the new
        // maximum, so 3 × 2 leaves column 1.
        col->setValue(3);

        rig.writeLayout(std::uint8_t(rowsByte), std::uint8_t(colsByte));
        w->refresh();

        QCOMPARE(child<QSpinBox>(*w, "rowSpin")->maximum(), maxRow);
        QCOMPARE(col->maximum(), maxCol);
        QCOMPARE(col->value(), std::min(3, maxCol));
    }

    void aHeadWithoutAPanelIsReportedNotCrashed() {
        Rig rig;  // the fixture has 2 x 4 panels
        auto w = rig.window();
        // With the layout rewritten to 2 × 8, head 0,6 is within the spin ranges but the tester's
        // 2 × 4 panels have none for it.
        rig.writeLayout(2, 8);
        w->refresh();
        chooseHead(*w, 0, 6, 3);

        child<QPushButton>(*w, "highButton")->click();
        QCOMPARE(statusText(*w), QStringLiteral("Head 0,6 has no panel on this tester"));
        child<QPushButton>(*w, "stallButton")->click();
        // Walks n from 0 to kMaxBoards − 1 as board n/8, group n%8. No panel may have received the
        // override on channel 3 or the stall.
        for (int n = 0; n < kMaxBoards; ++n) {
            const SimulatedPanel p = rig.tester->panel(PanelRef::board(n / 8, n % 8));
            QVERIFY(!p.overrideAt(3));
            QVERIFY(!p.stalled());
        }
    }

    // A single-board tester switched to one-to-N (the operator's recover,
    // 一拖N): every head of the new row can be chosen and its fault reaches the
    // head the program reads; back to one-to-one, head 0,0 only again.
    void headsFollowTheRecoverySwitch_data() {
        QTest::addColumn<bool>("startsMulti");
        QTest::addColumn<int>("heads");
        QTest::newRow("single board to 一拖四") << false << 4;
        QTest::newRow("single board to 一拖八") << false << 8;
        QTest::newRow("2 x 4 to 一拖三") << true << 3;
    }

    void headsFollowTheRecoverySwitch() {
        QFETCH(bool, startsMulti);
        QFETCH(int, heads);
        Rig rig(startsMulti ? TesterImage::multiBoard(2, 4) : TesterImage::singleBoard());
        auto w = rig.window();
        // The window is shown so its own poll runs. QTRY_COMPARE then waits for the poll to pick
        // up the new layout, with no refresh call.
        w->show();
        rig.switchHeads(heads);
        // The window's poll picks the new layout up by itself.
        QSpinBox* row = child<QSpinBox>(*w, "rowSpin");
        QSpinBox* col = child<QSpinBox>(*w, "colSpin");
        QTRY_COMPARE(col->maximum(), heads - 1);
        // A recovery switch gives one row of heads, so the highest row is 0 and the highest column
        // is heads − 1.
        QCOMPARE(row->maximum(), 0);

        for (int c = 0; c < heads; ++c) {
            // Head c gets channel c high, so every head carries a different high channel. The wire
            // readback can then tell the heads apart.
            chooseHead(*w, 0, c, c);
            child<QPushButton>(*w, "highButton")->click();
            QCOMPARE(statusText(*w), QStringLiteral("Head 0,%1 channel %1 reads high").arg(c));
        }
        for (int c = 0; c < heads; ++c) {
            // The readback goes over the wire through the mapping table. This proves each fault
            // lands on the panel the program reads for that head.
            const std::optional<RawValues> raw = rig.readHead(0, c);
            QVERIFY(raw);
            for (int ch = 0; ch < kChannels; ++ch) {
                // Only the head's own channel was put high.
                QCOMPARE((*raw)[static_cast<std::size_t>(ch)] == SimControlWindow::kReadsHigh,
                         ch == c);
            }
        }

        // Faults are cleared before switching back, so no override from the one-to-N heads
        // remains. Here refresh stands in for waiting on the poll.
        child<QPushButton>(*w, "clearButton")->click();
        rig.switchHeads(1);
        w->refresh();
        QCOMPARE(col->maximum(), 0);
        chooseHead(*w, 0, 0, 7);
        child<QPushButton>(*w, "lowButton")->click();
        // After the switch back to one head, head 0,0 is the single panel again.
        QCOMPARE(rig.tester->panel(PanelRef::single()).overrideAt(7),
                 std::optional<std::uint16_t>(SimControlWindow::kReadsLow));
    }

    void dropRepliesLosesRepliesWhileChecked() {
        Rig rig;
        auto w = rig.window();
        QCheckBox* drop = child<QCheckBox>(*w, "dropBox");
        QSpinBox* share = child<QSpinBox>(*w, "dropSpin");
        // Replies are answered before the drop is turned on, giving the baseline for the later
        // checks.
        QVERIFY(rig.pollAnswered());

        drop->click();  // at the default small share
        QVERIFY(drop->isChecked());
        QCOMPARE(statusText(*w), QStringLiteral("Dropping 5 % of replies"));
        // A share changed while the box is checked takes effect at once, and at 100 % the poll
        // goes unanswered.
        share->setValue(100);  // applies while checked
        QVERIFY(!rig.pollAnswered());

        drop->click();
        QVERIFY(rig.pollAnswered());
        QCOMPARE(statusText(*w), QStringLiteral("Replies no longer dropped"));
    }

    // Started with --sim-drop, the window shows the share already in force.
    void dropRepliesStartsFromTheTester() {
        Rig rig;
        rig.tester->setReplyDropProbability(0.25);
        auto w = rig.window();
        QVERIFY(child<QCheckBox>(*w, "dropBox")->isChecked());
        // A drop probability of 0.25 shows as 25 in the spin box with the box checked, and the
        // tester's value is left as it was.
        QCOMPARE(child<QSpinBox>(*w, "dropSpin")->value(), 25);
        QCOMPARE(rig.tester->replyDropProbability(), 0.25);

        child<QCheckBox>(*w, "dropBox")->click();
        // Unchecking sets the tester's drop probability to exactly zero.
        QCOMPARE(rig.tester->replyDropProbability(), 0.0);
    }
};

QTEST_MAIN(SimControlWindowTest)
#include "sim_control_window_test.moc"
