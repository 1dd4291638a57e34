// CDelayCounterDlg against the simulated tester: the command reads register
// 255 as it opens; OK writes bytes 38 and 39 in one read-modify-write.

#include "dialogs/delay_counter_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "dialogs/dialog_commands.h"
#include "tests/dialogs/dialog_rig.h"

using namespace veltra;
using testing::DialogRig;
using Lines = std::vector<std::string>;

namespace {

// Starts from the tester's current service bytes, so only bytes 38 and 39 change, writes them
// through the channel as a real write would, then clears the log so later command checks see only
// what the dialog itself sends.
void setService(DialogRig& rig, std::uint8_t marker, std::uint8_t count) {
    RegisterBytes reg = rig.tester->registerBytes(kRegService);
    reg[38] = marker;
    reg[39] = count;
    rig.channel.WriteRegister(kRegService, reg);
    rig.log.clear();
}

// The controls are found by their resource ids used as object names; unlike testing::control,
// these return null instead of stopping the run when a control is absent.
QCheckBox* box(QWidget& d) { return d.findChild<QCheckBox*>(QStringLiteral("1060")); }
QLineEdit* count(QWidget& d) { return d.findChild<QLineEdit*>(QStringLiteral("1044")); }
QPushButton* ok(QWidget& d) { return d.findChild<QPushButton*>(QStringLiteral("1")); }

}  // namespace

class DelayCounterDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Through the menu command: it reads register 255 and opens with it.
    void theCommandOpensWithTheTestersSetting() {
        DialogRig rig(sim::TesterImage::singleBoard());
        // Marker 0x30 reads as off, so the dialog should open with the box unchecked and the count
        // field disabled, though it still shows the stored 5.
        setService(rig, 0x30, 5);
        CommandRegistry registry;
        registerDialogCommands(registry);
        CommandContext context = rig.context();
        CommandParameters parameters;
        parameters.delayCounterOffered = true;
        bool seen = false;
        // registry.run does not return until the modal dialog closes, so the checks are queued on
        // the event loop with a zero timer and run once the dialog's own loop spins; reject then
        // closes it as Cancel would.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
            QVERIFY(!box(*dialog)->isChecked());
            QVERIFY(!count(*dialog)->isEnabled());
            QCOMPARE(count(*dialog)->text(), QStringLiteral("5"));
            QCOMPARE(box(*dialog)->text(), QString::fromUtf8("延时计数器"));
            QCOMPARE(ok(*dialog)->text(), QString::fromUtf8("确定"));
            seen = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        // run reports success even though the dialog was cancelled; seen proves the queued checks
        // actually ran.
        QVERIFY(registry.run(ID_DELAY_COUNTER, context, parameters));
        QVERIFY(seen);
        QCOMPARE(rig.commands(), (Lines{"read 255"}));  // Cancel writes nothing
    }

    // Each row gives the box state, the typed text, and the marker and count expected in bytes 38
    // and 39: unchecked stores 0x30, checked stores 0x55, and the count keeps only its low eight
    // bits, so 300 becomes 300 - 256 = 44.
    void okWritesTheSwitchAndTheCount_data() {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("marker");
        QTest::addColumn<int>("stored");
        QTest::newRow("unchecked keeps the shown count") << false << "5" << 0x30 << 5;
        QTest::newRow("checked") << true << "12" << 0x55 << 12;
        QTest::newRow("300 stored as 44") << true << "300" << 0x55 << 44;
        QTest::newRow("empty stored as 0") << true << "" << 0x55 << 0;
    }
    void okWritesTheSwitchAndTheCount() {
        QFETCH(bool, check);
        QFETCH(QString, typed);
        QFETCH(int, marker);
        QFETCH(int, stored);
        DialogRig rig(sim::TesterImage::singleBoard());
        // Marker 0x55 makes the dialog open checked with the count field enabled, so every row
        // starts from the on state.
        setService(rig, 0x55, 5);
        const RegisterBytes before = rig.tester->registerBytes(kRegService);
        CommandContext context = rig.context();
        // The dialog is built from a Read result without going through the command; the optional
        // is dereferenced because the simulated tester answers here.
        CDelayCounterDlg dialog(context, *delay_counter::Read(rig.channel));
        QVERIFY(box(dialog)->isChecked());
        QVERIFY(count(dialog)->isEnabled());
        box(dialog)->setChecked(check);
        // Toggling the box enables or disables the count field at once.
        QCOMPARE(count(dialog)->isEnabled(), check);
        count(dialog)->setText(typed);
        // Clearing the log here leaves only OK's traffic: one read of register 255 and one write
        // of the whole register back.
        rig.log.clear();
        ok(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(rig.commands(), (Lines{"read 255", "write 255"}));
        RegisterBytes expected = before;
        expected[38] = static_cast<std::uint8_t>(marker);
        expected[39] = static_cast<std::uint8_t>(stored);
        QCOMPARE(rig.tester->registerBytes(kRegService), expected);
        // After OK, the field is rewritten with the value that was stored, e.g. 44 for a typed 300
        // and 0 for empty text.
        QCOMPARE(count(dialog)->text(), QString::number(stored));
    }

    // With every reply dropped the opening read goes unanswered; run still returns true, a single
    // prompt is shown and nothing is written.
    void aSilentTesterOpensNoDialog() {
        DialogRig rig(sim::TesterImage::singleBoard());
        rig.tester->setReplyDropProbability(1.0);
        CommandRegistry registry;
        registerDialogCommands(registry);
        CommandContext context = rig.context();
        CommandParameters parameters;
        parameters.delayCounterOffered = true;
        QVERIFY(registry.run(ID_DELAY_COUNTER, context, parameters));
        QCOMPARE(rig.prompts.shown.size(), std::size_t(1));
        QVERIFY(!rig.wrote());
    }
};

// QTEST_MAIN creates the QApplication that the modal dialog and activeModalWidget rely on.
QTEST_MAIN(DelayCounterDlgTest)
#include "delay_counter_dlg_test.moc"
