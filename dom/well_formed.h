// The well-formedness check of a whole document, in one linear pass over its text (which it
// also checks to be valid UTF-8) and without building a tree: what the loader refuses before pugixml (which is lenient) sees a
// file, and all that the file check needs. Beyond XML 1.0's own rules it refuses what other
// readers would read differently from us: references to entities other than the five
// predefined ones, parameter entity references, and attribute-list declarations that give a
// default value or a type other than CDATA.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::detail {

inline constexpr std::size_t kWellFormed = static_cast<std::size_t>(-1);

// How the reason of a text that is well-formed but refers to an entity its document type
// declaration declares starts (such entities are not read): a cause of its own, as such a
// file must not be taken for a broken one.
inline constexpr const char* kUsesDtdEntitiesReason = "refers to a declared entity: ";

// Checks text, UTF-8 or meant to be. Returns kWellFormed, or the byte offset of the first
// fault with reason ("not well-formed: ...", or kUsesDtdEntitiesReason when the one fault is a
// reference to a declared entity, placed at the first such reference). Bytes that are not valid UTF-8 are the fault
// before all others, wherever they are: "bytes not valid in " encoding. maxDepth bounds element
// nesting (the root is at depth 1). With path (element names from the root down), *found
// tells whether such an element is there. With deepest, a well-formed text's *deepest is the
// depth of its most deeply nested element (0 when it has none).
std::size_t CheckWellFormed(std::string_view text, int maxDepth, std::string& reason,
                            const std::vector<std::string>* path = nullptr, bool* found = nullptr,
                            const char* encoding = "UTF-8", int* deepest = nullptr);

// The same check without the pass over byte masks that reads most root elements: every byte
// looked at in turn. What the tests hold the masked pass against.
std::size_t CheckWellFormedByBytes(std::string_view text, int maxDepth, std::string& reason,
                                   const std::vector<std::string>* path = nullptr, bool* found = nullptr,
                                   const char* encoding = "UTF-8", int* deepest = nullptr);

}  // namespace kestrix::detail
