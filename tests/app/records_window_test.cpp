// The test records in the main window, against the simulated tester with the
// delay counter on: ten panels put in place through the simulator's window are
// ten records per head and show in the yield pane; the recording switch lives
// in the user's settings; the counters' reset asks first; a damaged database
// is set aside with a word to the operator.
//
// Every database and settings file lives in a temporary folder. With
// VELTRA_RECORDS_SHOT set, the window is saved there as a picture.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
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
#include "records/record_store.h"
#include "sim/simulated_bus.h"
#include "tests/support/recording_prompts.h"

using namespace veltra;
using veltra::testing::RecordingPrompts;

namespace {

constexpr int kWaitMs = 20000;

class QuickPacer final : public Pacer {
public:
    void pause(Millis duration) override { stopAwareSleep(duration / 50); }
};

sim::TesterImage withDelayCounter(sim::TesterImage image) {
    ServiceRecord service{image.store.reg(kRegService)};
    service.setDelayCounterOn(true);
    service.setDelayCount(0);
    image.store.reg(kRegService) = service.bytes;
    return image;
}

struct Rig {
    explicit Rig(const QString& database)
        : tester(std::make_shared<sim::SimulatedTester>(
              withDelayCounter(sim::TesterImage::multiBoard(2, 2)))) {
        bus.setRestartMode(sim::RestartMode::Instant);
        tester->setNoiseAmplitude(0);
        bus.addTester(tester);
        window = std::make_unique<CVeltraconductPlusDlgDlg>(bus, bus, pacer, prompts);
        window->records().start(database.toStdString());
        window->resize(1400, 700);
        window->show();
        window->initialise();
    }
    ~Rig() { window->close(); }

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

    QuickPacer pacer;
    RecordingPrompts prompts;
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    std::unique_ptr<CVeltraconductPlusDlgDlg> window;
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
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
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
            QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                     kWaitMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().acquiring() != DeviceFamily::Unknown,
                                 kWaitMs);
        QVERIFY(rig.idleCycleSeen());
        rig.tester->setTriggerInput(0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stored(), std::size_t{4}, kWaitMs);
    }

private:
    QString database(const QString& name) const {
        return folder_.filePath(QStringLiteral("data/") + name + QStringLiteral(".sqlite3"));
    }

    QTemporaryDir folder_;
};

QTEST_MAIN(RecordsWindowTest)
#include "records_window_test.moc"
