// The title block's sections on an already opened data document. Nothing here loads or
// saves: the records' public operations open the file, call one of these and save, and the
// folio calls them for every drawing on one shared document, whose GUID index keeps finding
// each drawing's TKTC cheap however many drawings there are.
#pragma once

#include <kestrix/titleblock.h>
#include <kestrix/xml.h>

#include "datafile/data_document.h"
#include "base/text.h"

#include <string>

namespace kestrix::detail {

// The drawing's TKTC under SGT's TKTCS, the first whose "fil_guid" equals fileGuid ignoring
// case; TKTCS (appended last under SGT) and TKTC (appended last under TKTCS, "name" then
// "fil_guid") are created when missing. An existing TKTC is never rewritten.
Element FindOrCreateTkTcElement(DataDocument& d, const std::wstring& fileGuid);

// Starts a new TKTC for the drawing: "name" (the name every new one gets) and "fil_guid".
void StartTkTcElement(Element tktc, const std::wstring& fileGuid);

// The same lookup without creating anything: nothing when there is no TKTCS or no such TKTC.
Element FindTkTcElement(DataDocument& d, const std::wstring& fileGuid);

// Writes tk's settings (its rows of the field table) into the property list of the first
// TKInfo of tk's TKTC, in place (made when missing; other keys and everything else stay). 1
// when done. Raises BcStXmlError for a text XML cannot carry.
int WriteTkDataSection(const BcStTkData& tk, DataDocument& d);

// Reads tk's TKInfo settings into tk. 1 when the TKInfo property list was found, else 0 with tk
// unchanged.
int ReadTkDataSection(BcStTkData& tk, DataDocument& d);

// Writes tc's items into the first TCInfo of tc's TKTC (made when missing), in place: each item
// into the TcData of its name that the file holds (the first not taken yet), items the file
// lacks as new TcData, in the record's order; a TcData whose item the record no longer holds
// goes with what is inside it; everything else stays. 1 when done. Raises BcStXmlError for a
// text XML cannot carry.
int WriteTcSection(const BcStTc& tc, DataDocument& d);

// Reads tc's TCInfo into tc's items. 1 when the TCInfo was found, else 0 with tc unchanged.
int ReadTcSection(BcStTc& tc, DataDocument& d);

// The category name of a title frame code ztSel ("高阶段附图" for any code without its own name).
std::wstring ZtSelText(int code);
// Sets code to the frame category that text names (ignoring case); leaves it for any other text.
void ZtSelCode(const std::wstring& text, int& code);

}  // namespace kestrix::detail
