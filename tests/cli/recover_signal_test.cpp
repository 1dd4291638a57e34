// The program itself: SIGTERM while `veltractl recover 8` writes its mapping
// entries (about 3 s of them) ends it at the next entry with status 143 and a
// line that names what was written; the tester holds exactly that, each entry
// whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "device/device_records.h"
#include "sim/image_file.h"
#include "sim/tester_image.h"
#include "tools/recover/recovery_switch.h"

namespace veltra::cli {
namespace {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when it did not exit by itself
    std::string err;
};

// Runs veltractl with --trace, and sends SIGTERM once `writes` WriteMemory
// headers went out. Every wait is bounded: a run that does not end is killed.
ProgramRun recoverWithSigterm(const std::string& image, int writes) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(fds[0]);
        ::execl(VELTRA_VELTRACTL, VELTRA_VELTRACTL, "--simulate", "single", "--sim-image",
                image.c_str(), "--trace", "recover", "8", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ProgramRun run;
    int seen = 0;
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the program ended
        run.err.append(buffer, static_cast<std::size_t>(n));
        if (!signalled) {
            std::size_t at = 0;
            seen = 0;
            while ((at = run.err.find("# WriteMemory header", at)) != std::string::npos) {
                ++seen;
                ++at;
            }
            if (seen >= writes) {
                ::kill(child, SIGTERM);
                signalled = true;
            }
        }
    }
    ::close(fds[0]);
    // Standard error closes a moment before the process can be reaped.
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 10);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return run;
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(RecoverSignal, SigtermEndsItBetweenEntriesAndSaysHowFarItGot) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("recover_signal_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "t.img").string();
    // A mapping no entry of the switch has, so that every entry shows whether
    // it was written.
    sim::TesterStore initial = sim::TesterImage::singleBoard().store;
    std::fill_n(initial.memory.begin(), 8 * 4, std::uint8_t{0xEE});
    {
        const std::vector<std::uint8_t> bytes = sim::ImageFile::encode(initial);
        std::ofstream file(image, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Two entries' table writes (4 blocks each) have gone out.
    const ProgramRun run = recoverWithSigterm(image, 8);
    ASSERT_EQ(run.status, 143) << run.err;

    const std::regex said(
        "veltractl: recover 8: stopped by signal 15 between mapping entries; written: the device "
        "type, the one-to-8 defaults, mapping entries 0\\.\\.([0-9]); not done: mapping "
        "(entry|entries) ([0-9])(\\.\\.7)?, the read-back check; run it again to complete the "
        "switch\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match, said)) << run.err;
    const int written = std::stoi(match[1]) + 1;
    EXPECT_EQ(std::stoi(match[3]), written);
    EXPECT_LT(written, 8);  // it did not run to its end

    sim::TesterStore store;
    std::string error;
    ASSERT_TRUE(sim::ImageFile::read(image, store, error)) << error;
    const RegisterBytes& identity = store.reg(kRegIdentity);
    EXPECT_EQ(std::string(identity.begin() + 48, identity.end()), "VeltraconductPlu");
    ConfigRecord config;
    std::copy_n(store.reg(kRegConfig).begin(), ConfigRecord::kSize, config.bytes.begin());
    EXPECT_EQ(config.expandBoardCol(), 8);
    MappingTable table;
    std::copy_n(store.memory.begin(), kMappingTableSize, table.bytes.begin());
    const MappingEntry untouched{0xEE, 0xEE, 0xEE, 0xEE};
    for (int k = 0; k < 8; ++k) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_EQ(table.entry(i), k < written ? recover::oneRowEntry(k) : untouched) << k;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace veltra::cli
