// The tool's files on POSIX systems: what a path names, reading an input, the system's
// error text and writing into a device, as the tool tells a user about them. The file layer
// (files/) is the library's and the tool's both, for whole reads, the locks and the safe
// save; nothing here saves a file or takes a lock (files_save.cpp does, through files/).
#include "tools/files.h"

#include "tools/commands.h"

#include "files/held_locks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix::tool {
namespace {

// Takes the code as an argument, so that a caller can save errno before a close and still have its
// text made afterwards.
std::string Errno(int err) { return std::strerror(err); }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so done moves on by what was taken: of 100000
        // bytes with 65536 taken, the second call offers the remaining 34464.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal that comes before anything is written is no failure; the same piece is
            // offered again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// A path that runs through a plain file (ENOTDIR) counts as missing, like an absent name. Whatever
// exists and is no folder is kFile, devices and pipes too; IsDevice tells those apart.
PathKind KindOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (std::cin.bad()) throw ToolError("-", "cannot read standard input");
        return bytes;
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw ToolError(path, errno == ENOENT ? "no such file" : "cannot be read: " + Errno(errno));
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw ToolError(path, "is a folder, not a file");
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw ToolError(path, "cannot read: " + Errno(err));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string SystemError() { return Errno(errno); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool HeldByAnother(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // Taken and given back at once: only whether it could be had counts.
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && kestrix::detail::TryLockFile(fd, false) == 0;
    ::close(fd);
    return held;
}

std::string OpenProblem(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Errno(errno);
    ::close(fd);
    return {};
}

std::string FolderProblem(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (::access(folder.c_str(), W_OK | X_OK) == 0 || errno == ENOENT) return {};
    return Errno(errno);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool OutputIsFile(const std::string& path) {
    struct stat st{};
    if (path.empty() || path == "-") return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    // A file not there yet becomes one.
    if (::stat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

bool IsDevice(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void WriteDevice(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) throw ToolError(path, "cannot open: " + Errno(errno));
    bool ok = WriteAll(fd, bytes);
    int err = errno;
    // Some write errors show only at close. That error counts only when the writes went well, so
    // that the first failure is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw ToolError(path, "cannot write: " + Errno(err));
}

}  // namespace kestrix::tool
