// The tool's files on Windows: what a path names, reading an input, the system's error text
// and writing into a device. Paths arrive as UTF-8 and are used as UTF-16 with the wide
// functions. Saving files is the library's (files_save.cpp).
#include "tools/files.h"

#include "tools/commands.h"

#include <kestrix/kestrix.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include <io.h>

#include <windows.h>

namespace kestrix::tool {
namespace {

// Throws BcStXmlError, not ToolError, when path is not valid UTF-8; this passes through each
// function here that calls it.
std::wstring Wide(const std::string& path) { return kestrix::FromUtf8(path); }

// Must come right after the call that failed: a later system call, even CloseHandle, may replace
// the error code.
std::string LastError() {
    DWORD e = ::GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address in text, hence the
    // cast of a pointer to a pointer and the LocalFree below. IGNORE_INSERTS leaves marks such as
    // %1 alone, as no arguments are passed for them.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, e, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A code without a system text is shown by its number, as in "error 1234".
    std::wstring message = n ? std::wstring(text, n) : L"error " + kestrix::FormatInt(static_cast<long long>(e));
    if (text != nullptr) ::LocalFree(text);
    // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "Access is
    // denied", which fits inside the tool's own sentences.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return kestrix::ToUtf8(message);
}

}  // namespace

PathKind KindOf(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD e = ::GetLastError();
        // Other failures, such as a refused access, do not prove the path is free, so they are not
        // reported as missing.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PathKind::kMissing : PathKind::kOther;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (std::cin.bad()) throw ToolError("-", "cannot read standard input");
        return bytes;
    }
    // Asked first for the plainer messages: opening a folder this way would only say that access
    // is denied. A file that goes away after this check is reported by the open below.
    PathKind kind = KindOf(path);
    if (kind == PathKind::kMissing) throw ToolError(path, "no such file");
    if (kind == PathKind::kFolder) throw ToolError(path, "is a folder, not a file");
    // Others may go on writing or replacing the file (as the library's save does) meanwhile.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw ToolError(path, "cannot be read: " + LastError());
    std::string bytes;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            // Taken before CloseHandle, which may change the last error.
            std::string why = LastError();
            ::CloseHandle(h);
            throw ToolError(path, "cannot read: " + why);
        }
        // A read that succeeds with no bytes is the end of the file.
        if (n == 0) break;
        bytes.append(buf, n);
    }
    ::CloseHandle(h);
    return bytes;
}

// Reads errno, for failures of the C library; those of Windows calls go through LastError.
std::string SystemError() { return std::strerror(errno); }

namespace {

// The volume and file index of the file path names, links followed.
bool FileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks only for the file's data about itself, so no right to read the content is
    // needed. FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    // A file index is unique only within its volume, so the serial number must agree as well. When
    // either path cannot be opened the answer is false.
    return FileId(a, ia) && FileId(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool HeldByAnother(const std::string& path) {
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A sharing violation means another open of the file keeps readers out. Other failures, such
    // as a missing file, do not count as held.
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    OVERLAPPED at{};
    // Without the exclusive flag this asks for a shared lock, which other readers' shared locks
    // allow and an exclusive one refuses. The two MAXDWORD halves cover the whole file from offset
    // 0.
    const bool got = ::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != 0;
    // Given back explicitly, as Windows may take a while to release a lock left to the closing of
    // its handle.
    if (got) ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    ::CloseHandle(h);
    return !got;
}

std::string OpenProblem(const std::string& path) {
    // The same access and sharing as in ReadInput, so the answer holds for the open made there.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    ::CloseHandle(h);
    return {};
}

// Windows says so when the file is made; the save's own message names it.
std::string FolderProblem(const std::string&) { return {}; }

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // Only a console has a console mode, so NUL, a character device too, is not taken for a
    // terminal.
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

bool OutputIsFile(const std::string& path) {
    // Standard output sent into a file is of disk type; a pipe or a console is not.
    if (path.empty() || path == "-") return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
    if (KindOf(path) == PathKind::kMissing) return true;
    return !IsDevice(path);
}

bool IsDevice(const std::string& path) {
    HANDLE h = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool device = ::GetFileType(h) != FILE_TYPE_DISK;
    ::CloseHandle(h);
    return device;
}

void WriteDevice(const std::string& path, const std::string& bytes) {
    // OPEN_EXISTING, so a device that is gone gives an error and no ordinary file is made under
    // its name.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw ToolError(path, "cannot open: " + LastError());
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile counts in 32 bits, so the bytes go in pieces of at most 1 GiB: 2.5 GiB take at
        // least three calls.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        // A success that wrote nothing counts as a failure, or the loop would never end.
        ok = ::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) != 0 && written > 0;
        done += written;
    }
    std::string why = ok ? std::string() : LastError();
    ::CloseHandle(h);
    if (!ok) throw ToolError(path, "cannot write: " + why);
}

}  // namespace kestrix::tool
