// What a data file held when a locked operation read or wrote it: its size and a hash of
// its bytes, so that a later save can tell whether the file changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrix::detail {

// Unknown when nothing was read.
struct FileVersion {
    bool known = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileVersion&) const = default;
};

// The version of bytes.
FileVersion VersionOf(std::string_view bytes);

// The version of bytes that come in pieces: the same as VersionOf of all of them.
class VersionHash {
public:
    void Add(const char* data, std::size_t size);
    FileVersion Result() const;

private:
    std::uint64_t hash_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t size_ = 0;
    unsigned char tail_[16] = {};  // the bytes after the last whole sixteen
    std::size_t tailSize_ = 0;
};

}  // namespace kestrix::detail
