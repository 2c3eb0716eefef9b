// The copy of an unreadable data file: its name, and a file written under a name not yet taken.
#include "files/unreadable_copy.h"

#include "files/keep_errno.h"
#include "files/save_content.h"

#include <cerrno>
#include <ctime>

namespace kestrix::detail {

// Names the copy of an unreadable file after the current second, and writes bytes under the first
// free name. Exclusive creation makes open itself the test for a taken name, so two processes
// cannot get the same file.
bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name) {
    int fd = -1;
    for (int k = 1; k <= 10000 && fd < 0; ++k) {
        name = k == 1 ? base : base + "-" + std::to_string(k);
        fd = ops.open(name.c_str(), openFlags, mode);
        // Only a taken name is worth another try; other errors end the search.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (!WriteAll(ops, fd, bytes) || ops.fsync(fd) != 0) {
        KeepErrno keep;
        ops.close(fd);
        ops.unlink(name.c_str());
        return false;
    }
    // close may be the first to report a failed write, so the file goes then too.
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
