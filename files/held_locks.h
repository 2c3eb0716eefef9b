// The data-file locks this thread holds, which the file layer's reads and saves look up by the
// file they touch, and a try of a lock on an open file.
#pragma once

#include "files/file_version.h"

#include <cstdint>
#include <string>

namespace kestrix::detail {

// A lock this thread holds. Each system's layer fills in its own handle.
struct HeldLock {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    long long handle = -1;   // descriptor or HANDLE that carries the lock; -1 when none
    bool exclusive = false;
    FileVersion version;     // what the last read or save under this lock saw or wrote
    std::string path;        // the locked file's name, links followed
    bool created = false;    // made, empty, to be locked
    // The name held no file when it was locked: nothing is locked yet, and a save must make
    // the file, failing when someone else made it meanwhile. The save's new file then holds
    // the lock.
    bool absent = false;
    // Reads of the file under this lock go through a name of their own (see ReadWholeFile).
    bool freshReads = false;
};

// The lock this thread holds on the file (device, file), or nullptr (never an absent one).
HeldLock* FindHeldLock(std::uint64_t device, std::uint64_t file);
// The lock this thread holds on whatever file was under this name (links followed) when it
// was locked, or nullptr. A save that finds one for a file that is no longer the locked one
// fails: someone replaced the file under the lock, and that change must not be overwritten.
HeldLock* FindHeldLockByName(const std::string& path);

// 1 when the open file (a descriptor, on Windows a HANDLE) is now locked, 0 when another open
// file holds a conflicting lock, -1 when the file cannot be locked at all (on POSIX errno says
// why). Never waits.
int TryLockFile(long long handle, bool exclusive);

}  // namespace kestrix::detail
