// What each system's file layer gives the operations that are written once (the atomic save
// in atomic_save.cpp, the data-file lock in data_file_lock.cpp): thin calls over the system's
// own, defined in file_io_posix.cpp and file_io_lock_posix.cpp, on Windows in their _win.cpp twins.
// They live in namespace os, so that a call of one reads as what it is. Open files are named by
// a long long: a descriptor on POSIX, a HANDLE on Windows; -1 is none.
#pragma once

#include "files/file_ops.h"
#include "files/file_version.h"

#include <cerrno>
#include <cstdint>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace kestrix::detail {

struct HeldLock;

namespace os {

// The operating system's own operations, which CurrentFileOps starts with and ResetFileOps
// puts back.
FileOps RealFileOps();

// The largest file this process may write (the file-size limit, ulimit -f); the largest
// number when there is none.
std::uint64_t FileSizeLimit();

// A number that no other save is likely to pick.
std::uint64_t RandomValue();

// ---- Paths

// The folder part of path, as Join takes it back.
std::string DirName(const std::string& path);
// The last name of path.
std::string BaseName(const std::string& path);
// name in the folder dir.
std::string Join(const std::string& dir, const std::string& name);

// ResolveLinks, telling in refused whether it stopped at a link that is not followed because
// another user may have planted it (errno EACCES; never on Windows, where who may follow a
// link is the file system's matter).
bool Resolve(const std::string& path, std::string& out, bool& refused);

// ---- Identity

// What names a file whatever path it is reached by.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool regular = false;           // a file on disk, not a folder, device or pipe
    bool leftByFirstWrite = false;  // the marked empty file a killed first write left (POSIX)
};
// Of an open file.
bool IdentityOfOpen(long long handle, FileIdentity& id);
// Of the file at path, links followed.
bool IdentityOfPath(const std::string& path, FileIdentity& id);
// The version of what the file at path holds now (read through, nothing kept).
bool VersionOfPath(const std::string& path, FileVersion& version);

// ---- The atomic save's steps, in the order it takes them

// What the save found of the file it replaces.
struct SaveTarget {
    bool exists = false;
    bool identified = false;  // device and file are known
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    // What the new file takes over where the system keeps it on the descriptor (POSIX).
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
    std::uint32_t mode = 0;
};
// Looks at the file at target (links followed already). False with errno when it is no file a
// save may replace (a folder, a device, a read-only file) or cannot be looked at; a missing
// file is fine.
bool ExamineTarget(const std::string& target, SaveTarget& old);

// Removes temporaries of this target in dir (named with prefix) that are certainly dead. A
// failure here costs nothing but the leftover file, so it is ignored.
void RemoveStrayTemporaries(const FileOps& ops, const std::string& dir, const std::string& prefix);

// Creates the temporary temp exclusively, for writing, through ops; -1 with errno (EEXIST:
// the name is taken). Until its permissions are set it is private when it replaces a file.
int OpenTemporary(const FileOps& ops, const std::string& temp, bool replacing);
// Makes the temporary just created this save's own: false when another save took it in the
// moment between (the save then closes it and picks another name).
bool ClaimTemporary(int fd, const std::string& temp);

// The in-place save, for a folder where this user may not create files, holding a file he
// may write. held is the lock on the target, or nullptr.
bool WriteInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, HeldLock* held);

// Gives the written temporary what it keeps of the replaced file (owner and permissions
// where the system keeps them on the descriptor; on Windows the move keeps attributes and
// access rules itself).
bool KeepMetadata(int fd, const SaveTarget& old);

// Locks the written temporary, before it takes the name, on an open file of its own
// (carrier), so that the lock moves with the content.
bool CarryLock(int fd, const std::string& temp, long long& carrier);

// Puts temp in place of target in one rename through ops. held is the lock on the target
// (or nullptr): where the system cannot rename over a file held open, it lets go of it
// first, and locks the old file again when the rename fails after all.
bool MoveOver(const FileOps& ops, const std::string& temp, const std::string& target, HeldLock* held);

// Sets held's identity to that of the file now under the name target, locked by carrier.
void IdentifyMoved(long long carrier, const std::string& target, HeldLock& held);

// Flushes the folder entry of a file just renamed or created in dir. False only when the
// system reports that the entry may not be on disk.
bool FlushFolder(const FileOps& ops, const std::string& dir);

// ---- The data-file lock's steps

// The name saves know the file at path by, into file (links followed). False when the system
// can name no file so: then nothing is locked.
bool LockName(const std::string& path, std::string& file);

// Why a file could not be opened to be locked.
enum class OpenRefusal { kNone, kDenied, kMissing, kOther };
// Opens the file at path to lock it (for writing too when write is set); -1 with why.
long long OpenToLock(const std::string& path, bool write, OpenRefusal& why);
// Creates the missing file at path, empty, to lock it; -1 when it cannot, with exists set when
// another process made it just now.
long long CreateToLock(const std::string& path, bool& exists);

// Waits about ms milliseconds before the lock is tried again.
void PauseFor(int ms);

// Removes the file lock made to be locked (path is the name it was locked by), when it is
// still empty and still under its name.
void RemoveUnfilled(const HeldLock& lock, const std::string& path);

// Closes an open file that carries a lock; -1 is none.
void CloseLock(long long handle);

// Whether a file found missing at path may be there a moment later: on FUSE mounts (sshfs),
// where replacing a file that is open on one machine hides it under another name first, so that
// the others find no file for a moment.
bool MayReappear(const std::string& path);

// attempt() (a call that answers -1 with errno on failure) made again while it finds no file at
// path where the file may reappear, for about a fifth of a second; its last answer.
template <class Attempt>
auto AgainWhileMissing(const std::string& path, Attempt&& attempt) {
    auto answer = attempt();
    for (int round = 0; round < 10 && answer == -1 && errno == ENOENT && MayReappear(path); ++round) {
        PauseFor(1 << (round < 5 ? round : 5));
        answer = attempt();
    }
    return answer;
}

// ---- The lock file, where locks do not reach the other machines

// True when the file system of the folder dir keeps the locks on its files on each machine
// (FUSE mounts, such as sshfs): there a data file's writers also take a lock file beside it.
bool LocksStayOnMachine(const std::string& dir);

enum class LockFileTry { kTaken, kHeld, kCannot };
// Tries once to create the lock file of the data file target exclusively, naming this machine,
// process and time, with token (made here) to know it by. kHeld with holder in plain words when
// another live holder has it; one left by a holder that is gone (see the host guide) is taken
// over. kCannot when no lock file can be made there at all (a folder this user may not write).
LockFileTry TakeLockFile(const std::string& target, std::string& token, std::string& holder);
// Removes the lock file of target when it is still the one token names.
void ReleaseLockFile(const std::string& target, const std::string& token);

#if defined(_WIN32)
// The path as the wide functions take it, absolute, with the "\\?\" form where it is too long
// for the plain one; empty when it is not valid UTF-8.
std::wstring SystemPath(const std::string& utf8);
#else
// True for the empty file CreateToLock makes for a new data file: its mark (times at the
// epoch) tells the one a killed first write left for what it is, no data file.
bool IsLeftByFirstWrite(const struct stat& st);
#endif

}  // namespace os
}  // namespace kestrix::detail
