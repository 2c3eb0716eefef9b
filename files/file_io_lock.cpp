// Data-file locks on POSIX systems: open-file-description locks (which NFS carries as
// byte-range locks), else flock. Both belong to the open file, not to the process, so two
// threads of one process exclude each other too, and both end when the process ends.
#include "file_io_lock.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

}  // namespace

int TryLockFile(int fd, bool exclusive) {
#if defined(F_OFD_SETLK)
    struct flock fl{};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    if (errno == EAGAIN || errno == EACCES) return 0;
    if (errno != EINVAL) return -1;  // EINVAL: a kernel without these locks
#endif
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

DataFileLock::DataFileLock(const std::string& utf8Path, Mode mode, bool createMissing) : path_(utf8Path) {
    held_ = true;  // unless the wait runs out below
    if (path_.empty()) return;
    if (!ResolveLinks(path_, file_)) file_.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds());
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
            if (mode == Mode::kExclusive && exclusive && !h->exclusive) held_ = false;
            return;
        }
        int got = TryLockFile(fd, exclusive);
        if (got == 0) {
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline) {
                held_ = false;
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
