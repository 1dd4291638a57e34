// CExpandDlg against the simulated tester: opening, Initiation, Read, Save on
// the runner, Save&Apply, OK's eleven stores in order, and the refresh through
// the session's registration.

#include "dialogs/expand_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "display/edit_list_ctrl.h"
#include "tests/dialogs/dialog_controls.h"
#include "tests/dialogs/dialog_rig.h"
#include "tests/support/tester_contents.h"

using namespace veltra;
using testing::DialogRig;
using testing::mappingOf;
using Lines = std::vector<std::string>;

namespace {

// Upper bound in milliseconds for waiting on the runner; QTRY_COMPARE_WITH_TIMEOUT polls and stops
// as soon as the count matches.
constexpr int kWaitMs = 10000;

using testing::click;
using testing::control;
using testing::type;
// Goes through testing::control, which ends the run with a fatal message when the id is missing
// instead of crashing on a null pointer.
QString text(QWidget& dialog, const char* id) { return control<QLineEdit>(dialog, id)->text(); }

// Collects the five cells of list row k in heading order: Num, Row, Col, Index, Channel.
QStringList row(CExpandDlg& dialog, int k) {
    QStringList cells;
    for (int c = 0; c < 5; ++c) cells << dialog.mappingList().itemText(k, c);
    return cells;
}

// Stores a head layout in the config register, with rows in byte 26 and columns in byte 25. Tests
// call this after the dialog is open, so it changes the tester but not what the dialog already
// shows.
void setLayout(DialogRig& rig, std::uint8_t rows, std::uint8_t cols) {
    RegisterBytes reg = rig.tester->registerBytes(kRegConfig);
    reg[26] = rows;
    reg[25] = cols;
    rig.channel.WriteRegister(kRegConfig, reg);
    rig.log.clear();
}

}  // namespace

class ExpandDlgTest : public QObject {
    Q_OBJECT

private slots:
    void openingShowsTheFieldsAndTheMapping() {
        // A 2 by 5 board gives ten heads, so the mapping list opens with ten rows.
        DialogRig rig(sim::TesterImage::multiBoard(2, 5));
        CommandContext context = rig.context();
        {
            CExpandDlg dialog(context);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Expand board setting"));
            QCOMPARE(text(dialog, "1017"), QStringLiteral("2"));
            QCOMPARE(text(dialog, "1018"), QString::number(0x70));
            QCOMPARE(text(dialog, "1026"), QString::number(0x7E));
            QCOMPARE(text(dialog, "1019"), QStringLiteral("2"));
            QCOMPARE(text(dialog, "1027"), QStringLiteral("5"));
            CEditListCtrl& list = dialog.mappingList();
            QCOMPARE(list.columnCount(), 5);
            const QStringList headings{"Num", "Row", "Col", "Index", "Channel"};
            for (int c = 0; c < 5; ++c) {
                QCOMPARE(list.horizontalHeaderItem(c)->text(), headings[c]);
                QCOMPARE(list.columnWidth(c), 60);
            }
            QCOMPARE(list.rowCount(), 10);
            // Head 8 of a 2 by 5 layout is row 1, column 3 (8 = 1 * 5 + 3), and groups of eight
            // heads share an index, so index 1, channel 0 (8 = 1 * 8 + 0).
            QCOMPARE(row(dialog, 8), (QStringList{"8", "1", "3", "1", "0"}));
            // Opening reads: LoadConfig, then Read's LoadConfig and the table.
            QCOMPARE(rig.commands(),
                     (Lines{"read 249", "read 249", "read-memory 0", "read-memory 64",
                            "read-memory 128", "read-memory 192"}));
            QVERIFY(rig.session.expandDialogs().open());
        }
        QVERIFY(!rig.session.expandDialogs().open());
    }

