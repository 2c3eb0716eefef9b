// The byte loops: what every vector path must agree with, and what runs where there is none.
#include "base/text.h"
#include "dom/vector_kernels.h"
#include "dom/vector_tables.h"

namespace kestrix::detail {

// Bit k of a mask stands for p[k], so the lowest bit is the block's first byte. The caller must
// have blocks * kMaskBlock readable bytes, as no end is checked here.
void ClassifyBlocksByBytes(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    using namespace vectors;
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        BlockMasks m{};
        for (unsigned k = 0; k < kMaskBlock; ++k) {
            // Bytes from 0x80 up get no class, and the test keeps the table index within 0 to
            // 0x7F.
            const unsigned char kind = p[k] < 0x80 ? kAscii.of[p[k]] : 0;
            const std::uint64_t bit = std::uint64_t{1} << k;
            if (kind & kText) m.text |= bit;
            if (kind & kValue) m.value |= bit;
            if (kind & kBlank) m.blank |= bit;
            if (kind & kName) m.name |= bit;
        }
        out[b] = m;
    }
}

bool OnlyXmlCharsPortable(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) return false;
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(p + i, n - i);
        if (!len) return false;
        // Reading two bytes on stays inside the text, as a valid sequence led by 0xEF is three
        // long. EF BF BD passes, EF BF BE does not.
        if (b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) return false;  // U+FFFE, U+FFFF
        i += len;
    }
    return true;
}

}  // namespace kestrix::detail
