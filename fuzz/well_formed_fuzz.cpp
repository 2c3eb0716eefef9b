// Arbitrary bytes as UTF-8 text through the passes that have vector paths, on the path the run
// chose (KESTRIX_VECTORS), each held against its byte loop without vectors: the character
// check, the masks of whole blocks, and the well-formedness check (offset and reason of the
// first fault, the section found, the depth).
#include "fuzz/fuzz_support.h"

#include "dom/byte_masks.h"
#include "dom/load.h"
#include "dom/well_formed.h"
#include "dom/xml_chars.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrix::detail;

namespace {

const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};

struct Verdict {
    std::size_t at = 0;
    std::string reason;
    bool found = false;
    int deepest = -1;
    bool operator==(const Verdict&) const = default;
};

Verdict Judge(std::string_view text, int maxDepth, bool plain) {
    Verdict v;
    v.at = plain ? CheckWellFormedByBytes(text, maxDepth, v.reason, &kSection, &v.found, "UTF-8", &v.deepest)
                 : CheckWellFormed(text, maxDepth, v.reason, &kSection, &v.found, "UTF-8", &v.deepest);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A shallow bound now and then, so that the depth's fault is met too.
    const int maxDepth = size > 0 && data[0] % 8 == 0 ? 3 : kMaxDepth;

    FUZZ_CHECK(OnlyXmlChars(text) == OnlyXmlCharsByBytes(text));
    if (CanClassifyBlocks() && size >= kMaskBlock) {
        const std::size_t blocks = size / kMaskBlock;
        std::vector<BlockMasks> vectors(blocks), loop(blocks);
        ClassifyBlocks(data, blocks, vectors.data());
        ClassifyBlocksByBytes(data, blocks, loop.data());
        for (std::size_t b = 0; b < blocks; ++b)
            FUZZ_CHECK(vectors[b].text == loop[b].text && vectors[b].value == loop[b].value &&
                       vectors[b].blank == loop[b].blank && vectors[b].name == loop[b].name);
    }

    const Verdict masked = Judge(text, maxDepth, false);
    const CpuVectors chosen = LimitVectors(CpuVectors::kNone);
    const Verdict plain = Judge(text, maxDepth, true);
    LimitVectors(chosen);
    FUZZ_CHECK(masked == plain);
    return 0;
}
