// The file layer on POSIX systems: whole-file reads, the checks before a save, the steps of
// the atomic save (system.h) and the copy of an unreadable data file.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/file_version.h"
#include "files/held_locks.h"
#include "files/in_place_save.h"
#include "files/keep_errno.h"
#include "files/read_to_end.h"
#include "files/system.h"
#include "files/temp_names.h"
#include "files/unreadable_copy.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace kestrix::detail {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int RealExchange(const char* a, const char* b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
}

// A new file gets its name by a second name (link) here.
int NoRenameNew(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// True when every lock on files in dir is one of this system's own (a local disk, not a
// file system shared over the network), so that a free lock proves that no process holds
// the file, whatever host or namespace of process ids made it.
bool LocksAreLocal(const std::string& dir) {
    struct statfs fs{};
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    static constexpr unsigned long kShared[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x00C36400,  // Ceph
        0x65735546,  // FUSE
        0x01021997,  // 9P
        0x5346414F,  // AFS
        0x73757245,  // Coda
        0x01161970,  // GFS2
        0x7461636F,  // OCFS2
        0x0BD00BD0,  // Lustre
    };
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    for (unsigned long shared : kShared)
        if (type == shared) return false;
    return true;
}

// Whether the system's protection of links in shared folders lets this user follow the link
// at path (lstat gave link): not in a folder that is sticky and writable by all, or the
// link is this user's or the folder owner's.
bool MayFollow(const std::string& path, const struct stat& link) {
    struct stat folder{};
    if (::stat(os::DirName(path).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Every folder on the way to path that is named by a link: each must be one MayFollow lets through.
bool FoldersMayBeFollowed(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat st{};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !MayFollow(folder, st)) return false;
    }
    return true;
}

// No write bit at all means read-only, whoever asks (root passes access() anyway);
// otherwise the file must be one this user may write. When not, errno says why as the
// system told it (EROFS for a read-only file system).
bool Writable(const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return (errno = EACCES, false);
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Where caches may still show a file that another machine replaced (FUSE mounts such as sshfs
// keep a file's pages and attributes by its name), a writer that holds the lock file reads the
// file through a second name of its own, which nothing has cached yet; the name goes with this.
class FreshName {
public:
    explicit FreshName(const std::string& path) : path_(path) {
        held_ = FindHeldLockByName(path);
        if (!held_ || !held_->freshReads) return;
        const std::string name = os::Join(
            os::DirName(path), TempName(TempPrefix(os::BaseName(path)), ThisProcess(), os::RandomValue()));
        if (::link(path.c_str(), name.c_str()) == 0) link_ = name;
    }
    ~FreshName() {
        if (!link_.empty()) ::unlink(link_.c_str());
    }
    FreshName(const FreshName&) = delete;
    FreshName& operator=(const FreshName&) = delete;

    const std::string& path() const { return link_.empty() ? path_ : link_; }
    // The lock the file is read under, when read through the second name (its identity differs there).
    HeldLock* lock() const { return link_.empty() ? nullptr : held_; }

private:
    const std::string& path_;
    std::string link_;
    HeldLock* held_ = nullptr;
};

}  // namespace

std::string os::DirName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string os::BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string os::Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::uint64_t os::RandomValue() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        static std::uint64_t counter = 0;
        auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        v = ticks ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    }
    return v;
}

// Certainly dead: a temporary of this host and namespace of process ids whose process is gone;
// one whose lock is free where locks are this system's (a save locks its temporary from the
// start, and the lock ends with its process); else one that is older than any save takes and
// that no open file locks.
void os::RemoveStrayTemporaries(const FileOps& ops, const std::string& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const TempOrigin me = ThisProcess();
    int local = -1;  // looked up at the first temporary that needs it
    while (struct dirent* e = ::readdir(d)) {
        TempOrigin origin;
        TempKind kind = ParseTempName(e->d_name, prefix, origin);
        if (kind == TempKind::kNone) continue;
        const std::string path = Join(dir, e->d_name);
        if (kind == TempKind::kKnown && origin.host == me.host && origin.space == me.space && me.space != 0) {
            if (origin.pid > 0 && origin.pid <= INT_MAX && ::kill(static_cast<pid_t>(origin.pid), 0) == -1 &&
                errno == ESRCH)
                ops.unlink(path.c_str());
            continue;
        }
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Earlier versions did not lock their temporaries from the start: only age tells for those.
        if (kind == TempKind::kKnown && local < 0) local = LocksAreLocal(dir) ? 1 : 0;
        const bool byLock = kind == TempKind::kKnown && local == 1;
        if (!byLock && std::time(nullptr) - st.st_mtime < kForeignTempAgeSeconds) continue;
        int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        // Locked, and still the file of that name: its writer is gone. A writer that made the
        // file but had not locked it yet finds it taken and makes another.
        struct stat locked{}, named{};
        if (TryLockFile(fd, true) == 1 && ::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            ops.unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// A folder that cannot be opened or a file system without folder flushes is taken as it is.
bool os::FlushFolder(const FileOps& ops, const std::string& dir) {
    int fd = ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return true;
    bool ok = ops.fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    KeepErrno keep;
    ops.close(fd);
    return ok;
}

// Symbolic links on the last component are followed (a relative link target counts from the
// link's folder), each only where the system's protection of links in shared folders would
// follow it, also for the links among the folders on the way.
bool os::Resolve(const std::string& path, std::string& out, bool& refused) {
    refused = false;
    std::string cur = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (!FoldersMayBeFollowed(cur)) {
            refused = true;
            errno = EACCES;
            return false;
        }
        struct stat st{};
        if (::lstat(cur.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            out = cur;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = cur;
            return true;
        }
        if (!MayFollow(cur, st)) {
            refused = true;
            errno = EACCES;
            return false;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlink(cur.c_str(), target.data(), target.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) >= target.size()) {  // the link changed under us: read it again
            continue;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) return false;
        cur = target[0] == '/' ? target : Join(DirName(cur), target);
    }
    errno = ELOOP;
    return false;
}

TempOrigin ThisProcess() {
    static const std::string host = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
        return HostTag(name);
    }();
    static const std::uint64_t space = [] {
        struct stat st{};
        return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
    }();
    return TempOrigin{host, space, static_cast<std::uint64_t>(::getpid())};
}

std::uint64_t os::FileSizeLimit() {
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

FileOps os::RealFileOps() {
    return FileOps{&RealOpen, &::write, &::fsync, &::close, &::rename, &::unlink, &RealExchange, &::link, &NoRenameNew};
}

bool os::MayReappear(const std::string& path) { return LocksStayOnMachine(DirName(path)); }

bool os::VersionOfPath(const std::string& path, FileVersion& version) {
    const FreshName fresh(path);
    const int fd = ::open(fresh.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    VersionHash hash;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) hash.Add(buf, static_cast<std::size_t>(n));
        if (n == 0) break;
        if (n < 0 && errno != EINTR) {
            KeepErrno keep;
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    version = hash.Result();
    return true;
}

bool os::IdentityOfOpen(long long handle, FileIdentity& id) {
    struct stat st{};
    if (::fstat(static_cast<int>(handle), &st) != 0) return false;
    id = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), S_ISREG(st.st_mode),
                      IsLeftByFirstWrite(st)};
    return true;
}

bool os::IdentityOfPath(const std::string& path, FileIdentity& id) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), S_ISREG(st.st_mode),
                      IsLeftByFirstWrite(st)};
    return true;
}

