// File operations of the library: whole-file reads, the atomic save and the copy of
// an unreadable data file. The operating-system calls go through FileOps so that
// tests can make each of them fail in turn.
#pragma once

#include "files/file_ops.h"
#include "files/file_version.h"

#include <string>
#include <string_view>

namespace kestrix::detail {

// Reads the whole file. Returns false (errno-style code in err) when it cannot be read. With
// version, also the version of the bytes read (worked out once for the caller and for the lock
// this thread holds on the file).
bool ReadWholeFile(const std::string& utf8Path, std::string& out, int& err, FileVersion* version = nullptr);

// True when utf8Path names a regular file (after links), readable or not, other than the
// empty one a killed first write left (no data file yet, as ReadWholeFile says too).
bool IsRegularFile(const std::string& utf8Path);

// The file a path finally names, symbolic links followed (as a save follows them); a missing
// file is named as the last link points (a save creates it there). False where a save would
// not follow the links (a loop, an unreadable link, one LinkRefused refuses).
bool ResolveLinks(const std::string& path, std::string& out);

// True when a symbolic link on the way to utf8Path lies in a folder that is sticky and
// writable by all (as /tmp) and belongs neither to this user nor to the folder's owner: a
// link the system's protection of such links would not follow, perhaps planted to turn a
// write to someone else's file. Saves refuse such paths (EACCES), whatever the system's
// setting of that protection.
bool LinkRefused(const std::string& utf8Path);
// The same, recording the refusal (kPathRefused, EACCES) when it refuses: what a write asks
// before it reads anything through the path.
bool RefuseLink(const std::string& utf8Path);

// False when the file at utf8Path (links followed) exists and this user may not write it,
// so that a save would refuse it. A file without any write permission bit is read-only
// also for root; otherwise the system's own check for this user decides (the effective
// user and groups on POSIX, the read-only attribute on Windows). True for a missing file.
bool MayReplace(const std::string& utf8Path);

// Replaces the file at utf8Path by new content atomically: the content written into a
// temporary file in the same folder, flushed, renamed over the target, folder flushed. A
// symlinked path writes through to the link's target. A target MayReplace refuses is never replaced. Permission bits (and owner
// where allowed) of an existing target are kept. Stray temporary files of earlier saves of
// this target that are certainly dead are removed. Returns false on any failure, leaving the
// target as it was and no temporary file behind.
// Where the temporary cannot be made for lack of permission (a folder this user may not
// create files in, holding a file he may write), the file is written in place instead:
// written over, cut to length, flushed. That path is NOT crash-atomic: a crash or a failed
// write in the middle can leave a torn file.
// A lock of this thread on the target (DataFileLock) moves to the new file with the rename.
// content writes the bytes into out as it makes them. When it answers false or raises, the
// save is abandoned as a failed one (an exception is passed on after the cleanup). A failure
// is recorded for the host (SetSystemFailure) and errno is left as the failed step set it.
bool SaveFileAtomically(const std::string& utf8Path, const SaveContent& content);
// The same for bytes at hand.
bool SaveFileAtomically(const std::string& utf8Path, std::string_view bytes);
// Under an exclusive lock of this thread, the new file takes the name only while the name still
// holds the file loaded under the lock (for a name locked while it held no file: while it still
// holds none). Whether this thread's last save failed for that alone: another program put its
// own file there meanwhile, which stays; the caller may load again and redo its change.
bool LastSaveOvertaken();

// Copies the bytes of the file at utf8Path to a new name beside it that no file has yet
// ("<name>.unreadable-<timestamp>[-k]"), whose name goes to copyName (left alone when there
// was nothing to keep). Returns false when no copy could be made.
bool KeepUnreadableCopy(const std::string& utf8Path, std::string* copyName = nullptr);

}  // namespace kestrix::detail
