// The data-file lock, written once over the steps each system gives (system.h): the wait,
// this thread's list of the locks it holds, and a lock's taking into that list and its
// leaving it.
#include "files/data_file_lock.h"
#include "files/last_failure.h"
#include "files/system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

namespace kestrix::detail {
namespace {

std::atomic<int> gWaitMs{30000};

thread_local std::vector<HeldLock*> tHeld;

}  // namespace

int LockWaitMilliseconds() { return gWaitMs.load(); }

int SetLockWaitMilliseconds(int ms) { return gWaitMs.exchange(ms); }

HeldLock* FindHeldLock(std::uint64_t device, std::uint64_t file) {
    for (HeldLock* h : tHeld)
        if (!h->absent && h->device == device && h->file == file) return h;
    return nullptr;
}

HeldLock* FindHeldLockByName(const std::string& path) {
    for (HeldLock* h : tHeld)
        if (!path.empty() && h->path == path) return h;
    return nullptr;
}

DataFileLock::DataFileLock(const std::string& utf8Path, Mode mode, IfMissing ifMissing, int waitMs) : path_(utf8Path) {
    const bool createMissing = ifMissing == IfMissing::kCreateEmpty && mode == Mode::kExclusive;
    held_ = true;  // unless the wait runs out below
    if (path_.empty() || !os::LockName(path_, file_)) return;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs >= 0 ? waitMs : LockWaitMilliseconds());
    // False once the wait has run out (the failure says who held the file, when known).
    auto mayWait = [&](const std::string& holder) {
        const auto now = std::chrono::steady_clock::now();
        if (now < deadline) return true;
        held_ = false;
        const long long waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        if (Failure* f = SetFailure(FailureCause::kLocked, path_, EWOULDBLOCK, holder.empty() ? "" : "held by " + holder))
            f->waitedMs = waitedMs;
        errno = EWOULDBLOCK;
        return false;
    };
    // Where locks do not reach the other machines, writers take the lock file beside the data
    // file as well (a lock this thread holds on the file has it already).
    bool wantLockFile = mode == Mode::kExclusive && !file_.empty() && !FindHeldLockByName(file_) &&
                        os::LocksStayOnMachine(os::DirName(file_));
    for (int round = 0;; ++round) {
        if (wantLockFile) {
            std::string holder;
            const os::LockFileTry got = os::TakeLockFile(file_, lockFileToken_, holder);
            if (got == os::LockFileTry::kHeld) {
                if (!mayWait(holder)) return;
                os::PauseFor(1 << (round < 5 ? round : 5));
                continue;
            }
            wantLockFile = false;
            lockFile_ = got == os::LockFileTry::kTaken;
        }
        bool exclusive = mode == Mode::kExclusive;
        bool created = false;
        os::OpenRefusal why = os::OpenRefusal::kNone;
        long long h = os::OpenToLock(path_, exclusive, why);
        if (h == -1 && exclusive && why == os::OpenRefusal::kDenied) {
            exclusive = false;
            h = os::OpenToLock(path_, false, why);
        }
        if (h == -1 && why == os::OpenRefusal::kMissing && ifMissing == IfMissing::kSaveMakesIt &&
            mode == Mode::kExclusive && !file_.empty()) {
            if (FindHeldLockByName(file_)) return;  // this thread's, noted already
            Take(0, 0, -1, true, false, true);
            return;
        }
        if (h == -1 && why == os::OpenRefusal::kMissing && createMissing) {
            bool exists = false;
            h = os::CreateToLock(path_, exists);
            if (h == -1 && exists) continue;  // another process made it just now
            created = h != -1;
            exclusive = true;
        }
        // Nothing to lock (a missing file, one that cannot be opened): the load says so.
        if (h == -1) return;
        os::FileIdentity id;
        if (!os::IdentityOfOpen(h, id) || !id.regular) {
            os::CloseLock(h);
            return;
        }
        // What a killed first write left is taken over as made here.
        if (ifMissing != IfMissing::kLockNothing && exclusive && id.leftByFirstWrite) created = true;
        if (HeldLock* held = FindHeldLock(id.device, id.file)) {
            os::CloseLock(h);
            lock_ = held;
            borrowed_ = true;
            // A shared lock of this thread cannot become exclusive without letting go.
            if (mode == Mode::kExclusive && exclusive && !held->exclusive) {
                held_ = false;
                SetFailure(FailureCause::kLocked, path_, 0, "this thread holds it for reading only");
            }
            return;
        }
        if (TryLockFile(h, exclusive) == 0) {
            os::CloseLock(h);
            if (!mayWait({})) return;
            // A little longer each time, up to 32 ms.
            os::PauseFor(1 << (round < 5 ? round : 5));
            continue;
        }
        // Locked (or on a file system without locks, where it goes on as before). A save
        // may have put another file under the name while we waited: that one is the file.
        os::FileIdentity named;
        if (!os::IdentityOfPath(path_, named) || named.device != id.device || named.file != id.file) {
            os::CloseLock(h);
            continue;
        }
        Take(id.device, id.file, h, exclusive, created);
        return;
    }
}

void DataFileLock::Release() {
    if (lock_ && !borrowed_) {
        // The empty file made to hold the lock goes again unless a save filled it.
        if (created_) os::RemoveUnfilled(own_, path_);
        Unregister();
        os::CloseLock(own_.handle);
        lock_ = nullptr;
    }
    if (lockFile_) os::ReleaseLockFile(file_, lockFileToken_);
    lockFile_ = false;
}

void DataFileLock::Take(std::uint64_t device, std::uint64_t file, long long handle, bool exclusive, bool created,
                        bool absent) {
    own_.device = device;
    own_.file = file;
    own_.handle = handle;
    own_.exclusive = exclusive;
    own_.path = file_;
    own_.created = created;
    own_.absent = absent;
    own_.freshReads = lockFile_;
    lock_ = &own_;
    created_ = created;
    tHeld.push_back(&own_);
    registry_ = &tHeld;
}

void DataFileLock::Unregister() {
    auto& held = *static_cast<std::vector<HeldLock*>*>(registry_);
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (*it == &own_) {
            held.erase(it);
            break;
        }
    }
}

DataFileLock::~DataFileLock() { Release(); }

FileVersion DataFileLock::Version() const { return lock_ ? lock_->version : FileVersion{}; }

}  // namespace kestrix::detail
