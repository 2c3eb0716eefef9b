// Text helpers the XML layer shares beside the public ones in <kestrix/base.h>.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrix::detail {

// Length of the valid UTF-8 prefix of s: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. Equal to s.size() when all of s is valid.
std::size_t ValidUtf8Prefix(std::string_view s);

// A number read from a file into a 32-bit field: the long clamped to the int range.
int ClampToInt(long v);

}  // namespace kestrix::detail
