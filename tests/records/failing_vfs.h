#pragma once
// A SQLite VFS that passes everything to the one it replaces as the default,
// but fails the next N writes, syncs or opens with a code of the test's
// choosing: the disk full, an I/O error, a folder that cannot be written.
// While it lives, connections opened anywhere in the process use it.

#include <sqlite3.h>

#include <atomic>

namespace veltra::testing {

class FailingVfs {
public:
    FailingVfs();
    ~FailingVfs();
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;

    // times < 0: until told otherwise.
    void failWrites(int code, int times) { arm(write_, code, times); }
    void failSyncs(int code, int times) { arm(sync_, code, times); }
    void failOpens(int code, int times) { arm(open_, code, times); }
    void heal();

    // Calls failed so far.
    int failures() const { return failures_.load(); }

    struct Fault {
        std::atomic<int> code{SQLITE_OK};
        std::atomic<int> left{0};
    };
    // SQLITE_OK, or the code this call fails with.
    int take(Fault& fault);

    Fault write_;
    Fault sync_;
    Fault open_;
    sqlite3_vfs* real_ = nullptr;

private:
    static void arm(Fault& fault, int code, int times);

    sqlite3_vfs vfs_{};
    std::atomic<int> failures_{0};
};

}  // namespace veltra::testing
