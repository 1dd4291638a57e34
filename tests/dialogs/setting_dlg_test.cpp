// CSettingDlg against the simulated tester: what opening reads and OK writes
// on the wire, the buttons that edit the working copy, and the readings file.

#include "dialogs/setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/commands/command_context.h"
#include "app/commands/device_work_runner.h"
#include "device/usb_channel.h"
#include "dialogs/on_off_switch.h"
#include "display/color_bar.h"
#include "engine/raw_data_hold.h"
#include "engine/tester_session.h"
#include "sim/simulated_bus.h"
#include "tests/dialogs/dialog_controls.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/wire_log.h"

using namespace veltra;

namespace {

using Lines = std::vector<std::string>;

// Builds the log line for one outgoing report by passing the bytes through the same
// testing::report and hexReport formatting the wire log uses, so expected and logged lines compare
// as plain strings.
std::string sent(std::initializer_list<std::uint8_t> bytesFrom1) {
    return "> " + testing::hexReport(testing::report(bytesFrom1));
}
// Addresses go out high byte first: for 0x6FC0, hi gives 0x6F and lo gives 0xC0.
std::uint8_t hi(std::uint16_t a) { return static_cast<std::uint8_t>(a >> 8); }
std::uint8_t lo(std::uint16_t a) { return static_cast<std::uint8_t>(a & 0xFF); }
void append(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }
// A register read is two reports: the AA 55 21 header, then the register number followed by 0x40.
Lines readRegister(std::uint8_t reg) { return {sent({0xAA, 0x55, 0x21}), sent({reg, 0x40})}; }
// A memory read is a 20 pause, the AA 55 23 header, then address high, address low and length;
// readMemory(0x6FC0, 33) logs "pause 20", the header, then 6F C0 21.
Lines readMemory(std::uint16_t address, std::uint8_t length) {
    return {"pause 20", sent({0xAA, 0x55, 0x23}), sent({hi(address), lo(address), length})};
}

// The command lines of the log (header and parameter reports, pauses), without
// the data reports that follow a write: those are checked by their effect.
struct Transfer {
    std::string what;
    bool operator==(const Transfer&) const = default;
};

// Every channel gets the same value, so an averaged reference and the limits derived from it are
// uniform, and one number checks all of them.
ChannelValues all(std::uint16_t v) {
    ChannelValues values{};
    values.fill(v);
    return values;
}

// Answers yes to every safe-running-mode question and ignores parameter reads, so the session
// raises no prompts of its own.
class QuietObserver final : public SessionObserver {
public:
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
};

// A simulated tester, the device object on it with every sent report and
// pause in one log, and the pieces a command context holds.
struct Rig {
    // Reconnecting, loading the config and reading the mapping table put the channel in the state
    // the dialog expects; the log is cleared last, so a test's log starts with the dialog's own
    // traffic.
    explicit Rig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.addTester(tester);
        channel.Reconnect();
        channel.LoadConfig();
        channel.ReadMappingTable();
        channel.setObserver(&observer);
        log.clear();
    }
    // Clears the observer pointer set in the constructor.
    ~Rig() { channel.setObserver(nullptr); }

    // Each call bundles the rig's shared pieces; the language picks the dialog's texts, which the
    // multi-board test checks.
    CommandContext context(Language language = Language::English) {
        return CommandContext{channel, state,   session,  prompts, runner, hold,
                              delay,   nullptr, language, 0,       0};
    }

    // The AA 55 20 and AA 55 22 headers are the register and memory writes seen in the OK tests;
    // tests that only edit the working copy use this to show that nothing was written.
    bool wrote() const {
        for (const std::string& line : log.lines()) {
            if (line == sent({0xAA, 0x55, 0x20}) || line == sent({0xAA, 0x55, 0x22})) return true;
        }
        return false;
    }

