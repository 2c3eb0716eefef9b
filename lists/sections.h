// The lists' sections on an already opened data document. Nothing here loads or saves: the
// lists' public operations open the data file, call one of these and save, and the folio
// calls them for every drawing on one shared document, whose GUID index keeps finding each
// drawing's list element cheap however many drawings there are.
#pragma once

#include <kestrix/lists.h>
#include <kestrix/xml.h>

#include "datafile/data_document.h"

#include <string>

namespace kestrix::detail {

// The texts that tell the equipment list from the material list; everything else about
// the two is the same.
struct ListTexts {
    const char* container;          // under LISTS: "EQP_LISTS"
    const char* listElement;        // one per drawing, under the container: "EQP_LIST"
    const wchar_t* newListName;     // "name" of a list element when it is created
    const char* blockDescAttr;      // "EQP_BlkDesc"
    const char* writeStyleAttr;     // "EQP_WriteStyle"
    const char* rowElement;         // one per row: "EQP"
};

extern const ListTexts kEquipmentListTexts;
extern const ListTexts kMaterialListTexts;

// The first list element of this kind under SGT's LISTS whose "fil_guid" equals fileGuid
// ignoring case, or nothing. Creates nothing.
Element FindListElement(DataDocument& d, const ListTexts& texts, const std::wstring& fileGuid);

// The container of this kind under SGT's LISTS, LISTS (appended last under SGT) and the
// container (appended last under LISTS) created when missing.
Element ListContainer(DataDocument& d, const ListTexts& texts);

// The drawing's list element of this kind, found as FindListElement finds it or created
// ("name" then "fil_guid", appended last in its container, which is made as ListContainer
// makes it).
Element FindOrCreateListElement(DataDocument& d, const ListTexts& texts, const std::wstring& fileGuid);

// Starts a new list element for the drawing: "name" (the name every new one gets), "fil_guid".
void StartListElement(Element list, const ListTexts& texts, const std::wstring& fileGuid);

// Writes the list into its element under SGT's LISTS, creating LISTS (appended last under
// SGT), the container and the list element ("name" then "fil_guid") when missing: the two
// list attributes are set and the rows updated in place (see WriteRows); the stored name and
// everything the list does not model stay. 1 when done; 0, changing nothing,
// when drawingTitle or fileGuid is empty. Raises BcStXmlError for a name or text XML cannot
// carry.
int WriteListSection(const BcStSbTable& list, DataDocument& d);
int WriteListSection(const BcStClTable& list, DataDocument& d);

// Reads the list from its element: blockDesc and writeStyle (empty when absent), then the
// rows, whose read gives the result. 0 with the list unchanged when fileGuid is empty or
// there is no element for it.
int ReadListSection(BcStSbTable& list, DataDocument& d);
int ReadListSection(BcStClTable& list, DataDocument& d);

// The rows' write and read on parent's elementName children (an XML name), as
// BcStRowDataS::WriteDataToFile and GetDataFromFile do them on the host's wrappers. The write
// updates in place: row i of the set goes into the i-th row element (its identifiers and cells
// set, a cell the row no longer has taken off, other children kept), rows beyond the elements
// are appended after the last one, elements beyond the rows go.
int WriteRows(const BcStRowDataS& rows, const std::wstring& context, Element parent, const char* elementName);
int ReadRows(BcStRowDataS& rows, const std::wstring& context, Element parent, const char* elementName);

}  // namespace kestrix::detail
