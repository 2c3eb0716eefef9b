// The version hash of a data file's bytes.
#include "file_version.h"

#include <cstring>

namespace kestrix::detail {

// Sixteen bytes a step, folded by one 64 x 64 -> 128-bit multiply (the high half xor the low):
// about half an instruction a byte, so that hashing a file costs little beside reading it.
// Both factors hold the state, so that no block of data alone can make a product zero and
// lose what came before. The versions are compared within one process only.
namespace {
constexpr std::uint64_t kMix = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kSecret0 = 0xa0761d6478bd642full;
constexpr std::uint64_t kSecret1 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t kSecret2 = 0x8ebc6af09c88c6e3ull;

std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t low = aLow * bLow, mid1 = aLow * bHigh, mid2 = aHigh * bLow, high = aHigh * bHigh;
    const std::uint64_t carry = ((low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu)) >> 32;
    const std::uint64_t productLow = low + (mid1 << 32) + (mid2 << 32);
    const std::uint64_t productHigh = high + (mid1 >> 32) + (mid2 >> 32) + carry;
    return productLow ^ productHigh;
#endif
}

std::uint64_t Rotate(std::uint64_t h) { return (h << 32) | (h >> 32); }

std::uint64_t Step(std::uint64_t h, const char* p) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return Fold(a ^ kSecret0 ^ Rotate(h), b ^ kSecret1 ^ h);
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
    std::uint64_t h = Fold(a ^ kSecret2 ^ Rotate(hash_), b ^ kSecret1 ^ hash_ ^ (size_ * kMix));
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
