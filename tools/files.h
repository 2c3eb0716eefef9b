// Files of the tool: reading an input whole, writing an output so that a failure leaves the
// target as it was, and writing a folio into a data file the same way. Paths are UTF-8.
// Files are saved by the library's own save (files_save.cpp); files.cpp holds what is left
// for POSIX systems, files_win.cpp the same for Windows.
#pragma once

#include <kestrix/folio.h>

#include <string>

namespace kestrix::tool {

// What a path names; other for one that cannot be looked at.
enum class PathKind { kMissing, kFolder, kFile, kOther };
PathKind KindOf(const std::string& path);

// The bytes of path; "-" reads standard input. Throws ToolError when it cannot be read.
std::string ReadInput(const std::string& path);

// Writes bytes to standard output when path is empty or "-", into a device or pipe as it is;
// otherwise with the library's save (a temporary beside path renamed over it; an existing
// file keeps its permission bits, a symbolic link, also one to no file yet, keeps pointing at
// the file it names). A file this user may not write is never replaced. Throws ToolError;
// the target then keeps its bytes.
void WriteOutput(const std::string& path, const std::string& bytes);

// Writes folio into the data file at path through the library, holding the data file's lock
// from the check of the old file to the read-back of the new one, so that no other program
// comes between. A missing path is created; an existing path must be a data file this user
// may write (its other sections are kept). Throws ToolError, leaving path as it was.
void WriteFolioFile(BcStTtInfo& folio, const std::string& path);

// What each system supplies to the above: the text of the last system error, whether path
// names a device or pipe, and a plain write into one.
std::string SystemError();
bool IsDevice(const std::string& path);
void WriteDevice(const std::string& path, const std::string& bytes);

}  // namespace kestrix::tool
