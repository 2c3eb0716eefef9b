// Whether a whole text holds only characters XML allows, told before the well-formedness check
// reads it: then the check need not look at a character's bytes again.
#pragma once

#include "dom/cpu_vectors.h"

#include <string_view>

namespace kestrix::detail {

// True when text is valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// nothing cut short) and every character in it is one XML 1.0 allows: no C0 control other
// than tab, line feed and carriage return, no U+FFFE or U+FFFF. Vectors of 64 or 32 bytes
// where the processor has them, a byte loop elsewhere.
bool OnlyXmlChars(std::string_view text);

// The same answer a byte at a time: what OnlyXmlChars does without the vectors.
bool OnlyXmlCharsByBytes(std::string_view text);

// The same answer the widest way up to way (AVX-512: 64 bytes a step, AVX2: 32, else the byte
// loop), so that tests can hold each against the byte loop. Only a way the processor has
// (VectorsHere) may be asked for.
bool OnlyXmlCharsWith(CpuVectors way, std::string_view text);

}  // namespace kestrix::detail
