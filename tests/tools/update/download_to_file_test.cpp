// DownloadToFile with the libcurl client against a server on 127.0.0.1.

#include "tools/update/download_to_file.h"

#include <chrono>
#include <thread>

#include "tests/support/local_http_server.h"
#include "tests/tools/update/update_test_support.h"
#include "tools/update/download_result.h"

namespace veltra::update {
namespace {

using veltra::testing::LocalHttpServer;
using namespace veltra::update::testing;
using Clock = std::chrono::steady_clock;

::testing::Environment* const curlEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// Each test gets a new local server, a new temporary folder and a client built with
// quickTimeouts().
class DownloadToFileTest : public ::testing::Test {
protected:
    LocalHttpServer server;
    TempFolder folder;
    CurlHttpClient client{quickTimeouts()};
};

TEST_F(DownloadToFileTest, SavesTheBodyUnderTheGivenNameAndNothingElse) {
    std::string body(300000, '\0');
    // (i × 7) mod 251 starts at a zero byte and covers byte values 0..250, so the body checks that
    // binary content, nul bytes included, comes through unchanged.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    server.route("/software/release.bin", {200, body});
    EXPECT_EQ(DownloadToFile(client, server.url("/software/release.bin"), folder / "release.bin"),
              kDownloadOk);
    EXPECT_EQ(readFile(folder / "release.bin"), body);
    // Only the target name is in the folder, so no temporary file is left after success.
    EXPECT_EQ(folder.names(), std::set<std::string>{"release.bin"});
}

TEST_F(DownloadToFileTest, AnEmptyBodyGivesAnEmptyFile) {
    server.route("/empty", {200, ""});
    EXPECT_EQ(DownloadToFile(client, server.url("/empty"), folder / "empty"), kDownloadOk);
    EXPECT_EQ(folder.names(), std::set<std::string>{"empty"});
    EXPECT_EQ(readFile(folder / "empty"), "");
}

TEST_F(DownloadToFileTest, FollowsARedirect) {
    server.route("/old", {302, "", server.url("/new")});
    server.route("/new", {200, "moved here"});
    EXPECT_EQ(DownloadToFile(client, server.url("/old"), folder / "f"), kDownloadOk);
    EXPECT_EQ(readFile(folder / "f"), "moved here");
}

// A failed download leaves no file behind, neither under the name nor as a
// temporary one, and an earlier file of that name stays as it was.
TEST_F(DownloadToFileTest, FailuresLeaveNoFileAndKeepAnEarlierOne) {
    server.route("/cut", {200, std::string(100000, 'x'), "", false, 5000});
    server.route("/silent", {200, "", "", true});
    struct Case {
        const char* what;
        std::string url;
        int result;
    };
    // 404 is a refusal (kDownloadNotAccepted); a cut-short body, a silent server and a refused
    // port all give kDownloadNoConnection.
    const Case cases[] = {
        {"404", server.url("/missing"), kDownloadNotAccepted},
        {"cut short", server.url("/cut"), kDownloadNoConnection},
        {"never answers", server.url("/silent"), kDownloadNoConnection},
        {"refused", "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/f",
         kDownloadNoConnection},
    };
    for (const Case& c : cases) {
        {
            // The earlier file is rewritten before every case, so each case starts from the same
            // file of that name.
            std::ofstream earlier(folder / "f");
            earlier << "earlier";
        }
        EXPECT_EQ(DownloadToFile(client, c.url, folder / "f"), c.result) << c.what;
        EXPECT_EQ(folder.names(), std::set<std::string>{"f"}) << c.what;
        EXPECT_EQ(readFile(folder / "f"), "earlier") << c.what;
    }
}

TEST_F(DownloadToFileTest, ArgumentsAreCheckedBeforeTheNetwork) {
    struct Case {
        std::string url;
        std::string path;
        int result;
    };
    // An empty URL is reported before an empty path; a wrong scheme, a missing host and a port
    // above 65535 are all kDownloadBadUrl.
    const Case cases[] = {
        {"", folder / "f", kDownloadNoUrl},
        {"", "", kDownloadNoUrl},
        {server.url("/f"), "", kDownloadNoLocalName},
        {"not a url", folder / "f", kDownloadBadUrl},
        {"ftp://127.0.0.1/f", folder / "f", kDownloadBadUrl},
        {"file:///etc/passwd", folder / "f", kDownloadBadUrl},
        {"http://", folder / "f", kDownloadBadUrl},
        {"http://127.0.0.1:99999/f", folder / "f", kDownloadBadUrl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadToFile(client, c.url, c.path), c.result) << c.url;
    }
    // No case reached the server or created a file, which shows the arguments are checked before
    // any network or file work.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(DownloadToFileTest, AFileThatCannotBeWrittenIsReportedAfterTheServerAccepted) {
    server.route("/f", {200, "body"});
    // No such folder: the file cannot be created.
    EXPECT_EQ(DownloadToFile(client, server.url("/f"), folder / "absent/f"), kDownloadFileFailed);
    // A folder of that name: the complete file cannot take it.
    std::filesystem::create_directory(folder.path() / "taken");
    EXPECT_EQ(DownloadToFile(client, server.url("/f"), folder / "taken"), kDownloadFileFailed);
    // A release URL ending in "/.." names the folder's parent, never a file.
    EXPECT_EQ(DownloadToFile(client, server.url("/f"), folder / ".."), kDownloadFileFailed);
    // None of the three failures left a file of its own; only the folder made for the test is
    // there.
    EXPECT_EQ(folder.names(), std::set<std::string>{"taken"});
    // The server's refusal comes first, as no file is made before its answer.
    EXPECT_EQ(DownloadToFile(client, server.url("/missing"), folder / "absent/f"),
              kDownloadNotAccepted);
}

// A refused connection is tried once more after the back-off.
TEST_F(DownloadToFileTest, ARefusedConnectionIsRetriedOnceAfterTheBackOff) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/f";
    CurlTimeouts timeouts = quickTimeouts();
    // With a 700 ms back-off, the retrying client needs at least that long to fail. With
    // connectRetries at 0, it fails sooner than the back-off.
    timeouts.connectBackOff = std::chrono::milliseconds(700);
    CurlHttpClient retrying(timeouts);
    auto start = Clock::now();
    EXPECT_EQ(DownloadToFile(retrying, url, folder / "f"), kDownloadNoConnection);
    EXPECT_GE(Clock::now() - start, timeouts.connectBackOff);
    timeouts.connectRetries = 0;
    CurlHttpClient once(timeouts);
    start = Clock::now();
    EXPECT_EQ(DownloadToFile(once, url, folder / "f"), kDownloadNoConnection);
    EXPECT_LT(Clock::now() - start, timeouts.connectBackOff);
}

// A server that never answers is given up after the low-speed time, not after
// the connect time-out (the connection was made) and without a retry.
TEST_F(DownloadToFileTest, ASilentServerIsGivenUpAfterTheLowSpeedTime) {
    server.route("/silent", {200, "", "", true});
    const auto start = Clock::now();
    EXPECT_EQ(DownloadToFile(client, server.url("/silent"), folder / "f"), kDownloadNoConnection);
    const auto took = Clock::now() - start;
    // The lower bound ties the give-up to the low-speed time from quickTimeouts(), and the 5 s
    // bound rules out a much longer wait. A single request shows that no retry was made.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DownloadToFileTest, AStopEndsAWaitingTransferWithoutAFile) {
    server.route("/silent", {200, "", "", true});
    CurlTimeouts patient = quickTimeouts();
    // With a 60 s low-speed time, only the stop can end the transfer within the 5 s bound below.
    patient.lowSpeedTime = std::chrono::seconds(60);
    CurlHttpClient waiting(patient);
    std::stop_source stop;
    std::jthread canceller([&] {
        while (server.requests().empty()) std::this_thread::yield();
        stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_EQ(DownloadToFile(waiting, server.url("/silent"), folder / "f", {stop.get_token(), {}}),
              kDownloadCancelled);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(DownloadToFileTest, ReportsProgressOfTheBody) {
    server.route("/f", {200, std::string(200000, 'p')});
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    const auto progress = [&](std::uint64_t received, std::uint64_t all) {
        // The received count never goes back. The last call reports the full 200000 bytes, and the
        // total is also 200000.
        EXPECT_GE(received, last);
        last = received;
        total = all;
    };
    EXPECT_EQ(DownloadToFile(client, server.url("/f"), folder / "f", {{}, progress}), kDownloadOk);
    EXPECT_EQ(last, 200000u);
    EXPECT_EQ(total, 200000u);
}

}  // namespace
}  // namespace veltra::update
