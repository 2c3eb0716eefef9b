// The copy of a data file that could not be read, kept beside it before a save replaces it:
// its name and the writing of a file under a name not yet taken.
#pragma once

#include "files/file_ops.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrix::detail {

// "<path>.unreadable-<UTC time>": the name of the copy of an unreadable file, to which
// "-2", "-3", ... are appended while a file of that name exists.
std::string UnreadableCopyBase(const std::string& utf8Path);

// Writes bytes, flushed, to a new file named base, or base-2, base-3, ... when that name is
// taken, opened with openFlags (which must hold create-exclusive) and mode. The name used
// goes to name. False, with no file left behind, when no such file could be written.
bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name);

}  // namespace kestrix::detail
