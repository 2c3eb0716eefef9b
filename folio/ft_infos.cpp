// The folio's entry array: rebuilding the per-drawing sections, writing and reading
// every entry, and finding, inserting and removing entries.
#include "folio/sections.h"
#include "lists/sections.h"
#include "titleblock/sections.h"
#include "xml/envelope.h"

#include <kestrix/folio.h>

#include <unordered_set>
#include <vector>

namespace kestrix::detail {
namespace {

// Fills the new TKTCS and LISTS in entry order, one section per drawing: an empty one, which
// its writer finds and fills later, for an entry whose flags have it write the section; the
// section the drawing had in the file for an entry whose flags keep it from writing it (so
// that reading a folio and writing it back loses nothing). Every section so keeps its place
// among the others whichever entries write theirs. Sections of drawings no longer in the
// folio stay behind and go.
void PlaceSections(const BcStFtInfoS& files, const BcStDomNodeRef& oldTktcs, BcStDomXmlNode& tktcs,
                   const BcStDomNodeRef& oldLists, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt,
                   SectionContext* ctx) {
    const ListTexts* kinds[] = {&kEquipmentListTexts, &kMaterialListTexts};
    BcStDomXmlNode oldListsNode(oldLists, 1);
    std::unique_ptr<ChildIndex> tkIndex;
    if (!oldTktcs.IsNull()) tkIndex = std::make_unique<ChildIndex>(oldTktcs, L"TKTC", L"fil_guid");
    std::unique_ptr<ChildIndex> listIndex[2];
    for (int k = 0; k < 2; ++k) {
        BcStDomNodeRef container = oldListsNode.SelectSingleNode(kinds[k]->container);
        if (!container.IsNull()) listIndex[k] = std::make_unique<ChildIndex>(container, kinds[k]->listElement, L"fil_guid");
    }
    // Moves a kept section under its new parent, where the writers that follow look for it.
    auto keep = [&](BcStDomXmlNode& parent, const BcStDomNodeRef& old, const std::wstring& name,
                    const std::wstring& guid) {
        parent.AppendChild(old);
        if (ctx) ctx->Index(parent.GetNode(), name, L"fil_guid").Added(guid, old);
    };
    std::unordered_set<std::wstring> placedTk, placedLists[2];
    for (const BcStFtInfo& e : files) {
        if (e.fileGuid.empty()) continue;
        const std::wstring key = FoldCase(std::wstring_view(e.fileGuid));
        // What WriteEntries will have this entry write (its records are bound to these keys).
        const bool writes = !files.dataFilePath.empty() && !e.docTitle.empty() && e.withTitleBlock;
        if (!placedTk.count(key)) {
            BcStDomNodeRef old = tkIndex && !e.withTitleBlock ? tkIndex->Find(e.fileGuid) : BcStDomNodeRef();
            if (writes) {
                FindOrCreateTkTcElement(doc, sgt, e.fileGuid, ctx);
                placedTk.insert(key);
            } else if (!old.IsNull()) {
                keep(tktcs, old, L"TKTC", e.fileGuid);
                placedTk.insert(key);
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (placedLists[k].count(key)) continue;
            const bool skips = !e.withTitleBlock || e.skipLists;
            BcStDomNodeRef old = listIndex[k] && skips ? listIndex[k]->Find(e.fileGuid) : BcStDomNodeRef();
            if (writes && !skips) {
                FindOrCreateListElement(doc, sgt, *kinds[k], e.fileGuid, ctx);
                placedLists[k].insert(key);
            } else if (!old.IsNull()) {
                BcStDomXmlNode container(ListContainer(doc, sgt, *kinds[k]), 1);
                if (!container.IsValid()) continue;
                keep(container, old, kinds[k]->listElement, e.fileGuid);
                placedLists[k].insert(key);
            }
        }
    }
}

void EnsureChild(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const wchar_t* name) {
    if (parent.SelectSingleNode(name).IsNull()) parent.AppendChild(doc.CreateElement(name));
}

void RemoveFirstChild(BcStDomXmlNode& parent, const wchar_t* name) {
    BcStDomNodeRef child = parent.SelectSingleNode(name);
    if (!child.IsNull()) parent.RemoveChild(child);
}

}  // namespace

int RebuildFolioSections(BcStFtInfoS& files, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    BcStDomXmlNode folio(sgt.SelectSingleNode(L"folio"), 1);
    if (!folio.IsValid()) return 0;
    BcStDomXmlNode filesElement;
    if (!ReplaceOrAppendChild(filesElement, doc, folio, L"files")) return 0;
    BcStDomNodeRef oldTktcs = sgt.SelectSingleNode(L"TKTCS");
    BcStDomNodeRef oldLists = sgt.SelectSingleNode(L"LISTS");
    BcStDomXmlNode tktcs, lists;
    ReplaceOrAppendChild(tktcs, doc, sgt, L"TKTCS");
    ReplaceOrAppendChild(lists, doc, sgt, L"LISTS");
    if (tktcs.IsValid() && lists.IsValid()) PlaceSections(files, oldTktcs, tktcs, oldLists, doc, sgt, ctx);
    if (!files.clearPbsItems) {
        BcStDomXmlNode pbss(sgt.SelectSingleNode(L"PBSS"), 1);
        if (!pbss.IsValid()) pbss.Attach(sgt.AppendChild(doc.CreateElement(L"PBSS")));
        if (pbss.IsValid()) EnsureChild(doc, pbss, L"PBS");
        EnsureChild(doc, sgt, L"ITEMS");
    } else {
        RemoveFirstChild(sgt, L"PBSS");
        RemoveFirstChild(sgt, L"ITEMS");
    }
    return 1;
}

void WriteEntries(BcStFtInfoS& files, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    bool touched = false;
    files.dataFileEntry.Init(files.dataFilePath, files.nameTransContext);
    WriteEntrySection(files.dataFileEntry, doc, sgt, ctx, touched);
    for (BcStFtInfo& e : files) {
        e.Init(files.dataFilePath, files.nameTransContext);
        WriteEntrySection(e, doc, sgt, ctx, touched);
    }
}

int ReadEntriesSection(BcStFtInfoS& files, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    BcStDomXmlNode filesElement(sgt.SelectSingleNode(L"folio/files"), 1);
    if (!filesElement.IsValid()) return 0;
    BcStDomNodeList list = filesElement.SelectNodes(L"file");
    files.RemoveAll();
    int n = list.length();
    // The drawings first, then every entry read in place: an entry is costly to copy, and
    // appending them one by one would copy them all again at every growth of the array.
    std::vector<BcStDomXmlNode> drawings;
    drawings.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        BcStDomXmlNode file(list.item(i), 1);
        if (!file.IsValid()) continue;
        // The data-file entry describes the data file itself, not a drawing.
        if (file.GetAttribute(L"localpath").find(L"-0.xml") != std::wstring::npos) continue;
        drawings.push_back(file);
    }
    const int count = static_cast<int>(drawings.size());
    files.SetSize(count);
    int done = 0;
    try {
        for (; done < count; ++done) {
            BcStDomXmlNode& file = drawings[static_cast<std::size_t>(done)];
            BcStFtInfo& entry = files[done];
            entry.localPath = file.GetAttribute(L"localpath");
            entry.fileNumber = file.GetAttribute(L"filenumber");
            entry.fileGuid = file.GetAttribute(L"fil_guid");
            entry.Init(files.dataFilePath, files.nameTransContext);
            ReadEntrySection(entry, doc, sgt, ctx);
        }
    } catch (...) {
        files.SetSize(done);  // only the entries read before the failure, as when they were appended
        throw;
    }
    return 1;
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

BcStFtInfoS::BcStFtInfoS() = default;
BcStFtInfoS::BcStFtInfoS(const BcStFtInfoS& other) = default;
BcStFtInfoS& BcStFtInfoS::operator=(const BcStFtInfoS& other) = default;
BcStFtInfoS::BcStFtInfoS(BcStFtInfoS&& other) noexcept = default;
BcStFtInfoS& BcStFtInfoS::operator=(BcStFtInfoS&& other) noexcept = default;
BcStFtInfoS::~BcStFtInfoS() = default;

void BcStFtInfoS::Init(const std::wstring& path, const std::wstring& context) {
    dataFilePath = path;
    nameTransContext = context;
    for (BcStFtInfo& e : *this) e.Init(dataFilePath, nameTransContext);
}

int BcStFtInfoS::WriteSections() {
    if (dataFilePath.empty()) return 0;
    return WithDataDocument(dataFilePath, [this](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        SectionContext ctx;
        if (!RebuildFolioSections(*this, doc, sgt, &ctx)) return 0;
        WriteEntries(*this, doc, sgt, &ctx);
        return doc.Save(dataFilePath);
    });
}

int BcStFtInfoS::ReadEntries() {
    if (dataFilePath.empty()) return 0;
    return ReadDataDocument(dataFilePath, [this](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        SectionContext ctx;
        return ReadEntriesSection(*this, doc, sgt, &ctx);
    });
}

int BcStFtInfoS::FindByNumber(BcStFtInfo*& out, const std::wstring& number) {
    if (number.empty()) return 0;
    for (BcStFtInfo& e : *this) {
        if (kestrix::EqualsNoCase(e.fileNumber, number)) {
            out = &e;
            return 1;
        }
    }
    return 0;
}

int BcStFtInfoS::InsertEntry(int position, const BcStFtInfo& entry) {
    if (IsEmpty()) {
        Add(entry);
        return 1;
    }
    for (const BcStFtInfo& e : *this)
        if (e == entry) return 0;
    const int n = GetSize();
    int at;
    if (position == -65535)
        at = 0;
    else if (position == -65534 || position >= n)
        at = n;
    else if (position < 0)
        at = 1;
    else
        at = position + 1;
    InsertAt(at, entry);
    return 1;
}

int BcStFtInfoS::RemoveEntry(int& pieces, double& a1Sheets, const std::wstring& number, const std::wstring& page) {
    if (number.empty()) return 0;
    const std::wstring index = PageIndex(page);
    for (int i = 0; i < GetSize(); ++i) {
        BcStFtInfo& e = ElementAt(i);
        if (kestrix::EqualsNoCase(e.fileNumber, number) && kestrix::EqualsNoCase(PageIndex(e.pageNumber), index)) {
            pieces = e.pieces;
            a1Sheets = e.a1Sheets;
            RemoveAt(i);
            return 1;
        }
    }
    return 0;
}
