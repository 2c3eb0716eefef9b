// Strict loading of XML files into a pugixml document.
//
// pugixml is lenient where a data file must not be: before it parses, the bytes must be
// valid in their encoding and the text well-formed as XML 1.0 has it, with nesting of at
// most kMaxDepth (dom/well_formed.h). Nothing outside the file is read and no entity is
// expanded: a reference to one beyond the predefined five refuses the file.
//
// What loads here, libxml2 and a namespace-aware expat load too: names as Namespaces in XML
// has them (prefixes bound, one colon at most), no UTF-32 and no byte order mark that the
// declaration contradicts. The one exception is names that only the fifth edition of XML 1.0
// allows: they stay readable (libxml2 reads them, and stored files may hold them), while
// every name a setter takes keeps to what both editions allow (a loaded name is kept as it is).
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::detail {

inline constexpr int kMaxDepth = 256;

struct LoadResult {
    bool ok = false;
    bool fileExisted = false;  // the path named a regular file (also when its bytes could not be read)
    std::uint32_t code = 0;    // 0 on success, else a result code (0x80004005 when not well-formed)
    int line = 0;              // 1-based position of the fault, 0 when unknown
    int column = 0;
    std::string reason;        // plain words, UTF-8
    std::size_t textSize = 0;  // bytes of the text as UTF-8, when loaded
    int depth = -1;            // when loaded, how deep its elements nest (the root at 1)
};

// Loads the file at utf8Path into doc (reset first). On failure doc is empty. With keep, doc
// is parsed in place in the text, which *keep then holds: it must outlive doc.
LoadResult LoadXmlFile(const std::string& utf8Path, pugi::xml_document& doc, std::string* keep = nullptr);

// Whether the file at utf8Path is one LoadXmlFile would load that holds an element at path
// (names from the root down). Builds no tree: the memory it takes stays within about twice
// the file's size.
bool XmlFileHolds(const std::string& utf8Path, const std::vector<std::string>& path);

// Loads bytes (in any supported encoding) into doc (reset first). On failure doc is empty.
LoadResult LoadXmlBytes(std::string_view bytes, pugi::xml_document& doc);

// A large text that this thread's load found well-formed is not checked again while it is one
// of the last few such texts (the same bytes get the same verdict). This forgets them all, for
// measuring a first load.
void ForgetWellFormedTexts();

}  // namespace kestrix::detail
