// What data-file locks share on every system: the wait, this thread's list of the locks it
// holds, and a lock's taking into that list and its leaving it.
#include "file_io_lock.h"
#include "last_failure.h"

#include <atomic>
#include <cerrno>
#include <vector>

namespace kestrix::detail {
namespace {

std::atomic<int> gWaitMs{30000};

thread_local std::vector<HeldLock*> tHeld;

}  // namespace

int LockWaitMilliseconds() { return gWaitMs.load(); }

int SetLockWaitMilliseconds(int ms) { return gWaitMs.exchange(ms); }

void NoteLockWaitRanOut(const std::string& path, long long waitedMs) {
    if (Failure* f = SetFailure(FailureCause::kLocked, path, EWOULDBLOCK)) f->waitedMs = waitedMs;
}

HeldLock* FindHeldLock(std::uint64_t device, std::uint64_t file) {
    for (HeldLock* h : tHeld)
        if (h->device == device && h->file == file) return h;
    return nullptr;
}

HeldLock* FindHeldLockByName(const std::string& path) {
    for (HeldLock* h : tHeld)
        if (!path.empty() && h->path == path) return h;
    return nullptr;
}

void DataFileLock::Take(std::uint64_t device, std::uint64_t file, long long handle, bool exclusive, bool created) {
    own_.device = device;
    own_.file = file;
    own_.handle = handle;
    own_.exclusive = exclusive;
    own_.path = file_;
    own_.created = created;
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
