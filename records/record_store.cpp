/*
 * Stores test records in an SQLite file and watches that the file at its path stays the one being
 * written. Opening for writing runs these steps in order: check the header, create the folder,
 * open, set WAL and FULL sync, run quick_check, create the schema, check the version, record the
 * file's identity with watch, and prepare the insert and look-up statements. Opening for reading
 * only opens read-only and checks the version, so later file checks report nothing. Every SQLite
 * failure becomes a RecordStoreError, flagged damaged when its primary code is corrupt or
 * not-a-database.
 */
#include "records/record_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace veltra {

namespace {

// Only the low byte (the primary code) is compared, so every extended variant of a corruption or
// not-a-database code also counts as damage.
bool damagedCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A prepared statement finalised on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A failed prepare leaves stmt_ null, so operator bool reports the failure and the
        // destructor's sqlite3_finalize does nothing; finalising a null statement is a no-op.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Gives the current UTC time in compact ISO 8601 form with no separators (16 characters plus NUL,
// well inside the buffer); gmtime_r keeps it off the shared static struct that gmtime uses.
std::string compactUtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// Binds the 11 parameters in the column order of the insert. A record with no tester binds the
// fields of a default-built TesterIdentity, so the NOT NULL text columns still get a value.
void bindRecord(sqlite3_stmt* s, const TestRecord& r) {
    static const TesterIdentity kNone;
    const TesterIdentity& tester = r.tester ? *r.tester : kNone;
    sqlite3_bind_int64(s, 1, r.timeMs);
    // SQLITE_TRANSIENT makes SQLite copy the text, because the string may not outlive the step.
    sqlite3_bind_text(s, 2, tester.serialNumber.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, tester.deviceType.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 4, r.row);
    sqlite3_bind_int(s, 5, r.col);
    // SQLITE_STATIC tells SQLite not to copy, so the verdict text must stay valid until the
    // statement is rebound or reset.
    sqlite3_bind_text(s, 6, VerdictText(r.verdict), -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 7, r.above);
    sqlite3_bind_int64(s, 8, r.below);
    if (!r.pearson) {
        sqlite3_bind_null(s, 9);
    } else if (std::isnan(*r.pearson)) {
        // SQLite stores a NaN as NULL, which would read as "test off".
        sqlite3_bind_text(s, 9, "NaN", -1, SQLITE_STATIC);
    } else {
        sqlite3_bind_double(s, 9, *r.pearson);
    }
    if (r.raw) {
        // Each 16-bit channel value is stored little-endian: a value of 0x1234 becomes the bytes
        // 0x34 then 0x12. forEach reverses this and accepts only a blob of exactly this size.
        std::uint8_t bytes[2 * kHeadChannels];
        for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
            bytes[2 * ch] = static_cast<std::uint8_t>((*r.raw)[ch] & 0xFF);
            bytes[2 * ch + 1] = static_cast<std::uint8_t>((*r.raw)[ch] >> 8);
        }
        sqlite3_bind_blob(s, 10, bytes, sizeof bytes, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(s, 10);
    }
    // The fingerprint's 64 bits as a signed integer (SQLite has no unsigned).
    sqlite3_bind_int64(s, 11, static_cast<std::int64_t>(r.setup));
}

std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* text = sqlite3_column_text(s, i);
    // sqlite3_column_text returns null for a NULL column, and that becomes an empty string instead
    // of a crash in the string constructor.
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// 15 characters plus the terminating NUL make the 16 bytes that both header checks compare in
// full.
const char kHeader[16] = "SQLite format 3";  // with its NUL

// An empty or missing file is a database to be; anything else starts with
// SQLite's header.
bool hasDatabaseHeader(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened here, whether missing or unreadable, passes, which leaves the
    // real error to sqlite3_open_v2.
    if (f == nullptr) return true;
    char start[16] = {};
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    // A non-empty file shorter than 16 bytes fails, as does any mismatch in the first 16 bytes.
    return n == 0 || (n == sizeof start && std::memcmp(start, kHeader, sizeof start) == 0);
}

}  // namespace

