// The lock an operation holds on a data file from its load to its save, so that processes
// (on this machine or others that share the folder) never save over each other's changes.
//
// The lock lives on the data file itself, so it needs no file that a user may not create
// and it ends with the process that holds it. A save replaces the file by a new one, which
// it locks before the rename, so the lock moves with the content; whoever waited on the old
// file sees that the name now names another one and locks that instead.
#pragma once

#include "files/atomic_save.h"  // the saves made under a lock
#include "files/file_io.h"      // the reads made under a lock
#include "files/held_locks.h"
#include "files/own_changes.h"  // what a lock's Version is compared by

#include <string>

namespace kestrix::detail {

// How long an operation waits for another one's lock before it gives up (answers 0).
int LockWaitMilliseconds();
// Tests shorten it; returns the previous value.
int SetLockWaitMilliseconds(int ms);

class DataFileLock {
public:
    enum class Mode { kShared, kExclusive };
    // What an exclusive lock does when the file is missing.
    enum class IfMissing {
        kLockNothing,  // nothing is locked; the load says the file is missing
        kCreateEmpty,  // the file is created empty to be locked, and removed again at the end
                       // when nothing was saved into it (Created)
        kSaveMakesIt,  // nothing is made: the name is noted as locked absent, so that a save
                       // publishes the new file whole and fails when another process made one
    };
    // Locks the file at utf8Path (links followed), waiting at most LockWaitMilliseconds.
    // Exclusive asks for write access; where the file can only be read it is locked shared
    // (a save will fail anyway). A missing file is dealt with as ifMissing says.
    // A lock this thread already holds on the same file is used again. Ends in the thread
    // that made it. waitMs, when 0 or more, waits that long instead (0: not at all). When
    // the wait runs out, the failure record says kLocked and how long it waited.
    DataFileLock(const std::string& utf8Path, Mode mode, IfMissing ifMissing, int waitMs = -1);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // False when another process held the file for longer than the wait (or the lock could
    // not be taken for another reason): the operation must then change nothing.
    bool Held() const { return held_; }
    // True when the file did not exist and was created to be locked.
    bool Created() const { return created_; }
    // What the last load or save under this lock saw or wrote; unknown before any.
    FileVersion Version() const;
    // The file the path names, links followed (as saves name it); empty for none.
    const std::string& File() const { return file_; }

private:
    // Records the lock just taken on (device, file) through handle in this thread's list.
    void Take(std::uint64_t device, std::uint64_t file, long long handle, bool exclusive, bool created,
              bool absent = false);
    // Takes it out of that list again.
    void Unregister();
    void Release();

    std::string path_;
    std::string file_;
    bool held_ = false;
    bool created_ = false;
    bool borrowed_ = false;
    HeldLock own_;
    HeldLock* lock_ = nullptr;
    bool lockFile_ = false;       // the lock file beside the data file is this lock's
    std::string lockFileToken_;   // what it is known by
    void* registry_ = nullptr;  // the holding thread's list of locks
};

}  // namespace kestrix::detail
