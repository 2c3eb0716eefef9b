// The key of this process's own hashes: those that stand in for a check of the bytes they
// hash, so that nobody who can write a file can make it collide with one this process checked.
#pragma once

#include "files/hash.h"

#include <cstddef>

namespace kestrix::detail {

// A key drawn from the system's random source the first time it is asked for, the same for
// the rest of the process; nobody outside the process sees it. Null when the system gave no
// random bytes: nothing may then stand in for a check.
const HashKey* ProcessHashKey();

// n bytes from the system's random source (the kernel's on POSIX, the preferred generator on
// Windows); false when it gave none.
bool SystemRandomBytes(unsigned char* out, std::size_t n);

}  // namespace kestrix::detail