// Takes the handle even when the open failed; sqlite3_open_v2 hands back a handle on most
// failures, and it must still be closed, which the destructor does.
RecordStore::RecordStore(sqlite3* db) : db_(db) {}

RecordStore::~RecordStore() {
    // The statements are finalised before the close; otherwise sqlite3_close_v2 would keep the
    // connection alive until they were.
    sqlite3_finalize(insert_);
    sqlite3_finalize(holds_);
    sqlite3_close_v2(db_);
}

void RecordStore::fail(const std::string& doing) {
    const int code = sqlite3_extended_errcode(db_);
    // Reads the connection's latest error, so it must be called before any other SQLite call on
    // db_ overwrites it.
    throw RecordStoreError(doing + ": " + sqlite3_errmsg(db_), damagedCode(code));
}

void RecordStore::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return;
    // sqlite3_exec allocates its message with SQLite's allocator, so it is copied and then
    // released with sqlite3_free; with no message, the text for the return code is used instead.
    const std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw RecordStoreError(text, damagedCode(rc) || damagedCode(sqlite3_extended_errcode(db_)));
}

std::unique_ptr<RecordStore> RecordStore::openForWriting(const std::string& path) {
    // A file that is no database at all is left untouched, journal and all:
    // SQLite would tidy its journal away when the failed connection closes.
    if (!hasDatabaseHeader(path)) throw RecordStoreError(path + " is not a database", true);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // For a bare file name the parent path is empty and no folder is made.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) throw RecordStoreError("cannot create " + folder.string() + ": " + ec.message(), false);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The store owns the handle before rc is checked, so when fail throws, the unique_ptr closes
    // the connection.
    std::unique_ptr<RecordStore> store(new RecordStore(db));
    if (rc != SQLITE_OK) store->fail("cannot open " + path);
    // Another connection holding the lock makes calls here wait up to 2000 ms before they return
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    // Each of these reads the file: a file that is no database fails here.
    store->exec("PRAGMA journal_mode=WAL");
    store->exec("PRAGMA synchronous=FULL");
    {
        Statement check(db, "PRAGMA quick_check");
        if (!check) store->fail("cannot check " + path);
        const int step = sqlite3_step(check.get());
        if (step != SQLITE_ROW) store->fail("cannot check " + path);
        // quick_check returns one row reading "ok" for a sound file, otherwise rows describing the
        // problems. Only the first row is reported, and it is thrown as damaged so the caller may
        // set the file aside.
        if (columnText(check.get(), 0) != "ok") {
            throw RecordStoreError(path + " is damaged: " + columnText(check.get(), 0), true);
        }
    }
    // BEGIN IMMEDIATE takes the write lock at once, so two writers opening together cannot both
    // insert a version row. The guarded INSERT puts version 1 only into an empty table. If a
    // statement fails, the throw destroys the store, and closing a connection rolls back its open
    // transaction.
    store->exec(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);"
        "INSERT INTO schema_version(version) SELECT 1 WHERE NOT EXISTS"
        " (SELECT 1 FROM schema_version);"
        "CREATE TABLE IF NOT EXISTS records("
        " id INTEGER PRIMARY KEY,"
        " time_ms INTEGER NOT NULL,"
        " serial_number TEXT NOT NULL,"
        " device_type TEXT NOT NULL,"
        " head_row INTEGER NOT NULL,"
        " head_col INTEGER NOT NULL,"
        " verdict TEXT NOT NULL,"
        " above INTEGER NOT NULL,"
        " below INTEGER NOT NULL,"
        " pearson REAL,"
        " raw BLOB,"
        " setup INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS records_by_time ON records(time_ms);"
        "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value);"
        "COMMIT;");
    {
        Statement version(db, "SELECT max(version) FROM schema_version");
        if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
            store->fail("cannot read the schema version of " + path);
        }
        const int v = sqlite3_column_int(version.get(), 0);
        // A file from another schema version is not flagged damaged, so it is reported instead of
        // being set aside.
        if (v != kSchemaVersion) {
            throw RecordStoreError(path + " has schema version " + std::to_string(v) +
                                       ", this program knows " + std::to_string(kSchemaVersion),
                                   false);
        }
    }
    // Runs after the schema transaction so that the journal files it records exist.
    store->watch(path);
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO records(time_ms, serial_number, device_type, head_row,"
                           " head_col, verdict, above, below, pearson, raw, setup)"
                           " VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &store->insert_, nullptr) != SQLITE_OK) {
        store->fail("cannot prepare the record insert");
    }
    // Compares only identity columns, not above, below, pearson or raw, so a record counts as held
    // even when those differ.
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM records WHERE time_ms = ? AND serial_number = ?"
                           " AND device_type = ? AND head_row = ? AND head_col = ?"
                           " AND verdict = ? AND setup = ? LIMIT 1",
                           -1, &store->holds_, nullptr) != SQLITE_OK) {
        store->fail("cannot prepare the record look-up");
    }
    return store;
}

