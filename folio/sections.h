// The folio's sections on an already opened data document. The public operations open
// the data file once, run these in the order the step-by-step sequence would, and save
// once; nothing here loads or saves.
#pragma once

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include "datafile/data_document.h"

namespace kestrix::detail {

// An entry's write on an open document: by its flags the title frame, title stamp and lists,
// then its file element under folio/files. Returns the entry's result; d.touched tells
// whether the document was changed (so that a caller saves it also when the result is 0).
int WriteEntrySection(BcStFtInfo& entry, DataDocument& d);

// The entry's file element under folio/files, in place of the one of its GUID or appended;
// 0 when there is no folio element.
int WriteFileElement(BcStFtInfo& entry, DataDocument& d);

// An entry's read on an open document: its file element, then its four records.
int ReadEntrySection(BcStFtInfo& entry, DataDocument& d);

// The entry array's rebuild of files, TKTCS and LISTS and the settling of PBSS and ITEMS
// (keeping the title blocks and lists of entries whose flags skip them). 0 when there is
// no folio element.
int RebuildFolioSections(BcStFtInfoS& files, DataDocument& d);

// Writes dataFileEntry and then every entry, in array order.
void WriteEntries(BcStFtInfoS& files, DataDocument& d);

// Rebuilds the array from the file elements.
int ReadEntriesSection(BcStFtInfoS& files, DataDocument& d);

// The folio element with its attributes and properties, in place of the old one; otherKeys and
// otherValues (properties no field holds) follow the others.
void WriteFolioElement(BcStTtInfo& folio, DataDocument& d, const BcStStringArray& otherKeys = {},
                       const BcStStringArray& otherValues = {});

// Fills the data-file entry as every folio write does.
void FillDataFileEntry(BcStTtInfo& folio);

// The page index of a page text: the part before its last "/", or the whole text.
std::wstring PageIndex(const std::wstring& page);

}  // namespace kestrix::detail
