/*
 * Builds folio records, turns them into comparable text, and puts a save under strain with foreign
 * locks, dropped privileges and failing system calls. The dumps go through the field tables, so
 * two records can be compared as plain strings. The lock helpers fork child processes and talk to
 * them through pipes or exit codes. The fault injector swaps the library's table of file
 * operations for wrappers that log, count and perhaps fail a call before passing it on. Those
 * wrappers share one global state, which each new injector starts afresh.
 */
#include "reliability/reliability.h"

#include "fields/field_table.h"
#include "files/file_io.h"

#include <kestrix/base.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#if !defined(_WIN32)
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrix::test {

BcStTtInfo FolioA(const std::wstring& path, int n) { return MakeFolio(path, L"KX", n); }

BcStTtInfo FolioB(const std::wstring& path, int n) {
    // With n = 3 this builds two drawings, where FolioA builds three.
    BcStTtInfo f = MakeFolio(path, L"KX", n - 1);
    f.name = L"示例图册 第二版";
    f.projectName = L"另一工程";
    f.designDept = L"结构室";
    for (BcStFtInfo& e : f.files) {
        e.docTitle += L" 修订";
        e.revLabel = L"C";
        e.tkData.fmSize = L"A0";
        e.tkData.zheHe = 2.5;
        e.tc[0].value = L"剖面图";
        // Changes the first value of each row in both lists, so every row needs at least one
        // value.
        for (BcStRowDataS* rows : {&e.sbTable.rows, &e.clTable.rows})
            for (BcStRowData& row : *rows) row.values[0] += L" 改";
    }
    f.Init(path, L"ctx");
    return f;
}

namespace {

void Line(std::wstring& out, const wchar_t* label, const std::wstring& value) {
    out += label;
    out += L'=';
    out += value;
    out += L'\n';
}

// Every field the record stores, as its write stores it, parted by "|"; but the folio's
// "ZtSel", which the write copies from the title frame of drawing <number>-1, dumped already.
template <class R>
std::wstring Stored(const R& r) {
    std::wstring out;
    for (const fields::Field<R>& f : fields::FieldsOf<R>())
        if (f.storage != fields::kNone && !(std::is_same_v<R, BcStTtInfo> && std::string_view(f.name) == "ztSelText"))
            out += (out.empty() ? L"" : L"|") + fields::StoredText(f, r);
    return out;
}

template <class List>
void DumpList(std::wstring& out, const wchar_t* label, const List& list) {
    // Column names are left out: a read never fills them (the rows' values keep their order).
    Line(out, label, Stored(list));
    for (const BcStRowData& r : list.rows) {
        std::wstring v = Stored(r);
        for (const std::wstring& x : r.values) v += L"|" + x;
        Line(out, L"   row", v);
    }
}

}  // namespace

std::string FolioDump(const BcStTtInfo& f) {
    std::wstring out;
    Line(out, L"folio", Stored(f));
    for (const BcStFtInfo& e : f.files) {
        // The page is kept in the stored file number.
        Line(out, L"file", Stored(e) + L"|" + e.pageNumber);
        Line(out, L" frame", Stored(e.tkData));
        for (const BcStTcValue& v : e.tc) {
            Line(out, L" stamp", Stored(v));
            for (const BcStPerson& p : v.persons) Line(out, L"  person", Stored(p));
        }
        DumpList(out, L" equipment", e.sbTable);
        DumpList(out, L" material", e.clTable);
    }
    return ToUtf8(out);
}

std::string ReadBackDump(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    // A real dump starts with "folio=", so this text cannot equal one, and a comparison in a test
    // shows the cause.
    if (f.GetDataFromFile() != 1) return "read failed";
    return FolioDump(f);
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(FsPath(folder), ec)) {
        std::u8string name = e.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // The order of a directory listing is unspecified, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Temporaries(const TempDir& dir) {
    std::vector<std::string> found;
    for (const std::string& n : dir.list())
        if (n.find(".kxtmp.") != std::string::npos) found.push_back(n);
    return found;
}

std::vector<std::string> UnreadableCopies(const TempDir& dir, const std::string& name) {
    std::vector<std::string> found;
    const std::string prefix = name + ".unreadable-";
    // The match is tied to the start: for "d.xml", the name "d.xml.unreadable-1" counts and
    // "old-d.xml.unreadable-1" does not.
    for (const std::string& n : dir.list())
        if (n.compare(0, prefix.size(), prefix) == 0) found.push_back(n);
    return found;
}

int DeadPid() { return DeadProcessId(); }

#if defined(_WIN32)
ForeignLock::ForeignLock(const std::string&, Kind, bool) {}
ForeignLock::~ForeignLock() {}
int ForeignLockFree(const std::string&, ForeignLock::Kind) { return -1; }
#else
namespace {

// Takes the lock on fd the way kind says, not waiting; true when it was had.
bool TakeForeignLock(int fd, ForeignLock::Kind kind, bool exclusive) {
    if (kind == ForeignLock::Kind::kFlock) return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    // Start and length stay zero, which with SEEK_SET covers the whole file however far it grows.
    // An open-file-description lock also requires the zeroed l_pid.
    struct flock fl{};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, kind == ForeignLock::Kind::kRecord ? F_SETLK : F_OFD_SETLK, &fl) == 0;
}

}  // namespace

