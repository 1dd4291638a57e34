// veltractl check-update against a server on 127.0.0.1: each message on
// standard output, the release in $XDG_DOWNLOAD_DIR, the exit status.

#include "cli/check_update.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "tests/support/local_http_server.h"

namespace veltra::cli {
namespace {

using veltra::testing::LocalHttpServer;

// Where the check fetches the version file; serveVersion and the 404 case both route this path.
constexpr const char* kVersionPath = "/software/veltraconductplus_version_info.ini";

class CheckUpdateTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder from mkdtemp, published as XDG_DOWNLOAD_DIR, where a release
    // is saved. Short connect and low-speed timeouts keep a stalled request from holding the test
    // long. The release file is routed once, so only the version file varies between tests.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltractl-update-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ::setenv("XDG_DOWNLOAD_DIR", folder.c_str(), 1);
        options.url = server.url("/");
        options.timeouts.connect = std::chrono::milliseconds(2000);
        options.timeouts.connectBackOff = std::chrono::milliseconds(300);
        options.timeouts.lowSpeedTime = std::chrono::seconds(1);
        server.route("/r/veltraconduct-9.0.tar.gz", {200, "release"});
    }
    // Unsets the variable and removes the folder together with anything downloaded into it.
    void TearDown() override {
        ::unsetenv("XDG_DOWNLOAD_DIR");
        std::filesystem::remove_all(folder);
    }
    // The version file has three sections; its url entry points back at the release routed on the
    // same server.
    void serveVersion(const std::string& ver) {
        server.route(kVersionPath,
                     {200, "[VERSION]\nver=" + ver + "\n[INFO]\ninfo=Notes\n[URL]\nurl=" +
                               server.url("/r/veltraconduct-9.0.tar.gz") + "\n"});
    }
    // signal starts at 0; a nonzero value stored by another thread is what ends a waiting check,
    // as the last test shows.
    int run() { return runCheckUpdate(options, signal, out, err); }

    LocalHttpServer server;
    std::string folder;
    CheckUpdateOptions options;
    std::atomic<int> signal{0};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CheckUpdateTest, ANewerReleaseIsDownloadedAndEachMessagePrinted) {
    serveVersion("9.0.0.0");
    EXPECT_EQ(run(), kExitOk);
    const std::string release = folder + "/veltraconduct-9.0.tar.gz";
    EXPECT_EQ(out.str(), "A new version was found. It will be downloaded to\n" + folder +
                             "\nNotes\n" + server.url("/r/veltraconduct-9.0.tar.gz") +
                             "\nDownload completed!\n" + release + "\n");
    std::ifstream in(release);
    std::string body;
    std::getline(in, body);
    EXPECT_EQ(body, "release");
}

TEST_F(CheckUpdateTest, TheExitStatusTellsUpToDateFromFailed) {
    struct Case {
        const char* ver;  // nullptr: no version file (404)
        Language language;
        int status;
        const char* printed;
    };
    const Case cases[] = {
        {"0.9.0.0", Language::English, kExitOk,
         "This is the latest version, no update is needed!\n"},
        {"0.9.0.0", Language::Chinese, kExitOk, "当前为最新版本，无需升级！\n"},
        {"2", Language::Chinese, kExitUpdateFailed, "错误的版本号!\n"},
        {nullptr, Language::Chinese, kExitUpdateFailed, "服务器不接受请求！\n"},
    };
    // All cases share one fixture, so the route is replaced and out cleared before each run. Only
    // an up-to-date version exits kExitOk; a bare "2" and a missing file both exit
    // kExitUpdateFailed. Afterwards the folder must still be empty, since no case downloads
    // anything.
    for (const Case& c : cases) {
        if (c.ver) {
            serveVersion(c.ver);
        } else {
            server.route(kVersionPath, {404, ""});
        }
        options.language = c.language;
        out.str("");
        EXPECT_EQ(run(), c.status) << (c.ver ? c.ver : "404");
        EXPECT_EQ(out.str(), c.printed);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(CheckUpdateTest, ASignalEndsAWaitingCheck) {
    // This route is the one the test relies on to keep the request waiting. A 60-second low-speed
    // time makes sure the timeout would not end it first.
    server.route(kVersionPath, {200, "", "", true});
    options.timeouts.lowSpeedTime = std::chrono::seconds(60);
    // The thread waits until the server has seen a request, so the signal arrives during the wait
    // rather than before the check starts. Signal 2 must give kExitSignalBase + 2 with nothing
    // printed.
    std::jthread interrupt([&] {
        while (server.requests().empty()) std::this_thread::yield();
        signal.store(2);
    });
    EXPECT_EQ(run(), kExitSignalBase + 2);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace veltra::cli
