// The file layer on Windows: whole-file reads, the checks before a save, the steps of the
// atomic save (system.h) and the copy of an unreadable data file.
//
// Paths arrive as UTF-8 and are used as UTF-16 with the wide functions, so that every name
// the file system can hold works whatever the process's code page is; long ones get the
// "\\?\" form. A save writes a temporary file beside the old one, flushes it, and renames it
// over the old file in one step, which gives it the old file's attributes and access rules.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/file_version.h"
#include "files/held_locks.h"
#include "files/in_place_save.h"
#include "files/read_to_end.h"
#include "files/system.h"
#include "files/temp_names.h"
#include "files/unreadable_copy.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace kestrix::detail {
namespace {

int ErrnoOf(DWORD e) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

int FailWith(DWORD e) {
    errno = ErrnoOf(e);
    return -1;
}

// UTF-8 to UTF-16 and back, refusing what is not valid in either (the file layer is built
// on its own, without the library's text routines).
bool WideFromUtf8(const std::string& utf8, std::wstring& out) {
    out.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > INT_MAX) return false;
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                 n) == n;
}

bool Utf8FromWide(const std::wstring& wide, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    if (wide.size() > INT_MAX / 4) return false;
    int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                  nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(),
                                 n, nullptr, nullptr) == n;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::wstring os::SystemPath(const std::string& utf8) {
    std::wstring w;
    if (!WideFromUtf8(utf8, w)) return {};
    if (w.empty() || w.rfind(L"\\\\?\\", 0) == 0) return w;
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return w;
    full.resize(n);
    // The folder of a file must stay below MAX_PATH - 12 in the plain form. Device names
    // (as "NUL" becomes) stay as they are.
    if (full.size() < MAX_PATH - 12 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The folder part of path with its last separator ("" for a bare name, "C:" for "C:name").
std::string os::DirName(const std::string& path) {
    std::size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) --i;
    if (i == 0 && path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return path.substr(0, i);
}

std::string os::BaseName(const std::string& path) { return path.substr(DirName(path).size()); }

std::string os::Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || IsSeparator(dir.back()) || dir.back() == ':') return dir + name;
    return dir + "\\" + name;
}

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
    std::wstring w = os::SystemPath(path);
    if (w.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(w.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

ssize_t RealWrite(int fd, const void* buf, size_t n) {
    unsigned chunk = n > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(n);
    return ::_write(fd, buf, chunk);
}

int RealFlush(int fd) { return ::_commit(fd); }

int RealClose(int fd) { return ::_close(fd); }

// Gives file the attributes of the replaced file that a save keeps (old).
void KeepAttributes(DWORD old, const std::wstring& file) {
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD now = ::GetFileAttributesW(file.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || (now & kKept) == (old & kKept)) return;
    DWORD wanted = (now & ~kKept) | (old & kKept);
    ::SetFileAttributesW(file.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

// The access rules the old file has beyond those of its folder, set on the file that takes
// its place: a file made in the folder already has the folder's inherited ones. Where the
// rules cannot be read or set (a file system without them, a user without the right) the
// save goes on with the folder's rules: the content is what must not be lost.
void KeepAccessRules(const std::wstring& to, const std::wstring& from) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(to.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd) != ERROR_SUCCESS)
        return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool isProtected = ::GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED);
    if (dacl && isProtected) {
        // Rules of its own only: taken as they are.
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(from.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                dacl, nullptr);
    } else if (dacl) {
        // The rules given to the file itself, with the folder's inherited again beside them.
        ACL_SIZE_INFORMATION size{};
        std::vector<unsigned char> buffer;
        if (::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
            buffer.resize(size.AclBytesInUse);
            PACL own = reinterpret_cast<PACL>(buffer.data());
            bool any = false;
            if (::InitializeAcl(own, static_cast<DWORD>(buffer.size()), ACL_REVISION)) {
                for (DWORD i = 0; i < size.AceCount; ++i) {
                    void* ace = nullptr;
                    if (!::GetAce(dacl, i, &ace)) continue;
                    const auto* header = static_cast<ACE_HEADER*>(ace);
                    if (header->AceFlags & INHERITED_ACE) continue;
                    if (::AddAce(own, ACL_REVISION_DS, MAXDWORD, ace, header->AceSize)) any = true;
                }
            }
            if (any)
                ::SetNamedSecurityInfoW(const_cast<wchar_t*>(from.c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, own, nullptr);
        }
    }
    ::LocalFree(sd);
}

// The name the kernel's rename takes: "\\??\\" before a drive path or the UNC form.
std::wstring KernelPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + path.substr(4);
    if (path.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + path.substr(2);
    return L"\\??\\" + path;
}

// Renames from over to in one step, with the rename that also replaces a file others hold
// open with delete sharing (as the library's own reads do); false where that fails.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
    HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring target = KernelPath(to);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.c_str(), info->FileNameLength);
    // FileRenameInfoEx (Windows 10 1607 on), which older headers do not name.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    const bool ok = ::SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
    ::CloseHandle(h);
    return ok;
}

