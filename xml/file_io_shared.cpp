/*
 * Writes bytes to new files through a replaceable table of system calls, and builds and recognises
 * the names such files get. WriteNewFile opens a free name, hands the bytes to WriteAll, then
 * flushes and closes, removing its file if a step after the open fails. TempPrefix, TempName and
 * TempNameProcess share one name format and must change together.
 */
#include "xml/file_io_shared.h"

#include <cstdio>
#include <ctime>

namespace kestrix::detail {
namespace {

bool IsAllDigits(std::string_view s) {
    // Ten digits at most keep the value far below the 64-bit limit when TempNameProcess adds it
    // up.
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsHexTag(std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

FileOps& CurrentFileOps() {
    static FileOps ops = RealFileOps();
    return ops;
}

void ResetFileOps() { CurrentFileOps() = RealFileOps(); }

bool WriteAll(const FileOps& ops, int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        auto n = ops.write(fd, p, left);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string TempPrefix(const std::string& name) {
    // With a ten-digit process id the longest name is 1 + 200 + 7 + 10 + 1 + 16 = 235 bytes.
    constexpr std::size_t kLongest = 200;  // leaves room for the rest within the name limit
    std::string prefix;
    prefix.reserve(kLongest + 8);
    prefix += '.';
    prefix.append(name, 0, kLongest);
    prefix += ".kxtmp.";
    return prefix;
}

std::string TempName(const std::string& prefix, std::uint64_t pid, std::uint64_t random) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random));
    return prefix + std::to_string(pid) + "." + tag;
}

std::uint64_t TempNameProcess(std::string_view fileName, std::string_view prefix) {
    if (fileName.substr(0, prefix.size()) != prefix) return 0;
    std::string_view rest = fileName.substr(prefix.size());
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return 0;
    std::string_view pid = rest.substr(0, dot);
    // With prefix ".a.kxtmp.", the name ".a.kxtmp.42.00000000000000ff" gives 42; a shorter tag or
    // capital hex digits give 0.
    if (!IsAllDigits(pid) || !IsHexTag(rest.substr(dot + 1))) return 0;
    std::uint64_t value = 0;
    for (char c : pid) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name) {
    int fd = -1;
    for (int k = 1; k <= 10000 && fd < 0; ++k) {
        name = k == 1 ? base : base + "-" + std::to_string(k);
        fd = ops.open(name.c_str(), openFlags, mode);
        // Only a taken name moves on to the next; another error would recur for every name.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (!WriteAll(ops, fd, bytes) || ops.fsync(fd) != 0) {
        // Declared first, so that errno is restored after close and unlink have run.
        KeepErrno keep;
        ops.close(fd);
        ops.unlink(name.c_str());
        return false;
    }
    // Some systems report a failed write only at close, so this counts as a failure too.
    if (ops.close(fd) != 0) {
        KeepErrno keep;
        ops.unlink(name.c_str());
        return false;
    }
    return true;
}

std::string UnreadableCopyBase(const std::string& utf8Path) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    ::gmtime_s(&utc, &now);
#else
    ::gmtime_r(&now, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return utf8Path + ".unreadable-" + stamp;
}

}  // namespace kestrix::detail
