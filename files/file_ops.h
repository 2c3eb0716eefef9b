// What every save goes through: the system calls it makes, as a seam that tests replace to
// make each call fail in turn, and the output its content is written into.
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace kestrix::detail {

// The system calls a save makes. Tests replace members to inject faults.
struct FileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // Swaps the files of two names in one step; -1 with EINVAL, ENOSYS or ENOTSUP where the
    // system or file system cannot.
    int (*exchange)(const char* a, const char* b);
    // Gives the file from the name to as well; -1 with EEXIST when to is taken.
    int (*link)(const char* from, const char* to);
    // Renames from to to only while no file has that name; -1 with EEXIST when it is taken,
    // ENOSYS where the system has no such rename (there link serves).
    int (*renameNew)(const char* from, const char* to);
};

// The operations in use (the real ones unless a test replaced them).
FileOps& CurrentFileOps();
// Puts the real operations back.
void ResetFileOps();

// Where the content of a save goes while it is made, in pieces of any size: gathered into
// large writes to the temporary file, so that the whole content is never held in memory.
// After a failed write the rest is dropped and the save fails.
class SaveOutput {
public:
    virtual void Write(const void* data, std::size_t size) = 0;

protected:
    ~SaveOutput() = default;
};

// The content of a save, which writes its bytes into out as it makes them.
using SaveContent = std::function<bool(SaveOutput& out)>;

}  // namespace kestrix::detail