    void initiationFillsTheDefaultMappingWithoutWriting() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 5));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        for (int k = 0; k < 10; ++k) {
            // Every cell except the number is first overwritten with 9, so the checks show that
            // Initiation rebuilt them all.
            for (int c = 1; c < 5; ++c) dialog.mappingList().setItemText(k, c, QStringLiteral("9"));
        }
        rig.log.clear();
        click(dialog, "1029");
        // Head 7 is row 1, column 2, still index 0, channel 7; head 8 is the first to move on to
        // index 1, channel 0.
        QCOMPARE(row(dialog, 7), (QStringList{"7", "1", "2", "0", "7"}));
        QCOMPARE(row(dialog, 8), (QStringList{"8", "1", "3", "1", "0"}));
        QVERIFY(!rig.wrote());
    }

    void okStoresElevenFieldsInOrderAndShowsWhatWasStored() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 5));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        // "300" is cut to 44, "3x" keeps its leading 3 and empty text gives 0; after OK, each
        // field is rewritten with what was stored.
        type(dialog, "1018", QStringLiteral("300"));
        type(dialog, "1017", QStringLiteral("3x"));
        type(dialog, "1026", QString());
        rig.log.clear();
        click(dialog, "1");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(text(dialog, "1018"), QStringLiteral("44"));
        QCOMPARE(text(dialog, "1017"), QStringLiteral("3"));
        QCOMPARE(text(dialog, "1026"), QStringLiteral("0"));
        const RegisterBytes config = rig.tester->registerBytes(kRegConfig);
        // The value of 1017 lands in byte 16, that of 1018 in byte 17, and that of 1026 in byte
        // 24.
        QCOMPARE(int(config[16]), 3);
        QCOMPARE(int(config[17]), 44);
        QCOMPARE(int(config[24]), 0);
        Lines expected;
        // Each of the eleven fields makes its own round: LoadConfig's read, StoreConfig's read,
        // then the write, which gives 33 commands in all.
        for (int i = 0; i < 11; ++i)
            expected.insert(expected.end(), {"read 249", "read 249", "write 249"});
        QCOMPARE(rig.commands(), expected);
        // The mapping list is not written by OK.
        for (const std::string& line : rig.commands()) QVERIFY(line.rfind("write-memory", 0) != 0);
    }

    void okWithASilentTesterStaysOpen() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 5));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        const RegisterBytes before = rig.tester->registerBytes(kRegConfig);
        // Dropping replies after opening makes OK's first read fail: the dialog is not accepted,
        // the field keeps the typed 300 rather than 44, the register is unchanged and one prompt
        // is shown.
        rig.tester->setReplyDropProbability(1.0);
        type(dialog, "1018", QStringLiteral("300"));
        click(dialog, "1");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(text(dialog, "1018"), QStringLiteral("300"));
        QCOMPARE(rig.tester->registerBytes(kRegConfig), before);
        QCOMPARE(rig.prompts.shown.size(), std::size_t(1));
    }

    void saveWritesTheListRowByRowOnTheRunner() {
        DialogRig rig(sim::TesterImage::multiBoard(1, 3));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        // Channel cells are cut to eight bits like the fields, so 300 is stored and shown as 44.
        dialog.mappingList().setItemText(1, 4, QStringLiteral("300"));  // CHANNEL 44
        dialog.mappingList().setItemText(2, 2, QStringLiteral("7"));
        // Save runs on the runner, so the test waits for finished rather than checking right after
        // the click.
        QSignalSpy finished(&rig.runner, &DeviceWorkRunner::finished);
        rig.log.clear();
        click(dialog, "1030");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        const MappingTable table = mappingOf(*rig.tester);
        QCOMPARE(table.entry(0), (MappingEntry{0, 0, 0, 0}));
        QCOMPARE(table.entry(1), (MappingEntry{0, 1, 0, 44}));
        QCOMPARE(table.entry(2), (MappingEntry{0, 7, 0, 2}));
        QCOMPARE(dialog.mappingList().itemText(1, 4), QStringLiteral("44"));
        int tableWrites = 0;
        for (const std::string& line : rig.commands()) tableWrites += line == "write-memory 0";
        // Each row rewrites the whole table in blocks starting at 0, 64, 128 and 192, so with
        // three heads the block at 0 is written three times.
        QCOMPARE(tableWrites, 3);  // one whole-table write per row
    }

    void saveWritesNothingWithoutHeads() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 2));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        // The layout becomes 0 rows after opening, so the tester has no heads though the list
        // still has rows; Save reads the config once and writes nothing.
        setLayout(rig, 0, 2);
        const MappingTable before = mappingOf(*rig.tester);
        QSignalSpy finished(&rig.runner, &DeviceWorkRunner::finished);
        click(dialog, "1030");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        QCOMPARE(rig.commands(), (Lines{"read 249"}));
        QCOMPARE(mappingOf(*rig.tester).bytes, before.bytes);
    }

    void saveAndApplyMakesTheDefaultLayoutAndStoresRowsAndColumns() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 2));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        const MappingTable before = mappingOf(*rig.tester);
        // Save&Apply rebuilds the list for the typed 3 by 4 layout and stores rows in byte 26 and
        // columns in byte 25, but leaves the tester's mapping table as it was.
        type(dialog, "1019", QStringLiteral("3"));
        type(dialog, "1027", QStringLiteral("4"));
        click(dialog, "1033");
        QCOMPARE(dialog.mappingList().rowCount(), 12);
        QCOMPARE(dialog.mappingList().columnCount(), 5);
        // Head 9 of 3 by 4 is row 2, column 1 (9 = 2 * 4 + 1), and index 1, channel 1 (9 = 8 + 1).
        QCOMPARE(row(dialog, 9), (QStringList{"9", "2", "1", "1", "1"}));
        const RegisterBytes config = rig.tester->registerBytes(kRegConfig);
        QCOMPARE(int(config[26]), 3);
        QCOMPARE(int(config[25]), 4);
        QCOMPARE(mappingOf(*rig.tester).bytes, before.bytes);
    }

    void readRowsAndColumnsShowsTheTestersLayout() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 2));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        // The tester is set to 3 by 1 behind the dialog; Read replaces the typed 7 with 3 and
        // shows 1, but keeps the four rows built for the opening 2 by 2.
        setLayout(rig, 3, 1);
        type(dialog, "1019", QStringLiteral("7"));
        click(dialog, "1032");
        QCOMPARE(text(dialog, "1019"), QStringLiteral("3"));
        QCOMPARE(text(dialog, "1027"), QStringLiteral("1"));
        QCOMPARE(dialog.mappingList().rowCount(), 4);  // the list stays
    }

    // The main window refreshes the registered dialog after every layout
    // load: the list is rebuilt with five columns and one row per head.
    void aRefreshRebuildsTheListWithFiveColumns() {
        DialogRig rig(sim::TesterImage::multiBoard(2, 2));
        CommandContext context = rig.context();
        CExpandDlg dialog(context);
        // The layout becomes 1 by 3 after opening; refreshing twice checks that a repeated rebuild
        // still leaves five columns and one row per head.
        setLayout(rig, 1, 3);
        rig.session.expandDialogs().refresh();
        rig.session.expandDialogs().refresh();
        QCOMPARE(dialog.mappingList().columnCount(), 5);
        QCOMPARE(dialog.mappingList().rowCount(), 3);
        QCOMPARE(text(dialog, "1027"), QStringLiteral("3"));
        // Column 0 numbers the heads from 0, so the last of three rows shows 2.
        QCOMPARE(dialog.mappingList().itemText(2, 0), QStringLiteral("2"));
    }
};

QTEST_MAIN(ExpandDlgTest)
#include "expand_dlg_test.moc"
