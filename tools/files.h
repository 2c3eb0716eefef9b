// Files of the tool: reading an input whole, writing an output so that a failure leaves the
// target as it was, and writing a folio into a data file the same way. Paths are UTF-8.
// files.cpp holds the POSIX implementation, files_win.cpp the Windows one.
#pragma once

#include <kestrix/folio.h>

#include <string>

namespace kestrix::tool {

// What a path names; other for one that cannot be looked at.
enum class PathKind { missing, folder, file, other };
PathKind KindOf(const std::string& path);

// The bytes of path; "-" reads standard input. Throws ToolError when it cannot be read.
std::string ReadInput(const std::string& path);

// Writes bytes to standard output when path is empty or "-"; otherwise to a temporary file
// beside path that is then renamed over it (an existing file keeps its permission bits, a
// symbolic link keeps pointing at the file it names). Throws ToolError; the target then keeps
// its bytes.
void WriteOutput(const std::string& path, const std::string& bytes);

// Writes folio into the data file at path through the library. The write runs on a copy in a
// scratch folder beside path and is renamed over path once it is read back whole, so path is
// never left half-written. A missing path is created; an existing path must be a writable data
// file (its other sections are kept). Throws ToolError, leaving path untouched.
void WriteFolioFile(BcStTtInfo& folio, const std::string& path);

}  // namespace kestrix::tool
