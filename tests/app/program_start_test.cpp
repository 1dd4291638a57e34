// The command line and the single-instance lock.

#include <QTemporaryDir>
#include <QtTest>

#include "app/program_options.h"
#include "app/single_instance.h"

using namespace veltra;

// Checks the command-line parser and the single-instance lock. Each argument row gets a program
// name prepended, goes through parseProgramArguments, and its recover, unknown-argument and
// simulate grid fields are compared with the row. Tester options must reach the link options, bad
// ones must throw sim::OptionError, and --screenshot must turn on unattended. The lock test shows
// that a second holder of a name is refused while the first lives, and that the name can be taken
// again once both are gone.
class ProgramStartTest : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("recover");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<int>("rows");  // 0: no --simulate
        QTest::addColumn<int>("cols");
        QTest::newRow("none") << QStringList{} << false << false << 0 << 0;
        QTest::newRow("recover") << QStringList{"recover"} << true << false << 0 << 0;
        // Matching is case-sensitive: RECOVER sets unknownArgument and leaves recover false.
        QTest::newRow("capitals are unknown") << QStringList{"RECOVER"} << false << true << 0 << 0;
        QTest::newRow("simulate") << QStringList{"--simulate", "multi:8x8"} << false << false << 8
                                  << 8;
        // The same parser as veltractl's: a capital X, the 2 x 4 default.
        QTest::newRow("capital X")
            << QStringList{"--simulate=multi:2X4"} << false << false << 2 << 4;
        // recover placed before --simulate is still read, and a bare multi with no size gives 2 by
        // 4 heads.
        QTest::newRow("multi") << QStringList{"recover", "--simulate", "multi"} << true << false
                               << 2 << 4;
    }
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, recover);
        QFETCH(bool, unknown);
        QFETCH(int, rows);
        QFETCH(int, cols);
        // The parser reads an argv-style list whose first entry is the program name, so every row
        // gets one in front.
        args.prepend(QStringLiteral("veltraconduct"));
        const ProgramOptions o = parseProgramArguments(args);
        QCOMPARE(o.recover, recover);
        QCOMPARE(o.unknownArgument, unknown);
        // Here a row with rows of 0 must parse to no simulate value at all, and only then are the
        // dimensions read.
        QCOMPARE(o.link.simulate.has_value(), rows != 0);
        if (o.link.simulate) {
            QCOMPARE(o.link.simulate->rows, rows);
            QCOMPARE(o.link.simulate->cols, cols);
        }
    }

    void testerOptionsReachTheLink() {
        const ProgramOptions o =
            parseProgramArguments({"veltraconduct", "--simulate", "single", "--sim-image",
                                   "/tmp/t.img", "--sim-drop", "100"});
        QCOMPARE(o.link.simImage, std::string("/tmp/t.img"));
        QCOMPARE(o.link.simDropPercent, 100);
        QVERIFY(!o.unknownArgument);
    }

    // A bad tester option stops the start, as in veltractl; before, the window
    // ignored --sim-image without --simulate and refused multi:2X4.
    void badTesterOptionsAreRefused() {
        // These cover a missing value, a 9x1 grid, an unknown kind, sim options without
        // --simulate, and a drop of 101, where 100 passes above.
        const QList<QStringList> bad = {
            {"--simulate"},           {"--simulate", "multi:9x1"},
            {"--simulate", "double"}, {"--sim-image", "/tmp/t.img"},
            {"--sim-drop", "5"},      {"--simulate", "single", "--sim-drop", "101"},
        };
        // args is taken by value, so prepend changes only this loop's copy and not the list.
        for (QStringList args : bad) {
            args.prepend(QStringLiteral("veltraconduct"));
            bool refused = false;
            try {
                parseProgramArguments(args);
            } catch (const sim::OptionError&) {
                refused = true;
            }
            // The failure message prints the arguments of the case that did not throw.
            QVERIFY2(refused, qPrintable(args.join(' ')));
        }
    }

    void screenshotImpliesUnattended() {
        const ProgramOptions o =
            parseProgramArguments({"veltraconduct", "--screenshot", "/tmp/x.png"});
        QVERIFY(o.unattended);
        QCOMPARE(o.screenshot, QStringLiteral("/tmp/x.png"));
    }

    // The pid in the name keeps this lock apart from the lock of any other running test process.
    void secondInstanceIsRefusedUntilTheFirstEnds() {
        const QString name =
            QStringLiteral("veltra-test-%1").arg(QCoreApplication::applicationPid());
        {
            SingleInstance first(name);
            QVERIFY(first.acquired());
            SingleInstance second(name);
            QVERIFY(!second.acquired());
        }
        // Leaving the block above destroyed first and second, so the name is free again here.
        SingleInstance again(name);
        QVERIFY(again.acquired());
    }
};

QTEST_MAIN(ProgramStartTest)
#include "program_start_test.moc"
