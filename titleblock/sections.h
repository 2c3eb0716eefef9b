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

// The same lookup without creating anything: nothing when there is no TKTCS or no such TKTC.
Element FindTkTcElement(DataDocument& d, const std::wstring& fileGuid);

// Puts a fresh TKInfo with the eleven settings of tk into tk's TKTC. 1 when done. Raises
// BcStXmlError for a text XML cannot carry.
int WriteTkDataSection(const BcStTkData& tk, DataDocument& d);

// Reads tk's TKInfo settings into tk. 1 when the TKInfo property list was found, else 0 with tk
// unchanged.
int ReadTkDataSection(BcStTkData& tk, DataDocument& d);

// Puts a fresh TCInfo with one TcData per item of tc into tc's TKTC. 1 when done. Raises
// BcStXmlError for a text XML cannot carry.
int WriteTcSection(const BcStTc& tc, DataDocument& d);

// Reads tc's TCInfo into tc's items. 1 when the TCInfo was found, else 0 with tc unchanged.
int ReadTcSection(BcStTc& tc, DataDocument& d);

// The category name of a title frame code ztSel ("高阶段附图" for any code without its own name).
std::wstring ZtSelText(int code);
// Sets code to the frame category that text names (ignoring case); leaves it for any other text.
void ZtSelCode(const std::wstring& text, int& code);

}  // namespace kestrix::detail
