// Text helpers the XML layer shares beside the public ones in <kestrix/base.h>.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix::detail {

// Length of the valid UTF-8 prefix of s: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. Equal to s.size() when all of s is valid.
std::size_t ValidUtf8Prefix(std::string_view s);

// ToUtf8 into out (replacing what it held), so that a caller converting many texts can
// reuse one buffer. Raises as ToUtf8 does.
void ToUtf8Into(std::wstring_view s, std::string& out);

// A number read from a file into a 32-bit field: the long clamped to the int range.
int ClampToInt(long v);

}  // namespace kestrix::detail
