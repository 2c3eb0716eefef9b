// No class of its own: the TKTCS section and the per-drawing TKTC element that the title
// frame settings (BcStTkData) and the title stamp (BcStTc) share.
#include "titleblock/sections.h"

namespace kestrix::detail {

void StartTkTcElement(Element tktc, const std::wstring& fileGuid) {
    tktc.Add("name", L"图框图戳1").Add("fil_guid", fileGuid);
}

Element FindOrCreateTkTcElement(DataDocument& d, const std::wstring& fileGuid) {
    Element tktcs = d.Sgt().ChildOrAppend("TKTCS");
    GuidIndex& index = d.Index(tktcs, "TKTC");
    if (Element found = index.Find(fileGuid)) return found;
    Element tktc = tktcs.Append("TKTC");
    StartTkTcElement(tktc, fileGuid);
    index.Added(fileGuid, tktc);
    return tktc;
}

Element FindTkTcElement(DataDocument& d, const std::wstring& fileGuid) {
    return d.FindByGuid(d.Sgt().Child("TKTCS"), "TKTC", fileGuid);
}

}  // namespace kestrix::detail