// One try at putting from in place of to; false with the system's error in e. The move is
// one rename in the file system, so that a process killed at any moment leaves either the
// old file or the new one under the name. (ReplaceFileW is no such step: wine's removes the
// old file before it moves the new one in, and leaves "rf*.tmp" files behind.)
bool ReplaceOnce(const std::wstring& from, const std::wstring& to, DWORD& e) {
    const DWORD old = ::GetFileAttributesW(to.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        // A program that holds the file open without letting others delete it stops the
        // move; asking first gives its error before anything of the new file changes.
        HANDLE h = ::CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            e = ::GetLastError();
            if (e != ERROR_FILE_NOT_FOUND) return false;
        } else {
            ::CloseHandle(h);
            KeepAttributes(old, from);
            KeepAccessRules(to, from);
        }
    }
    // Where the system or file system has no such rename (before Windows 10 1607, FAT, wine),
    // or it fails, the classic one, which a target open elsewhere stops.
    const bool moved = RenameOver(from, to) ||
                       ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        e = ::GetLastError();
        return false;
    }
    // Wine takes a file's hidden attribute from its name: where the rename lost it, it is set
    // again now that the content is in place.
    if (old != INVALID_FILE_ATTRIBUTES) KeepAttributes(old, to);
    return true;
}

// once(from, to, e) made again while it fails with a sharing error. A virus scanner or an
// indexer that has a file open for a moment makes a rename fail so; a few short waits ride
// that out, while a program that keeps the file open without letting others delete it makes
// the save fail.
template <class Once>
int RetriedWhileShared(const char* from, const char* to, Once once) {
    std::wstring wfrom = os::SystemPath(from), wto = os::SystemPath(to);
    if (wfrom.empty() || wto.empty()) return FailWith(ERROR_INVALID_NAME);
    constexpr int kTries = 10;
    for (int attempt = 1;; ++attempt) {
        DWORD e = 0;
        if (once(wfrom, wto, e)) return 0;
        bool shared = e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED;
        if (!shared || attempt == kTries) return FailWith(e);
        ::Sleep(20);
    }
}

// Puts the file from in place of to in one rename, keeping an existing target's attributes
// and access rules.
int RealReplace(const char* from, const char* to) { return RetriedWhileShared(from, to, &ReplaceOnce); }

// Gives a new file its name: the move fails (EEXIST) where another program made a file under
// it meanwhile, which stays as it is.
int RealRenameNew(const char* from, const char* to) {
    return RetriedWhileShared(from, to, [](const std::wstring& wfrom, const std::wstring& wto, DWORD& e) {
        if (::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        e = ::GetLastError();
        return false;
    });
}

int RealUnlink(const char* path) {
    std::wstring w = os::SystemPath(path);
    if (w.empty() || !::DeleteFileW(w.c_str())) return FailWith(w.empty() ? ERROR_INVALID_NAME : ::GetLastError());
    return 0;
}

// True when no running process has this id.
bool ProcessGone(DWORD pid) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    bool exited = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return exited;
}

