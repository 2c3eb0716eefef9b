// Data-file locks on POSIX systems: an open-file-description lock on the whole file (which NFS
// carries as a byte-range lock) and a flock beside it, so that programs that lock either way
// are kept out. Both belong to the open file, not to the process, so two threads of one
// process exclude each other too, a descriptor of the same open file (the one a save keeps)
// holds both, and both end when the process ends.
//
// Where flock is itself a byte-range lock on the server (NFS, SMB, 9P) the two would be one
// lock taken twice through one open file, which such a system may make wait on itself; there
// the record lock alone is taken, and it keeps out the flock programs as well, as their flock
// is the same lock on the server.
#include "file_io_lock.h"
#include "last_failure.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

namespace kestrix::detail {
namespace {

// Sleeps a little longer each time, up to 32 ms, with some spread so that waiting
// processes do not poll in step.
void Pause(int round) {
    long ms = 1L << (round < 5 ? round : 5);
    long spread = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    struct timespec ts{};
    ts.tv_sec = 0;
    ts.tv_nsec = ms * 1000000L + spread;
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

#if defined(F_OFD_SETLK)
// True on the file systems whose flock is a byte-range lock on the whole file.
bool FlockIsRecordLock(int fd) {
#if defined(__linux__)
    struct statfs fs{};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<std::uint32_t>(fs.f_type)) {
        case 0x6969u:      // NFS
        case 0x517Bu:      // SMB
        case 0xFF534D42u:  // CIFS
        case 0xFE534D42u:  // SMB2
        case 0x01021997u:  // 9P
            return true;
        default: break;
    }
#else
    (void)fd;
#endif
    return false;
}
#endif

}  // namespace

int TryLockFile(int fd, bool exclusive) {
#if defined(F_OFD_SETLK)
    struct flock fl{};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
        if (FlockIsRecordLock(fd) || ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 1;
        if (errno != EWOULDBLOCK) return 1;  // a file system without flock: the record lock keeps the others out
        // A program that locks with flock holds it: let go of the record lock and wait as for any holder.
        KeepErrno keep;
        fl.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &fl);
        return 0;
    }
    if (errno == EAGAIN || errno == EACCES) return 0;
    if (errno != EINVAL) return -1;  // EINVAL: a kernel without these locks
#endif
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

DataFileLock::DataFileLock(const std::string& utf8Path, Mode mode, bool createMissing, int waitMs) : path_(utf8Path) {
    held_ = true;  // unless the wait runs out below
    if (path_.empty()) return;
    if (!ResolveLinks(path_, file_)) file_.clear();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs >= 0 ? waitMs : LockWaitMilliseconds());
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int round = 0;; ++round) {
        bool exclusive = mode == Mode::kExclusive;
        bool created = false;
        int fd = ::open(path_.c_str(), (exclusive ? O_RDWR : O_RDONLY) | kFlags);
        if (fd < 0 && exclusive && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            exclusive = false;
            fd = ::open(path_.c_str(), O_RDONLY | kFlags);
        }
        if (fd < 0 && errno == ENOENT && createMissing && mode == Mode::kExclusive) {
            std::string target;
            if (ResolveLinks(path_, target)) {
                fd = CreateForLock(target, kFlags);
                if (fd < 0 && errno == EEXIST) continue;  // another process made it just now
                created = fd >= 0;
                exclusive = true;
            }
        }
        // Nothing to lock (a missing file, one that cannot be opened): the load says so.
        if (fd < 0) return;
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        // What a killed first write left is taken over as made here.
        if (createMissing && exclusive && IsLeftByFirstWrite(st)) created = true;
        if (HeldLock* h = FindHeldLock(st.st_dev, st.st_ino)) {
            ::close(fd);
            lock_ = h;
            borrowed_ = true;
            // A shared lock of this thread cannot become exclusive without letting go.
            if (mode == Mode::kExclusive && exclusive && !h->exclusive) {
                held_ = false;
                SetFailure(FailureCause::kLocked, path_, 0, "this thread holds it for reading only");
            }
            return;
        }
        int got = TryLockFile(fd, exclusive);
        if (got == 0) {
            ::close(fd);
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                held_ = false;
                NoteLockWaitRanOut(path_, std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
                errno = EWOULDBLOCK;
                return;
            }
            Pause(round);
            continue;
        }
        // Locked (or on a file system without locks, where it goes on as before). A save
        // may have put another file under the name while we waited: that one is the file.
        struct stat now{};
        if (got == 1 && (::stat(path_.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
            ::close(fd);
            continue;
        }
        Take(st.st_dev, st.st_ino, fd, exclusive, created);
        return;
    }
}

void DataFileLock::Release() {
    if (!lock_ || borrowed_) return;
    int fd = static_cast<int>(own_.handle);
    if (created_) {
        // The empty file made to hold the lock goes again unless a save filled it.
        struct stat mine{}, named{};
        if (::fstat(fd, &mine) == 0 && mine.st_size == 0 && ::stat(path_.c_str(), &named) == 0 &&
            named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
            std::string target;
            if (ResolveLinks(path_, target)) ::unlink(target.c_str());
        }
    }
    Unregister();
    ::close(fd);
    lock_ = nullptr;
}

}  // namespace kestrix::detail
