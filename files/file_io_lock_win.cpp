// Data-file locks on Windows: LockFileEx on one byte far beyond the end of the file (SMB
// carries such locks), so that the lock stops no read or write of the content. The file is
// held open with every sharing allowed, so that saves can still rename a new file over it.
//
// Here are the lock's steps on Windows (system.h); the wait is written once in data_file_lock.cpp.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/held_locks.h"
#include "files/system.h"

#include <windows.h>

namespace kestrix::detail {
namespace {

constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffset = 0xFFFFFFF0;

long long Open(const std::string& path, DWORD access, DWORD disposition) {
    const std::wstring wide = os::SystemPath(path);
    if (wide.empty()) {
        ::SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<long long>(h);
}

}  // namespace

int TryLockFile(long long handle, bool exclusive) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    at.OffsetHigh = kLockOffsetHigh;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, 1, 0, &at)) return 1;
    const DWORD why = ::GetLastError();
    return why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING ? 0 : -1;
}

bool os::LockName(const std::string& path, std::string& file) {
    if (os::SystemPath(path).empty()) return false;
    if (!ResolveLinks(path, file)) file = path;
    return true;
}

long long os::OpenToLock(const std::string& path, bool write, OpenRefusal& why) {
    const long long h = Open(path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
    const DWORD e = h == -1 ? ::GetLastError() : 0;
    if (h != -1) why = OpenRefusal::kNone;
    else if (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT) why = OpenRefusal::kDenied;
    else if (e == ERROR_FILE_NOT_FOUND) why = OpenRefusal::kMissing;
    else why = OpenRefusal::kOther;
    return h;
}

long long os::CreateToLock(const std::string& path, bool& exists) {
    const long long h = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    exists = h == -1 && ::GetLastError() == ERROR_FILE_EXISTS;
    return h;
}

void os::PauseFor(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

void os::RemoveUnfilled(const HeldLock& lock, const std::string&) {
    LARGE_INTEGER size{};
    os::FileIdentity now;
    if (::GetFileSizeEx(reinterpret_cast<HANDLE>(lock.handle), &size) && size.QuadPart == 0 &&
        os::IdentityOfPath(lock.path, now) && now.device == lock.device && now.file == lock.file)
        ::DeleteFileW(os::SystemPath(lock.path).c_str());
}

void os::CloseLock(long long handle) {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Windows shares folders over SMB, which carries the byte lock to the server: no lock file.
bool os::LocksStayOnMachine(const std::string&) { return false; }

os::LockFileTry os::TakeLockFile(const std::string&, std::string&, std::string&) { return LockFileTry::kTaken; }

void os::ReleaseLockFile(const std::string&, const std::string&) {}

}  // namespace kestrix::detail
