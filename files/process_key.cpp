// The key of this process's own hashes.
#include "files/process_key.h"

#include <cstdint>

namespace kestrix::detail {

// The static is built once, while other threads that call wait for it. A failed draw is kept as
// well: later calls answer null and do not try again.
const HashKey* ProcessHashKey() {
    static const struct Drawn {
        HashKey key{};
        bool ok = false;
        Drawn() {
            unsigned char bytes[sizeof(HashKey)];
            ok = SystemRandomBytes(bytes, sizeof bytes);
            std::uint64_t words[4] = {};
            // Byte 9, for one, goes into words[1], shifted up by 8 bits.
            for (std::size_t i = 0; i < sizeof bytes; ++i) words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
            key = HashKey{words[0], words[1], words[2], words[3]};
        }
    } drawn;
    return drawn.ok ? &drawn.key : nullptr;
}

}  // namespace kestrix::detail
