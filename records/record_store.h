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
    // Calls each for every matching record, in time order.
    void forEach(const RecordQuery& query, const std::function<void(const TestRecord&)>& each);

    // 0 when never reset.
    std::int64_t countersResetMs();
    void setCountersResetMs(std::int64_t ms);
    // The counters of every record at or after sinceMs.
    YieldCounter loadYield(std::int64_t sinceMs);

private:
    explicit RecordStore(sqlite3* db);
    void exec(const char* sql);
    [[noreturn]] void fail(const std::string& doing);

    sqlite3* db_;
    sqlite3_stmt* insert_ = nullptr;
};

}  // namespace veltra