std::unique_ptr<RecordStore> RecordStore::openForReading(const std::string& path) {
    std::error_code ec;
    // An error from exists also yields false, so an unreachable path reads as no database.
    if (!std::filesystem::exists(path, ec)) return nullptr;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<RecordStore> store(new RecordStore(db));
    if (rc != SQLITE_OK) store->fail("cannot open " + path);
    sqlite3_busy_timeout(db, 2000);
    // A file without a schema_version table fails this prepare; path_ is never set here, so
    // checkFile reports Same and removeOwnJournal does nothing for a reading store.
    Statement version(db, "SELECT max(version) FROM schema_version");
    if (!version) store->fail("cannot read " + path);
    if (sqlite3_step(version.get()) != SQLITE_ROW) store->fail("cannot read " + path);
    const int v = sqlite3_column_int(version.get(), 0);
    if (v != kSchemaVersion) {
        throw RecordStoreError(path + " has schema version " + std::to_string(v) +
                                   ", this program knows " + std::to_string(kSchemaVersion),
                               false);
    }
    return store;
}

std::string RecordStore::setAside(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string stem = path + ".damaged-" + compactUtcNow();
    std::string target = stem;
    std::error_code ec;
    // When the stamped name is taken, it tries stem-2, then stem-3 and so on, until a name is
    // free.
    for (int n = 2; fs::exists(target, ec); ++n) target = stem + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) throw RecordStoreError("cannot move " + path + " aside: " + ec.message(), true);
    // Its journal goes with it: a new database must not pick it up.
    for (const char* suffix : {"-wal", "-shm"}) {
        // The return value is the main file's new name; the journal files follow it under the same
        // suffixes.
        if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, target + suffix, ec);
    }
    return target;
}

