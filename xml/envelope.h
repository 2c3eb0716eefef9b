// The data file's envelope (VORLA/SGTS/SGT) and the routines every record uses to open a
// data file and rewrite a section.
#pragma once

#include <kestrix/xml.h>

#include <string>

namespace kestrix::detail {

// Loads path into doc and puts the section parent SGT into sgt. With create 0: 1 when the
// file loads and holds VORLA/SGTS/SGT, else 0 (sgt untouched when the load failed). With
// create 1: builds whatever part of the envelope is missing in memory (a file that cannot be
// parsed is treated as missing, and its bytes are kept beside it before the next save of doc
// replaces it) and returns 1; 0, building nothing, for a well-formed file whose root is not
// VORLA. Nothing is saved.
int OpenDataDocument(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const std::wstring& path,
                     const std::wstring& conStr, int create);

// Puts a new, empty element name in place of parent's first child of that name, or appends
// it when there is none; out receives it. 1 when out holds a node, else 0.
int ReplaceOrAppendChild(BcStDomXmlNode& out, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                         const std::wstring& name);

// Appends "properties" with one "property" (key, value) per entry under parent. 0, writing
// nothing, when a wrapper is empty or the arrays are empty or of unequal length.
int WritePropertyList(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const BcStStringArray& keys,
                      const BcStStringArray& values);

// Reads parent's first "properties" into keys and values (both emptied first). 0 when a
// wrapper is empty or there is no "properties"; 1 otherwise, also when it is empty.
int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, BcStDomXmlDocument& doc,
                     BcStDomXmlNode& parent);

// Opens the data file at path (creating nothing) and returns section(doc, sgt); 0 when the
// file cannot be loaded or has no envelope.
template <class Section>
int WithDataDocument(const std::wstring& path, Section&& section) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    if (!OpenDataDocument(doc, sgt, path, L"", 0)) return 0;
    return section(doc, sgt);
}

}  // namespace kestrix::detail
