// The in-place save, written once over the calls each system gives.
#include "files/in_place_save.h"

#include "files/keep_errno.h"
#include "files/last_failure.h"
#include "files/own_changes.h"
#include "files/save_content.h"

#include <cerrno>

namespace kestrix::detail {

bool SaveInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, FileVersion* held,
                 const InPlaceCalls& calls) {
    std::string bytes;
    if (!ContentBytes(content, bytes)) return false;
    auto refused = [&target](int err, const char* detail) {
        SetSystemFailure(target, err, true, detail);
        errno = err;
        return false;
    };
    int fd = calls.open();
    if (fd < 0) return refused(errno, "the data file cannot be opened to be written in place");
    std::string old;
    if (!calls.read(fd, old)) {
        KeepErrno keep;
        ops.close(fd);
        return refused(errno, "the data file cannot be read before it is written in place");
    }
    if (!calls.reserve(fd, old.size(), bytes.size())) {
        const int err = errno;
        calls.cut(fd, old.size());  // gives back what part of the room was reserved
        ops.close(fd);
        return refused(err, "the new content does not fit; the data file was left as it was");
    }
    // The old bytes go back over whatever part of the new ones was written; true when the
    // file reads back as it was.
    auto putBack = [&](int into) {
        std::string now;
        return calls.rewind(into) && WriteAll(ops, into, old) && calls.cut(into, old.size()) && ops.fsync(into) == 0 &&
               calls.rewind(into) && calls.read(into, now) && now == old;
    };
    if (!calls.rewind(fd) || !WriteAll(ops, fd, bytes) || !calls.cut(fd, bytes.size()) || ops.fsync(fd) != 0) {
        const int err = errno;
        const bool back = putBack(fd);
        ops.close(fd);
        return refused(err, back ? "the data file could not be written; its old content was put back"
                                 : "the data file could not be written, nor its old content put back");
    }
    if (ops.close(fd) != 0) {
        // What was flushed may still not be on disk: the old bytes go back.
        const int err = errno;
        bool back = false;
        if ((fd = calls.open()) >= 0) {
            back = putBack(fd);
            ops.close(fd);
        }
        return refused(err, back ? "the data file could not be written; its old content was put back"
                                 : "the data file could not be written, nor its old content put back");
    }
    if (held) RecordOwnSave(target, *held, VersionOf(bytes));
    return true;
}

}  // namespace kestrix::detail