    // Members are built in declaration order: the log comes before the pacer and observer that
    // refer to it, the bus and pacer before the channel, and everything the session takes before
    // the session.
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    testing::SentObserver observer{log};
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    QuietObserver quiet;
    // Shared by the session and every context built from this rig; it starts at 0.
    std::atomic<std::int64_t> delay{0};
    TesterSession session{channel, state, quiet, delay};
    testing::RecordingPrompts prompts;
    DeviceWorkRunner runner{nullptr};
    RawDataHold hold;
};

using testing::click;
using testing::control;
using testing::type;
// QTableWidget::item returns null for a cell without an item, so only cells the dialog has filled
// are read.
QString cell(QWidget& dialog, const char* list, int row, int column) {
    return control<QTableWidget>(dialog, list)->item(row, column)->text();
}

}  // namespace

class SettingDlgTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every test gets a new empty temporary folder
    // and the previous one is removed.
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    // On opening, the single-board dialog reads registers 250 to 253 and then the 33-byte page at
    // 0x6FC0, and sends nothing else.
    void openingSingleBoardReadsTheHeadAndShowsIt() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);

        Lines expected;
        for (std::uint8_t reg : {250, 251, 252, 253}) append(expected, readRegister(reg));
        append(expected, readMemory(0x6FC0, 33));
        QCOMPARE(rig.log.lines(), expected);

        // Register 250 holds the reference as little-endian 16-bit values; the dialog's working
        // copy and the first row of table 1003 must show the same numbers.
        const ChannelValues reference = decodeLe16Array(rig.tester->registerBytes(250));
        QCOMPARE(dlg.working().REFERENCE, reference);
        QCOMPARE(cell(dlg, "1003", 0, 0), QStringLiteral("AVG"));
        QCOMPARE(cell(dlg, "1003", 0, 1), QString::number(reference[0]));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Baseline setting"));
        const ConfigRecord config = rig.channel.config();
        QCOMPARE(control<QLineEdit>(dlg, "1007")->text(),
                 QString::number(config.viewDataRangeMax()));
        // The 1004 radio is checked exactly when the stored config type is nonzero.
        QCOMPARE(control<QRadioButton>(dlg, "1004")->isChecked(), config.type() != 0);
        QVERIFY(control<QCheckBox>(dlg, "1055")->isChecked());
        QVERIFY(!control<QComboBox>(dlg, "1054")->isEnabled());
        QCOMPARE(dlg.preview().state().rows(), 1);
        QVERIFY(!dlg.preview().showVerdict());
    }

    // A 2 by 3 image; the dialog for row 1, column 2 reads only its own board's blocks.
    void openingMultiBoardReadsItsBoard() {
        Rig rig(sim::TesterImage::multiBoard(2, 3));
        auto context = rig.context(Language::Chinese);
        // Row 1, column 2 with EXPANDBOARDCOL 3: board 5.
        CSettingDlg dlg(context, DeviceFamily::MultiBoard, 1, 2);
        // The five reads are contiguous, each starting where the last one ended (1536 to 1824),
        // followed by a 33-byte page at 28928.
        Lines expected;
        append(expected, readMemory(1536, 64));
        append(expected, readMemory(1600, 64));
        append(expected, readMemory(1664, 64));
        append(expected, readMemory(1728, 32));
        append(expected, readMemory(1760, 64));
        append(expected, readMemory(28928, 33));
        QCOMPARE(rig.log.lines(), expected);
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("1行,2列基准值设置"));
        QCOMPARE(cell(dlg, "1003", 0, 0), QString::fromUtf8("均值"));
        QCOMPARE(control<QPushButton>(dlg, "1016")->text(), QString::fromUtf8("求基准"));
    }

    // Two reads add rows labelled 0 and 1, with the newer one on top. The average of 1001 and 1002
    // is 1001.5, truncated to 1001. The low gap of 100 gives 901, and the high gap "abc" reads as
    // 0, so the high limit is 1001.
    void readsThenGetBaselineAverageAndDerive() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        rig.state.setRawData(0, 0, all(1001));
        click(dlg, "1002");
        rig.state.setRawData(0, 0, all(1002));
        click(dlg, "1002");
        QCOMPARE(cell(dlg, "1001", 0, 0), QStringLiteral("1"));  // newest on top
        QCOMPARE(cell(dlg, "1001", 1, 0), QStringLiteral("0"));
        QCOMPARE(cell(dlg, "1001", 0, 1), QStringLiteral("1002"));

        click(dlg, "1005");
        type(dlg, "1009", QStringLiteral("100"));
        type(dlg, "1010", QStringLiteral("abc"));
        type(dlg, "1007", QStringLiteral("3000"));
        click(dlg, "1016");
        BoardRecord w = dlg.working();
        QCOMPARE(w.REFERENCE, all(1001));
        QCOMPARE(w.THRESHOLD_LOW, all(901));
        QCOMPARE(w.THRESHOLD_HIGH, all(1001));
        QCOMPARE(w.VIEWDATARANGE_MAX, 3000.0);
        // Column 1 holds channel 0, so column 5 holds channel 4's reference.
        QCOMPARE(cell(dlg, "1003", 0, 5), QStringLiteral("1001"));

        // Percentage: the limit is truncated.
        rig.state.setRawData(0, 0, all(1005));
        // The new reading of 1005 goes on top. Unchecking rows 1 and 2 (1002 and 1001) leaves 1005
        // as the average. Ten percent is 100.5, so the limits 904.5 and 1105.5 truncate to 904 and
        // 1105.
        click(dlg, "1002");
        control<QTableWidget>(dlg, "1001")->item(1, 0)->setCheckState(Qt::Unchecked);
        control<QTableWidget>(dlg, "1001")->item(2, 0)->setCheckState(Qt::Unchecked);
        click(dlg, "1004");
        type(dlg, "1006", QStringLiteral("10"));
        click(dlg, "1016");
        w = dlg.working();
        QCOMPARE(w.REFERENCE, all(1005));
        QCOMPARE(w.THRESHOLD_LOW, all(904));
        QCOMPARE(w.THRESHOLD_HIGH, all(1105));
        QVERIFY(rig.prompts.shown.empty());
        // Getting a baseline only changes the working copy: no prompt is shown and nothing is
        // written.
        QVERIFY(!rig.wrote());
    }

    // With the only reading unchecked, the baseline shows one ERR prompt. The working copy keeps
    // even the view range typed just before the click, because before was taken earlier.
    void getBaselineWithNoneCheckedSaysErrOnceAndKeepsTheHead() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        rig.state.setRawData(0, 0, all(7));
        click(dlg, "1002");
        control<QTableWidget>(dlg, "1001")->item(0, 0)->setCheckState(Qt::Unchecked);
        const BoardRecord before = dlg.working();
        type(dlg, "1007", QStringLiteral("1"));
        click(dlg, "1016");
        QCOMPARE(rig.prompts.texts(), QStringList{QStringLiteral("ERR")});
        QVERIFY(dlg.working() == before);
    }

    // With no readings, the current reference is kept and the gaps are applied to it; the cast
    // matches a 16-bit sum that can wrap.
    void getBaselineWithoutReadingsKeepsTheReference() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        const ChannelValues reference = dlg.working().REFERENCE;
        click(dlg, "1005");
        type(dlg, "1009", QStringLiteral("5"));
        type(dlg, "1010", QStringLiteral("6"));
        click(dlg, "1016");
        QCOMPARE(dlg.working().REFERENCE, reference);
        QCOMPARE(dlg.working().THRESHOLD_HIGH[3], static_cast<std::uint16_t>(reference[3] + 6));
    }

    // Switching to particular-channel mode disables baseline and percentage, forces the gap radio
    // and enables Apply. Leaving the mode brings the radios back to the stored mode, not to the
    // operator's earlier choice.
    void particularChannelModeAndApply() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        const bool storedPercentage = rig.channel.config().type() != 0;
        click(dlg, storedPercentage ? "1005" : "1004");  // the operator's choice, not stored

        click(dlg, "1056");
        QVERIFY(control<QCheckBox>(dlg, "1056")->isChecked());
        QVERIFY(!control<QCheckBox>(dlg, "1055")->isChecked());
        QVERIFY(!control<QPushButton>(dlg, "1016")->isEnabled());
        QVERIFY(control<QPushButton>(dlg, "1057")->isEnabled());
        QVERIFY(!control<QRadioButton>(dlg, "1004")->isEnabled());
        QVERIFY(control<QRadioButton>(dlg, "1005")->isChecked());
        QVERIFY(!control<QLineEdit>(dlg, "1006")->isEnabled());

        const BoardRecord before = dlg.working();
        click(dlg, "1057");
        // Apply with no channel chosen shows only this prompt and changes nothing.
        QCOMPARE(rig.prompts.texts(), QStringList{QString::fromUtf8("请选择需要单独设置的通道！")});
        QVERIFY(dlg.working() == before);

        // Channel 7's limits come from its own reference with gaps of 100 and 200; channel 6 is
        // left as it was.
        control<QComboBox>(dlg, "1054")->setCurrentIndex(7);
        type(dlg, "1009", QStringLiteral("100"));
        type(dlg, "1010", QStringLiteral("200"));
        click(dlg, "1057");
        const BoardRecord after = dlg.working();
        QCOMPARE(after.THRESHOLD_LOW[7], static_cast<std::uint16_t>(before.REFERENCE[7] - 100));
        QCOMPARE(after.THRESHOLD_HIGH[7], static_cast<std::uint16_t>(before.REFERENCE[7] + 200));
        QCOMPARE(after.THRESHOLD_LOW[6], before.THRESHOLD_LOW[6]);

        click(dlg, "1055");
        QVERIFY(control<QPushButton>(dlg, "1016")->isEnabled());
        QVERIFY(!control<QPushButton>(dlg, "1057")->isEnabled());
        QCOMPARE(control<QRadioButton>(dlg, "1004")->isChecked(), storedPercentage);
        QCOMPARE(control<QRadioButton>(dlg, "1005")->isChecked(), !storedPercentage);
    }

    // 1012 sets every mask byte to 1 and 1011 clears them to 0. Switch 1051 toggles whether field
    // 1017 is enabled, and checkbox 1058 does the same for field 1059. None of these writes to the
    // tester.
    void openCloseAllAndSwitches() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        click(dlg, "1012");
        ChannelBytes closed{};
        closed.fill(1);
        QCOMPARE(dlg.working().MASK, closed);
        click(dlg, "1011");
        QCOMPARE(dlg.working().MASK, ChannelBytes{});
        auto* th = control<COnOffSwitch>(dlg, "1051");
        const bool was = th->isChecked();
        th->click();
        QCOMPARE(control<QLineEdit>(dlg, "1017")->isEnabled(), !was);
        auto* order = control<QCheckBox>(dlg, "1058");
        const bool orderWas = order->isChecked();
        order->click();
        QCOMPARE(control<QLineEdit>(dlg, "1059")->isEnabled(), !orderWas);
        QVERIFY(!rig.wrote());
    }

    // A reading of 1200 with gaps of 50 and 60 gives a reference of 1200, a low of 1150 and a high
    // of 1260; OK must write these along with the config and the order page.
    void okWritesTheSingleBoardHeadInOrder() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        rig.state.setRawData(0, 0, all(1200));
        click(dlg, "1002");
        click(dlg, "1005");
        type(dlg, "1009", QStringLiteral("50"));
        type(dlg, "1010", QStringLiteral("60"));
        click(dlg, "1016");
        type(dlg, "1006", QStringLiteral("300000"));
        type(dlg, "1017", QStringLiteral("5"));
        // The switch and the order box are turned on whatever the stored config says, so the
        // Pearson flag and the order page are written.
        if (!control<COnOffSwitch>(dlg, "1051")->isChecked()) click(dlg, "1051");
        if (!control<QCheckBox>(dlg, "1058")->isChecked()) click(dlg, "1058");
        ChannelBytes reversed{};
        // The order is 31 down to 0, typed as "31,30,...,00" with two digits per entry.
        for (std::size_t i = 0; i < reversed.size(); ++i)
            reversed[i] = static_cast<std::uint8_t>(31 - i);
        QString text;
        for (std::size_t i = 0; i < 32; ++i)
            text += QString::asprintf(i ? ",%02d" : "%02d", reversed[i]);
        type(dlg, "1059", text);
        // Cleared so the checks below see only the traffic that OK causes.
        rig.log.clear();

        click(dlg, "1");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // The transfers' first reports, in order.
        Lines heads;
        for (const std::string& line : rig.log.lines()) {
            // Header lines begin "> 00 aa 55" once formatted; rfind at 0 is a starts-with test.
            if (line.rfind("> 00 aa 55", 0) == 0 || line.rfind("pause", 0) == 0)
                heads.push_back(line);
        }
        // Four register writes, two register reads, one more register write, then the order page
        // written as memory with a pause before and after.
        const Lines expected = {sent({0xAA, 0x55, 0x20}), sent({0xAA, 0x55, 0x20}),
                                sent({0xAA, 0x55, 0x20}), sent({0xAA, 0x55, 0x20}),
                                sent({0xAA, 0x55, 0x21}), sent({0xAA, 0x55, 0x21}),
                                sent({0xAA, 0x55, 0x20}), "pause 20",
                                sent({0xAA, 0x55, 0x22}), "pause 10"};
        QCOMPARE(heads, expected);
        // Register order of the four writes and the config.
        Lines registers;
        // This local hides the helper all(), hence ::all below.
        const Lines all = rig.log.lines();
        for (std::size_t i = 0; i + 1 < all.size(); ++i) {
            if (all[i] == sent({0xAA, 0x55, 0x20})) registers.push_back(all[i + 1]);
        }
        QCOMPARE(registers,
                 (Lines{sent({253}), sent({251}), sent({252}), sent({250}), sent({249})}));

        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(250)), ::all(1200));
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(252)), ::all(1150));
        QCOMPARE(decodeLe16Array(rig.tester->registerBytes(251)), ::all(1260));
        ConfigRecord stored;
        // The config record is the first kSize bytes of register 249.
        const RegisterBytes reg249 = rig.tester->registerBytes(249);
        std::copy_n(reg249.begin(), ConfigRecord::kSize, stored.bytes.begin());
        // The type stays 0 because the gap radio was chosen. A Pearson text of "5" is stored as
        // 0.05, and the switch sets the enable flag.
        QCOMPARE(stored.percentage(), std::uint16_t{37856});
        QCOMPARE(stored.type(), std::uint8_t{0});
        QCOMPARE(stored.pearsonThres(), 0.05);
        QVERIFY(stored.flag(CONFIG_PEARSONEN));
        const auto page = rig.tester->memory(0x6FC0, 33);
        // Byte 0 is the first order entry. Byte 32, after the 32 entries, is 0x55 here with the
        // order on; the multi-board test expects 0xAA with it off.
        QCOMPARE(page[0], std::uint8_t{31});
        QCOMPARE(page[32], std::uint8_t{0x55});
        // OK also copies the new order into the channel state for this head.
        QCOMPARE(rig.state.snapshot(0, 0).order, reversed);
    }

    // The order box is turned off, so OK writes the identity order and the off marker.
    void okWritesTheMultiBoardHeadInOrder() {
        Rig rig(sim::TesterImage::multiBoard(2, 3));
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::MultiBoard, 1, 2);
        if (dlg.findChild<QCheckBox*>(QStringLiteral("1058"))->isChecked()) click(dlg, "1058");
        rig.log.clear();
        click(dlg, "1");
        Lines addresses;
        const Lines all = rig.log.lines();
        for (std::size_t i = 0; i + 1 < all.size(); ++i) {
            if (all[i] == sent({0xAA, 0x55, 0x22}) || all[i] == sent({0xAA, 0x55, 0x23})) {
                // substr(8, 5) takes "55 22" or "55 23" from the formatted header, which tells a
                // write from a read for each address line that follows.
                addresses.push_back(all[i].substr(8, 5) + " " + all[i + 1]);
            }
        }
        const auto w = [](std::uint16_t a, std::uint8_t n) {
            return "55 22 " + sent({hi(a), lo(a), n});
        };
        const auto r = [](std::uint16_t a, std::uint8_t n) {
            return "55 23 " + sent({hi(a), lo(a), n});
        };
        // The block at 1760 is read (64 bytes) and then only its first 23 bytes are written back;
        // the other blocks are written whole, ending with the page at 28928.
        QCOMPARE(addresses, (Lines{w(1728, 32), w(1600, 64), w(1664, 64), w(1536, 64), r(1760, 64),
                                   w(1760, 23), w(28928, 33)}));
        QCOMPARE(rig.tester->memory(28928 + 32, 1)[0], std::uint8_t{0xAA});
        QCOMPARE(rig.state.snapshot(1, 2).order, identityOrder());
    }

    // An order entry of 32 and a Pearson text of "abc" each give a prompt, order first. The order
    // page is not written. Because the Pearson text is not a number the dialog stays open, yet
    // register 249 has already been written with a threshold of 0.
    void badOrderEntryAndPearsonTextKeepTheirRules() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        // The dialog is shown so that isVisible below reports whether OK closed it.
        dlg.show();
        if (!control<QCheckBox>(dlg, "1058")->isChecked()) click(dlg, "1058");
        QString text;
        for (int i = 0; i < 32; ++i)
            text += QString::asprintf(i ? ",%02d" : "%02d", i == 31 ? 32 : i);
        type(dlg, "1059", text);
        type(dlg, "1017", QStringLiteral("abc"));
        const auto pageBefore = rig.tester->memory(0x6FC0, 33);
        click(dlg, "1");
        QCOMPARE(rig.prompts.texts(),
                 (QStringList{QString::fromUtf8("数据不合法，有大于31或者小于0的序号！"),
                              QString::fromUtf8("请输入一个数字。")}));
        QCOMPARE(rig.tester->memory(0x6FC0, 33), pageBefore);
        QVERIFY(dlg.isVisible());  // stays open for a number
        ConfigRecord stored;
        const RegisterBytes reg249 = rig.tester->registerBytes(249);
        std::copy_n(reg249.begin(), ConfigRecord::kSize, stored.bytes.begin());
        QCOMPARE(stored.pearsonThres(), 0.0);  // written already

        // The blanks around 95 are accepted, and OK now closes the dialog even though the order
        // text still holds 32.
        type(dlg, "1017", QStringLiteral(" 95 "));
        click(dlg, "1");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Edits made before Cancel stay in the working copy only; Cancel sends nothing.
    void cancelWritesNothing() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        click(dlg, "1012");
        click(dlg, "1016");
        rig.log.clear();
        click(dlg, "2");
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(rig.log.lines().empty());
    }

    // The readings 10, 40000 and 30 are saved top down as 30, 40000, 10, with 40000 unchecked.
    // Answering Cancel to the reload question keeps the table.
    void saveAndLoadReverseTheRows() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        dlg.setRawDataFolder(dir_->filePath(QStringLiteral("rawdata")).toStdString());
        for (std::uint16_t v : {10, 40000, 30}) {
            rig.state.setRawData(0, 0, all(v));
            click(dlg, "1002");
        }
        control<QTableWidget>(dlg, "1001")->item(1, 0)->setCheckState(Qt::Unchecked);  // 40000
        click(dlg, "1014");
        QVERIFY(std::filesystem::exists(dlg.rawDataFile()));

        rig.prompts.answers = {Prompts::Answer::Cancel};
        click(dlg, "1013");
        QCOMPARE(dlg.readings().rows().size(), std::size_t{3});

        rig.prompts.answers = {Prompts::Answer::Ok};
        // Each loaded row goes on top and is labelled with its file position. Row 0 is 10 with
        // label 2, row 1 is 40000 and still unchecked, and row 2 is 30 with label 0.
        click(dlg, "1013");
        QCOMPARE(rig.prompts.texts().back(), QString::fromUtf8("真正需要重新载入？"));
        // Saved top down as positions 0, 1, 2; loaded each on top: 2, 1, 0.
        QCOMPARE(cell(dlg, "1001", 0, 0), QStringLiteral("2"));
        QCOMPARE(cell(dlg, "1001", 0, 1), QStringLiteral("10"));
        QCOMPARE(cell(dlg, "1001", 1, 1), QStringLiteral("40000"));
        QCOMPARE(control<QTableWidget>(dlg, "1001")->item(1, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(cell(dlg, "1001", 2, 0), QStringLiteral("0"));
        rig.state.setRawData(0, 0, all(1));
        click(dlg, "1002");
        // Load does not advance the reading counter, so the next reading is labelled 3.
        QCOMPARE(cell(dlg, "1001", 0, 0), QStringLiteral("3"));  // counter untouched by Load

        // With the file gone, Load shows a not-found prompt and still empties the table.
        std::filesystem::remove(dlg.rawDataFile());
        rig.prompts.answers = {Prompts::Answer::Ok};
        click(dlg, "1013");
        QCOMPARE(rig.prompts.texts().back(), QString::fromUtf8("文件不存在"));
        QCOMPARE(control<QTableWidget>(dlg, "1001")->rowCount(), 0);
        QVERIFY(!rig.wrote());
    }

    // The folder's parent is a regular file, so the save cannot create it; the only prompt must
    // include the blocking path.
    void saveThatFailsNamesThePath() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        const QString blocker = dir_->filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        dlg.setRawDataFolder((blocker + QStringLiteral("/rawdata")).toStdString());
        click(dlg, "1014");
        QCOMPARE(rig.prompts.shown.size(), std::size_t{1});
        QVERIFY(rig.prompts.shown[0].text.contains(blocker));
    }

    // The dialog must be shown and exposed before the preview has its real size. x = width / 64
    // lies inside the first of the 32 bars.
    void doubleClickOnThePreviewCyclesTheMask() {
        Rig rig(sim::TesterImage::singleBoard());
        auto context = rig.context();
        CSettingDlg dlg(context, DeviceFamily::SingleBoard, 0, 0);
        dlg.resize(900, 800);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CColorBar& grid = dlg.preview();
        const QPoint spot(grid.width() / 64, grid.height() / 2);  // over the first bar
        QTest::mouseMove(&grid, spot);
        // The hover is updated directly as well as through the mouse move, so hoverPos is set
        // before the double click.
        grid.UpdateHover(spot);
        const int position = grid.hoverPos();
        QVERIFY(position >= 0);
        // The hovered position is a display position; the order maps it to the channel whose mask
        // the double click changes.
        const int ch = dlg.working().order[static_cast<std::size_t>(position)];
        const std::uint8_t before = dlg.working().MASK[static_cast<std::size_t>(ch)];
        QTest::mouseDClick(&grid, Qt::LeftButton, {}, spot);
        // Mask values cycle through 0, 1 and 2: a mask of 2 becomes 0.
        QCOMPARE(int(dlg.working().MASK[static_cast<std::size_t>(ch)]), (before + 1) % 3);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// QTEST_MAIN supplies main and the application object, and runs every private slot with init
// before each.
QTEST_MAIN(SettingDlgTest)
#include "setting_dlg_test.moc"
