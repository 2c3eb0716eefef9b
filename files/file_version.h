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

struct HashKey;

// The version of bytes: with the stable key, the same in every process.
FileVersion VersionOf(std::string_view bytes);
// The same hashed with key (files/hash.h).
FileVersion VersionOf(std::string_view bytes, const HashKey& key);

// The version of bytes that come in pieces: the same as VersionOf of all of them.
class VersionHash {
public:
    VersionHash();
    explicit VersionHash(const HashKey& key);
    void Add(const char* data, std::size_t size);
    FileVersion Result() const;

private:
    std::uint64_t secret0_, secret1_, secret2_;  // the key's, as HashStep mixes them in
    std::uint64_t hash_;
    std::uint64_t size_ = 0;
    unsigned char tail_[16] = {};  // the bytes after the last whole sixteen
    std::size_t tailSize_ = 0;
};

}  // namespace kestrix::detail
