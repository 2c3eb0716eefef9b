// Whether a whole text holds only characters XML allows, told before the well-formedness check
// reads it: then the check need not look at a character's bytes again.
#pragma once

#include <string_view>

namespace kestrix::detail {

// True when text is valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// nothing cut short) and every character in it is one XML 1.0 allows: no C0 control other
// than tab, line feed and carriage return, no U+FFFE or U+FFFF. Vectors of 64 or 32 bytes
// where the processor has them, a byte loop elsewhere.
bool OnlyXmlChars(std::string_view text);

// The same answer a byte at a time: what OnlyXmlChars does without the vectors.
bool OnlyXmlCharsByBytes(std::string_view text);

// The same answer with vectors of 32 bytes (AVX2) or 64 (AVX-512), so that tests can hold each
// path against the byte loop. Call one only where the processor has it, as the Can... function
// beside it tells; where the build has no such path it is the byte loop.
bool CanCheckXmlCharsByAvx2();
bool CanCheckXmlCharsByAvx512();
bool OnlyXmlCharsByAvx2(std::string_view text);
bool OnlyXmlCharsByAvx512(std::string_view text);

}  // namespace kestrix::detail