bool ReadWholeFile(const std::string& utf8Path, std::string& out, int& err, FileVersion* version) {
    out.clear();
    err = 0;
    // Non-blocking, so that a FIFO under the name does not hang the caller; it is
    // refused below as every file that is not a regular file.
    const FreshName fresh(utf8Path);
    int fd = os::AgainWhileMissing(
        utf8Path, [&] { return ::open(fresh.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    if (os::IsLeftByFirstWrite(st)) {
        err = ENOENT;  // no data file yet
        ::close(fd);
        return false;
    }
    const bool read = ReadToEnd(out, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, err,
                                [&](char* buf, std::size_t size, std::size_t& got) {
                                    for (;;) {
                                        ssize_t n = ::read(fd, buf, size);
                                        if (n >= 0) {
                                            got = static_cast<std::size_t>(n);
                                            return true;
                                        }
                                        if (errno != EINTR) {
                                            err = errno;
                                            return false;
                                        }
                                    }
                                });
    ::close(fd);
    // What a locked operation loaded, to tell later whether the file changed since.
    if (read) {
        HeldLock* held = fresh.lock() ? fresh.lock() : FindHeldLock(st.st_dev, st.st_ino);
        if (held || version) {
            const FileVersion v = VersionOf(out);
            if (held) held->version = v;
            if (version) *version = v;
        }
    }
    return read;
}

bool IsRegularFile(const std::string& utf8Path) {
    struct stat st{};
    return ::stat(utf8Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !os::IsLeftByFirstWrite(st);
}

bool os::WriteInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, HeldLock* held) {
    InPlaceCalls calls;
    calls.open = [&] { return ops.open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0); };
    calls.read = [](int fd, std::string& out) {
        struct stat st{};
        if (::fstat(fd, &st) != 0) return false;
        int err = 0;
        std::uint64_t at = 0;
        const bool read = ReadToEnd(out, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, err,
                                    [&](char* buf, std::size_t size, std::size_t& got) {
                                        for (;;) {
                                            ssize_t n = ::pread(fd, buf, size, static_cast<off_t>(at));
                                            if (n >= 0) {
                                                got = static_cast<std::size_t>(n);
                                                at += got;
                                                return true;
                                            }
                                            if (errno != EINTR) {
                                                err = errno;
                                                return false;
                                            }
                                        }
                                    });
        if (!read) errno = err;
        return read;
    };
    calls.reserve = [](int fd, std::uint64_t oldSize, std::uint64_t newSize) {
        if (newSize > FileSizeLimit()) {
            errno = EFBIG;
            return false;
        }
        if (newSize <= oldSize) return true;
#if defined(FALLOC_FL_KEEP_SIZE)
        // Blocks for the new bytes, the file's size left as it is until they are written.
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize)) == 0)
            return true;
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
#else
        (void)fd;
#endif
        return true;  // a file system that cannot reserve: the write finds out, and the old bytes go back
    };
    calls.rewind = [](int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; };
    calls.cut = [](int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; };
    return SaveInPlace(ops, target, content, held ? &held->version : nullptr, calls);
}

