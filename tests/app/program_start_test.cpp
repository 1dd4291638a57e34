// The command line and the single-instance lock.

#include <QTemporaryDir>
#include <QtTest>

#include "app/program_options.h"
#include "app/single_instance.h"

using namespace veltra;

class ProgramStartTest : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("recover");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<QString>("simulate");
        QTest::newRow("none") << QStringList{} << false << false << QString();
        QTest::newRow("recover") << QStringList{"recover"} << true << false << QString();
        QTest::newRow("capitals are unknown")
            << QStringList{"RECOVER"} << false << true << QString();
        QTest::newRow("simulate") << QStringList{"--simulate", "multi:8x8"} << false << false
                                  << QStringLiteral("multi:8x8");
        QTest::newRow("missing value") << QStringList{"--simulate"} << false << true << QString();
    }
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, recover);
        QFETCH(bool, unknown);
        QFETCH(QString, simulate);
        args.prepend(QStringLiteral("veltraconduct"));
        const ProgramOptions o = parseProgramArguments(args);
        QCOMPARE(o.recover, recover);
        QCOMPARE(o.unknownArgument, unknown);
        QCOMPARE(o.simulate.value_or(QString()), simulate);
    }

    void screenshotImpliesUnattended() {
        const ProgramOptions o =
            parseProgramArguments({"veltraconduct", "--screenshot", "/tmp/x.png"});
        QVERIFY(o.unattended);
        QCOMPARE(o.screenshot, QStringLiteral("/tmp/x.png"));
    }

    void simulatedTesterSizes() {
        QVERIFY(simulatedTesterImage("single"));
        QCOMPARE(simulatedTesterImage("multi")->rows, 2);
        QCOMPARE(simulatedTesterImage("multi:8x8")->cols, 8);
        for (const char* bad : {"multi:9x1", "multi:0x2", "multi:2", "multi:ax2", "double"}) {
            QVERIFY2(!simulatedTesterImage(bad), bad);
        }
    }

    void secondInstanceIsRefusedUntilTheFirstEnds() {
        const QString name =
            QStringLiteral("veltra-test-%1").arg(QCoreApplication::applicationPid());
        {
            SingleInstance first(name);
            QVERIFY(first.acquired());
            SingleInstance second(name);
            QVERIFY(!second.acquired());
        }
        SingleInstance again(name);
        QVERIFY(again.acquired());
    }
};

QTEST_MAIN(ProgramStartTest)
#include "program_start_test.moc"