void RecordStore::insert(std::span<const TestRecord> records) {
    // An empty batch returns without opening a transaction.
    if (records.empty()) return;
    exec("BEGIN IMMEDIATE");
    for (const TestRecord& r : records) {
        // Reset before binding, because the previous step left the statement finished.
        sqlite3_reset(insert_);
        bindRecord(insert_, r);
        if (sqlite3_step(insert_) != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(db_);
            const std::string message = sqlite3_errmsg(db_);
            // Resets the failed statement before ROLLBACK so that no active statement holds the
            // transaction; the code and message are taken first, because both calls can replace
            // them.
            sqlite3_reset(insert_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw RecordStoreError("cannot store a record: " + message, damagedCode(code));
        }
    }
    sqlite3_reset(insert_);
    try {
        exec("COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open, so it is rolled back before the error is
        // rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool RecordStore::holds(const TestRecord& r) {
    static const TesterIdentity kNone;
    const TesterIdentity& tester = r.tester ? *r.tester : kNone;
    sqlite3_reset(holds_);
    sqlite3_bind_int64(holds_, 1, r.timeMs);
    sqlite3_bind_text(holds_, 2, tester.serialNumber.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(holds_, 3, tester.deviceType.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(holds_, 4, r.row);
    sqlite3_bind_int(holds_, 5, r.col);
    sqlite3_bind_text(holds_, 6, VerdictText(r.verdict), -1, SQLITE_STATIC);
    sqlite3_bind_int64(holds_, 7, static_cast<std::int64_t>(r.setup));
    const int step = sqlite3_step(holds_);
    // Read before the reset, which can change the connection's error state.
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(holds_);
    if (step == SQLITE_ROW) return true;
    if (step == SQLITE_DONE) return false;
    throw RecordStoreError(std::string("cannot look a record up: ") + sqlite3_errstr(code),
                           damagedCode(code));
}

void RecordStore::watch(const std::string& path) {
    // The header is on the disk by now: switching to WAL wrote the first page.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail("cannot see " + path);
    // largest_ starts at the current size; checkFile only ever raises it.
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    largest_ = st.st_size;
    // The schema's transaction made the journal files.
    struct stat wal {};
    // An inode left at 0 (journal file absent) makes removeOwnJournal skip that file.
    if (::stat((path + "-wal").c_str(), &wal) == 0) walInode_ = wal.st_ino;
    struct stat shm {};
    if (::stat((path + "-shm").c_str(), &shm) == 0) shmInode_ = shm.st_ino;
}

void RecordStore::removeOwnJournal() {
    if (path_.empty()) return;
    const std::pair<const char*, std::uint64_t> own[] = {{"-wal", walInode_}, {"-shm", shmInode_}};
    for (const auto& [suffix, inode] : own) {
        const std::string name = path_ + suffix;
        struct stat st {};
        // Deletes only when the path still names the very file this connection made (same device
        // as the database and same inode), so a newer database's journal at the same path is kept.
        if (inode != 0 && ::stat(name.c_str(), &st) == 0 && st.st_dev == device_ &&
            st.st_ino == inode) {
            ::unlink(name.c_str());
        }
    }
}

RecordStore::FileState RecordStore::checkFile() {
    if (path_.empty()) return FileState::Same;  // opened for reading
    // Opening once and using fstat and pread on the same descriptor ensures the identity and the
    // header bytes come from the same file.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Anything but a missing file (a folder made unreadable) says nothing
        // about the file itself; the commits tell.
        return errno == ENOENT ? FileState::Gone : FileState::Same;
    }
    struct stat st {};
    char start[16] = {};
    const bool seen = ::fstat(fd, &st) == 0;
    const ssize_t n = seen ? ::pread(fd, start, sizeof start, 0) : 0;
    ::close(fd);
    // A failed fstat tells nothing about the file, so it reports Same and leaves the decision to
    // the next check.
    if (!seen) return FileState::Same;
    if (st.st_dev != device_ || st.st_ino != inode_) return FileState::Replaced;
    // Example: largest_ is 8192 and the file is now 4096 bytes, so it reports Damaged. A file that
    // grew to 12288 bytes with an intact header raises largest_ to 12288.
    if (st.st_size < largest_ || n != static_cast<ssize_t>(sizeof start) ||
        std::memcmp(start, kHeader, sizeof start) != 0) {
        return FileState::Damaged;
    }
    largest_ = st.st_size;
    return FileState::Same;
}

void RecordStore::forEach(const RecordQuery& q,
                          const std::function<void(const TestRecord&)>& each) {
    Statement s(db_,
                "SELECT time_ms, serial_number, device_type, head_row, head_col, verdict, above,"
                " below, pearson, raw, setup FROM records"
                " WHERE time_ms >= ?1 AND time_ms < ?2"
                " AND (?3 IS NULL OR head_row = ?3) AND (?4 IS NULL OR head_col = ?4)"
                " ORDER BY time_ms, id");
    if (!s) fail("cannot read the records");
    // An absent bound becomes the int64 extreme, so every time passes that side of the range.
    sqlite3_bind_int64(s.get(), 1, q.sinceMs.value_or(std::numeric_limits<std::int64_t>::min()));
    sqlite3_bind_int64(s.get(), 2, q.untilMs.value_or(std::numeric_limits<std::int64_t>::max()));
    // An unbound parameter is NULL, and "?3 IS NULL" then matches every row.
    if (q.row) sqlite3_bind_int(s.get(), 3, *q.row);
    if (q.col) sqlite3_bind_int(s.get(), 4, *q.col);
    // One identity object per tester, as the recorder shares them.
    std::shared_ptr<const TesterIdentity> last;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = s.get();
        TestRecord r;
        r.timeMs = sqlite3_column_int64(st, 0);
        TesterIdentity tester{columnText(st, 1), columnText(st, 2)};
        // Only consecutive rows with the same tester share one object: testers A, B, A give three
        // objects.
        if (!last || *last != tester) last = std::make_shared<const TesterIdentity>(tester);
        r.tester = last;
        r.row = sqlite3_column_int(st, 3);
        r.col = sqlite3_column_int(st, 4);
        // Unknown verdict text is read as NoData, whereas loadYield skips such rows.
        r.verdict = VerdictFromText(columnText(st, 5)).value_or(HeadVerdict::NoData);
        r.above = static_cast<std::uint32_t>(sqlite3_column_int64(st, 6));
        r.below = static_cast<std::uint32_t>(sqlite3_column_int64(st, 7));
        switch (sqlite3_column_type(st, 8)) {
            case SQLITE_NULL: break;
            // Text in this column can only be the "NaN" that bindRecord writes; REAL and INTEGER
            // values are both read as a double.
            case SQLITE_TEXT: r.pearson = std::numeric_limits<double>::quiet_NaN(); break;
            default: r.pearson = sqlite3_column_double(st, 8);
        }
        if (sqlite3_column_type(st, 9) == SQLITE_BLOB &&
            sqlite3_column_bytes(st, 9) == 2 * static_cast<int>(kHeadChannels)) {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 9));
            ChannelValues raw{};
            for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
                raw[ch] = static_cast<std::uint16_t>(bytes[2 * ch] | (bytes[2 * ch + 1] << 8));
            }
            r.raw = raw;
        }
        // Casting back to unsigned restores the bits that bindRecord stored as signed.
        r.setup = static_cast<std::uint64_t>(sqlite3_column_int64(st, 10));
        each(r);
    }
    if (rc != SQLITE_DONE) fail("cannot read the records");
}

