#pragma once
// The test records database (SQLite): one connection, used by one thread.
//
// Schema version 1: table schema_version(version); table records (one row per
// TestRecord: time_ms, serial_number, device_type, head_row, head_col, verdict,
// above, below, pearson, raw as 64 bytes of little-endian values, setup);
// table settings(name, value) with "counters_reset_ms". WAL journal,
// synchronous FULL: a commit is on the disk when it returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "records/test_record.h"
#include "records/yield.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veltra {

class RecordStoreError : public std::runtime_error {
public:
    RecordStoreError(const std::string& what, bool damaged)
        : std::runtime_error(what), damaged_(damaged) {}
    // The file is not a database, or a damaged one.
    bool damaged() const { return damaged_; }

private:
    bool damaged_;
};

struct RecordQuery {
    std::optional<std::int64_t> sinceMs;  // time >= since
    std::optional<std::int64_t> untilMs;  // time < until
    std::optional<int> row;               // with col: one head
    std::optional<int> col;
};

class RecordStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens for writing, creating the folder and the database as needed.
    // Throws RecordStoreError (damaged() for a file that is no sound database).
    static std::unique_ptr<RecordStore> openForWriting(const std::string& path);
    // Opens an existing database for reading; nullptr when there is none.
    // Throws RecordStoreError.
    static std::unique_ptr<RecordStore> openForReading(const std::string& path);

    // Moves path (and its -wal and -shm files) aside to
    // "<path>.damaged-YYYYMMDDTHHMMSSZ" (with "-N" when taken). Returns the new
    // name; throws RecordStoreError when it cannot be moved.
    static std::string setAside(const std::string& path);

    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // All in one transaction; nothing is stored when it throws.
    void insert(std::span<const TestRecord> records);

    // Whether a record of the same time, tester, head, verdict and set-up is
    // stored: after a commit that failed, the journal may hold it all the same.
    bool holds(const TestRecord& record);

    // Whether the path still names the file this connection writes. SQLite
    // goes on committing into a file deleted, replaced or cut short under it
    // (its pages are cached, its journal is apart), so the writer asks after
    // each commit. Cheap: one stat and a 16-byte read.
    enum class FileState {
        Same,
        Gone,      // deleted: commits go to a file no one will see again
        Replaced,  // the path names another file now
        Damaged,   // cut shorter than it was, or its header overwritten
    };
    FileState checkFile();
    // For a file deleted or replaced under it: SQLite keeps a moved file's
    // journal when it closes (it cannot fold it into a file it no longer
    // finds), and the database next opened at the path would take that journal
    // for its own. Removes the journal files this connection made, if the path
    // still names them.
    void removeOwnJournal();
    // Calls each for every matching record, in time order.
    void forEach(const RecordQuery& query, const std::function<void(const TestRecord&)>& each);

    // 0 when never reset.
    std::int64_t countersResetMs();
    void setCountersResetMs(std::int64_t ms);
    // The counters of every record at or after sinceMs.
    YieldCounter loadYield(std::int64_t sinceMs);

private:
    explicit RecordStore(sqlite3* db);
    void watch(const std::string& path);
    void exec(const char* sql);
    [[noreturn]] void fail(const std::string& doing);

    sqlite3* db_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* holds_ = nullptr;
    // The file opened for writing, as first seen and at its largest: SQLite
    // never makes a records file shorter (nothing is deleted, no vacuum).
    std::string path_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t largest_ = 0;
    std::uint64_t walInode_ = 0;
    std::uint64_t shmInode_ = 0;
};

}  // namespace veltra
