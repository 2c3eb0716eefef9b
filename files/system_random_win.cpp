// Random bytes from the system's preferred generator.
#include "files/process_key.h"

#include <windows.h>
#include <bcrypt.h>

namespace kestrix::detail {

bool SystemRandomBytes(unsigned char* out, std::size_t n) {
    return n <= 0xFFFFFFFFu &&
           BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace kestrix::detail