std::int64_t RecordStore::countersResetMs() {
    Statement s(db_, "SELECT value FROM settings WHERE name = 'counters_reset_ms'");
    if (!s) fail("cannot read the settings");
    const int rc = sqlite3_step(s.get());
    // The value column has no declared type; sqlite3_column_int64 converts whatever is stored. A
    // missing row gives 0.
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE) fail("cannot read the settings");
    return 0;
}

void RecordStore::setCountersResetMs(std::int64_t ms) {
    // name is the primary key, so INSERT OR REPLACE keeps a single counters_reset_ms row.
    Statement s(db_, "INSERT OR REPLACE INTO settings(name, value) VALUES('counters_reset_ms', ?)");
    if (!s) fail("cannot write the settings");
    sqlite3_bind_int64(s.get(), 1, ms);
    if (sqlite3_step(s.get()) != SQLITE_DONE) fail("cannot write the settings");
}

YieldCounter RecordStore::loadYield(std::int64_t sinceMs) {
    Statement s(db_,
                "SELECT head_row, head_col, verdict FROM records WHERE time_ms >= ?"
                " ORDER BY time_ms, id");
    if (!s) fail("cannot read the records");
    sqlite3_bind_int64(s.get(), 1, sinceMs);
    YieldCounter counter;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        // Rows with verdict text that no verdict matches are left out of the counts.
        const auto verdict = VerdictFromText(columnText(s.get(), 2));
        if (verdict) {
            counter.add(sqlite3_column_int(s.get(), 0), sqlite3_column_int(s.get(), 1), *verdict);
        }
    }
    if (rc != SQLITE_DONE) fail("cannot read the records");
    return counter;
}

}  // namespace veltra
