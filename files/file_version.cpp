// The version hash of a data file's bytes.
#include "file_version.h"

#include "base/hash.h"

#include <cstring>

namespace kestrix::detail {

namespace {
std::uint64_t Step(std::uint64_t h, const char* p) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return HashStep(h, a, b);
}
}  // namespace

void VersionHash::Add(const char* data, std::size_t size) {
    size_ += size;
    std::uint64_t h = hash_;
    if (tailSize_ > 0) {
        const std::size_t take = size < sizeof tail_ - tailSize_ ? size : sizeof tail_ - tailSize_;
        std::memcpy(tail_ + tailSize_, data, take);
        tailSize_ += take;
        data += take;
        size -= take;
        if (tailSize_ < sizeof tail_) return;
        h = Step(h, reinterpret_cast<const char*>(tail_));
        tailSize_ = 0;
    }
    for (; size >= 16; data += 16, size -= 16) h = Step(h, data);
    if (size) std::memcpy(tail_, data, size);
    tailSize_ = size;
    hash_ = h;
}

FileVersion VersionHash::Result() const {
    unsigned char last[16] = {};
    std::memcpy(last, tail_, tailSize_);
    std::uint64_t a, b;
    std::memcpy(&a, last, 8);
    std::memcpy(&b, last + 8, 8);
    // The size at the end, so that it need not be known before the bytes.
    std::uint64_t h = HashStep(hash_ ^ kHashSecret2, a, b ^ (size_ * kHashMultiplier));
    h ^= h >> 47;
    h *= kHashMultiplier;
    h ^= h >> 47;
    return FileVersion{true, size_, h};
}

FileVersion VersionOf(std::string_view bytes) {
    VersionHash hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Result();
}

}  // namespace kestrix::detail
