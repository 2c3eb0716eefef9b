// File operations of the library that each system gives: whole-file reads, whether a file
// may be replaced, and the copy of an unreadable data file.
#pragma once

#include "files/file_ops.h"
#include "files/file_version.h"

#include <string>

namespace kestrix::detail {

// Reads the whole file. Returns false (errno-style code in err) when it cannot be read. With
// version, also the version of the bytes read (worked out once for the caller and for the lock
// this thread holds on the file).
bool ReadWholeFile(const std::string& utf8Path, std::string& out, int& err, FileVersion* version = nullptr);

// True when utf8Path names a regular file (after links), readable or not, other than the
// empty one a killed first write left (no data file yet, as ReadWholeFile says too).
bool IsRegularFile(const std::string& utf8Path);

// False when the file at utf8Path (links followed) exists and this user may not write it,
// so that a save would refuse it. A file without any write permission bit is read-only
// also for root; otherwise the system's own check for this user decides (the effective
// user and groups on POSIX, the read-only attribute on Windows). True for a missing file.
bool MayReplace(const std::string& utf8Path);

// Copies the bytes of the file at utf8Path to a new name beside it that no file has yet
// ("<name>.unreadable-<timestamp>[-k]"), whose name goes to copyName (left alone when there
// was nothing to keep). Returns false when no copy could be made.
bool KeepUnreadableCopy(const std::string& utf8Path, std::string* copyName = nullptr);

}  // namespace kestrix::detail
