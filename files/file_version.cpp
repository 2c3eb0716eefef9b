// The version hash of a data file's bytes.
#include "files/file_version.h"

#include "files/hash.h"

#include <cstring>

namespace kestrix::detail {

namespace {
// Takes exactly sixteen bytes, so p must have that many left to read. They are copied with memcpy
// because p may have any alignment.
std::uint64_t Step(std::uint64_t h, const char* p, std::uint64_t secret0, std::uint64_t secret1) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return HashStep(h, a, b, secret0, secret1);
}
}  // namespace

VersionHash::VersionHash() : VersionHash(kStableHashKey) {}
VersionHash::VersionHash(const HashKey& key)
    : secret0_(key.secret0), secret1_(key.secret1), secret2_(key.secret2), hash_(key.start) {}

// Only whole blocks of sixteen reach hash_; the rest waits in tail_, which is why the cuts between
// pieces do not change the result. Ten bytes and then ten more: the first call leaves 10 in the
// tail, the second takes 6 to fill it, makes one step and keeps 4.
void VersionHash::Add(const char* data, std::size_t size) {
    size_ += size;
    std::uint64_t h = hash_;
    const std::uint64_t secret0 = secret0_, secret1 = secret1_;
    if (tailSize_ > 0) {
        const std::size_t take = size < sizeof tail_ - tailSize_ ? size : sizeof tail_ - tailSize_;
        std::memcpy(tail_ + tailSize_, data, take);
        tailSize_ += take;
        data += take;
        size -= take;
        if (tailSize_ < sizeof tail_) return;
        h = Step(h, reinterpret_cast<const char*>(tail_), secret0, secret1);
        tailSize_ = 0;
    }
    for (; size >= 16; data += 16, size -= 16) h = Step(h, data, secret0, secret1);
    // An empty view may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (size) std::memcpy(tail_, data, size);
    tailSize_ = size;
    hash_ = h;
}

// Works on copies and changes no member, so more bytes may be added afterwards. The tail is padded
// with zeros, and the size mixed in tells a padded zero from a real one.
FileVersion VersionHash::Result() const {
    unsigned char last[16] = {};
    std::memcpy(last, tail_, tailSize_);
    std::uint64_t a, b;
    std::memcpy(&a, last, 8);
    std::memcpy(&b, last + 8, 8);
    // The size at the end, so that it need not be known before the bytes.
    std::uint64_t h = HashStep(hash_ ^ secret2_, a, b ^ (size_ * kHashMultiplier), secret0_, secret1_);
    h ^= h >> 47;
    h *= kHashMultiplier;
    h ^= h >> 47;
    return FileVersion{true, size_, h};
}

FileVersion VersionOf(std::string_view bytes) { return VersionOf(bytes, kStableHashKey); }

FileVersion VersionOf(std::string_view bytes, const HashKey& key) {
    VersionHash hash(key);
    hash.Add(bytes.data(), bytes.size());
    return hash.Result();
}

}  // namespace kestrix::detail
