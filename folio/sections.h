// The folio's sections on an already opened data document. The public operations open
// the data file once, run these in the order the step-by-step sequence would, and save
// once; nothing here loads or saves.
#pragma once

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include "datafile/data_document.h"
#include "datafile/section_order.h"

namespace kestrix::detail {

// An entry's write on an open document: by its flags the title frame, title stamp and lists,
// then its file element under folio/files. Returns the entry's result; d.touched tells
// whether the document was changed (so that a caller saves it also when the result is 0).
int WriteEntrySection(BcStFtInfo& entry, DataDocument& d);

// The entry's file element under folio/files: the one of its GUID, updated in place (other
// programs' attributes, properties and elements stay), or a new one appended; 0 when there is
// no folio element.
int WriteFileElement(BcStFtInfo& entry, DataDocument& d);

// Starts a new file element for entry: "localpath", "filenumber" and "fil_guid", in this order.
void StartFileElement(Element file, const BcStFtInfo& entry);

// An entry's read on an open document: its file element, then its four records.
int ReadEntrySection(BcStFtInfo& entry, DataDocument& d);

// The entry array's part of a folio write before the entries write themselves: files, TKTCS
// and LISTS brought in line with the entries in place (sections of drawings no longer in the
// folio go, missing ones are made in array order, the title blocks and lists of entries whose
// flags skip them stay, and so does everything the records do not model), and PBSS and ITEMS
// settled. Sections of the drawings in alsoKeep stay too. 0 when there is no folio element.
int RebuildFolioSections(BcStFtInfoS& files, DataDocument& d, const GuidSet& alsoKeep = {});

// The drawings the file holds that the folio has neither read nor held among its entries at
// a write: someone else's, which its write keeps.
GuidSet UnseenDrawings(BcStTtInfo& folio, Element sgt);
// Notes that the folio held the drawing guid (an entry it is about to drop), so that its next
// write removes it although the folio never read the file.
void HeldDrawing(BcStTtInfo& folio, const std::wstring& guid);

// Writes dataFileEntry and then every entry, in array order.
void WriteEntries(BcStFtInfoS& files, DataDocument& d);

// Rebuilds the array from the file elements.
int ReadEntriesSection(BcStFtInfoS& files, DataDocument& d);

// The folio element's attributes and properties, updated in place (made when missing);
// otherKeys and otherValues (properties no field holds, from the folio's read) are kept or
// given back.
void WriteFolioElement(BcStTtInfo& folio, DataDocument& d, const BcStStringArray& otherKeys = {},
                       const BcStStringArray& otherValues = {});

// Fills the data-file entry as every folio write does.
void FillDataFileEntry(BcStTtInfo& folio);

// The page index of a page text: the part before its last "/", or the whole text; "1" when
// that is empty (a single sheet).
std::wstring PageIndex(const std::wstring& page);

}  // namespace kestrix::detail
