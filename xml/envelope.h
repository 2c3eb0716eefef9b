// The data file's envelope (VORLA/SGTS/SGT) and the routines every record uses to open a
// data file and rewrite a section.
#pragma once

#include "file_io_lock.h"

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

// The lock an operation on the data file at path holds from its load to its save (see
// DataFileLock). A path the system cannot name locks nothing; its load fails by itself.
class DataDocumentLock : public DataFileLock {
public:
    DataDocumentLock(const std::wstring& path, Mode mode, bool createMissing)
        : DataFileLock(LockPath(path), mode, createMissing) {}

    // path as the file layer takes it; empty for one the system cannot name.
    static std::string LockPath(const std::wstring& path);
};

// Opens the data file at path (creating nothing) under an exclusive lock held until section
// has run (and saved), and returns section(doc, sgt); 0 when the file cannot be loaded, has
// no envelope or stayed locked by another process for longer than the wait.
template <class Section>
int WithDataDocument(const std::wstring& path, Section&& section) {
    DataDocumentLock lock(path, DataFileLock::Mode::kExclusive, false);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    if (!OpenDataDocument(doc, sgt, path, L"", 0)) return 0;
    return section(doc, sgt);
}

// The same for an operation that only reads: a shared lock, so that it waits for a writer
// but not for other readers.
template <class Section>
int ReadDataDocument(const std::wstring& path, Section&& section) {
    DataDocumentLock lock(path, DataFileLock::Mode::kShared, false);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    if (!OpenDataDocument(doc, sgt, path, L"", 0)) return 0;
    return section(doc, sgt);
}

}  // namespace kestrix::detail
