// Data-file locks on Windows: LockFileEx on one byte far beyond the end of the file (SMB
// carries such locks), so that the lock stops no read or write of the content. The file is
// held open with every sharing allowed, so that saves can still rename a new file over it.
#include "file_io_lock.h"
#include "last_failure.h"

#include <cerrno>
#include <chrono>

#include <windows.h>

namespace kestrix::detail {
namespace {

constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffset = 0xFFFFFFF0;

bool Identity(HANDLE h, std::uint64_t& device, std::uint64_t& file, bool& regular) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    device = info.dwVolumeSerialNumber;
    file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    regular = ::GetFileType(h) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool LockDataFile(long long handle, bool exclusive) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    at.OffsetHigh = kLockOffsetHigh;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, 1, 0, &at) != 0;
}

DataFileLock::DataFileLock(const std::string& utf8Path, Mode mode, bool createMissing, int waitMs) : path_(utf8Path) {
    held_ = true;  // unless the wait runs out below
    std::wstring wide;
    if (path_.empty() || !WideFromUtf8(path_, wide)) return;
    if (!ResolveLinks(path_, file_)) file_ = path_;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs >= 0 ? waitMs : LockWaitMilliseconds());
    for (int round = 0;; ++round) {
        bool exclusive = mode == Mode::kExclusive;
        bool created = false;
        HANDLE h = Open(wide, exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
        DWORD e = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (h == INVALID_HANDLE_VALUE && exclusive && (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT)) {
            exclusive = false;
            h = Open(wide, GENERIC_READ, OPEN_EXISTING);
            e = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        }
        if (h == INVALID_HANDLE_VALUE && e == ERROR_FILE_NOT_FOUND && createMissing && mode == Mode::kExclusive) {
            h = Open(wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
            if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
            created = h != INVALID_HANDLE_VALUE;
            exclusive = true;
        }
        // Nothing to lock (a missing file, one that cannot be opened): the load says so.
        if (h == INVALID_HANDLE_VALUE) return;
        std::uint64_t device = 0, file = 0;
        bool regular = false;
        if (!Identity(h, device, file, regular) || !regular) {
            ::CloseHandle(h);
            return;
        }
        if (HeldLock* held = FindHeldLock(device, file)) {
            ::CloseHandle(h);
            lock_ = held;
            borrowed_ = true;
            if (mode == Mode::kExclusive && exclusive && !held->exclusive) {
                held_ = false;
                SetFailure(FailureCause::kLocked, path_, 0, "this thread holds it for reading only");
            }
            return;
        }
        if (!LockDataFile(reinterpret_cast<long long>(h), exclusive)) {
            DWORD why = ::GetLastError();
            if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) {
                ::CloseHandle(h);
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline) {
                    held_ = false;
                    NoteLockWaitRanOut(path_,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
                    errno = EWOULDBLOCK;
                    return;
                }
                ::Sleep(static_cast<DWORD>(1u << (round < 5 ? round : 5)));
                continue;
            }
            // A file system without locks: it goes on as before.
        }
        // A save may have put another file under the name while we waited.
        HANDLE now = Open(wide, 0, OPEN_EXISTING);
        std::uint64_t nowDevice = 0, nowFile = 0;
        bool nowRegular = false;
        bool same = now != INVALID_HANDLE_VALUE && Identity(now, nowDevice, nowFile, nowRegular) &&
                    nowDevice == device && nowFile == file;
        if (now != INVALID_HANDLE_VALUE) ::CloseHandle(now);
        if (!same) {
            ::CloseHandle(h);
            continue;
        }
        Take(device, file, reinterpret_cast<long long>(h), exclusive, created);
        return;
    }
}

void DataFileLock::Release() {
    if (!lock_ || borrowed_) return;
    HANDLE h = reinterpret_cast<HANDLE>(own_.handle);
    if (created_) {
        // The empty file made to hold the lock goes again unless a save filled it.
        LARGE_INTEGER size{};
        std::wstring wide;
        if (::GetFileSizeEx(h, &size) && size.QuadPart == 0 && WideFromUtf8(file_, wide)) {
            HANDLE now = Open(wide, 0, OPEN_EXISTING);
            std::uint64_t device = 0, file = 0;
            bool regular = false;
            bool same = now != INVALID_HANDLE_VALUE && Identity(now, device, file, regular) && device == own_.device &&
                        file == own_.file;
            if (now != INVALID_HANDLE_VALUE) ::CloseHandle(now);
            if (same) ::DeleteFileW(wide.c_str());
        }
    }
    Unregister();
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    lock_ = nullptr;
}

}  // namespace kestrix::detail