ForeignLock::ForeignLock(const std::string& path, Kind kind, bool exclusive) {
    // The child reports on ready whether it got the lock, then holds it until release is closed.
    // An early return leaves ok_ false.
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // A classic write lock needs a descriptor open for writing, a read lock one open for
        // reading.
        int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
        char got = fd >= 0 && TakeForeignLock(fd, kind, exclusive) ? 'y' : 'n';
        if (::write(ready[1], &got, 1) != 1) ::_exit(2);
        char c;
        // The parent sends nothing, so this blocks until end of file. The child had to close its
        // own copy of the write end first, or that end would never come.
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char got = 'n';
    // If the child dies without answering, the read returns 0 and got stays 'n'. That works
    // because the parent has closed its own write end of ready.
    ok_ = pid_ > 0 && ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
}

ForeignLock::~ForeignLock() {
    // Close before waiting: the child exits only when this end is gone, so the other order would
    // hang. After the wait the child's lock is released too.
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

int ForeignLockFree(const std::string& path, ForeignLock::Kind kind) {
    // A separate process is needed because record locks belong to a process and never conflict
    // with locks of the same one.
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        ::_exit(fd < 0 ? 2 : TakeForeignLock(fd, kind, true) ? 1 : 0);
    }
    int status = 0;
    // Exit status 2 means the file could not be opened; like a failed fork or a killed child, it
    // becomes -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return WEXITSTATUS(status);
}
#endif

// Windows has no root to give up, nor a way to watch which files are opened.
#if defined(_WIN32)
WithoutRoot::WithoutRoot() {}
WithoutRoot::~WithoutRoot() {}
OpenWatch::OpenWatch(const std::string&) {}
OpenWatch::~OpenWatch() {}
std::vector<std::string> OpenWatch::Opened() { return {}; }
#else
WithoutRoot::WithoutRoot() {
    if (::geteuid() != 0) return;
    constexpr uid_t kNobody = 65534;
    // The group goes first, since without effective root the process may no longer change it.
    ok_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    // Set even on failure, so that the destructor also undoes a change of the group alone.
    dropped_ = true;
}

WithoutRoot::~WithoutRoot() {
    if (!dropped_) return;
    // The reverse order: the user comes back first, because restoring the group needs root.
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();  // the other tests need root back
}

OpenWatch::OpenWatch(const std::string& folder) {
    // Non-blocking, so that Opened() stops at an empty queue instead of waiting for the next
    // event.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> OpenWatch::Opened() {
    std::vector<std::string> names;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<struct inotify_event*>(p);
            // Events about the folder itself carry no name and are skipped.
            if (e->len > 0) names.emplace_back(e->name);
            // len counts the padding after the name: a 16-byte header with len 16 moves on by 32.
            p += sizeof(struct inotify_event) + e->len;
        }
    }
    return names;
}
#endif

