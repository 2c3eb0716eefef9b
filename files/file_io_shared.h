// The parts of the file layer that do not depend on the operating system: errno kept across
// cleanups, whole writes through the seam, and the names of temporaries and of copies of
// unreadable files.
#pragma once

#include "file_io.h"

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

// The file a path finally names, symbolic links followed; a missing file is named as the
// last link points (a save creates it there). Each system's file layer defines it.
bool ResolveLinks(const std::string& path, std::string& out);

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

// The largest file this process may write (the file-size limit, ulimit -f); the largest
// number when there is none. Each system's file layer defines it.
std::uint64_t FileSizeLimit();

// Writes all of bytes to fd. A call that makes no progress is a failure (ENOSPC when the
// system gave no reason).
bool WriteAll(const FileOps& ops, int fd, std::string_view bytes);

// The start of every temporary name of a save to the file called name: ".<name>.kxtmp."
// (names so long that the temporary would not fit are shortened).
std::string TempPrefix(const std::string& name);

// Reads an open file into out, at most limit bytes (the size it had when opened), with room
// for them made first:
// readChunk(buffer, size, got) reads at most size bytes, setting got (0 at the end), and
// returns false with err set on a failure. On any failure (ENOMEM when out cannot grow) out
// is freed and false returned; closing the file is the caller's.
template <class ReadChunk>
bool ReadToEnd(std::string& out, std::size_t limit, int& err, ReadChunk&& readChunk) {
    err = 0;
    try {
        // Read straight into the string, sized for the whole file, in pieces of at most 1 MiB.
        // Bytes appended while the file is read are left out: the file is read as it was opened.
        constexpr std::size_t kPiece = 1 << 20;
        out.resize(limit);
        std::size_t have = 0;
        for (std::size_t got = 0; have < limit; have += got) {
            const std::size_t want = limit - have < kPiece ? limit - have : kPiece;
            if (!readChunk(out.data() + have, want, got) || got == 0) break;
        }
        out.resize(have);
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    if (err == 0) return true;
    std::string().swap(out);
    return false;
}

// Who wrote a temporary: the host's name (letters, digits, '-' and '_' only), the process's
// namespace of process ids (0 where there is none to tell) and its process id.
struct TempOrigin {
    std::string host;
    std::uint64_t space = 0;
    std::uint64_t pid = 0;
    bool operator==(const TempOrigin&) const = default;
};

// This process as TempOrigin; each system's file layer defines it.
TempOrigin ThisProcess();

// The host name as a temporary name carries it.
std::string HostTag(std::string_view hostName);

// The temporary name "<prefix><host>.<space>.<pid>.<tag>", tag being sixteen hex digits from random.
std::string TempName(const std::string& prefix, const TempOrigin& origin, std::uint64_t random);

// What a name beginning with prefix says about the save that made it.
enum class TempKind {
    kNone,    // not a temporary of this prefix
    kKnown,   // TempName's form: origin is filled in
    kUnknown, // "<prefix><pid>.<tag>" of earlier versions, which name no host
};
TempKind ParseTempName(std::string_view fileName, std::string_view prefix, TempOrigin& origin);

// How long a temporary of a host or namespace we cannot look into must be left alone:
// longer than any save takes.
constexpr long long kForeignTempAgeSeconds = 3600;

// What a data file held when a locked operation read or wrote it: its size and a hash of
// its bytes. Unknown when nothing was read.
struct FileVersion {
    bool known = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileVersion&) const = default;
};

// The version of bytes.
FileVersion VersionOf(std::string_view bytes);

// The version of bytes that come in pieces: the same as VersionOf of all of them.
class VersionHash {
public:
    void Add(const char* data, std::size_t size);
    FileVersion Result() const;

private:
    std::uint64_t hash_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t size_ = 0;
    unsigned char tail_[8] = {};  // the bytes after the last whole eight
    std::size_t tailSize_ = 0;
};

// Writes what content makes into fd through ops, gathered into large writes, and sets version
// to the version of those bytes when it is given. False when a write failed (errno says why)
// or content answered false (ECANCELED); an exception of content is passed on.
bool WriteContent(const FileOps& ops, int fd, const SaveContent& content, FileVersion* version);

// The same for a save into its temporary file: when content raises, cleanUp(true) (which closes
// and removes the temporary) runs before the exception goes on.
template <class CleanUp>
bool WriteTemporary(const FileOps& ops, int fd, const SaveContent& content, FileVersion* version, CleanUp&& cleanUp) {
    try {
        return WriteContent(ops, fd, content, version);
    } catch (...) {
        cleanUp(true);
        throw;
    }
}

// What content makes, into bytes (replaced). False when content answered false (ECANCELED)
// or the bytes do not fit in memory (ENOMEM).
bool ContentBytes(const SaveContent& content, std::string& bytes);

// Remembers that this process changed the file (named as ResolveLinks names it) from held to
// saved, the version of what it just saved there, and moves held, the version its lock saw,
// on to it.
void RecordOwnSave(const std::string& file, FileVersion& held, const FileVersion& saved);

// What the in-place save needs of each system, on a file opened for reading and writing.
struct InPlaceCalls {
    // Opens the target for reading and writing without cutting it; -1 with errno on failure.
    std::function<int()> open;
    // Reads the whole file from its start into out.
    std::function<bool(int fd, std::string& out)> read;
    // Makes sure now that newSize bytes will fit where oldSize are (a file-size limit, room
    // on the disk), so that these failures come before the first byte is overwritten. A
    // system that cannot tell answers true; the write then finds out.
    std::function<bool(int fd, std::uint64_t oldSize, std::uint64_t newSize)> reserve;
    // Puts the file position back at the start.
    std::function<bool(int fd)> rewind;
    // Cuts (or lengthens) the file to size.
    std::function<bool(int fd, std::uint64_t size)> cut;
};

// Writes the content into the file at target itself: for a user who may write the file but
// may not create files in its folder. The content is made in full first and its size
// reserved, so that what can be known to fail fails before any byte is overwritten; when a
// write, cut or flush still fails, the old bytes (which fit) are written back, flushed and
// read again to see they are there. Only a crash inside the write can then leave a torn
// file. held, when given, is the version the lock saw, moved on to what was saved. A
// failure is recorded for the host (kDiskRefused with errno).
bool SaveInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, FileVersion* held,
                 const InPlaceCalls& calls);

// True when the file's content now is from, or follows from it through changes this process made.
bool SameOrOwnChanges(const std::string& file, const FileVersion& from, const FileVersion& now);

// "<path>.unreadable-<UTC time>": the name of the copy of an unreadable file, to which
// "-2", "-3", ... are appended while a file of that name exists.
std::string UnreadableCopyBase(const std::string& utf8Path);

// Writes bytes, flushed, to a new file named base, or base-2, base-3, ... when that name is
// taken, opened with openFlags (which must hold create-exclusive) and mode. The name used
// goes to name. False, with no file left behind, when no such file could be written.
bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name);

}  // namespace kestrix::detail
