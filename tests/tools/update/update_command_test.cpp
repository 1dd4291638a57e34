// Help > Check updates as the operator uses it: the progress window, the
// messages in order through the prompts, Cancel, and the release file in the
// download folder. Against a server on 127.0.0.1 that the test starts.
//
// With VELTRA_UPDATE_SHOTS=<folder> set, the last test also saves a picture
// of every message box and of the progress window there.

#include <curl/curl.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/commands/command_ids.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "sim/simulated_bus.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/window_rig.h"
#include "tools/update/curl_http_client.h"
#include "tools/update/download_result.h"
#include "tools/update/update_check_runner.h"
#include "tools/update/version_number.h"

using namespace veltra;
using update::UpdateOutcome;
using veltra::testing::LocalHttpServer;
using veltra::testing::RecordingPrompts;

namespace {

// Upper bound, in milliseconds, on each wait for the check's thread or a message box.
constexpr int kWaitMs = 15000;
constexpr const char* kVersionPath = "/software/veltraconductplus_version_info.ini";
const std::string kRelease = "the release";

std::string versionFile(const std::string& ver, const std::string& url) {
    return "[VERSION]\r\nver=" + ver + "\r\n[INFO]\r\ninfo=Faster start-up\r\n[URL]\r\nurl=" + url +
           "\r\n";
}

// The cancel test starts from these and raises lowSpeedTime to 60 s.
update::CurlTimeouts quickTimeouts() {
    update::CurlTimeouts t;
    t.connect = std::chrono::milliseconds(2000);
    t.connectBackOff = std::chrono::milliseconds(300);
    t.lowSpeedTime = std::chrono::seconds(1);
    return t;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Each private slot is a test; init runs before each, initTestCase and cleanupTestCase once around
// all.
class UpdateCommandTest : public QObject {
    Q_OBJECT

private:
    // One server for every test; routes set by one test stay for the next, so each test routes the
    // version file it needs.
    LocalHttpServer server;
    QTemporaryDir downloads;
    // Parent of every runner; shown in initTestCase so the progress window and boxes have a
    // visible parent.
    QWidget owner;

    std::string releaseUrl() { return server.url("/software/veltraconduct-9.0.0.0.tar.gz"); }
    QString releasePath() { return downloads.filePath("veltraconduct-9.0.0.0.tar.gz"); }

    std::unique_ptr<UpdateCheckRunner> runner(Prompts& prompts, Language language,
                                              const std::string& base) {
        update::UpdateCheckRequest request;
        request.baseUrl = base;
        request.ownVersion = update::packVersion(1, 0, 0, 34);
        request.downloadFolder = downloads.path().toStdString();
        request.language = language;
        return std::make_unique<UpdateCheckRunner>(
            prompts, &owner, std::make_unique<update::CurlHttpClient>(quickTimeouts()),
            std::move(request));
    }

private slots:
    void initTestCase() {
        // libcurl is set up once for the whole run and cleaned up in cleanupTestCase.
        QVERIFY(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK);
        QVERIFY(downloads.isValid());
        server.route("/software/veltraconduct-9.0.0.0.tar.gz", {200, kRelease});
        owner.resize(640, 420);
        owner.show();
    }
    void cleanupTestCase() { curl_global_cleanup(); }
    // Removes the release before each test so file checks see only that test's download.
    void init() { QFile::remove(releasePath()); }

    void aNewerReleaseIsAnnouncedThenDownloaded() {
        server.route(kVersionPath, {200, versionFile("9.0.0.0", releaseUrl())});
        RecordingPrompts prompts;
        const auto check = runner(prompts, Language::Chinese, server.url("/"));
        QSignalSpy finished(check.get(), &UpdateCheckRunner::finished);
        check->start();
        // running() is already true after start, so the check goes on in the background while
        // finished.wait spins the event loop.
        QVERIFY(check->running());
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(!check->running());
        QCOMPARE(check->result()->outcome, UpdateOutcome::Downloaded);
        const QString folder = downloads.path();
        QCOMPARE(prompts.texts(),
                 (QStringList{QString::fromUtf8("发现新版本，将会自动下载到") + folder +
                                  QString::fromUtf8("！\nFaster start-up"),
                              QString::fromStdString(releaseUrl()),
                              QString::fromUtf8("下载成功！\n") + releasePath()}));
        // Information messages carry the information icon, the plain URL message none.
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Information);
        QCOMPARE(prompts.shown[1].icon, Prompts::Icon::None);
        QCOMPARE(prompts.shown[2].icon, Prompts::Icon::Information);
        // All three go through the asynchronous message path with the application name as caption.
        for (const auto& shown : prompts.shown) {
            QCOMPARE(shown.kind, RecordingPrompts::Kind::AsyncMessage);
            QCOMPARE(shown.caption, QApplication::applicationName());
        }
        QCOMPARE(readFile(releasePath()), kRelease);
        // The progress window is hidden again once the check has finished.
        QVERIFY(!check->progressWindow()->isVisible());
    }

    // The progress window shows while the server is silent; Cancel ends the
    // check at once, without a message and without a file.
    void cancelEndsAWaitingCheck() {
        server.route(kVersionPath, {200, "", "", true});
        RecordingPrompts prompts;
        update::UpdateCheckRequest request;
        update::CurlTimeouts patient = quickTimeouts();
        // With 60 s, curl itself would not give up within the 5 s allowed below, so a quick finish
        // can only come from Cancel.
        patient.lowSpeedTime = std::chrono::seconds(60);
        request.baseUrl = server.url("/");
        request.downloadFolder = downloads.path().toStdString();
        UpdateCheckRunner check(prompts, &owner, std::make_unique<update::CurlHttpClient>(patient),
                                request);
        QSignalSpy finished(&check, &UpdateCheckRunner::finished);
        check.start();
        // The window exists and shows only once the check is under way, so poll for both.
        QTRY_VERIFY_WITH_TIMEOUT(check.progressWindow() && check.progressWindow()->isVisible(),
                                 kWaitMs);
        QVERIFY(check.progressWindow()->isModal());
        auto* cancel = check.progressWindow()->findChild<QPushButton*>("cancelButton");
        QVERIFY(cancel);
        QElapsedTimer timer;
        timer.start();
        cancel->click();
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(check.result()->outcome, UpdateOutcome::Cancelled);
        // A cancel shows no message, and the download folder, hidden entries included, stays
        // empty.
        QVERIFY(prompts.shown.empty());
        QVERIFY(!check.progressWindow()->isVisible());
        QCOMPARE(QDir(downloads.path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // The window closing while a message waits ends the check: the worker
    // is joined, the release never asked for.
    void destroyedWhileAMessageIsOpen() {
        server.route(kVersionPath, {200, versionFile("9.0.0.0", releaseUrl())});
        const std::size_t before = server.requests().size();
        RecordingPrompts prompts;
        // Leaves the first message open, so the check is waiting on it when the runner is
        // destroyed.
        prompts.autoAnswer = false;
        auto check = runner(prompts, Language::English, server.url("/"));
        check->start();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.pending(), kWaitMs);
        // Destroys the runner while the message is pending; the checks below run straight after,
        // relying on the worker having been joined by then.
        check.reset();
        // Exactly one new request, the version file; the release was never asked for.
        QCOMPARE(server.requests().size(), before + 1);
        QVERIFY(!QFile::exists(releasePath()));
    }

    // From the main window's Help menu, with the server from VELTRA_UPDATE_URL
    // and the download folder from the user's XDG settings.
    void theMainWindowsCommand() {
        server.route(kVersionPath, {200, versionFile("9.0.0.0", releaseUrl())});
        // A temporary XDG config home whose user-dirs.dirs names the temp folder as the download
        // directory, so the window's command downloads there.
        QTemporaryDir config;
        {
            std::ofstream dirs((config.path() + "/user-dirs.dirs").toStdString());
            dirs << "XDG_DOWNLOAD_DIR=\"" << downloads.path().toStdString() << "\"\n";
        }
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The window's command takes its server from VELTRA_UPDATE_URL.
        qputenv("VELTRA_UPDATE_URL", QByteArray::fromStdString(server.url("/")));

        testing::WindowRig rig({.size = {1000, 600}});
        CVeltraconductPlusDlgDlg& window = *rig.window;
        RecordingPrompts& prompts = rig.prompts;
        QVERIFY(window.commands().contains(ID_CHECK_UPDATES));
        QAction* item = window.action(ID_CHECK_UPDATES);
        QVERIFY(item && item->isEnabled());
        item->trigger();
        // The command creates the runner as a child of the window.
        auto* check = window.findChild<UpdateCheckRunner*>();
        QVERIFY(check);
        // The success text follows the window's configured language, so it is built the same way
        // instead of written out.
        const Language language = languageOf(window.device().config());
        const QString done =
            QString::fromUtf8(update::DownloadResultText(update::kDownloadOk, language)) + "\n" +
            releasePath();
        // Exactly one match, since the window shows boxes of its own among the prompts.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.count(done), 1, kWaitMs);
        // The release's URL came before (the window has boxes of its own, too).
        const QStringList texts = prompts.texts();
        QVERIFY(texts.indexOf(QString::fromStdString(releaseUrl())) >= 0);
        QVERIFY(texts.indexOf(QString::fromStdString(releaseUrl())) < texts.indexOf(done));
        QCOMPARE(readFile(releasePath()), kRelease);
        // The runner leaves the window once it is done.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<UpdateCheckRunner*>(), kWaitMs);
        // Clearing both variables keeps them from reaching later tests.
        qunsetenv("VELTRA_UPDATE_URL");
        qunsetenv("XDG_CONFIG_HOME");
        window.close();
    }

    // Every outcome as the operator sees it, through the real message boxes.
    void messageBoxesOfEachOutcome() {
        const QString shots = qEnvironmentVariable("VELTRA_UPDATE_SHOTS");
        // Real message boxes; each must be closed with OK before the check goes on.
        DialogPrompts prompts;
        // Each outcome has its own base path and version file; /absent/ has no route and so
        // answers 404.
        server.route("/same/software/veltraconductplus_version_info.ini",
                     {200, versionFile("1.0.0.34", releaseUrl())});
        server.route("/newer/software/veltraconductplus_version_info.ini",
                     {200, versionFile("9.0.0.0", releaseUrl())});
        server.route("/silent/software/veltraconductplus_version_info.ini", {200, "", "", true});
        struct Outcome {
            const char* name;
            std::string base;
            Language language;
            int boxes;
        };
        const std::string closed =
            "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/";
        // boxes is how many boxes appear before finishing: three for a download, one for every
        // other outcome.
        const Outcome outcomes[] = {
            {"newer", server.url("/newer/"), Language::Chinese, 3},
            {"newer-english", server.url("/newer/"), Language::English, 3},
            {"same", server.url("/same/"), Language::Chinese, 1},
            {"404", server.url("/absent/"), Language::Chinese, 1},
            {"no-server", closed, Language::Chinese, 1},
            {"never-answers", server.url("/silent/"), Language::Chinese, 1},
        };
        for (const Outcome& outcome : outcomes) {
            QFile::remove(releasePath());
            auto check = runner(prompts, outcome.language, outcome.base);
            QSignalSpy finished(check.get(), &UpdateCheckRunner::finished);
            check->start();
            // Only the never-answering case stays on the progress window long enough to grab; the
            // short wait lets it paint first.
            if (std::string(outcome.name) == "never-answers" && !shots.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(check->progressWindow()->isVisible(), kWaitMs);
                QTest::qWait(100);
                QVERIFY(check->progressWindow()->grab().save(shots + "/progress.png"));
            }
            for (int box = 1; box <= outcome.boxes; ++box) {
                QMessageBox* shown = nullptr;
                // The assignment inside the condition keeps the active modal widget once it is a
                // QMessageBox.
                QTRY_VERIFY_WITH_TIMEOUT(
                    (shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())),
                    kWaitMs);
                QCOMPARE(shown->windowTitle(), QApplication::applicationName());
                if (!shots.isEmpty()) {
                    QTest::qWait(50);
                    QVERIFY(shown->grab().save(
                        QStringLiteral("%1/%2-%3.png").arg(shots, outcome.name).arg(box)));
                }
                // The QPointer goes null when the box is deleted; waiting for that keeps the next
                // pass from finding the same box again.
                const QPointer<QMessageBox> open(shown);
                shown->button(QMessageBox::Ok)->click();
                QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), kWaitMs);
            }
            // finished may already have fired while the last box closed; waiting then would wait
            // for a second emission that never comes.
            QVERIFY(finished.count() == 1 || finished.wait(kWaitMs));
        }
    }
};

QTEST_MAIN(UpdateCommandTest)
#include "update_command_test.moc"