namespace {

// Global because the operations table takes plain functions, which have no object to keep this in.
struct FaultState {
    int failAt = 0;
    InjectedFaults::Mode mode = InjectedFaults::Mode::kError;
    std::size_t writeLimit = 0;
    int calls = 0;
    bool hit = false;
    bool diskFull = false;
    bool renamed = false;
    std::string failed;
    std::vector<std::string> log;
    std::map<int, std::string> objects;  // what each open descriptor is
    std::set<std::string> temporaries;   // made by this save
    kestrix::detail::FileOps real{};     // what every call does when it does not fail
};
FaultState g;

std::string ObjectOfPath(const char* path, int flags) {
    std::string p(path);
#if defined(O_DIRECTORY)  // Windows flushes no folders
    // The same folder open is named by its moment: "copy folder" until a file has been put in
    // place, "folder" afterwards.
    if (flags & O_DIRECTORY) return g.renamed ? "folder" : "copy folder";
#else
    (void)flags;
#endif
    if (p.find(".unreadable-") != std::string::npos) return "copy";
    if (p.find(".kxtmp.") != std::string::npos) return g.temporaries.count(p) ? "temporary" : "stray";
    return "other";
}

std::string ObjectOfFd(int fd) {
    auto it = g.objects.find(fd);
    return it == g.objects.end() ? "other" : it->second;
}

// Logs the call; true when it is the one to fail.
bool Fails(const std::string& what) {
    g.log.push_back(what);
    // Calls of all kinds share one count. With failAt 3, the first two pass, the third fails and
    // the fourth passes again; 0 never matches because the count starts at 1.
    if (++g.calls != g.failAt) return false;
    g.hit = true;
    g.failed = what;
    return true;
}

int Open(const char* path, int flags, mode_t mode) {
    // Recorded before the object is named, or this save's own temporary would be logged as
    // "stray".
    if ((flags & O_CREAT) && std::string(path).find(".kxtmp.") != std::string::npos) g.temporaries.insert(path);
    std::string object = ObjectOfPath(path, flags);
    if (Fails("open " + object)) {
        errno = EIO;
        return -1;
    }
    int fd = g.real.open(path, flags, mode);
    if (fd >= 0) g.objects[fd] = object;
    return fd;
}

ssize_t Write(int fd, const void* buf, size_t n) {
    // Once the disk is full, writes are logged but no longer counted.
    if (g.diskFull) {
        g.log.push_back("write " + ObjectOfFd(fd));
        errno = ENOSPC;
        return -1;
    }
    if (Fails("write " + ObjectOfFd(fd))) {
        // A planned failure on 100 bytes stores 50 and reports a short write; the next write gets
        // ENOSPC. A single byte cannot be halved, so it fails at once.
        if (g.mode == InjectedFaults::Mode::kDiskFull && n > 1) {
            g.diskFull = true;
            return g.real.write(fd, buf, n / 2);
        }
        errno = g.mode == InjectedFaults::Mode::kDiskFull ? ENOSPC : EIO;
        return -1;
    }
    // With a limit of 10, a caller writing 25 bytes in a loop sees 10, 10 and 5.
    if (g.writeLimit > 0 && n > g.writeLimit) n = g.writeLimit;
    return g.real.write(fd, buf, n);
}

int Fsync(int fd) {
    if (Fails("fsync " + ObjectOfFd(fd))) {
        errno = EIO;
        return -1;
    }
    return g.real.fsync(fd);
}

int Close(int fd) {
    std::string object = ObjectOfFd(fd);
    // The system may give this number to the next open, so the old name must not linger; it was
    // read just above for the log.
    g.objects.erase(fd);
    if (Fails("close " + object)) {
        g.real.close(fd);  // the descriptor is gone either way, as on Linux
        // Set after the real close, which could overwrite errno.
        errno = EIO;
        return -1;
    }
    return g.real.close(fd);
}

int Rename(const char* from, const char* to) {
    if (Fails("rename " + ObjectOfPath(from, 0))) {
        errno = EIO;
        return -1;
    }
    int r = g.real.rename(from, to);
    // Exchange, Link and RenameNew set this as well, since each can put the new file in place.
    if (r == 0) g.renamed = true;
    return r;
}

int Exchange(const char* a, const char* b) {
    if (Fails("exchange " + ObjectOfPath(a, 0))) {
        errno = EIO;
        return -1;
    }
    int r = g.real.exchange(a, b);
    if (r == 0) g.renamed = true;
    return r;
}

int Link(const char* from, const char* to) {
    if (Fails("link " + ObjectOfPath(from, 0))) {
        errno = EIO;
        return -1;
    }
    int r = g.real.link(from, to);
    if (r == 0) g.renamed = true;
    return r;
}

int RenameNew(const char* from, const char* to) {
    if (Fails("rename-new " + ObjectOfPath(from, 0))) {
        errno = EIO;
        return -1;
    }
    int r = g.real.renameNew(from, to);
    if (r == 0) g.renamed = true;
    return r;
}

int Unlink(const char* path) {
    if (Fails("unlink " + ObjectOfPath(path, 0))) {
        errno = EIO;
        return -1;
    }
    return g.real.unlink(path);
}

}  // namespace

InjectedFaults::InjectedFaults(int failAt, Mode mode, std::size_t writeLimit) {
    g = FaultState{};
    g.failAt = failAt;
    g.mode = mode;
    g.writeLimit = writeLimit;
    // Reset before copying, so that real holds the library's own functions. Copying wrappers left
    // in the table would make them call themselves without end.
    kestrix::detail::ResetFileOps();
    g.real = kestrix::detail::CurrentFileOps();
    kestrix::detail::FileOps& ops = kestrix::detail::CurrentFileOps();
    // The initializers are positional and must follow the member order of FileOps.
    ops = kestrix::detail::FileOps{&Open, &Write, &Fsync, &Close, &Rename, &Unlink, &Exchange, &Link, &RenameNew};
}

InjectedFaults::~InjectedFaults() { kestrix::detail::ResetFileOps(); }

bool InjectedFaults::hit() const { return g.hit; }
const std::string& InjectedFaults::failed() const { return g.failed; }
// The reference points into the global state, so the next InjectedFaults empties what it shows.
const std::vector<std::string>& InjectedFaults::log() const { return g.log; }

}  // namespace kestrix::test
