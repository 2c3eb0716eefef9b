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
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/held_locks.h"
#include "files/keep_errno.h"
#include "files/system.h"
#include "files/temp_names.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    const int fd = AgainWhileMissing(path, [&] { return ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | kLockFlags); });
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

// ---- The lock file

namespace {

// A lock file whose time (or, when it holds none, whose modification time) is older than this
// is taken as left by a holder that is gone: no operation holds a data file that long.
constexpr long long kLockFileStaleSeconds = 600;

struct LockFileHolder {
    TempOrigin origin;
    long long time = -1;
    std::string token;
};

std::string LockFileText(const TempOrigin& me, long long time, const std::string& token) {
    return "kestrix data-file lock\nmachine " + me.host + "\nspace " + std::to_string(me.space) + "\nprocess " +
           std::to_string(me.pid) + "\ntime " + std::to_string(time) + "\ntoken " + token + "\n";
}

// The lock file's text (up to 4 KiB) and its modification time; false when it cannot be read.
bool ReadLockFile(const std::string& path, std::string& text, long long& modified) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    char buf[4096];
    ssize_t n = ::fstat(fd, &st) == 0 ? ::read(fd, buf, sizeof buf) : -1;
    ::close(fd);
    if (n < 0) return false;
    text.assign(buf, static_cast<std::size_t>(n));
    modified = static_cast<long long>(st.st_mtime);
    return true;
}

LockFileHolder ParseLockFile(const std::string& text) {
    LockFileHolder h;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "machine") h.origin.host = value;
        else if (key == "space") h.origin.space = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "process") h.origin.pid = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "time") h.time = std::strtoll(value.c_str(), nullptr, 10);
        else if (key == "token") h.token = value;
    }
    return h;
}

// Gone: a process of this machine and namespace that no longer runs, or a lock file too old.
bool HolderGone(const LockFileHolder& h, long long modified) {
    const TempOrigin me = ThisProcess();
    if (h.origin.host == me.host && h.origin.space == me.space && me.space != 0 && h.origin.pid > 0 &&
        h.origin.pid <= INT_MAX)
        return ::kill(static_cast<pid_t>(h.origin.pid), 0) == -1 && errno == ESRCH;
    const long long since = h.time >= 0 ? h.time : modified;
    return std::time(nullptr) - since > kLockFileStaleSeconds;
}

std::string DescribeHolder(const LockFileHolder& h) {
    std::string who = "machine " + (h.origin.host.empty() ? std::string("unknown") : h.origin.host);
    if (h.origin.pid) who += ", process " + std::to_string(h.origin.pid);
    if (h.time >= 0) {
        const std::time_t t = static_cast<std::time_t>(h.time);
        struct tm utc{};
        char when[32] = {};
        if (::gmtime_r(&t, &utc) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc))
            who += ", since " + std::string(when);
    }
    return who;
}

}  // namespace

bool os::LocksStayOnMachine(const std::string& dir) {
#if defined(__linux__)
    struct statfs fs{};
    return ::statfs(dir.c_str(), &fs) == 0 && static_cast<std::uint32_t>(fs.f_type) == 0x65735546u;  // FUSE
#else
    (void)dir;
    return false;
#endif
}

os::LockFileTry os::TakeLockFile(const std::string& target, std::string& token, std::string& holder) {
    const std::string path = Join(DirName(target), LockFileName(BaseName(target)));
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(RandomValue()));
    token = tag;
    const std::string text = LockFileText(ThisProcess(), static_cast<long long>(std::time(nullptr)), token);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (::close(fd) == 0 && written) return LockFileTry::kTaken;
            ::unlink(path.c_str());
            holder = "a lock file that could not be written";
            return LockFileTry::kHeld;  // tried again
        }
        // sshfs tells a lock file that is there as EPERM (the server's plain failure).
        const int why = errno;
        std::string seen;
        long long modified = 0;
        if (!ReadLockFile(path, seen, modified)) {
            if (why != EEXIST && (why == EACCES || why == EPERM || why == EROFS)) return LockFileTry::kCannot;
            holder = "a lock file that is going";
            return LockFileTry::kHeld;  // removed just now, or not ours to read: looked at again
        }
        const LockFileHolder h = ParseLockFile(seen);
        holder = DescribeHolder(h);
        if (!HolderGone(h, modified)) return LockFileTry::kHeld;
        // Taken over by moving it aside first: of several that found it gone, one moves it.
        const std::string aside = path + "." + token;
        if (::rename(path.c_str(), aside.c_str()) != 0) return LockFileTry::kHeld;
        std::string moved;
        if (!ReadLockFile(aside, moved, modified) || moved != seen) {
            // A live holder's, made in the moment between: it goes back.
            if (::link(aside.c_str(), path.c_str()) != 0 && errno != EEXIST) ::rename(aside.c_str(), path.c_str());
            ::unlink(aside.c_str());
            return LockFileTry::kHeld;
        }
        ::unlink(aside.c_str());
    }
    return LockFileTry::kHeld;
}

void os::ReleaseLockFile(const std::string& target, const std::string& token) {
    const std::string path = Join(DirName(target), LockFileName(BaseName(target)));
    std::string text;
    long long modified = 0;
    if (ReadLockFile(path, text, modified) && ParseLockFile(text).token == token) ::unlink(path.c_str());
}

}  // namespace kestrix::detail