// Set once a rename over a file this process holds open failed (wine, older systems): saves
// then let go of the lock on the old file just before their rename.
std::atomic<bool> gReplaceOpenFails{false};

void LetGo(HeldLock& held) {
    os::CloseLock(held.handle);
    held.handle = -1;
}

}  // namespace

// A symbolic link or junction on the way is resolved by the system; a link whose target does
// not exist cannot be resolved, and fails. Windows has no sticky shared folders: who may
// follow a link is the file system's matter, and no link is refused here.
bool os::Resolve(const std::string& path, std::string& out, bool& refused) {
    refused = false;
    std::wstring w = os::SystemPath(path);
    if (w.empty()) return false;
    DWORD attrs = ::GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out = path;
        return true;
    }
    HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(h);
    if (n == 0 || n >= final.size()) return false;
    final.resize(n);
    return Utf8FromWide(final, out);  // false for a name that is not valid Unicode
}

std::uint64_t os::RandomValue() {
    static std::uint64_t counter = 0;
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t v = static_cast<std::uint64_t>(now.QuadPart) ^
                      (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40) ^
                      (static_cast<std::uint64_t>(::GetCurrentThreadId()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    v ^= v >> 31;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    return v;
}

// Certainly dead: a temporary of this host whose process is gone, or one of another host that
// is older than any save takes and that no program holds open (a live save keeps its
// temporary open without delete sharing, so the delete fails).
void os::RemoveStrayTemporaries(const FileOps& ops, const std::string& dir, const std::string& prefix) {
    std::wstring pattern = os::SystemPath(Join(dir, prefix) + "*");
    if (pattern.empty()) return;
    WIN32_FIND_DATAW found{};
    HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    const TempOrigin me = ThisProcess();
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    do {
        std::string name;
        if (!Utf8FromWide(found.cFileName, name)) continue;
        // The pattern also matches short names; only the long name counts.
        TempOrigin origin;
        TempKind kind = ParseTempName(name, prefix, origin);
        if (kind == TempKind::kNone) continue;
        if (kind == TempKind::kKnown && origin.host == me.host && origin.space == me.space) {
            if (origin.pid > 0 && origin.pid <= 0xFFFFFFFFull && ProcessGone(static_cast<DWORD>(origin.pid)))
                ops.unlink(Join(dir, name).c_str());
            continue;
        }
        const unsigned long long age = ticks(nowTime) - ticks(found.ftLastWriteTime);  // 100 ns steps
        if (ticks(nowTime) > ticks(found.ftLastWriteTime) &&
            age / 10000000ull >= static_cast<unsigned long long>(kForeignTempAgeSeconds))
            ops.unlink(Join(dir, name).c_str());
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
}

// The volume and index, which name the file whatever path it is reached by.
bool os::IdentityOfOpen(long long handle, os::FileIdentity& id) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.regular = ::GetFileType(h) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    id.leftByFirstWrite = false;
    return true;
}

// Opened for no access at all, which works also while another program locks the file.
bool os::IdentityOfPath(const std::string& path, os::FileIdentity& id) {
    const std::wstring wide = os::SystemPath(path);
    if (wide.empty()) return false;
    HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = os::IdentityOfOpen(reinterpret_cast<long long>(h), id);
    ::CloseHandle(h);
    return known;
}

bool os::WriteInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, HeldLock* held) {
    InPlaceCalls calls;
    calls.open = [&] { return ops.open(target.c_str(), _O_RDWR, 0); };
    calls.read = [](int fd, std::string& out) {
        const long long size = ::_filelengthi64(fd);
        if (size < 0 || ::_lseeki64(fd, 0, SEEK_SET) != 0) return false;
        int err = 0;
        const bool read = ReadToEnd(out, static_cast<std::size_t>(size), err,
                                    [&](char* buf, std::size_t want, std::size_t& got) {
                                        unsigned chunk = want > INT_MAX ? static_cast<unsigned>(INT_MAX)
                                                                        : static_cast<unsigned>(want);
                                        int n = ::_read(fd, buf, chunk);
                                        if (n < 0) {
                                            err = errno;
                                            return false;
                                        }
                                        got = static_cast<std::size_t>(n);
                                        return true;
                                    });
        if (!read) errno = err;
        return read;
    };
    // No reservation here: a write that fails gets the old bytes back.
    calls.reserve = [](int, std::uint64_t, std::uint64_t) { return true; };
    calls.rewind = [](int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; };
    calls.cut = [](int fd, std::uint64_t size) { return ::_chsize_s(fd, static_cast<long long>(size)) == 0; };
    return SaveInPlace(ops, target, content, held ? &held->version : nullptr, calls);
}

std::uint64_t os::FileSizeLimit() { return UINT64_MAX; }

// No exchange of two names nor hard links here: saves check the name before they replace a
// file, and give a new file its name by a rename that replaces none.
static int NoSuchCall(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

FileOps os::RealFileOps() {
    return FileOps{&RealOpen,   &RealWrite,  &RealFlush,  &RealClose,    &RealReplace,
                   &RealUnlink, &NoSuchCall, &NoSuchCall, &RealRenameNew};
}

bool os::MayReappear(const std::string&) { return false; }

bool os::VersionOfPath(const std::string& path, FileVersion& version) {
    const std::wstring w = os::SystemPath(path);
    if (w.empty()) return false;
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    VersionHash hash;
    char buf[65536];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ::ReadFile(h, buf, sizeof buf, &n, nullptr) != 0) && n > 0) hash.Add(buf, n);
    ::CloseHandle(h);
    if (ok) version = hash.Result();
    return ok;
}

