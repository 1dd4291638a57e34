#pragma once
// The hand-off from the acquisition to the database: push() copies a record
// into a bounded queue under a mutex held only for that copy, and a writer
// thread of its own takes the whole queue at least every commitInterval and
// stores it in one transaction. The acquisition thread never touches the disk
// and never waits for the writer.
//
// A full queue (the disk far behind, or not writable) drops the new record and
// counts it; the writer reports the count. A batch that failed to commit
// (disk full, an I/O error, a lock, a folder that cannot be written) stays with
// the writer and is tried again at the next turn, up to the queue's capacity
// of such records (then the oldest are counted as lost). What is still not
// stored when the writer ends is counted as lost too, and reported.
//
// A batch counts as stored only when, after its commit, the path still names
// the sound file it went into. A database that turns out damaged (at the
// start, at a write, or cut short or overwritten under way) is set aside under
// a new name and a fresh one is started; one deleted or replaced under way is
// left to whoever did it and the file now at the path (a fresh one when none)
// is used. Either way the batch goes into the new one. Notices (on the writer
// thread, each once per event) tell whoever shows them.
//
// The destructor stores everything pushed before it (one attempt, so it ends
// promptly) and joins the writer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/record_store.h"
#include "records/test_record.h"
#include "records/yield.h"

namespace veltra {

struct RecordNotice {
    enum class Kind {
        // The database was damaged: moved aside to detail, a fresh one started.
        SetAside,
        // Records cannot be stored (detail says why); they are kept and tried again.
        CannotWrite,
        // Storing works again after CannotWrite.
        WritingAgain,
        // The database (path in detail) was deleted or replaced while in use;
        // records go on into the database now at that path.
        Removed,
        // Records were lost (the queue full, or not stored by the end):
        // dropped records in all so far.
        Dropped,
    };
    Kind kind = Kind::CannotWrite;
    std::string detail;
    std::uint64_t dropped = 0;
};

class RecordWriter {
public:
    struct Options {
        std::size_t capacity = 1u << 16;
        std::chrono::milliseconds commitInterval{250};
        // Writer thread: something the operator should hear of.
        std::function<void(const RecordNotice&)> notice;
        // Writer thread: the yield table after each commit and each reset.
        std::function<void(const YieldTable&)> yield;
    };

    RecordWriter(std::string path, Options options);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Any thread. False when the queue was full and the record was dropped.
    bool push(const TestRecord& record);
    // Any thread: the counters start again from now (kept in the database).
    void resetCounters();
    // Any thread: returns once everything pushed before it has been through a
    // commit (stored, or failed and kept for the next turn).
    void flush();

    std::uint64_t dropped() const { return dropped_.load(); }
    const std::string& path() const { return path_; }

private:
    void run();
    // Writer thread: the database, opened (or started afresh) when needed.
    RecordStore* store();
    void store(std::vector<TestRecord>& batch);
    // After a commit into a file that is no longer the path's: false when the
    // writer cannot go on this turn.
    bool startAgain(RecordStore::FileState state);
    bool setAsideNow();
    void cannotWrite(const std::string& why);
    void publishYield();
    void tell(RecordNotice::Kind kind, std::string detail);

    const std::string path_;
    const Options options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::vector<TestRecord> queue_;  // guarded by mutex_
    bool stop_ = false;              // guarded by mutex_
    bool resetRequested_ = false;    // guarded by mutex_
    std::uint64_t flushWanted_ = 0;  // guarded by mutex_: flush tickets asked
    std::uint64_t flushDone_ = 0;    // guarded by mutex_: flush tickets served
    std::atomic<std::uint64_t> dropped_{0};

    // Writer thread only.
    std::unique_ptr<RecordStore> store_;
    std::vector<TestRecord> pending_;  // failed to commit, tried again
    YieldCounter yield_;
    std::int64_t resetMs_ = 0;
    bool failing_ = false;
    bool resetOwed_ = false;  // a counters' reset that failed, tried again
    // Commits failed in a row; while above 0, the batch may be stored already.
    int failedTurns_ = 0;
    std::uint64_t droppedTold_ = 0;

    std::thread thread_;  // last: starts once everything above is built
};

}  // namespace veltra
