// The atomic save, and the following of links that decides which file a save writes. The
// operating-system calls go through FileOps so that tests can make each of them fail in turn.
#pragma once

#include "files/file_ops.h"

#include <string>
#include <string_view>

namespace kestrix::detail {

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

// Replaces the file at utf8Path by new content atomically: the content written into a
// temporary file in the same folder, flushed, renamed over the target, folder flushed. A
// symlinked path writes through to the link's target. A target MayReplace (files/file_io.h)
// refuses is never replaced. Permission bits (and owner where allowed) of an existing target
// are kept. Stray temporary files of earlier saves of this target that are certainly dead are
// removed. Returns false on any failure, leaving the target as it was and no temporary file
// behind.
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

}  // namespace kestrix::detail
