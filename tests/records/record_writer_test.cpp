// The writer thread: records pushed from other threads all reach the database
// in order, a full queue drops and counts instead of waiting, the counters'
// reset, and a writer process killed in the middle of a batch.

#include "records/record_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

#include "records/record_store.h"
#include "tests/records/records_fixture.h"

namespace veltra {
namespace {

using testing::sampleRecord;
using testing::TempFolder;

// Returns 0 both when the store cannot be opened for reading and when it is empty, so callers
// cannot tell a missing database from an empty one. When out is given, each record is appended in
// the order forEach hands it over.
std::size_t countRecords(const std::string& path, std::vector<TestRecord>* out = nullptr) {
    auto store = RecordStore::openForReading(path);
    if (!store) return 0;
    std::size_t n = 0;
    store->forEach({}, [&](const TestRecord& r) {
        ++n;
        if (out) out->push_back(r);
    });
    return n;
}

// Thread a pushes setups and times 0..2999 and thread b pushes 1,000,000..1,002,999, with their
// pushes interleaving. The check expects all of a's records before all of b's, each in push order.
// The two time ranges do not overlap, so a read ordered by time gives exactly that sequence.
TEST(RecordWriter, StoresWhatTwoThreadsPushInTheirOrder) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    constexpr int kEach = 3000;
    {
        RecordWriter writer(path, {});
        auto pushMany = [&writer](int offset) {
            for (int n = 0; n < kEach; ++n) {
                TestRecord r = sampleRecord(n);
                r.timeMs = offset + n;
                r.setup = static_cast<std::uint64_t>(offset + n);
                // ASSERT_TRUE in a lambda returns only from the lambda, so a refused push ends
                // that thread's loop early and marks the test failed.
                ASSERT_TRUE(writer.push(r));
            }
        };
        std::thread a(pushMany, 0);
        std::thread b(pushMany, 1'000'000);
        a.join();
        b.join();
        // No flush: the destructor stores everything pushed before it.
    }
    std::vector<TestRecord> records;
    ASSERT_EQ(countRecords(path, &records), 2u * kEach);
    // For example, n = 4500 falls in the second half, so the expected setup is 1,000,000 + 4500 %
    // 3000 = 1,001,500.
    for (int n = 0; n < 2 * kEach; ++n) {
        const int offset = n < kEach ? 0 : 1'000'000;
        EXPECT_EQ(records[static_cast<std::size_t>(n)].setup,
                  static_cast<std::uint64_t>(offset + n % kEach));
    }
}

// The external lock keeps the writer from committing, so its queue of 8 fills and further pushes
// must fail at once instead of blocking the test thread.
TEST(RecordWriter, AFullQueueDropsAndCountsWithoutWaiting) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    std::mutex lock;
    std::condition_variable told;
    std::uint64_t droppedTold = 0;
    {
        RecordWriter::Options options;
        options.capacity = 8;
        options.commitInterval = std::chrono::hours(1);  // only a half-full queue wakes it
        // The notice can arrive on the writer's own thread, so the shared count is updated under
        // the mutex and waiters are woken.
        options.notice = [&](const RecordNotice& n) {
            if (n.kind != RecordNotice::Kind::Dropped) return;
            std::lock_guard g(lock);
            droppedTold = n.dropped;
            told.notify_all();
        };
        // The result is discarded; the database is opened for writing once so it is set up before
        // the second connection takes its lock.
        RecordStore::openForWriting(path);
        // Hold the writer off: another connection keeps the database locked.
        sqlite3* blocker = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &blocker), SQLITE_OK);
        // BEGIN IMMEDIATE takes SQLite's reserved lock, so no other connection can start a write
        // transaction until the rollback.
        ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        RecordWriter writer(path, std::move(options));
        std::size_t accepted = 0;
        std::size_t refused = 0;
        for (int n = 0; n < 1000; ++n) (writer.push(sampleRecord(n)) ? accepted : refused)++;
        EXPECT_GT(refused, 0u);
        // Every push that returned false must be counted exactly once by the writer.
        EXPECT_EQ(writer.dropped(), refused);
        // Releasing the lock lets the writer commit what it accepted; flush then waits for that
        // commit, after which the dropped notice is expected.
        sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(blocker);
        writer.flush();
        std::unique_lock g(lock);
        // The predicate covers both a notice that came before the wait began and spurious wakeups;
        // the wait gives up after 10 seconds.
        EXPECT_TRUE(told.wait_for(g, std::chrono::seconds(10), [&] { return droppedTold > 0; }));
        EXPECT_EQ(droppedTold, writer.dropped());
    }
    EXPECT_GT(countRecords(path), 0u);
}

TEST(RecordWriter, ResetStartsTheCountersAgainAndKeepsTheRecords) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    std::mutex lock;
    std::vector<YieldTable> tables;
    RecordWriter::Options options;
    options.yield = [&](const YieldTable& t) {
        std::lock_guard g(lock);
        tables.push_back(t);
    };
    {
        RecordWriter writer(path, std::move(options));
        TestRecord old = sampleRecord(0);
        old.timeMs = 1000;  // long before the reset
        writer.push(old);
        // The first flush commits the old record before the reset, so the reset has something to
        // exclude from the counts.
        writer.flush();
        writer.resetCounters();
        writer.flush();
        {
            std::lock_guard g(lock);
            ASSERT_FALSE(tables.empty());
            EXPECT_TRUE(tables.back().heads.empty());
            // After the reset the table starts at the reset's time instead of 0 and has no heads,
            // because the only record predates it.
            EXPECT_GT(tables.back().sinceMs, 0);
        }
    }
    // A new writer starts from the stored reset.
    tables.clear();
    RecordWriter::Options again;
    again.yield = [&](const YieldTable& t) {
        std::lock_guard g(lock);
        tables.push_back(t);
    };
    RecordWriter writer(path, std::move(again));
    writer.flush();
    std::lock_guard g(lock);
    ASSERT_FALSE(tables.empty());
    // The fresh writer reads the stored reset time, so the old record is not counted again, though
    // the store still holds it.
    EXPECT_TRUE(tables.front().heads.empty());
    EXPECT_EQ(countRecords(path), 1u);
}

TEST(RecordWriter, AKilledWriterLosesNothingItCommitted) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends its stdout into the pipe and runs the victim program on the same database;
    // exit status 127 means the exec itself failed.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(VELTRA_WRITER_VICTIM, VELTRA_WRITER_VICTIM, path.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    long long committed = 0;
    // A few commits, then the kill while it pushes and commits on.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(std::fscanf(lines, "%lld", &committed), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
    // Confirms the child died from the signal rather than exiting, for example through the 127
    // path.
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<TestRecord> records;
    const std::size_t stored = countRecords(path, &records);
    EXPECT_GE(stored, static_cast<std::size_t>(committed));
    // Whole records, in order, without a gap: a batch is there entirely or not.
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The victim gives record n the time n and fills every raw channel with n & 0xFFFF, so
        // record 70000 must carry 4464 in channel 31. A gap or a half-written batch breaks this
        // sequence.
        ASSERT_EQ(records[i].timeMs, static_cast<std::int64_t>(i));
        ASSERT_TRUE(records[i].raw.has_value());
        ASSERT_EQ((*records[i].raw)[31], static_cast<std::uint16_t>(i & 0xFFFF));
    }
    // And a writer carries on in it.
    RecordWriter writer(path, {});
    writer.push(sampleRecord(1));
    writer.flush();
    EXPECT_EQ(countRecords(path), stored + 1);
}

}  // namespace
}  // namespace veltra
