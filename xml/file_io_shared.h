// The parts of the file layer that do not depend on the operating system: errno kept across
// cleanups, whole writes through the seam, and the names of temporaries and of copies of
// unreadable files.
#pragma once

#include "xml/file_io.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace kestrix::detail {

// The operating system's own operations, which CurrentFileOps starts with and ResetFileOps
// puts back; each system's file layer defines them.
FileOps RealFileOps();

// Keeps errno across cleanup calls, so that the first failure is the one reported.
class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

// Writes all of bytes to fd. A call that makes no progress is a failure (ENOSPC when the
// system gave no reason).
bool WriteAll(const FileOps& ops, int fd, std::string_view bytes);

// The start of every temporary name of a save to the file called name: ".<name>.kxtmp."
// (names so long that the temporary would not fit are shortened).
std::string TempPrefix(const std::string& name);

// Reads an open file to its end into out, with room for expectedSize bytes made first:
// readChunk(buffer, size, got) reads at most size bytes, setting got (0 at the end), and
// returns false with err set on a failure. On any failure (ENOMEM when out cannot grow) out
// is freed and false returned; closing the file is the caller's.
template <class ReadChunk>
bool ReadToEnd(std::string& out, std::size_t expectedSize, int& err, ReadChunk&& readChunk) {
    err = 0;
    try {
        if (expectedSize > 0) out.reserve(expectedSize);
        char buf[65536];
        for (std::size_t got = 0;;) {
            if (!readChunk(buf, sizeof buf, got)) break;
            if (got == 0) break;
            out.append(buf, got);
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    if (err == 0) return true;
    std::string().swap(out);
    return false;
}

// The temporary name "<prefix><pid>.<tag>", tag being sixteen hex digits from random.
std::string TempName(const std::string& prefix, std::uint64_t pid, std::uint64_t random);

// The process id in a temporary name made by TempName with this prefix; 0 when fileName
// is not such a name.
std::uint64_t TempNameProcess(std::string_view fileName, std::string_view prefix);

// "<path>.unreadable-<UTC time>": the name of the copy of an unreadable file, to which
// "-2", "-3", ... are appended while a file of that name exists.
std::string UnreadableCopyBase(const std::string& utf8Path);

// Writes bytes, flushed, to a new file named base, or base-2, base-3, ... when that name is
// taken, opened with openFlags (which must hold create-exclusive) and mode. The name used
// goes to name. False, with no file left behind, when no such file could be written.
bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name);

}  // namespace kestrix::detail
