// The changes this process made to data files, so that a file it changed itself since an
// operation read it is not taken for one someone else changed.
#pragma once

#include "files/file_version.h"

#include <string>

namespace kestrix::detail {

// Remembers that this process changed the file (named as ResolveLinks names it) from held to
// saved, the version of what it just saved there, and moves held, the version its lock saw,
// on to it.
void RecordOwnSave(const std::string& file, FileVersion& held, const FileVersion& saved);

// True when the file's content now is from, or follows from it through changes this process made.
bool SameOrOwnChanges(const std::string& file, const FileVersion& from, const FileVersion& now);

}  // namespace kestrix::detail
