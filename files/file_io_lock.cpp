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
//
// Here are the lock's steps on POSIX (system.h); the wait is written once in data_file_lock.cpp.
#include "file_io.h"
#include "held_locks.h"
#include "keep_errno.h"
#include "system.h"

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

constexpr int kLockFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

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

// The empty file a lock makes for a new data file carries a mark (its times at the epoch),
// so that the one a killed first write leaves is known for what it is: no data file.
// Creates target so, exclusively (EEXIST when it is there), opened for reading and writing
// with extra flags, marked before it appears under its name where the file system allows
// (else at once after).
int CreateForLock(const std::string& target, int flags) {
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
#if defined(O_TMPFILE)
    // Made nameless, marked, then given its name: no moment shows an unmarked empty file.
    int fd = ::open(os::DirName(target).c_str(), O_TMPFILE | O_RDWR | flags, 0666);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::futimens(fd, epoch) == 0 &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        KeepErrno keep;
        ::close(fd);
        if (errno == EEXIST) return -1;
    }
#endif
    int made = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | flags, 0666);
    if (made >= 0) ::futimens(made, epoch);
    return made;
}

}  // namespace

bool os::IsLeftByFirstWrite(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_mtim.tv_sec == 0 && st.st_mtim.tv_nsec == 0;
}

int TryLockFile(long long handle, bool exclusive) {
    const int fd = static_cast<int>(handle);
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

bool os::LockName(const std::string& path, std::string& file) {
    if (!ResolveLinks(path, file)) file.clear();
    return true;
}

long long os::OpenToLock(const std::string& path, bool write, OpenRefusal& why) {
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | kLockFlags);
    if (fd >= 0) why = OpenRefusal::kNone;
    else if (errno == EACCES || errno == EPERM || errno == EROFS) why = OpenRefusal::kDenied;
    else if (errno == ENOENT) why = OpenRefusal::kMissing;
    else why = OpenRefusal::kOther;
    return fd;
}

long long os::CreateToLock(const std::string& path, bool& exists) {
    exists = false;
    std::string target;
    if (!ResolveLinks(path, target)) return -1;
    const int fd = CreateForLock(target, kLockFlags);
    exists = fd < 0 && errno == EEXIST;
    return fd;
}

// With some spread, so that waiting processes do not poll in step.
void os::PauseFor(int ms) {
    long spread = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    struct timespec ts{};
    ts.tv_sec = 0;
    ts.tv_nsec = ms * 1000000L + spread;
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void os::RemoveUnfilled(const HeldLock& lock, const std::string& path) {
    struct stat mine{}, named{};
    if (::fstat(static_cast<int>(lock.handle), &mine) == 0 && mine.st_size == 0 && ::stat(path.c_str(), &named) == 0 &&
        named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
        std::string target;
        if (ResolveLinks(path, target)) ::unlink(target.c_str());
    }
}

void os::CloseLock(long long handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

}  // namespace kestrix::detail
