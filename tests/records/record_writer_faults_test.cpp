// The writer when the database fails under way: the file deleted, replaced,
// cut short or overwritten between two batches, the folder made read-only, and
// a SQLite that fails its writes, syncs or opens. After each: which records are
// in which database, what the operator was told (once), and what was counted
// as lost.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "records/record_store.h"
#include "records/record_writer.h"
#include "tests/records/failing_vfs.h"
#include "tests/records/records_fixture.h"

namespace veltra {
namespace {

namespace fs = std::filesystem;
using testing::FailingVfs;
using testing::sampleRecord;
using testing::TempFolder;
using Kind = RecordNotice::Kind;

// The records' numbers (timeMs - that of record 0), in the stored order.
std::vector<int> numbersIn(const std::string& path) {
    std::vector<int> out;
    auto store = RecordStore::openForReading(path);
    if (!store) return out;
    const std::int64_t zero = sampleRecord(0).timeMs;
    store->forEach({},
                   [&](const TestRecord& r) { out.push_back(static_cast<int>(r.timeMs - zero)); });
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int n = from; n < to; ++n) out.push_back(n);
    return out;
}

std::vector<fs::path> setAsideFiles(const TempFolder& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            out.push_back(e.path());
        }
    }
    return out;
}

class Notices {
public:
    RecordWriter::Options options(std::chrono::milliseconds interval) {
        RecordWriter::Options o;
        o.commitInterval = interval;
        o.notice = [this](const RecordNotice& n) {
            std::lock_guard g(lock_);
            kinds_.push_back(n.kind);
        };
        return o;
    }
    std::vector<Kind> kinds() {
        std::lock_guard g(lock_);
        return kinds_;
    }
    std::size_t count(Kind kind) {
        const std::vector<Kind> all = kinds();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), kind));
    }

private:
    std::mutex lock_;
    std::vector<Kind> kinds_;
};

void pushRange(RecordWriter& writer, int from, int to) {
    for (int n = from; n < to; ++n) ASSERT_TRUE(writer.push(sampleRecord(n)));
}

void writeDatabase(const std::string& path, int from, int to) {
    auto store = RecordStore::openForWriting(path);
    std::vector<TestRecord> records;
    for (int n = from; n < to; ++n) records.push_back(sampleRecord(n));
    store->insert(records);
}

struct FileFault {
    const char* name;
    std::function<void(const std::string& path, const TempFolder& dir)> act;
    std::vector<Kind> told;
    bool setAside;
    // The database at the path afterwards: these and the records pushed after
    // the fault.
    std::vector<int> before;
};

class FileFaults : public ::testing::TestWithParam<FileFault> {};

