// Writes through the FileOps seam: whole writes, and the content of a save made into a file
// (gathered into large writes) or into bytes.
#pragma once

#include "files/file_ops.h"
#include "files/file_version.h"

#include <string>
#include <string_view>

namespace kestrix::detail {

// Writes all of bytes to fd. A call that makes no progress is a failure (ENOSPC when the
// system gave no reason).
bool WriteAll(const FileOps& ops, int fd, std::string_view bytes);

// Writes what content makes into fd through ops, gathered into large writes, and sets version
// to the version of those bytes when it is given. False when a write failed (errno says why)
// or content answered false (ECANCELED); an exception of content is passed on.
bool WriteContent(const FileOps& ops, int fd, const SaveContent& content, FileVersion* version);

// The same for a save into its temporary file: when content raises, cleanUp(true) (which closes
// and removes the temporary) runs before the exception goes on.
template <class CleanUp>
bool WriteTemporary(const FileOps& ops, int fd, const SaveContent& content, FileVersion* version, CleanUp&& cleanUp) {
    try {
        return WriteContent(ops, fd, content, version);
    } catch (...) {
        cleanUp(true);
        throw;
    }
}

// What content makes, into bytes (replaced). False when content answered false (ECANCELED)
// or the bytes do not fit in memory (ENOMEM).
bool ContentBytes(const SaveContent& content, std::string& bytes);

}  // namespace kestrix::detail
