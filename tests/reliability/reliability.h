// Shared pieces of the reliability tests: two different folios to write in turn, a
// canonical text of everything a folio read gives back, and the names a save may leave
// beside a data file.
#pragma once

#include "folio/folio_fixture.h"
#include "support/test_support.h"
#include "files/data_file_lock.h"

#include <kestrix/folio.h>

#include <string>
#include <vector>

namespace kestrix::test {

// The folio MakeFolio gives, and a second one with the same drawings changed (and one
// fewer), so that every section of the data file differs between the two.
BcStTtInfo FolioA(const std::wstring& path, int n);
BcStTtInfo FolioB(const std::wstring& path, int n);

// Every field a folio read fills, entries and their four records included, one per line
// (list column names are not among them).
std::string FolioDump(const BcStTtInfo& f);

// Reads the folio at path into a fresh record; its dump, or "read failed".
std::string ReadBackDump(const std::wstring& path);

// Every name in the folder, sorted (TempDir::list() for a folder inside one).
std::vector<std::string> ListFolder(const std::string& folder);
// Names in dir of temporaries of a save (".<name>.kxtmp.<pid>.<tag>").
std::vector<std::string> Temporaries(const TempDir& dir);
// Names in dir of kept copies of the unreadable file name ("<name>.unreadable-...").
std::vector<std::string> UnreadableCopies(const TempDir& dir, const std::string& name);

// A process id that no process has (a child that has been reaped).
int DeadPid();

// Sets a shorter wait for a data-file lock while it lives.
class LockWait {
public:
    explicit LockWait(int ms) : previous_(kestrix::detail::SetLockWaitMilliseconds(ms)) {}
    ~LockWait() { kestrix::detail::SetLockWaitMilliseconds(previous_); }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

private:
    int previous_;
};

// While it lives, a process running as root acts as the user "nobody" (effective ids only),
// so that permission checks bite; ok() is false when that could not be done. Folders the
// test uses must be open to that user. Does nothing for any other user.
class WithoutRoot {
public:
    WithoutRoot();
    ~WithoutRoot();
    WithoutRoot(const WithoutRoot&) = delete;
    WithoutRoot& operator=(const WithoutRoot&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = true, dropped_ = false;
};

// Another program that locks a file without the library, the way such programs do: flock on
// the whole file, a classic record lock (fcntl F_SETLK) or an open-file-description lock. A
// child process takes the lock and holds it while this lives; ok() is false when it could not
// (also on Windows, which has none of these).
class ForeignLock {
public:
    enum class Kind { kFlock, kRecord, kOpenFile };
    ForeignLock(const std::string& path, Kind kind, bool exclusive = true);
    ~ForeignLock();
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool ok() const { return ok_; }

private:
    int pid_ = -1;
    int release_ = -1;  // closing it ends the child
    bool ok_ = false;
};

// Whether such a program, run now, gets the lock on path at once (0 when it does not, 1 when
// it does, -1 when it could not be run).
int ForeignLockFree(const std::string& path, ForeignLock::Kind kind);

// Names of the files in a folder that anyone opened while this watched it.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& folder);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ok() const { return fd_ >= 0; }
    // The names opened since the last call (or since the watch began), in order.
    std::vector<std::string> Opened();

private:
    int fd_ = -1;
};

// Routes every system call of a save through a recorder while it lives, and can make one
// call fail: the failAt-th call (counted from 1; 0 fails nothing). Each call is logged as
// "<call> <object>", the object being "temporary", "copy" (of an unreadable file),
// "copy folder" and "folder" (the flushes after the copy and after the rename) or "stray"
// (a temporary of an earlier save). With writeLimit, no write stores more than that many
// bytes (a short write that is no fault). One at a time.
class InjectedFaults {
public:
    enum class Mode {
        kError,    // the call fails with EIO
        kDiskFull, // a write stores half its bytes, and every later write fails with ENOSPC
    };
    explicit InjectedFaults(int failAt = 0, Mode mode = Mode::kError, std::size_t writeLimit = 0);
    ~InjectedFaults();
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;

    // Whether the planned call was reached, and what it was.
    bool hit() const;
    const std::string& failed() const;
    const std::vector<std::string>& log() const;
};

}  // namespace kestrix::test