// 100 records stored, the fault, 100 more pushed: those 100 are in the
// database at the path, whatever became of the first file.
TEST_P(FileFaults, TheBatchAfterTheFaultIsInTheDatabaseAtThePath) {
    const FileFault& fault = GetParam();
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    Notices notices;
    std::uint64_t dropped = 0;
    {
        RecordWriter writer(path, notices.options(std::chrono::milliseconds(20)));
        pushRange(writer, 0, 100);
        writer.flush();
        ASSERT_EQ(numbersIn(path), range(0, 100));

        fault.act(path, dir);
        pushRange(writer, 100, 200);
        writer.flush();
        std::vector<int> expected = fault.before;
        const std::vector<int> after = range(100, 200);
        expected.insert(expected.end(), after.begin(), after.end());
        std::sort(expected.begin(), expected.end());  // stored in time order
        EXPECT_EQ(numbersIn(path), expected);

        // And it carries on there.
        pushRange(writer, 200, 210);
        writer.flush();
        dropped = writer.dropped();
    }
    EXPECT_EQ(numbersIn(path).size(), fault.before.size() + 110);
    EXPECT_EQ(notices.kinds(), fault.told);
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(setAsideFiles(dir).size(), fault.setAside ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    RecordWriter, FileFaults,
    ::testing::Values(
        FileFault{"deleted",
                  [](const std::string& path, const TempFolder&) { fs::remove(path); },
                  {Kind::Removed},
                  false,
                  {}},
        FileFault{"deleted_with_its_journal",
                  [](const std::string& path, const TempFolder&) {
                      for (const char* s : {"", "-wal", "-shm"}) fs::remove(path + s);
                  },
                  {Kind::Removed},
                  false,
                  {}},
        FileFault{"truncated_to_nothing",
                  [](const std::string& path, const TempFolder&) { fs::resize_file(path, 0); },
                  {Kind::SetAside},
                  true,
                  {}},
        FileFault{"cut_in_half",
                  [](const std::string& path, const TempFolder&) {
                      fs::resize_file(path, fs::file_size(path) / 2);
                  },
                  {Kind::SetAside},
                  true,
                  {}},
        FileFault{"overwritten",
                  [](const std::string& path, const TempFolder&) {
                      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
                      const std::string junk(4096, 'x');
                      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
                  },
                  {Kind::SetAside},
                  true,
                  {}},
        FileFault{"replaced_by_another_records_database",
                  [](const std::string& path, const TempFolder& dir) {
                      const std::string other = dir.file("other.sqlite3");
                      writeDatabase(other, 1000, 1005);
                      fs::rename(other, path);
                  },
                  {Kind::Removed},
                  false,
                  {1000, 1001, 1002, 1003, 1004}},
        FileFault{"replaced_by_a_file_that_is_no_database",
                  [](const std::string& path, const TempFolder& dir) {
                      const std::string other = dir.file("notes.txt");
                      std::ofstream(other) << "not a database\n";
                      fs::rename(other, path);
                  },
                  {Kind::Removed, Kind::SetAside},
                  true,
                  {}}),
    [](const ::testing::TestParamInfo<FileFault>& info) { return std::string(info.param.name); });

// Deleted while no records come: told at once, and the old journal is not
// left at the path, where the database next put there would take it up.
TEST(RecordWriter, ADatabaseDeletedWhileIdleIsToldAndLeavesNoJournal) {
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    Notices notices;
    {
        RecordWriter writer(path, notices.options(std::chrono::milliseconds(20)));
        pushRange(writer, 0, 10);
        writer.flush();
        ASSERT_TRUE(fs::exists(path + "-wal"));
        fs::remove(path);
        writer.flush();  // a turn without records
        EXPECT_EQ(notices.kinds(), (std::vector<Kind>{Kind::Removed}));
    }
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
    const std::string other = dir.file("other.sqlite3");
    writeDatabase(other, 1000, 1003);
    fs::rename(other, path);
    EXPECT_EQ(numbersIn(path), (std::vector<int>{1000, 1001, 1002}));
}

// The folder made read-only under way: the open files can still be written,
// so nothing is lost; once it is writable again, the writer is as before.
TEST(RecordWriter, AFolderMadeReadOnlyLosesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    Notices notices;
    {
        RecordWriter writer(path, notices.options(std::chrono::milliseconds(20)));
        pushRange(writer, 0, 100);
        writer.flush();
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        pushRange(writer, 100, 200);
        writer.flush();
        fs::permissions(dir.path(), fs::perms::owner_all);
        pushRange(writer, 200, 300);
        writer.flush();
        EXPECT_EQ(writer.dropped(), 0u);
    }
    EXPECT_EQ(numbersIn(path), range(0, 300));
    EXPECT_EQ(notices.count(Kind::CannotWrite), notices.count(Kind::WritingAgain));
}

struct SqliteFault {
    const char* name;
    std::function<void(FailingVfs&, const std::string& path)> arm;
    // Told while it fails; afterwards WritingAgain as well.
    std::vector<Kind> told;
    // The first record the database at the path holds in the end.
    int first;
};

class SqliteFaults : public ::testing::TestWithParam<SqliteFault> {};

// A SQLite that fails for a while: the records of the failed batches are
// kept and stored, once each, when it works again; the operator is told once
// that they cannot be stored and once that they are again.
TEST_P(SqliteFaults, FailedBatchesAreKeptAndStoredOnceLater) {
    const SqliteFault& fault = GetParam();
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    FailingVfs vfs;
    Notices notices;
    {
        RecordWriter writer(path, notices.options(std::chrono::milliseconds(5)));
        pushRange(writer, 0, 100);
        writer.flush();
        fault.arm(vfs, path);
        // Turns while it fails, each with records of its own: more than the
        // writer keeps one connection through, so a new one takes up the
        // journal that the failed syncs left.
        for (int turn = 0; turn < 12; ++turn) {
            pushRange(writer, 100 + 20 * turn, 120 + 20 * turn);
            writer.flush();
        }
        EXPECT_GT(vfs.failures(), 0);
        EXPECT_EQ(notices.kinds(), fault.told);
        vfs.heal();
        pushRange(writer, 340, 350);
        writer.flush();
        EXPECT_EQ(writer.dropped(), 0u);
    }
    EXPECT_EQ(numbersIn(path), range(fault.first, 350));
    std::vector<Kind> told = fault.told;
    told.push_back(Kind::WritingAgain);
    EXPECT_EQ(notices.kinds(), told);
    EXPECT_TRUE(setAsideFiles(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    RecordWriter, SqliteFaults,
    ::testing::Values(
        SqliteFault{"disk_full",
                    [](FailingVfs& v, const std::string&) { v.failWrites(SQLITE_FULL, -1); },
                    {Kind::CannotWrite},
                    0},
        SqliteFault{"write_error",
                    [](FailingVfs& v, const std::string&) { v.failWrites(SQLITE_IOERR_WRITE, -1); },
                    {Kind::CannotWrite},
                    0},
        // The batch's frames are in the journal when the sync fails: tried
        // again, it must not be there twice.
        SqliteFault{"sync_error",
                    [](FailingVfs& v, const std::string&) { v.failSyncs(SQLITE_IOERR_FSYNC, -1); },
                    {Kind::CannotWrite},
                    0},
        // Deleted, and no new database can be made (the folder no longer
        // writable): the records wait for one.
        SqliteFault{"deleted_and_cannot_start_again",
                    [](FailingVfs& v, const std::string& path) {
                        fs::remove(path);
                        v.failOpens(SQLITE_CANTOPEN, -1);
                    },
                    {Kind::Removed, Kind::CannotWrite},
                    100}),
    [](const ::testing::TestParamInfo<SqliteFault>& info) { return std::string(info.param.name); });

// A SQLite that never works again: the queue and the kept records are bounded,
// what they cannot hold is counted and reported, and the writer still ends at
// once, counting what it could not store.
TEST(RecordWriter, ANeverWritableDatabaseCountsItsLossesAndStillEnds) {
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    FailingVfs vfs;
    Notices notices;
    std::uint64_t lastDropped = 0;
    RecordWriter::Options options = notices.options(std::chrono::milliseconds(5));
    options.capacity = 64;
    auto inner = options.notice;
    options.notice = [&, inner](const RecordNotice& n) {
        inner(n);
        if (n.kind == Kind::Dropped) lastDropped = n.dropped;  // writer thread; read after join
    };
    {
        RecordWriter writer(path, std::move(options));
        pushRange(writer, 0, 10);
        writer.flush();
        vfs.failWrites(SQLITE_FULL, -1);
        for (int n = 10; n < 1010; ++n) {
            writer.push(sampleRecord(n));
            if (n % 50 == 0) writer.flush();
        }
        writer.flush();
        // At most the capacity is kept; the rest already counted.
        EXPECT_GE(writer.dropped(), 1000u - 2 * 64);
    }
    vfs.heal();
    // Everything after the first ten is lost, and all of it counted.
    EXPECT_EQ(numbersIn(path), range(0, 10));
    EXPECT_EQ(lastDropped, 1000u);
    EXPECT_EQ(notices.count(Kind::CannotWrite), 1u);
    EXPECT_EQ(notices.count(Kind::WritingAgain), 0u);
}

}  // namespace
}  // namespace veltra
