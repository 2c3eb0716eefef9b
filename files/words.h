// Zero-ended texts read a word at a time: the loads the text compares and the text hash share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kestrix::detail {

// Zero-ended texts read eight bytes at a time, before their end is known: a load of eight
// bytes that would reach into the next page of memory (which may not be there) is refused, and
// the caller takes those bytes one by one; every other load stays in the page of the text's
// own bytes. AddressSanitizer does not let a program read past a text's end even so: under it
// the load is a function of its own that it does not watch.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRIX_WORD_LOAD [[gnu::noinline, gnu::no_sanitize_address]] inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRIX_WORD_LOAD [[gnu::noinline, gnu::no_sanitize_address]] inline
#endif
#endif
#if !defined(KESTRIX_WORD_LOAD)
#define KESTRIX_WORD_LOAD inline
#endif

constexpr std::uintptr_t kSmallestPage = 4096;  // of the systems we build for

// Whether the size bytes at s lie in one page, on a little-endian system.
inline bool WordsInPage(const char* s, std::uintptr_t size) {
    return std::endian::native == std::endian::little &&
           (reinterpret_cast<std::uintptr_t>(s) & (kSmallestPage - 1)) <= kSmallestPage - size;
}

// The eight bytes at s as one little-endian word in w; false (w untouched) when they would
// reach into the next page, or on a big-endian system.
KESTRIX_WORD_LOAD bool LoadWordInPage(const char* s, std::uint64_t& w) {
    if (!WordsInPage(s, 8)) return false;
    std::memcpy(&w, s, 8);
    return true;
}

// The sixteen bytes at s as two little-endian words, as LoadWordInPage does eight.
KESTRIX_WORD_LOAD bool LoadTwoWordsInPage(const char* s, std::uint64_t& a, std::uint64_t& b) {
    if (!WordsInPage(s, 16)) return false;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + 8, 8);
    return true;
}

// The bytes of w that are zero, each as its top bit, exact up to and with the lowest one
// (so that std::countr_zero / 8 is the index of the first zero byte); 0 when there is none.
constexpr std::uint64_t ZeroBytes(std::uint64_t w) {
    return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

}  // namespace kestrix::detail
