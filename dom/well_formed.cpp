// The well-formedness check: a MaskedPass where the processor has the vectors for it, and a
// fresh Checker, which reads every byte, where it has not or where the pass gave up.
#include "dom/well_formed.h"

#include "base/text.h"
#include "dom/byte_masks.h"
#include "dom/checker.h"
#include "dom/masked_pass.h"
#include "dom/xml_chars.h"

#include <memory>

namespace kestrix::detail {
namespace {

// The verdict of a checker that read text.
std::size_t Verdict(const Checker& checker, std::size_t at, std::string_view text, std::string& reason, bool* found,
                    const char* encoding, int* deepest) {
    if (at != kWellFormed) {
        // The check stops at its first fault; bytes that are no UTF-8 anywhere come first.
        const std::size_t valid = ValidUtf8Prefix(text);
        if (valid < text.size()) {
            at = valid;
            reason = std::string("not well-formed: bytes not valid in ") + encoding;
        }
    }
    if (found) *found = at == kWellFormed && checker.found();
    if (deepest) *deepest = at == kWellFormed ? checker.deepest() : 0;
    return at;
}

std::size_t Check(std::string_view text, int maxDepth, std::string& reason, const std::vector<std::string>* path,
                  bool* found, const char* encoding, int* deepest, bool masks) {
    if (path && path->empty()) path = nullptr;
    if (masks) {
        // On the heap, as it is larger than a stack should carry; left uninitialised but for
        // what says what it holds.
        const std::unique_ptr<MaskedPass> pass(new MaskedPass(text, maxDepth, path));
        const std::size_t at = pass->Run(reason);
        if (!pass->gaveUp()) return Verdict(*pass, at, text, reason, found, encoding, deepest);
    }
    // A fresh checker, whatever a masked pass found before it gave up.
    Checker checker(text, maxDepth, path, OnlyXmlChars(text));
    return Verdict(checker, checker.Run(reason), text, reason, found, encoding, deepest);
}

}  // namespace

std::size_t CheckWellFormed(std::string_view text, int maxDepth, std::string& reason,
                            const std::vector<std::string>* path, bool* found, const char* encoding,
                            int* deepest) {
    return Check(text, maxDepth, reason, path, found, encoding, deepest, CanClassifyBlocks());
}

std::size_t CheckWellFormedByBytes(std::string_view text, int maxDepth, std::string& reason,
                                   const std::vector<std::string>* path, bool* found, const char* encoding,
                                   int* deepest) {
    return Check(text, maxDepth, reason, path, found, encoding, deepest, false);
}

}  // namespace kestrix::detail
