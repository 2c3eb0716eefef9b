// The TKTCS section and the per-drawing TKTC element that the title frame settings and the
// title stamp share.
#include "titleblock/sections.h"

#include "xml/section_context.h"


namespace kestrix::detail {

namespace {

const std::wstring kTkTcs = L"TKTCS";
const std::wstring kTkTc = L"TKTC";
const std::wstring kGuidAttr = L"fil_guid";

}  // namespace

// Looks for the element before making one, so a second call with the same GUID gets the first
// element back. A null reference means that a node could not be created or attached.
BcStDomNodeRef FindOrCreateTkTcElement(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const std::wstring& fileGuid,
                                       SectionContext* ctx) {
    BcStDomXmlNode tktcs(sgt.SelectSingleNode(kTkTcs), 1);
    if (!tktcs.IsValid()) {
        BcStDomNodeRef created = doc.CreateElement(kTkTcs);
        if (created.IsNull()) return {};
        // From here tktcs wraps the node that AppendChild returned, so the TKTC below is added to
        // the attached section.
        tktcs.Attach(sgt.AppendChild(created));
        if (!tktcs.IsValid()) return {};
    }

    BcStDomNodeRef found = FindChildByKey(ctx, tktcs, kTkTc, kGuidAttr, fileGuid);
    if (!found.IsNull()) return found;

    BcStDomXmlNode tktc(doc.CreateElement(kTkTc), 1);
    if (!tktc.IsValid()) return {};
    tktc.SetAttribute(L"name", L"图框图戳1");
    tktc.SetAttribute(kGuidAttr, fileGuid);
    BcStDomNodeRef appended = tktcs.AppendChild(tktc.GetNode());
    // The index learns of the new element at once, so a later lookup through the same context
    // finds it.
    if (ctx != nullptr && !appended.IsNull()) ctx->Index(tktcs.GetNode(), kTkTc, kGuidAttr).Added(fileGuid, appended);
    return appended;
}

// The reading side: it creates nothing and returns a null reference when the section is missing.
BcStDomNodeRef FindTkTcElement(const BcStDomXmlNode& sgt, const std::wstring& fileGuid, SectionContext* ctx) {
    BcStDomXmlNode tktcs(sgt.SelectSingleNode(kTkTcs), 1);
    if (!tktcs.IsValid()) return {};
    return FindChildByKey(ctx, tktcs, kTkTc, kGuidAttr, fileGuid);
}

}  // namespace kestrix::detail
