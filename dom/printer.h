// The declaration and the printer: what a save writes of a document's visible content.
#pragma once

#include <pugixml.hpp>

namespace kestrix::detail {

class DocState;
class SaveOutput;

// True for the XML declaration, as loaded (a declaration node) or as created (an instruction
// named "xml").
bool IsXmlDeclarationPi(pugi::xml_node n);
// Deepest element nesting below the document (root = 1); stops counting past limit. The
// parser's own walk visits the nodes: a save runs this over every node of the document.
int MaxDepth(const DocState& state, int limit);
// The saved bytes, printed straight into the file. Up to kPlainPrintDepth the document prints
// as pugixml indents it, but for subtrees printed on one line as they stand, each moved aside
// for the print, a stand-in taking its place, and put back after: each element at that depth
// with elements below it, and above it each element holding text beside other content (which
// belongs to whoever wrote it: no layout goes into it) or text with a carriage return (written
// as a reference, which a reader does not turn into a line feed). depth is no longer needed:
// one walk finds them.
void Print(DocState& state, SaveOutput& out, int depth);
// A document nested no deeper than this prints as pugixml indents it. In a deeper one, each
// element at this depth that has elements below it prints with them on one line, so that a
// save is never many times larger than its content. The library's own files are far
// shallower and print as ever.
inline constexpr int kPlainPrintDepth = 17;

}  // namespace kestrix::detail
