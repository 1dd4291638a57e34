/*
 * Wraps the process's default SQLite VFS in a registered replacement whose files are shims: each
 * file block holds a ShimFile header followed by the real VFS's own file struct, and the I/O
 * methods pass through to that struct. Writes, syncs and opens first call take() on their Fault,
 * and a nonzero code from it is returned instead of calling through. The constructor copies the
 * real VFS, points open and the VFS-level calls at forwarders that use the real VFS, and registers
 * the copy as the default. The destructor puts the real one back.
 */
#include "tests/records/failing_vfs.h"

#include <cstddef>
#include <stdexcept>

namespace veltra::testing {

namespace {

// Our file: the real one's struct follows it in the same block.
struct ShimFile {
    // base must come first so that SQLite's sqlite3_file pointer and the ShimFile pointer are the
    // same address, which the reinterpret_casts below depend on.
    sqlite3_file base;
    FailingVfs* owner;
    // Points just past this struct, into the extra bytes that szOsFile reserves for the real VFS's
    // file.
    sqlite3_file* real;
};

// Both helpers read the header shimOpen wrote, so they hold only for files opened through this
// VFS.
sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
FailingVfs& ownerOf(sqlite3_file* f) { return *reinterpret_cast<ShimFile*>(f)->owner; }

int shimClose(sqlite3_file* f) {
    sqlite3_file* real = realOf(f);
    // The real file's pMethods is null when its open failed or was never tried because of an
    // injected open fault, so there is nothing to close.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int shimRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    return realOf(f)->pMethods->xRead(realOf(f), out, n, at);
}
int shimWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    // An armed write fault returns its code with the real file untouched, so SQLite sees it as its
    // own I/O error.
    if (const int code = ownerOf(f).take(ownerOf(f).write_)) return code;
    return realOf(f)->pMethods->xWrite(realOf(f), data, n, at);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int shimSync(sqlite3_file* f, int flags) {
    // As with writes, an armed sync fault returns before the real xSync is reached.
    if (const int code = ownerOf(f).take(ownerOf(f).sync_)) return code;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int shimLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int shimUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int shimCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int shimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), at, p);
}

// Version 3 means the table includes the shared-memory and memory-map entries; each one forwards
// to the real file's method of the same name.
const sqlite3_io_methods kMethods = {
    3,
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReservedLock,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    shimShmMap,
    shimShmLock,
    shimShmBarrier,
    shimShmUnmap,
    shimFetch,
    shimUnfetch,
};

// The VFS-level overload: the constructor sets pAppData to this FailingVfs.
FailingVfs& ownerOf(sqlite3_vfs* vfs) { return *static_cast<FailingVfs*>(vfs->pAppData); }

int shimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    FailingVfs& owner = ownerOf(vfs);
    // SQLite hands in a block of szOsFile bytes, laid out as the ShimFile followed by the real
    // file at shim + 1. Both pMethods are cleared first, so an open that fails leaves SQLite
    // nothing to close.
    auto* shim = reinterpret_cast<ShimFile*>(f);
    shim->base.pMethods = nullptr;
    shim->owner = &owner;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->real->pMethods = nullptr;
    // An armed open fault returns before any real file exists, and base.pMethods stays null.
    if (const int code = owner.take(owner.open_)) return code;
    // The real VFS is passed rather than the shim, so the real xOpen finds its own pAppData.
    const int rc = owner.real_->xOpen(owner.real_, name, shim->real, flags, outFlags);
    // SQLite calls xClose only on a file whose pMethods is set.
    if (shim->real->pMethods) shim->base.pMethods = &kMethods;
    // A real open that set pMethods but still returned an error keeps the shim methods, so its
    // close reaches the real file.
    return rc;
}

}  // namespace

FailingVfs::FailingVfs() {
    // nullptr asks SQLite for the current default VFS; that is the one wrapped here and restored
    // by the destructor.
    real_ = sqlite3_vfs_find(nullptr);
    if (!real_) throw std::runtime_error("no SQLite VFS");
    // Starting from a copy keeps fields such as mxPathname as the real VFS has them; the lines
    // below replace only what must differ.
    vfs_ = *real_;
    vfs_.zName = "veltra-failing";
    // For example, if the real VFS needs 120 bytes per file, SQLite allocates sizeof(ShimFile) +
    // 120, so the real struct fits right after the header.
    vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = shimOpen;
    // The real VFS's own calls find their app data in the real VFS.
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int dirSync) {
        return ownerOf(v).real_->xDelete(ownerOf(v).real_, name, dirSync);
    };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
        return ownerOf(v).real_->xAccess(ownerOf(v).real_, name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
        return ownerOf(v).real_->xFullPathname(ownerOf(v).real_, name, n, out);
    };
    // The dynamic-loading calls are not forwarded.
    vfs_.xDlOpen = nullptr;
    vfs_.xDlError = nullptr;
    vfs_.xDlSym = nullptr;
    vfs_.xDlClose = nullptr;
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
        return ownerOf(v).real_->xRandomness(ownerOf(v).real_, n, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) {
        return ownerOf(v).real_->xSleep(ownerOf(v).real_, us);
    };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) {
        return ownerOf(v).real_->xCurrentTime(ownerOf(v).real_, out);
    };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
        return ownerOf(v).real_->xGetLastError(ownerOf(v).real_, n, out);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
        return ownerOf(v).real_->xCurrentTimeInt64(ownerOf(v).real_, out);
    };
    // Version 2 ends the table at xCurrentTimeInt64, so SQLite does not consult the system-call
    // hooks set to null below.
    vfs_.iVersion = 2;
    vfs_.xSetSystemCall = nullptr;
    vfs_.xGetSystemCall = nullptr;
    vfs_.xNextSystemCall = nullptr;
    // Passing 1 makes this the default, so every connection opened without naming a VFS goes
    // through it.
    if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("no VFS registered");
}

FailingVfs::~FailingVfs() {
    // Unregistering and then registering real_ with 1 makes the original the default again.
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
}

void FailingVfs::arm(Fault& fault, int code, int times) {
    fault.code.store(code);
    // A negative times means no limit: take never counts down a negative left.
    fault.left.store(times);
}

void FailingVfs::heal() {
    // With every code back at SQLITE_OK, take returns at once without reading left.
    for (Fault* f : {&write_, &sync_, &open_}) arm(*f, SQLITE_OK, 0);
}

// Example: armed with SQLITE_FULL and times 2, the first two calls move left from 2 to 1 to 0 and
// return SQLITE_FULL, and the third sees 0 and returns SQLITE_OK.
int FailingVfs::take(Fault& fault) {
    const int code = fault.code.load();
    if (code == SQLITE_OK) return SQLITE_OK;
    int left = fault.left.load();
    while (left != 0) {
        // On failure, compare_exchange_weak reloads left, so a concurrent take or a spurious
        // failure retries with the current count. A negative left fails without being decremented.
        if (left < 0 || fault.left.compare_exchange_weak(left, left - 1)) {
            // Counts each call that was made to fail; failures() reports the total.
            failures_.fetch_add(1);
            return code;
        }
    }
    return SQLITE_OK;
}

}  // namespace veltra::testing
