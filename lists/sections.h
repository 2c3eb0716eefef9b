// The lists' sections on an already opened data document. Nothing here loads or saves: the
// lists' public operations open the data file, call one of these and save, and the folio
// calls them for every drawing on one shared document with one SectionContext, so that
// finding each drawing's list element stays cheap however many drawings there are.
#pragma once

#include <kestrix/lists.h>
#include <kestrix/xml.h>

#include <string>

namespace kestrix::detail {

class SectionContext;

// The texts that tell the equipment list from the material list; everything else about
// the two is the same.
struct ListTexts {
    const wchar_t* container;       // under LISTS: "EQP_LISTS"
    const wchar_t* listElement;     // one per drawing, under the container: "EQP_LIST"
    const wchar_t* newListName;     // "name" of a list element when it is created
    const wchar_t* blockDescAttr;   // "EQP_BlkDesc"
    const wchar_t* writeStyleAttr;  // "EQP_WriteStyle"
    const wchar_t* rowElement;      // one per row: "EQP"
};

extern const ListTexts kEquipmentListTexts;
extern const ListTexts kMaterialListTexts;

// The first list element of this kind under sgt's LISTS whose "fil_guid" equals fileGuid
// ignoring case, or none. Creates nothing. ctx may be null.
BcStDomNodeRef FindListElement(const BcStDomXmlNode& sgt, const ListTexts& texts, const std::wstring& fileGuid,
                               SectionContext* ctx);

// The container of this kind under sgt's LISTS, LISTS (appended last under sgt) and the
// container (appended last under LISTS) created when missing; none when it cannot be had.
BcStDomNodeRef ListContainer(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const ListTexts& texts);

// The drawing's list element of this kind, found as FindListElement finds it or created
// ("name" then "fil_guid", appended last in its container, which is made as ListContainer
// makes it); none when it cannot be had. ctx may be null.
BcStDomNodeRef FindOrCreateListElement(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const ListTexts& texts,
                                       const std::wstring& fileGuid, SectionContext* ctx);

// Writes the list into its element under sgt's LISTS, creating LISTS (appended last under
// sgt), the container and the list element ("name" then "fil_guid") when missing: the two
// list attributes are overwritten and the rows replaced. 1 when done; 0, changing nothing,
// when drawingTitle or fileGuid is empty or an element could not be had. Raises BcStXmlError
// for a name or text XML cannot carry. ctx may be null.
int WriteListSection(const BcStSbTable& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx);
int WriteListSection(const BcStClTable& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx);

// Reads the list from its element: blockDesc and writeStyle (empty when absent), then the
// rows, whose read gives the result. 0 with the list unchanged when fileGuid is empty or
// there is no element for it. ctx may be null.
int ReadListSection(BcStSbTable& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx);
int ReadListSection(BcStClTable& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx);

}  // namespace kestrix::detail
