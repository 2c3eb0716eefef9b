// The one step of the hashes that tell changed bytes from the same bytes (a file's version,
// a part's content): sixteen bytes folded into the state by one 64 x 64 -> 128-bit multiply,
// the high half xor the low. About half an instruction a byte. With the stable key a hash is
// the same in every process (a file's version is compared across processes and kept in
// exports); anyone who knows the key can make two texts collide, so a hash that stands in for
// a check of the bytes takes a key of this process's own (ProcessHashKey).
#pragma once

#include "files/words.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kestrix::detail {

constexpr std::uint64_t kHashMultiplier = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kHashSecret0 = 0xa0761d6478bd642full;
constexpr std::uint64_t kHashSecret1 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t kHashSecret2 = 0x8ebc6af09c88c6e3ull;

// The state a hash starts from and the secrets its steps mix in.
struct HashKey {
    std::uint64_t start, secret0, secret1, secret2;
};
inline constexpr HashKey kStableHashKey{0x9E3779B97F4A7C15ull, kHashSecret0, kHashSecret1, kHashSecret2};

// The high half of a x b xor its low half.
inline std::uint64_t FoldProduct(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;  // a compiler extension, said so for -Wpedantic
    const Wide product = static_cast<Wide>(a) * b;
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

// The state h after the sixteen bytes a (first eight, little-endian) and b. Both factors hold
// the state, so that no block of data alone can make the product zero and lose what came before.
inline std::uint64_t HashStep(std::uint64_t h, std::uint64_t a, std::uint64_t b, std::uint64_t secret0 = kHashSecret0,
                              std::uint64_t secret1 = kHashSecret1) {
    const std::uint64_t rotated = (h << 32) | (h >> 32);
    return FoldProduct(a ^ secret0 ^ rotated, b ^ secret1 ^ h);
}

// The zero-ended text s into the state h, sixteen bytes a step. The words are read before the
// terminator is found (LoadTwoWordsInPage), so that no separate pass finds the length first.
// The last step takes the rest padded with zero bytes, which no text holds, and is unlike the
// others, so that "ab" then "c" hashes apart from "a" then "bc" without the length.
inline std::uint64_t HashZeroEnded(std::uint64_t h, const char* s) {
    auto lowBytes = [](std::uint64_t w, std::size_t n) { return n ? w & (~std::uint64_t{0} >> (64 - 8 * n)) : 0; };
    for (;;) {
        std::uint64_t a = 0, b = 0;
        std::size_t n = 0;  // bytes of the text in a and b
        if (LoadTwoWordsInPage(s, a, b)) {
            if (const std::uint64_t zero = ZeroBytes(a)) {
                n = static_cast<std::size_t>(std::countr_zero(zero)) / 8;
                a = lowBytes(a, n);
                b = 0;
            } else if (const std::uint64_t zeroB = ZeroBytes(b)) {
                n = 8 + static_cast<std::size_t>(std::countr_zero(zeroB)) / 8;
                b = lowBytes(b, n - 8);
            } else {
                n = 16;
            }
        } else {
            // Near the end of a page: the same words, a byte at a time.
            for (; n < 16 && s[n]; ++n)
                (n < 8 ? a : b) |= std::uint64_t{static_cast<unsigned char>(s[n])} << (8 * (n % 8));
        }
        if (n < 16) return HashStep(h ^ kHashSecret2, a, b);
        h = HashStep(h, a, b);
        s += 16;
    }
}

}  // namespace kestrix::detail
