// The tool's files on Windows: paths arrive as UTF-8 and are used as UTF-16 with the wide
// functions; an output is written beside its target, flushed and moved over it with
// write-through, so that a failure leaves the target as it was.
#include "tools/files.h"
#include "tools/folio_model.h"

#include "tools/commands.h"

#include <kestrix/kestrix.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>

#include <windows.h>

namespace kestrix::tool {
namespace {

std::wstring Wide(const std::string& path) { return kestrix::FromUtf8(path); }

std::string LastError() {
    DWORD e = ::GetLastError();
    wchar_t* text = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, e, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + kestrix::FormatInt(static_cast<long long>(e));
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return kestrix::ToUtf8(message);
}

std::wstring FolderOf(const std::wstring& path) {
    std::wstring dir = std::filesystem::path(path).parent_path().wstring();
    return dir.empty() ? L"." : dir;
}

std::wstring NameOf(const std::wstring& path) { return std::filesystem::path(path).filename().wstring(); }

// A name beside target that nothing else uses yet: pid and a counter.
std::wstring Beside(const std::wstring& target, unsigned n) {
    return FolderOf(target) + L"\\." + NameOf(target) + L".kestrix-" +
           kestrix::FormatInt(static_cast<long long>(::GetCurrentProcessId())) + L"-" +
           kestrix::FormatInt(static_cast<long long>(n));
}

// Writes bytes into a new file at path (which must not exist) and flushes it to the disk.
bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        ok = ::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) != 0;
        done += written;
    }
    ok = ok && ::FlushFileBuffers(h) != 0;
    DWORD saved = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        ::DeleteFileW(path.c_str());
        ::SetLastError(saved);
    }
    return ok;
}

bool MoveOver(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Removes a scratch folder of ours when it goes out of scope.
class ScratchFolder {
public:
    ScratchFolder(const std::string& shown, const std::wstring& target) {
        for (unsigned n = 0; n < 1000; ++n) {
            std::wstring dir = Beside(target, n);
            if (::CreateDirectoryW(dir.c_str(), nullptr)) {
                dir_ = dir;
                return;
            }
            if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        throw ToolError(shown, "cannot make a scratch folder beside it: " + LastError());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(dir_), ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& path() const { return dir_; }

private:
    std::wstring dir_;
};

}  // namespace

PathKind KindOf(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PathKind::missing : PathKind::other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (std::cin.bad()) throw ToolError("-", "cannot read standard input");
        return bytes;
    }
    PathKind kind = KindOf(path);
    if (kind == PathKind::missing) throw ToolError(path, "no such file");
    if (kind == PathKind::folder) throw ToolError(path, "is a folder, not a file");
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw ToolError(path, "cannot open: " + LastError());
    std::string bytes;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            std::string why = LastError();
            ::CloseHandle(h);
            throw ToolError(path, "cannot read: " + why);
        }
        if (n == 0) break;
        bytes.append(buf, n);
    }
    ::CloseHandle(h);
    return bytes;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
    if (path.empty() || path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw ToolError("-", "cannot write standard output");
        return;
    }
    const std::wstring target = Wide(path);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw ToolError(path, "is a folder, not a file");
        if (attributes & FILE_ATTRIBUTE_READONLY) throw ToolError(path, "the file is read-only");
    }
    for (unsigned n = 0; n < 1000; ++n) {
        const std::wstring temp = Beside(target, n);
        if (WriteNewFile(temp, bytes)) {
            if (MoveOver(temp, target)) return;
            std::string why = LastError();
            ::DeleteFileW(temp.c_str());
            throw ToolError(path, "cannot write: " + why);
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    throw ToolError(path, "cannot write beside it: " + LastError());
}

void WriteFolioFile(BcStTtInfo& folio, const std::string& path) {
    const std::wstring target = Wide(path);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    std::string old;
    if (exists) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw ToolError(path, "is a folder, not a file");
        std::string why = DiagnoseDataFile(path);
        if (!why.empty()) throw ToolError(path, why + "; left as it is");
        if (attributes & FILE_ATTRIBUTE_READONLY) throw ToolError(path, "the data file is read-only");
        old = ReadInput(path);
    }

    ScratchFolder scratch(path, target);
    const std::wstring work = scratch.path() + L"\\data.xml";
    if (exists && !WriteNewFile(work, old)) throw ToolError(path, "cannot copy the data file to write it: " + LastError());
    folio.Init(work, L"");
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(path, e.what());
    }
    if (!written || !HoldsFolio(work, folio)) throw ToolError(path, "the data file could not be written");
    if (!MoveOver(work, target)) throw ToolError(path, "cannot replace the data file: " + LastError());
    folio.Init(target, L"");
}

}  // namespace kestrix::tool
