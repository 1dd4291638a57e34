// The test records in the main window, against the simulated tester with the
// delay counter on: ten panels put in place through the simulator's window are
// ten records per head and show in the yield pane; the recording switch lives
// in the user's settings; the counters' reset asks first; a damaged database
// is set aside with a word to the operator; the pane follows a language switch
// at once and shows every column whole.
//
// Every database and settings file lives in a temporary folder. With
// VELTRA_RECORDS_SHOT set, the window is saved there as a picture.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "app/commands/command_ids.h"
#include "app/main_window.h"
#include "app/records/records_feature.h"
#include "app/records/yield_panel.h"
#include "app/sim_control_window.h"
#include "display/color_bar.h"
#include "records/record_store.h"
#include "sim/simulated_bus.h"
#include "tests/support/delay_counter_image.h"
#include "tests/support/window_rig.h"

using namespace veltra;
using veltra::testing::RecordingPrompts;

namespace {

constexpr int kWaitMs = 20000;

// A 2 x 2 tester with the delay counter on; the window keeps its records in database.
struct Rig : testing::WindowRig {
    explicit Rig(const QString& database)
        : WindowRig({.image = testing::withDelayCounter(sim::TesterImage::multiBoard(2, 2)),
                     .size = {1400, 700},
                     .records = database}) {}

    std::size_t stored() {
        window->records().writer()->flush();
        auto store = RecordStore::openForReading(window->records().writer()->path());
        std::size_t n = 0;
        if (store) store->forEach({}, [&](const TestRecord&) { ++n; });
        return n;
    }
    // Returns once a cycle has read the trigger input idle: the loop then sets
    // the delay count to 0, from any other value. The mark is far below 0 so
    // that a cycle still counting an active trigger read before the panel was
    // taken out cannot bring it to 0 by its increment.
    bool idleCycleSeen() {
        window->delayCount().store(-1'000'000);
        return QTest::qWaitFor([this] { return window->delayCount().load() == 0; }, kWaitMs);
    }
    const YieldTable* shown() const {
        const auto& table = window->records().panel()->shown();
        return table ? &*table : nullptr;
    }
};

bool recordingSetting() {
    return QSettings(QStringLiteral("veltraconduct"), QStringLiteral("veltraconduct"))
        .value(QString::fromLatin1(RecordsFeature::kRecordingKey), true)
        .toBool();
}

}  // namespace

class RecordsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        // Nothing of these tests reaches the user's own settings or data.
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toUtf8());
    }

    void tenPanelsAreTenRecordsPerHeadInThePane() {
        Rig rig(database(QStringLiteral("ten")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        SimControlWindow control(rig.bus, 0);
        control.show();
        auto* trigger = control.findChild<QCheckBox*>(QStringLiteral("triggerBox"));
        QVERIFY(trigger != nullptr);
        QVERIFY(!trigger->isChecked());  // idle: no panel yet
        QVERIFY(rig.idleCycleSeen());
        std::size_t expected = 0;
        for (int panel = 0; panel < 10; ++panel) {
            trigger->click();  // active (0): a panel in place
            QVERIFY(trigger->isChecked());
            expected += 4;
            QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), expected, kWaitMs);
            trigger->click();  // idle again: the panel taken out
            QVERIFY(rig.idleCycleSeen());
        }
        QCOMPARE(rig.stored(), std::size_t{40});

        QTRY_VERIFY_WITH_TIMEOUT(rig.shown() && rig.shown()->heads.size() == 4, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown()->find(1, 1)->pass, std::uint64_t{10}, kWaitMs);
        for (const HeadYield& h : rig.shown()->heads) {
            QCOMPARE(h.pass, std::uint64_t{10});
            QCOMPARE(h.fail, std::uint64_t{0});
        }
        QTableWidget* table = rig.window->records().panel()->table();
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->item(3, 0)->text(), QStringLiteral("1,1"));
        QCOMPARE(table->item(3, 1)->text(), QStringLiteral("10"));
        QCOMPARE(table->item(3, 5)->text(), QStringLiteral("100.0%"));
        QVERIFY(rig.window->records().dock()->isVisible());

        if (const QByteArray shot = qgetenv("VELTRA_RECORDS_SHOT"); !shot.isEmpty()) {
            rig.window->grab().save(QString::fromUtf8(shot));
            control.grab().save(QString::fromUtf8(shot).replace(QStringLiteral(".png"),
                                                                QStringLiteral("-sim.png")));
            // And the database, as XDG_DATA_HOME=<that folder> finds it.
            const QString data = QFileInfo(QString::fromUtf8(shot)).absolutePath() +
                                 QStringLiteral("/veltraconduct/");
            QDir().mkpath(data);
            for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
                QFile::remove(data + QStringLiteral("records.sqlite3") + suffix);
                QFile::copy(database(QStringLiteral("ten")) + suffix,
                            data + QStringLiteral("records.sqlite3") + suffix);
            }
        }
    }

    void theRecordingSwitchIsKeptInTheUsersSettings() {
        {
            Rig rig(database(QStringLiteral("switch")));
            QAction* item = rig.window->action(ID_RECORD_TESTS);
            QVERIFY(item != nullptr);
            QVERIFY(recordingSetting());
            rig.window->runCommand(ID_RECORD_TESTS);
            QVERIFY(!rig.window->records().recordingEnabled());
            QVERIFY(!rig.window->records().recorder()->enabled());
            QVERIFY(!recordingSetting());
        }
        {
            // The next start keeps it off, and panels put in place are not kept.
            Rig rig(database(QStringLiteral("switch")));
            QVERIFY(!rig.window->records().recorder()->enabled());
            QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
            QVERIFY(rig.idleCycleSeen());
            rig.tester->setTriggerInput(0);
            // Two cycles have driven the outputs for the panel.
            QTRY_VERIFY_WITH_TIMEOUT(rig.window->delayCount().load() >= 2, kWaitMs);
            QCOMPARE(rig.stored(), std::size_t{0});
            rig.window->runCommand(ID_RECORD_TESTS);
            QVERIFY(rig.window->records().recorder()->enabled());
            QVERIFY(recordingSetting());
        }
    }

    void resettingTheCountersAsksFirst() {
        Rig rig(database(QStringLiteral("reset")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QVERIFY(rig.idleCycleSeen());
        rig.tester->setTriggerInput(0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), std::size_t{4}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.shown() && rig.shown()->heads.size() == 4, kWaitMs);

        rig.prompts.answers = {Prompts::Answer::Cancel};
        rig.window->runCommand(ID_RESET_COUNTERS);
        QCOMPARE(rig.prompts.shown.back().kind, RecordingPrompts::Kind::Question);
        QCOMPARE(
            rig.prompts.shown.back().text,
            QStringLiteral("Reset the yield counters of every head? The test records stay in the "
                           "database."));
        rig.window->records().writer()->flush();
        QCoreApplication::processEvents();
        QCOMPARE(rig.shown()->heads.size(), std::size_t{4});

        rig.prompts.answers = {Prompts::Answer::Ok};
        rig.window->runCommand(ID_RESET_COUNTERS);
        rig.window->records().writer()->flush();
        QTRY_VERIFY_WITH_TIMEOUT(rig.shown()->heads.empty(), kWaitMs);
        QVERIFY(rig.shown()->sinceMs > 0);
        QCOMPARE(rig.stored(), std::size_t{4});  // the records stay
    }

    void aDamagedDatabaseIsSetAsideAndTheOperatorTold() {
        const QString path = database(QStringLiteral("damaged"));
        {
            std::ofstream garbage(path.toStdString(), std::ios::binary);
            garbage << std::string(4096, '\x5a');
        }
        Rig rig(path);
        // The safe running mode's warning may come before or after it.
        const QString told = QStringLiteral("The test records database was damaged.");
        auto notice = [&rig, &told]() -> const RecordingPrompts::Shown* {
            for (const RecordingPrompts::Shown& shown : rig.prompts.shown) {
                if (shown.text.startsWith(told)) return &shown;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(notice() != nullptr, kWaitMs);
        const RecordingPrompts::Shown box = *notice();
        QCOMPARE(box.kind, RecordingPrompts::Kind::AsyncMessage);
        QCOMPARE(box.icon, Prompts::Icon::Warning);
        QVERIFY2(box.text.startsWith(
                     QStringLiteral("The test records database was damaged. It was moved to\n") +
                     path + QStringLiteral(".damaged-")),
                 qPrintable(box.text));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QVERIFY(rig.idleCycleSeen());
        rig.tester->setTriggerInput(0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), std::size_t{4}, kWaitMs);
    }

    // A language switch brings no new yield table (no panel is put in place):
    // the pane's titles, words and marks follow it all the same, at once.
    void thePaneFollowsALanguageSwitchWithoutNewRecords() {
        Rig rig(database(QStringLiteral("language")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.shown() != nullptr, kWaitMs);
        rig.window->runCommand(ID_RECORD_TESTS);  // off: a line under the table
        QVERIFY(!rig.window->records().recordingEnabled());
        YieldPanel* panel = rig.window->records().panel();
        QCOMPARE(panel->table()->horizontalHeaderItem(0)->text(), QStringLiteral("Head"));
        const auto label = [panel](const char* name) {
            const QLabel* found = panel->findChild<QLabel*>(QLatin1String(name));
            return found ? found->text() : QStringLiteral("(none)");
        };
        struct Texts {
            Language language;
            int command;
            QString head, rate, since, average, marked, title, status;
        };
        const Texts cases[] = {
            {Language::Chinese, ID_CHINESE, QString::fromUtf8("测试头"),
             QString::fromUtf8("通过率"), QString::fromUtf8("起始: 第一条记录"),
             QString::fromUtf8("平均 (最近50): -"),
             QString::fromUtf8("▼ 标记: 低于平均 10 个百分点以上"), QString::fromUtf8("良率"),
             QString::fromUtf8("记录已关闭")},
            {Language::English, ID_ENGLISH, QStringLiteral("Head"), QStringLiteral("Pass rate"),
             QStringLiteral("Since: the first record"), QStringLiteral("Grid average (last 50): -"),
             QString::fromUtf8("▼ marked: 10 points or more below the average"),
             QStringLiteral("Yield"), QStringLiteral("Recording is off")},
        };
        for (const Texts& want : cases) {
            rig.window->runCommand(want.command);
            QTRY_COMPARE_WITH_TIMEOUT(rig.window->grid().language(), want.language, kWaitMs);
            QTableWidget* table = panel->table();
            QCOMPARE(table->horizontalHeaderItem(0)->text(), want.head);
            QCOMPARE(table->horizontalHeaderItem(5)->text(), want.rate);
            QCOMPARE(label("yieldSince"), want.since);
            QCOMPARE(label("yieldAverage"), want.average);
            QCOMPARE(label("yieldMarked"), want.marked);
            QCOMPARE(label("yieldStatus"), want.status);
            QCOMPARE(rig.window->records().dock()->windowTitle(), want.title);
        }
        QCOMPARE(rig.stored(), std::size_t{0});
        rig.window->runCommand(ID_RECORD_TESTS);  // on again, for the tests after
        QVERIFY(recordingSetting());
    }

    // The counts' rates are wider than some headers: once they are in, the
    // pane still shows every column whole, in either language.
    void everyColumnIsShownWhole_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("English") << int(ID_ENGLISH);
        QTest::newRow("Chinese") << int(ID_CHINESE);
    }
    void everyColumnIsShownWhole() {
        QFETCH(int, command);
        Rig rig(database(QStringLiteral("columns-%1").arg(command)));
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
        rig.window->runCommand(command);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
        QVERIFY(rig.idleCycleSeen());
        rig.tester->setTriggerInput(0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), std::size_t{4}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.shown() && rig.shown()->heads.size() == 4, kWaitMs);
        QTableWidget* table = rig.window->records().panel()->table();
        QCOMPARE(table->item(0, 6)->text(), QStringLiteral("100.0%"));
        QTRY_VERIFY_WITH_TIMEOUT(table->horizontalHeader()->length() <= table->viewport()->width(),
                                 kWaitMs);
        QVERIFY(!table->horizontalScrollBar()->isVisible());
    }

    // Damage that appears while the window records: the operator is told once,
    // by the same message as at the start, and the next panels are kept in a
    // fresh database.
    void damageUnderWayIsToldOnceAndRecordingGoesOn_data() {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("told");
        QTest::newRow("deleted") << true
                                 << QStringLiteral(
                                        "The test records database\n%1\nwas deleted or "
                                        "replaced while in use.");
        QTest::newRow("cut short") << false
                                   << QStringLiteral(
                                          "The test records database was damaged. It "
                                          "was moved to\n%1.damaged-");
    }

    void damageUnderWayIsToldOnceAndRecordingGoesOn() {
        QFETCH(bool, deleted);
        QFETCH(QString, told);
        const QString path = database(deleted ? QStringLiteral("gone") : QStringLiteral("cut"));
        told = told.arg(path);
        Rig rig(path);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
        QVERIFY(rig.idleCycleSeen());
        rig.tester->setTriggerInput(0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), std::size_t{4}, kWaitMs);

        // Cut short, the file reads as no database until the writer finds it.
        auto storedSoFar = [&rig]() -> std::size_t {
            try {
                return rig.stored();
            } catch (const RecordStoreError&) {
                return 0;
            }
        };
        if (deleted) {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QFile::resize(path, 0));
        }
        for (int panel = 0; panel < 2; ++panel) {
            rig.tester->setTriggerInput(1);
            QVERIFY(rig.idleCycleSeen());
            rig.tester->setTriggerInput(0);
            QTRY_COMPARE_WITH_TIMEOUT(storedSoFar(), std::size_t(4 * (panel + 1)), kWaitMs);
        }
        QCoreApplication::processEvents();
        int shown = 0;
        for (const RecordingPrompts::Shown& box : rig.prompts.shown) {
            if (!box.text.startsWith(told)) continue;
            ++shown;
            QCOMPARE(box.kind, RecordingPrompts::Kind::AsyncMessage);
            QCOMPARE(box.icon, Prompts::Icon::Warning);
        }
        QCOMPARE(shown, 1);
    }

private:
    QString database(const QString& name) const {
        return folder_.filePath(QStringLiteral("data/") + name + QStringLiteral(".sqlite3"));
    }

    QTemporaryDir folder_;
};

QTEST_MAIN(RecordsWindowTest)
#include "records_window_test.moc"
