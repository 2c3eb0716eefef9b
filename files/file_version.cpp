// The version hash of a data file's bytes.
#include "file_version.h"

#include <cstring>

namespace kestrix::detail {

// 64-bit multiply-and-mix over eight bytes at a time: quick next to parsing the file.
namespace {
constexpr std::uint64_t kMix = 0xc6a4a7935bd1e995ull;
}  // namespace

void VersionHash::Add(const char* data, std::size_t size) {
    size_ += size;
    std::uint64_t h = hash_;
    auto mix = [&h](std::uint64_t k) {
        k *= kMix;
        k ^= k >> 47;
        k *= kMix;
        h ^= k;
        h *= kMix;
    };
    if (tailSize_ > 0) {
        while (tailSize_ < 8 && size > 0) {
            tail_[tailSize_++] = static_cast<unsigned char>(*data++);
            --size;
        }
        if (tailSize_ < 8) return;
        std::uint64_t k;
        std::memcpy(&k, tail_, 8);
        mix(k);
        tailSize_ = 0;
    }
    for (; size >= 8; data += 8, size -= 8) {
        std::uint64_t k;
        std::memcpy(&k, data, 8);
        mix(k);
    }
    std::memcpy(tail_, data, size);
    tailSize_ = size;
    hash_ = h;
}

FileVersion VersionHash::Result() const {
    std::uint64_t tail = 0;
    for (std::size_t j = 0; j < tailSize_; ++j) tail |= static_cast<std::uint64_t>(tail_[j]) << (8 * j);
    std::uint64_t h = hash_;
    h ^= tail;
    h *= kMix;
    h ^= size_ * kMix;  // at the end, so that the size need not be known before the bytes
    h *= kMix;
    h ^= h >> 47;
    h *= kMix;
    h ^= h >> 47;
    return FileVersion{true, size_, h};
}

FileVersion VersionOf(std::string_view bytes) {
    VersionHash hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Result();
}

}  // namespace kestrix::detail
