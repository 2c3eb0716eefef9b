// Whether a whole text holds only characters XML allows, told before the well-formedness check
// reads it: then the check need not look at a character's bytes again.
#pragma once

#include <string_view>

namespace kestrix::detail {

// True when text is valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// nothing cut short) and every character in it is one XML 1.0 allows: no C0 control other
// than tab, line feed and carriage return, no U+FFFE or U+FFFF. Vectors of 32 bytes where the
// processor has them, a byte loop elsewhere.
bool OnlyXmlChars(std::string_view text);

// The same answer a byte at a time: what OnlyXmlChars does without the vectors.
bool OnlyXmlCharsByBytes(std::string_view text);

}  // namespace kestrix::detail
