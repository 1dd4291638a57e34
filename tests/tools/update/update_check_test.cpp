// The whole update check against a server on 127.0.0.1: the messages in
// order, what lands in the download folder, and what is left elsewhere.

#include "tools/update/update_check.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/support/local_http_server.h"
#include "tests/tools/update/update_test_support.h"
#include "tools/update/version_number.h"

namespace veltra::update {
namespace {

using veltra::testing::LocalHttpServer;
using namespace veltra::update::testing;
using Kind = UpdateMessage::Kind;

// Keeps every stage and message the check reports, in order, so a test can compare the whole
// sequence. onShow runs inside show, before the check goes on, which lets a test count server
// requests or request a stop at the moment each message appears.
class RecordingObserver final : public UpdateObserver {
public:
    void stage(UpdateStage stage) override { stages.push_back(stage); }
    void show(const UpdateMessage& message) override {
        shown.push_back(message);
        if (onShow) onShow(message);
    }
    std::vector<UpdateStage> stages;
    std::vector<UpdateMessage> shown;
    // Empty unless a test sets it; show checks it before calling.
    std::function<void(const UpdateMessage&)> onShow;
};

// Builds the version file the server hands out: sections VERSION, INFO and URL with one key each
// and CRLF line ends. info defaults to the text that found() expects after the folder.
std::string versionFile(const std::string& ver, const std::string& url,
                        const std::string& info = "Faster start-up") {
    return "[VERSION]\r\nver=" + ver + "\r\n[INFO]\r\ninfo=" + info + "\r\n[URL]\r\nurl=" + url +
           "\r\n";
}

// The path the check asks for under the base URL, as versionInfoUrl in the last test shows;
// request lists are compared against it.
constexpr const char* kVersionPath = "/software/veltraconductplus_version_info.ini";
// The body ends in two control bytes, so comparing the downloaded file with it checks a
// byte-for-byte copy rather than text.
const std::string kRelease = "release body\x01\x02";

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The check's own temporary files go here, so the test sees them.
        previousTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR"))
                                            : std::nullopt;
        ::setenv("TMPDIR", scratch.path().c_str(), 1);
        // scratch and downloads were built before TMPDIR changed, so they sit in the old temporary
        // directory; only what the check creates from here on lands in scratch.
        request.baseUrl = server.url("/");
        request.ownVersion = packVersion(1, 0, 0, 34);
        // A subfolder that does not exist yet, so a test can tell whether the check created it;
        // only a download should.
        request.downloadFolder = (downloads.path() / "Downloads").string();
        request.language = Language::Chinese;
        // The release every newer-version case points at, served for the whole test.
        server.route("/software/veltraconduct-1.1.0.0.tar.gz", {200, kRelease});
    }
    void TearDown() override {
        // Restores TMPDIR as it was, unsetting it when it had no value, so later tests see their
        // starting environment.
        if (previousTmp) {
            ::setenv("TMPDIR", previousTmp->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        // Nothing of the check is left in the temporary directory.
        EXPECT_TRUE(scratch.names().empty());
    }
    // Replaces any earlier route for the version file, so one test can serve several versions in
    // turn.
    void serveVersion(const std::string& ver, const std::string& releaseUrl) {
        server.route(kVersionPath, {200, versionFile(ver, releaseUrl)});
    }
    std::string releaseUrl() const { return server.url("/software/veltraconduct-1.1.0.0.tar.gz"); }
    std::string releasePath() const {
        return request.downloadFolder + "/veltraconduct-1.1.0.0.tar.gz";
    }
    // The first message of a found update in Chinese: a fixed lead-in, the download folder, then
    // the INFO text on its own line.
    std::string found() const {
        return "发现新版本，将会自动下载到" + request.downloadFolder + "！\nFaster start-up";
    }
    // A default-constructed stop_token has no stop state, so the check cannot be cancelled unless
    // a test passes a real token.
    UpdateCheckResult check(std::stop_token stop = {}) {
        return CheckForUpdates(client, request, observer, stop);
    }

    // Declared first, so it is built before the client and outlives it.
    LocalHttpServer server;
    TempFolder scratch;
    TempFolder downloads;
    std::optional<std::string> previousTmp;
    CurlHttpClient client{quickTimeouts()};
    UpdateCheckRequest request;
    RecordingObserver observer;
};

// The version edge cases: what the server offers against the program's own
// version, and the messages that follow.
TEST_F(UpdateCheckTest, ComparesTheServersVersionWithTheProgramsOwn) {
    struct Case {
        const char* served;
        std::uint32_t own;
        UpdateOutcome outcome;
    };
    const Case cases[] = {
        {"1.0.0.34", packVersion(1, 0, 0, 34), UpdateOutcome::UpToDate},
        {"1.0.0.290", packVersion(1, 0, 0, 34), UpdateOutcome::UpToDate},  // 290 is 34
        {"1.0.0.33", packVersion(1, 0, 0, 34), UpdateOutcome::UpToDate},
        {"1.0", packVersion(1, 0, 0, 0), UpdateOutcome::UpToDate},  // 1.0.0.0
        {"1.0.0.35", packVersion(1, 0, 0, 34), UpdateOutcome::Downloaded},
        {"1.1.0.0", packVersion(1, 0, 0, 255), UpdateOutcome::Downloaded},
        {"1.0.0.1.0", packVersion(1, 0, 0, 0), UpdateOutcome::Downloaded},  // fifth ignored
        {"2", packVersion(1, 0, 0, 34), UpdateOutcome::Failed},
        {"", packVersion(1, 0, 0, 34), UpdateOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        // Each case starts with no messages and no download folder, so the checks below see only
        // what this case did.
        observer.shown.clear();
        std::filesystem::remove_all(request.downloadFolder);
        serveVersion(c.served, releaseUrl());
        request.ownVersion = c.own;
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.outcome, c.outcome);
        std::vector<UpdateMessage> expected;
        // Up to date and failed each give a single Information message; default covers Downloaded,
        // which gives the found message, the release URL as a plain message, then the success text
        // with the saved path.
        switch (c.outcome) {
            case UpdateOutcome::UpToDate:
                expected = {{Kind::Information, "当前为最新版本，无需升级！"}};
                break;
            case UpdateOutcome::Failed: expected = {{Kind::Information, "错误的版本号!"}}; break;
            default:
                expected = {{Kind::Information, found()},
                            {Kind::Plain, releaseUrl()},
                            {Kind::Information, "下载成功！\n" + releasePath()}};
                EXPECT_EQ(result.releasePath, releasePath());
                EXPECT_EQ(readFile(releasePath()), kRelease);
        }
        EXPECT_EQ(observer.shown, expected);
        // Only a download may create the download folder.
        if (c.outcome != UpdateOutcome::Downloaded) {
            EXPECT_FALSE(std::filesystem::exists(request.downloadFolder));
        }
    }
}

TEST_F(UpdateCheckTest, FailuresAreReportedWithTheDownloadsText) {
    struct Case {
        const char* what;
        std::function<void()> serve;
        std::vector<UpdateMessage> shown;
    };
    // A release route built like the never-answering version file, for the case where the release
    // itself never answers.
    const std::string silentRelease = server.url("/software/silent.tar.gz");
    server.route("/software/silent.tar.gz", {200, "", "", true});
    // Each case only adds what differs from a 404 version file, so the first case serves nothing.
    // The release cases pass the found message and the URL before failing, and the last text
    // differs by cause: a URL ending in / leaves an empty file name, an empty URL gives another
    // text, an ftp URL a third.
    const Case cases[] = {
        {"version file 404", [] {}, {{Kind::Information, "服务器不接受请求！"}}},
        {"version file never answered",
         [&] {
             server.route(kVersionPath, {200, "", "", true});
         },
         {{Kind::Information, "建立网络连接失败！"}}},
        {"URL ending in /",
         [&] { serveVersion("1.1.0.0", server.url("/software/")); },
         {{Kind::Information, found()},
          {Kind::Plain, server.url("/software/")},
          {Kind::Information, "参数二不能为空！"}}},
        {"no URL",
         [&] { serveVersion("1.1.0.0", ""); },
         {{Kind::Information, found()},
          {Kind::Plain, ""},
          {Kind::Information, "参数一不能为空！"}}},
        {"release 404",
         [&] { serveVersion("1.1.0.0", server.url("/software/gone.tar.gz")); },
         {{Kind::Information, found()},
          {Kind::Plain, server.url("/software/gone.tar.gz")},
          {Kind::Information, "服务器不接受请求！"}}},
        {"release never answered",
         [&] { serveVersion("1.1.0.0", silentRelease); },
         {{Kind::Information, found()},
          {Kind::Plain, silentRelease},
          {Kind::Information, "建立网络连接失败！"}}},
        {"release not http",
         [&] { serveVersion("1.1.0.0", "ftp://127.0.0.1/r.tar.gz"); },
         {{Kind::Information, found()},
          {Kind::Plain, "ftp://127.0.0.1/r.tar.gz"},
          {Kind::Information, "不正确！"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset to a 404 before each case so the previous case's version file does not leak in.
        server.route(kVersionPath, {404, "gone"});
        observer.shown.clear();
        c.serve();
        EXPECT_EQ(check().outcome, UpdateOutcome::Failed);
        EXPECT_EQ(observer.shown, c.shown);
        // No partial or temporary file in the download folder.
        if (std::filesystem::exists(request.downloadFolder)) {
            EXPECT_TRUE(std::filesystem::is_empty(request.downloadFolder));
        }
    }
}

TEST_F(UpdateCheckTest, NoServerThereIsANetworkFailure) {
    // closedPort gives a port with no listener, so the connection fails and the network message
    // comes alone, with no found message before it.
    request.baseUrl = "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort());
    EXPECT_EQ(check().outcome, UpdateOutcome::Failed);
    EXPECT_EQ(observer.shown,
              (std::vector<UpdateMessage>{{Kind::Information, "建立网络连接失败！"}}));
}

TEST_F(UpdateCheckTest, TheBaseUrlMayLackItsFinalSlash) {
    serveVersion("1.0.0.34", releaseUrl());
    // The request list below shows exactly kVersionPath, so the check supplies the one missing
    // slash; being up to date, it asks for nothing else.
    request.baseUrl = server.url("");
    EXPECT_EQ(check().outcome, UpdateOutcome::UpToDate);
    EXPECT_EQ(server.requests(), std::vector<std::string>{kVersionPath});
}

TEST_F(UpdateCheckTest, ANewerReleaseIsFetchedAfterTheMessagesAndReplacesAnOlderDownload) {
    serveVersion("1.1.0.0", releaseUrl());
    // An older file under the release's name, which the check must overwrite.
    std::filesystem::create_directories(request.downloadFolder);
    {
        std::ofstream older(releasePath());
        older << "an older download of the same name";
    }
    // The operator reads both messages before the release is asked for.
    std::vector<std::size_t> requestsAtMessage;
    // Records the server's request count at each message: 1, 1, 2 means only the version file had
    // been fetched when the found message and the URL were shown, and the release came before the
    // success message.
    observer.onShow = [&](const UpdateMessage&) {
        requestsAtMessage.push_back(server.requests().size());
    };
    EXPECT_EQ(check().outcome, UpdateOutcome::Downloaded);
    EXPECT_EQ(requestsAtMessage, (std::vector<std::size_t>{1, 1, 2}));
    EXPECT_EQ(observer.stages,
              (std::vector<UpdateStage>{UpdateStage::Checking, UpdateStage::Downloading}));
    EXPECT_EQ(readFile(releasePath()), kRelease);
    // Only the Downloads folder sits in the downloads temp dir, so nothing was written beside it.
    EXPECT_EQ(downloads.names(), std::set<std::string>{"Downloads"});
}

TEST_F(UpdateCheckTest, TheMessagesFollowTheLanguage) {
    serveVersion("1.1.0.0", releaseUrl());
    request.language = Language::English;
    EXPECT_EQ(check().outcome, UpdateOutcome::Downloaded);
    ASSERT_EQ(observer.shown.size(), 3u);
    // The English text puts the folder on a line of its own, unlike the Chinese found() text.
    EXPECT_EQ(observer.shown[0].text, "A new version was found. It will be downloaded to\n" +
                                          request.downloadFolder + "\nFaster start-up");
    EXPECT_EQ(observer.shown[2].text, "Download completed!\n" + releasePath());
    serveVersion("1.0.0.34", releaseUrl());
    // Clearing first leaves only the second check's message to compare.
    observer.shown.clear();
    EXPECT_EQ(check().outcome, UpdateOutcome::UpToDate);
    EXPECT_EQ(observer.shown,
              (std::vector<UpdateMessage>{
                  {Kind::Information, "This is the latest version, no update is needed!"}}));
}

TEST_F(UpdateCheckTest, AStopWhileAMessageIsReadFetchesNothingMore) {
    serveVersion("1.1.0.0", releaseUrl());
    std::stop_source stop;
    // Stops on the first message, so the check returns Cancelled before the URL message and the
    // release request; TearDown then confirms no temporary file stayed behind.
    observer.onShow = [&](const UpdateMessage&) { stop.request_stop(); };
    EXPECT_EQ(check(stop.get_token()).outcome, UpdateOutcome::Cancelled);
    EXPECT_EQ(observer.shown.size(), 1u);
    EXPECT_EQ(server.requests(), std::vector<std::string>{kVersionPath});
    EXPECT_FALSE(std::filesystem::exists(releasePath()));
}

TEST_F(UpdateCheckTest, TheReleaseNameIsThePartAfterTheLastSlash) {
    // A URL ending in / yields an empty name, and a string with no slash is kept whole.
    EXPECT_EQ(releaseFileName("http://h/a/b/r-1.2.tar.gz"), "r-1.2.tar.gz");
    EXPECT_EQ(releaseFileName("http://h/a/"), "");
    EXPECT_EQ(releaseFileName("release.bin"), "release.bin");
    // The same URL comes out with or without the base's final slash.
    EXPECT_EQ(versionInfoUrl("http://h/"), "http://h/software/veltraconductplus_version_info.ini");
    EXPECT_EQ(versionInfoUrl("http://h"), "http://h/software/veltraconductplus_version_info.ini");
}

}  // namespace
}  // namespace veltra::update
