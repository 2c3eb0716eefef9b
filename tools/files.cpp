#include "tools/files.h"
#include "tools/folio_model.h"

#include "tools/commands.h"

#include <kestrix/kestrix.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix::tool {
namespace {

std::string Errno(int err) { return std::strerror(err); }

// The file a path finally names (links followed) when it exists, else the path itself.
std::string Resolve(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string out(real);
    std::free(real);
    return out;
}

std::string FolderOf(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Mode bits a new file gets under the current umask.
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Removes a scratch folder of ours when it goes out of scope.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& target) {
        std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".kestrix-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr)
            throw ToolError(target, "cannot make a scratch folder beside it: " + Errno(errno));
        dir_ = buf.data();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace

PathKind KindOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::other;
    return S_ISDIR(st.st_mode) ? PathKind::folder : PathKind::file;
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

void WriteOutput(const std::string& path, const std::string& bytes) {
    if (path.empty() || path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw ToolError("-", "cannot write standard output");
        return;
    }
    const std::string target = Resolve(path);
    struct stat st{};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw ToolError(path, "is a folder, not a file");
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/stdout, a named pipe) cannot be replaced: write into it.
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) throw ToolError(path, "cannot open: " + Errno(errno));
        bool ok = WriteAll(fd, bytes);
        int err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) throw ToolError(path, "cannot write: " + Errno(err));
        return;
    }
    if (exists && (st.st_mode & 0222) == 0) throw ToolError(path, "the file is read-only");

    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".kestrix-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) throw ToolError(path, "cannot write beside it: " + Errno(errno));
    const std::string temp = buf.data();
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) == 0 &&
              ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw ToolError(path, "cannot write: " + Errno(err));
    }
    SyncFolder(FolderOf(target));
}

void WriteFolioFile(BcStTtInfo& folio, const std::string& path) {
    const std::string target = Resolve(path);
    struct stat st{};
    bool exists = ::stat(target.c_str(), &st) == 0;
    std::string old;
    if (exists) {
        if (S_ISDIR(st.st_mode)) throw ToolError(path, "is a folder, not a file");
        std::string why = DiagnoseDataFile(target);
        if (!why.empty()) throw ToolError(path, why + "; left as it is");
        if ((st.st_mode & 0222) == 0) throw ToolError(path, "the data file is read-only");
        old = ReadInput(target);
    }

    ScratchFolder scratch(target);
    const std::string work = scratch.path() + "/data.xml";
    if (exists) {
        int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        bool ok = fd >= 0 && WriteAll(fd, old);
        int err = errno;
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) throw ToolError(path, "cannot copy the data file to write it: " + Errno(err));
    }
    const std::wstring wwork = kestrix::FromUtf8(work);
    folio.Init(wwork, L"");
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(path, e.what());
    }
    if (!written || !HoldsFolio(wwork, folio)) throw ToolError(path, "the data file could not be written");

    // Keep the owner where we may (as root); elsewhere the file becomes ours, as any rewrite would.
    if (exists) {
        int kept = ::chown(work.c_str(), st.st_uid, st.st_gid);
        (void)kept;
    }
    if (::chmod(work.c_str(), exists ? (st.st_mode & 07777) : NewFileMode()) != 0 ||
        ::rename(work.c_str(), target.c_str()) != 0)
        throw ToolError(path, "cannot replace the data file: " + Errno(errno));
    SyncFolder(FolderOf(target));
    folio.Init(kestrix::FromUtf8(path), L"");
}

}  // namespace kestrix::tool
