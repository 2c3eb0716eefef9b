// The tool's files on POSIX systems: what a path names, reading an input, the system's
// error text and writing into a device. Saving files is the library's (files_save.cpp).
#include "files.h"

#include "commands.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    if (fd < 0) throw ToolError(path, errno == ENOENT ? "no such file" : "cannot open: " + Errno(errno));
    struct stat st{};
    // POSIX lets a folder be opened for reading and only read fails, so it is caught here with a
    // clearer message.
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
            // Saved first, because close may change errno.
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