TempOrigin ThisProcess() {
    static const std::string host = [] {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        std::string utf8;
        if (!::GetComputerNameW(name, &size) || !Utf8FromWide(std::wstring(name, size), utf8)) utf8.clear();
        return HostTag(utf8);
    }();
    // Windows has one space of process ids per machine.
    return TempOrigin{host, 0, ::GetCurrentProcessId()};
}

bool ReadWholeFile(const std::string& utf8Path, std::string& out, int& err, FileVersion* version) {
    out.clear();
    err = 0;
    std::wstring w = os::SystemPath(utf8Path);
    if (w.empty()) {
        err = ENOENT;
        return false;
    }
    // Others may go on reading, writing or replacing the file while it is read.
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = ::GetLastError();
        // A folder cannot be opened as a file at all.
        DWORD attrs = ::GetFileAttributesW(w.c_str());
        err = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : ErrnoOf(e);
        return false;
    }
    // Devices and pipes are refused as every file that is not a file on disk.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        err = EINVAL;
        return false;
    }
    LARGE_INTEGER size{};
    const bool sized = ::GetFileSizeEx(h, &size) && size.QuadPart > 0;
    os::FileIdentity id;
    HeldLock* held = os::IdentityOfOpen(reinterpret_cast<long long>(h), id) ? FindHeldLock(id.device, id.file) : nullptr;
    const bool read = ReadToEnd(out, sized ? static_cast<std::size_t>(size.QuadPart) : 0, err,
                                [&](char* buf, std::size_t bufSize, std::size_t& got) {
                                    DWORD n = 0;
                                    if (!::ReadFile(h, buf, static_cast<DWORD>(bufSize), &n, nullptr)) {
                                        err = ErrnoOf(::GetLastError());
                                        return false;
                                    }
                                    got = n;
                                    return true;
                                });
    ::CloseHandle(h);
    // What a locked operation loaded, to tell later whether the file changed since.
    if (read && (held || version)) {
        const FileVersion v = VersionOf(out);
        if (held) held->version = v;
        if (version) *version = v;
    }
    return read;
}

