#include "records/record_writer.h"

#include "records/record_store.h"
#include "records/time_text.h"

namespace veltra {
namespace {

// After failed commits: a journal that a connection took up as committed may
// hold some of the batch, which must not be stored twice. The yield still
// counts the whole batch, as none of it was counted when it failed.
void insertMissing(RecordStore& store, std::span<const TestRecord> batch) {
    std::vector<TestRecord> missing;
    missing.reserve(batch.size());
    for (const TestRecord& r : batch) {
        if (!store.holds(r)) missing.push_back(r);
    }
    store.insert(missing);
}

}  // namespace

RecordWriter::RecordWriter(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    queue_.reserve(options_.capacity);
    thread_ = std::thread([this] { run(); });
}

RecordWriter::~RecordWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool RecordWriter::push(const TestRecord& record) {
    bool wakeWriter = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= options_.capacity) {
            dropped_.fetch_add(1);
            return false;
        }
        queue_.push_back(record);
        // Half full: the writer should not wait out its interval.
        wakeWriter = queue_.size() == options_.capacity / 2;
    }
    if (wakeWriter) wake_.notify_one();
    return true;
}

void RecordWriter::resetCounters() {
    {
        std::lock_guard lock(mutex_);
        resetRequested_ = true;
    }
    wake_.notify_one();
}

void RecordWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++flushWanted_;
    wake_.notify_one();
    flushed_.wait(lock, [&] { return flushDone_ >= ticket; });
}

void RecordWriter::tell(RecordNotice::Kind kind, std::string detail) {
    if (!options_.notice) return;
    RecordNotice n;
    n.kind = kind;
    n.detail = std::move(detail);
    n.dropped = dropped_.load();
    options_.notice(n);
}

RecordStore* RecordWriter::store() {
    if (store_) return store_.get();
    try {
        store_ = RecordStore::openForWriting(path_);
    } catch (const RecordStoreError& e) {
        if (!e.damaged()) throw;
        const std::string aside = RecordStore::setAside(path_);
        tell(RecordNotice::Kind::SetAside, aside);
        store_ = RecordStore::openForWriting(path_);
    }
    resetMs_ = store_->countersResetMs();
    yield_ = store_->loadYield(resetMs_);
    publishYield();
    return store_.get();
}

void RecordWriter::publishYield() {
    if (options_.yield) options_.yield(yield_.table(resetMs_));
}

void RecordWriter::cannotWrite(const std::string& why) {
    if (!failing_) tell(RecordNotice::Kind::CannotWrite, why);
    failing_ = true;
}

bool RecordWriter::setAsideNow() {
    try {
        tell(RecordNotice::Kind::SetAside, RecordStore::setAside(path_));
        return true;
    } catch (const RecordStoreError& e) {
        cannotWrite(e.what());
        return false;
    }
}

bool RecordWriter::startAgain(RecordStore::FileState state) {
    // Closing first: the connection takes its journal with it (into a deleted
    // file, or into the damaged one before that is moved aside), so the new
    // database does not pick it up.
    if (state != RecordStore::FileState::Damaged) store_->removeOwnJournal();
    store_.reset();
    if (state == RecordStore::FileState::Damaged) return setAsideNow();
    tell(RecordNotice::Kind::Removed, path_);
    return true;
}

void RecordWriter::store(std::vector<TestRecord>& batch) {
    if (!pending_.empty()) {
        // The oldest failed records make room when the writer cannot store.
        if (pending_.size() + batch.size() > options_.capacity) {
            const std::size_t excess = pending_.size() + batch.size() - options_.capacity;
            const std::size_t lost = std::min(excess, pending_.size());
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(lost));
            dropped_.fetch_add(lost);
        }
        pending_.insert(pending_.end(), batch.begin(), batch.end());
        batch.clear();
        batch.swap(pending_);
    }
    if (batch.empty()) {
        // Idle: a file deleted, replaced or damaged is seen to now rather than
        // at the next record (and a journal is not left for the next file).
        if (store_) {
            const RecordStore::FileState state = store_->checkFile();
            if (state != RecordStore::FileState::Same) startAgain(state);
        }
        return;
    }
    // Damage found, then the file set aside or gone: the batch goes into the
    // next database. A path that changes at every attempt waits for the next
    // turn.
    constexpr int kAttempts = 3;
    bool stored = false;
    for (int attempt = 0; attempt < kAttempts && !stored; ++attempt) {
        try {
            RecordStore* s = store();
            if (failedTurns_ > 0) {
                insertMissing(*s, batch);
            } else {
                s->insert(batch);
            }
            const RecordStore::FileState state = s->checkFile();
            if (state != RecordStore::FileState::Same) {
                if (!startAgain(state)) break;
                continue;
            }
            stored = true;
        } catch (const RecordStoreError& e) {
            if (e.damaged() && store_) {
                store_.reset();
                if (setAsideNow()) continue;
                break;
            }
            // The same connection tries again: after a failed sync its journal
            // may hold the batch already, and a new connection would take it
            // up as committed; this one writes over it. Only a connection that
            // keeps failing is opened afresh (a disk that went away and came
            // back); insertMissing keeps what it took up from being stored twice.
            constexpr int kTurnsBeforeReopening = 8;
            if (++failedTurns_ % kTurnsBeforeReopening == 0) store_.reset();
            cannotWrite(e.what());
            break;
        } catch (const std::exception& e) {
            store_.reset();
            cannotWrite(e.what());
            break;
        }
    }
    if (!stored) {
        if (!failing_) cannotWrite(path_ + " changed at every attempt");
        pending_.swap(batch);  // tried again at the next turn
        return;
    }
    for (const TestRecord& r : batch) {
        if (r.timeMs >= resetMs_) yield_.add(r.row, r.col, r.verdict);
    }
    batch.clear();
    failedTurns_ = 0;
    if (failing_) tell(RecordNotice::Kind::WritingAgain, {});
    failing_ = false;
    publishYield();
}

void RecordWriter::run() {
    std::vector<TestRecord> batch;
    batch.reserve(options_.capacity);
    try {
        store();
    } catch (const std::exception& e) {
        store_.reset();
        cannotWrite(e.what());
    }
    bool stopping = false;
    while (!stopping) {
        bool reset = false;
        std::uint64_t flushTicket = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, options_.commitInterval, [&] {
                return stop_ || resetRequested_ || flushWanted_ > flushDone_ ||
                       queue_.size() >= options_.capacity / 2;
            });
            batch.swap(queue_);
            queue_.reserve(options_.capacity);
            reset = resetRequested_;
            resetRequested_ = false;
            flushTicket = flushWanted_;
            stopping = stop_;
        }
        store(batch);
        batch.clear();
        if (stopping && !pending_.empty()) {
            // No next turn: what could not be stored is lost, and said so.
            dropped_.fetch_add(pending_.size());
            pending_.clear();
        }
        if (reset || resetOwed_) {
            const std::int64_t now = UtcNowMs();
            try {
                store()->setCountersResetMs(now);
                resetMs_ = now;
                yield_.clear();
                resetOwed_ = false;
                publishYield();
            } catch (const std::exception& e) {
                resetOwed_ = true;
                cannotWrite(e.what());
            }
        }
        if (const std::uint64_t d = dropped_.load(); d != droppedTold_) {
            droppedTold_ = d;
            tell(RecordNotice::Kind::Dropped, {});
        }
        {
            std::lock_guard lock(mutex_);
            flushDone_ = flushTicket;
        }
        flushed_.notify_all();
    }
}

}  // namespace veltra
