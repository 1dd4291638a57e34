// The program itself, ended by SIGTERM, SIGINT or SIGHUP: it closes as by its
// close box and exits normally, and its single-instance lock goes with it. And
// a screenshot it cannot save is reported as such.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "app/single_instance.h"

using namespace veltra;

class ProgramExitTest : public QObject {
    Q_OBJECT

private slots:
    void terminationSignalsEndTheProgramInOrder_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsEndTheProgramInOrder() {
        QFETCH(int, sig);
        QTemporaryDir runtime;  // mode 0700: the program's lock folder
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELTRA_PROGRAM),
                      {QStringLiteral("--simulate"), QStringLiteral("single"),
                       QStringLiteral("--unattended")});
        QVERIFY(program.waitForStarted());

        // Running: the warning of the connection was answered (standard error).
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += program.readAllStandardError()).contains("安全运行模式警告"), 60000);
        SingleInstance second(kInstanceName, runtime.path());
        QVERIFY(!second.acquired());

        ::kill(static_cast<pid_t>(program.processId()), sig);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        SingleInstance next(kInstanceName, runtime.path());
        QVERIFY(next.acquired());
    }

    // A picture that cannot be written is a failure of its own, not a grid
    // that showed no verdicts.
    void aScreenshotThatCannotBeSavedSaysSo() {
        QTemporaryDir runtime;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        const QString shot = runtime.filePath(QStringLiteral("no such folder/shot.png"));
        program.start(QStringLiteral(VELTRA_PROGRAM),
                      {QStringLiteral("--simulate"), QStringLiteral("single"),
                       QStringLiteral("--screenshot"), shot});
        QVERIFY(program.waitForStarted());
        QVERIFY(program.waitForFinished(90000));
        const QByteArray errors = program.readAllStandardError();
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(errors.contains("the picture could not be saved to " + shot.toUtf8()),
                 errors.constData());
        QVERIFY(!errors.contains("no verdicts"));
    }
};

QTEST_MAIN(ProgramExitTest)
#include "program_exit_test.moc"
