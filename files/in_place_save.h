// The save for a user who may write a data file but may not create files in its folder: the
// content written into the file itself. Written once; each system gives the calls it makes.
#pragma once

#include "files/file_ops.h"
#include "files/file_version.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrix::detail {

// What the in-place save needs of each system, on a file opened for reading and writing.
struct InPlaceCalls {
    // Opens the target for reading and writing without cutting it; -1 with errno on failure.
    std::function<int()> open;
    // Reads the whole file from its start into out.
    std::function<bool(int fd, std::string& out)> read;
    // Makes sure now that newSize bytes will fit where oldSize are (a file-size limit, room
    // on the disk), so that these failures come before the first byte is overwritten. A
    // system that cannot tell answers true; the write then finds out.
    std::function<bool(int fd, std::uint64_t oldSize, std::uint64_t newSize)> reserve;
    // Puts the file position back at the start.
    std::function<bool(int fd)> rewind;
    // Cuts (or lengthens) the file to size.
    std::function<bool(int fd, std::uint64_t size)> cut;
};

// Writes the content into the file at target itself. The content is made in full first and
// its size reserved, so that what can be known to fail fails before any byte is overwritten;
// when a write, cut or flush still fails, the old bytes (which fit) are written back, flushed
// and read again to see they are there. Only a crash inside the write can then leave a torn
// file. held, when given, is the version the lock saw, moved on to what was saved. A
// failure is recorded for the host, its cause told by errno as every file operation tells it.
bool SaveInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, FileVersion* held,
                 const InPlaceCalls& calls);

}  // namespace kestrix::detail