bool MayReplace(const std::string& utf8Path) {
    std::string target;
    if (utf8Path.empty() || !ResolveLinks(utf8Path, target)) return false;
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
    return !S_ISREG(st.st_mode) || Writable(target, st);
}

bool os::ExamineTarget(const std::string& target, SaveTarget& old) {
    struct stat st{};
    old.exists = ::stat(target.c_str(), &st) == 0;
    if (!old.exists) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return (errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL, false);
    if (!Writable(target, st)) return false;
    old.identified = true;
    old.device = st.st_dev;
    old.file = st.st_ino;
    old.owner = st.st_uid;
    old.group = st.st_gid;
    old.mode = st.st_mode & 07777;
    return true;
}

int os::OpenTemporary(const FileOps& ops, const std::string& temp, bool replacing) {
    return ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
}

// Locked from the start: a later save can tell it from a dead one, and the lock moves with
// the content. Another save that found it unlocked in the moment between removes it (it
// holds the lock, or the name is gone).
bool os::ClaimTemporary(int fd, const std::string& temp) {
    if (TryLockFile(fd, true) == 0) return false;
    struct stat mine{}, named{};
    return ::fstat(fd, &mine) == 0 && ::lstat(temp.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
           mine.st_dev == named.st_dev;
}

bool os::KeepMetadata(int fd, const SaveTarget& old) {
    if (!old.exists) return true;
    // The owner first: a change of owner clears set-id bits that the mode then restores.
    if (::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0 && errno != EPERM &&
        errno != EINVAL)
        return false;
    return ::fchmod(fd, static_cast<mode_t>(old.mode)) == 0;
}

// The lock belongs to the open file: a copy of the descriptor keeps it once the temporary is closed.
bool os::CarryLock(int fd, const std::string&, long long& carrier) {
    carrier = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return carrier >= 0;
}

bool os::MoveOver(const FileOps& ops, const std::string& temp, const std::string& target, HeldLock*) {
    return ops.rename(temp.c_str(), target.c_str()) == 0;
}

void os::IdentifyMoved(long long carrier, const std::string&, HeldLock& held) {
    FileIdentity now;
    IdentityOfOpen(carrier, now);
    held.device = now.device;
    held.file = now.file;
}

bool KeepUnreadableCopy(const std::string& utf8Path, std::string* copyName) {
    const FileOps& ops = CurrentFileOps();
    // The copy may be read by whoever could read the original, nobody else.
    struct stat st{};
    const bool known = ::stat(utf8Path.c_str(), &st) == 0;
    const mode_t mode = known ? (st.st_mode & 0666) : 0600;
    // An empty file holds no bytes to keep: the one this thread's lock made for a new data
    // file, one a killed first write left, one an administrator made for the data to come
    // (in a folder where the copy could not be made, it would keep the file from ever filling).
    if (known && st.st_size == 0) return true;
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(utf8Path, bytes, err)) return (errno = err, false);  // the read tells why, not what ran after

    const std::string base = UnreadableCopyBase(utf8Path);

    std::string copy;
    if (!WriteNewFile(ops, base, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode, bytes, copy)) return false;
    os::FlushFolder(ops, os::DirName(copy));
    if (copyName) *copyName = copy;
    return true;
}

}  // namespace kestrix::detail