bool IsRegularFile(const std::string& utf8Path) {
    std::wstring w = os::SystemPath(utf8Path);
    if (w.empty()) return false;
    DWORD attrs = ::GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return false;
    // Opened for no access at all, a file shows its type even while another program locks it.
    HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    ::CloseHandle(h);
    return disk;
}

bool MayReplace(const std::string& utf8Path) {
    std::string target;
    if (utf8Path.empty() || !ResolveLinks(utf8Path, target)) return false;
    std::wstring wide = os::SystemPath(target);
    if (wide.empty()) return false;
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return true;
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) || !(attrs & FILE_ATTRIBUTE_READONLY);
}

bool os::ExamineTarget(const std::string& target, SaveTarget& old) {
    std::wstring wide = os::SystemPath(target);
    if (wide.empty()) return false;
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD e = ::GetLastError();
        // A missing folder shows when the temporary cannot be made.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
        errno = ErrnoOf(e);
        return false;
    }
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return (errno = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : EINVAL, false);
    // The read-only attribute makes the file read-only for everybody, administrators too.
    if (attrs & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return false;
    }
    old.exists = true;
    os::FileIdentity id;
    old.identified = os::IdentityOfPath(target, id);
    old.device = id.device;
    old.file = id.file;
    return true;
}

int os::OpenTemporary(const FileOps& ops, const std::string& temp, bool) {
    return ops.open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}

// The open temporary is this save's own already: no other save can remove it while it is open.
bool os::ClaimTemporary(int, const std::string&) { return true; }

// The move keeps the attributes and access rules (RealReplace).
bool os::KeepMetadata(int, const SaveTarget&) { return true; }

// The lock belongs to a handle: the temporary is opened once more and locked there (where the
// file system has no locks, the new file is held open all the same).
bool os::CarryLock(int, const std::string& temp, long long& carrier) {
    HANDLE h = ::CreateFileW(os::SystemPath(temp).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    carrier = reinterpret_cast<long long>(h);
    TryLockFile(carrier, true);
    return true;
}

bool os::MoveOver(const FileOps& ops, const std::string& temp, const std::string& target, HeldLock* held) {
    if (held && gReplaceOpenFails.load()) LetGo(*held);
    if (ops.rename(temp.c_str(), target.c_str()) == 0) return true;
    // A system that replaces no file held open, even with delete sharing, not even by this
    // process: let go of the old file and move again.
    if (held && errno == EACCES && held->handle != -1) {
        gReplaceOpenFails = true;
        LetGo(*held);
        if (ops.rename(temp.c_str(), target.c_str()) == 0) return true;
    }
    // The old file is still under the name: it is locked again where it was let go.
    if (held && held->handle == -1) {
        HANDLE h = ::CreateFileW(os::SystemPath(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        held->handle = reinterpret_cast<long long>(h);
        if (h != INVALID_HANDLE_VALUE) TryLockFile(held->handle, true);
    }
    return false;
}

// Named by the path now (some systems give no volume for a handle opened before a rename).
void os::IdentifyMoved(long long, const std::string& target, HeldLock& held) {
    os::FileIdentity now;
    if (os::IdentityOfPath(target, now)) {
        held.device = now.device;
        held.file = now.file;
    }
}

// The move is written through, so no folder needs flushing afterwards.
bool os::FlushFolder(const FileOps&, const std::string&) { return true; }

bool KeepUnreadableCopy(const std::string& utf8Path, std::string* copyName) {
    const FileOps& ops = CurrentFileOps();
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(utf8Path, bytes, err)) return (errno = err, false);  // the read tells why, not what ran after
    // An empty file holds no bytes to keep: the one this thread's lock made for a new data
    // file, one an administrator made for the data to come.
    if (bytes.empty()) return true;

    const std::string base = UnreadableCopyBase(utf8Path);

    // The copy gets the folder's inherited security, as every new file there.
    std::string copy;
    if (!WriteNewFile(ops, base, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE, bytes, copy)) return false;
    if (copyName) *copyName = copy;
    return true;
}

}  // namespace kestrix::detail
