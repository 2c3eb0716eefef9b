// The folio's entry array: rebuilding the per-drawing sections, writing and reading
// every entry, and finding, inserting and removing entries.
#include "folio/sections.h"
#include "lists/sections.h"
#include "titleblock/sections.h"
#include "datafile/data_document.h"

#include <kestrix/folio.h>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace kestrix::detail {
namespace {

// Fills the new TKTCS and LISTS in entry order, one section per drawing: an empty one, which
// its writer finds and fills later, for an entry whose flags have it write the section; the
// section the drawing had in the file for an entry whose flags keep it from writing it (so
// that reading a folio and writing it back loses nothing). Every section so keeps its place
// among the others whichever entries write theirs. Sections of drawings no longer in the
// folio stay behind in the old elements and go with them.
void PlaceSections(const BcStFtInfoS& files, Element oldTktcs, Element tktcs, Element oldLists, DataDocument& d) {
    const ListTexts* kinds[] = {&kEquipmentListTexts, &kMaterialListTexts};
    GuidIndex oldTk(oldTktcs, "TKTC");
    GuidIndex oldList[2] = {{oldLists.Child(kinds[0]->container), kinds[0]->listElement},
                            {oldLists.Child(kinds[1]->container), kinds[1]->listElement}};
    // Moves a kept section under its new parent, where the writers that follow look for it.
    auto keep = [&](Element parent, Element old, const char* name, const std::wstring& guid) {
        parent.Adopt(old);
        d.Index(parent, name).Added(guid, old);
    };
    std::unordered_set<std::wstring> placedTk, placedLists[2];
    for (const BcStFtInfo& e : files) {
        if (e.fileGuid.empty()) continue;
        const std::wstring key = FoldCase(std::wstring_view(e.fileGuid));
        // What WriteEntries will have this entry write (its records are bound to these keys).
        const bool writes = !files.dataFilePath.empty() && !e.docTitle.empty() && e.withTitleBlock;
        if (!placedTk.count(key)) {
            Element old = oldTktcs && !e.withTitleBlock ? oldTk.Find(e.fileGuid) : Element();
            if (writes) {
                FindOrCreateTkTcElement(d, e.fileGuid);
                placedTk.insert(key);
            } else if (old) {
                keep(tktcs, old, "TKTC", e.fileGuid);
                placedTk.insert(key);
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (placedLists[k].count(key)) continue;
            const bool skips = !e.withTitleBlock || e.skipLists;
            Element old = skips ? oldList[k].Find(e.fileGuid) : Element();
            if (writes && !skips) {
                FindOrCreateListElement(d, *kinds[k], e.fileGuid);
                placedLists[k].insert(key);
            } else if (old) {
                keep(ListContainer(d, *kinds[k]), old, kinds[k]->listElement, e.fileGuid);
                placedLists[k].insert(key);
            }
        }
    }
}

// A new, empty element name in place of parent's first one (appended when there is none),
// with the old one still in the tree, right after it, until Retire: the sections it holds
// are moved out first, and look-ups of the name meanwhile find the new one.
struct Renewed {
    Element old;
    Element fresh;
};
Renewed Renew(Element parent, const char* name) {
    Element old = parent.Child(name);
    return {old, old ? parent.InsertBefore(old, name) : parent.Append(name)};
}
void Retire(Element parent, const Renewed& r, DataDocument& d) { d.Discard(parent, r.old); }

}  // namespace

int RebuildFolioSections(BcStFtInfoS& files, DataDocument& d) {
    Element sgt = d.Sgt();
    Element folio = sgt.Child("folio");
    if (!folio) return 0;
    Renewed filesElement = Renew(folio, "files");
    Retire(folio, filesElement, d);
    Renewed tktcs = Renew(sgt, "TKTCS");
    Renewed lists = Renew(sgt, "LISTS");
    PlaceSections(files, tktcs.old, tktcs.fresh, lists.old, d);
    Retire(sgt, tktcs, d);
    Retire(sgt, lists, d);
    if (!files.clearPbsItems) {
        sgt.ChildOrAppend("PBSS").ChildOrAppend("PBS");
        sgt.ChildOrAppend("ITEMS");
    } else {
        sgt.Remove(sgt.Child("PBSS"));
        sgt.Remove(sgt.Child("ITEMS"));
    }
    return 1;
}

void WriteEntries(BcStFtInfoS& files, DataDocument& d) {
    files.dataFileEntry.Init(files.dataFilePath, files.nameTransContext);
    WriteEntrySection(files.dataFileEntry, d);
    for (BcStFtInfo& e : files) {
        e.Init(files.dataFilePath, files.nameTransContext);
        WriteEntrySection(e, d);
    }
}

int ReadEntriesSection(BcStFtInfoS& files, DataDocument& d) {
    Element filesElement = d.Sgt().Find({"folio", "files"});
    if (!filesElement) return 0;
    if (filesElement.CountChildren("file") > static_cast<std::size_t>(kestrix::kMaxFolioEntries))
        return RefuseTooManyDrawings(files.dataFilePath);
    files.RemoveAll();
    // The drawings first, then every entry read in place: an entry is costly to copy, and
    // appending them one by one would copy them all again at every growth of the array.
    std::vector<Element> drawings;
    filesElement.ForEachChild("file", [&](Element file) {
        // The data-file entry describes the data file itself, not a drawing.
        if (std::strstr(file.Value("localpath"), "-0.xml") == nullptr) drawings.push_back(file);
    });
    const int count = static_cast<int>(drawings.size());
    files.SetSize(count);
    int done = 0;
    try {
        for (; done < count; ++done) {
            Element file = drawings[static_cast<std::size_t>(done)];
            BcStFtInfo& entry = files[done];
            entry.localPath = file.Get("localpath");
            entry.fileNumber = file.Get("filenumber");
            entry.fileGuid = file.Get("fil_guid");
            entry.Init(files.dataFilePath, files.nameTransContext);
            ReadEntrySection(entry, d);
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
    if (!StartFileCall(dataFilePath)) return 0;
    return WithDataDocument(dataFilePath, [this](DataDocument& d) {
        if (!RebuildFolioSections(*this, d)) return 0;
        d.Compact();
        WriteEntries(*this, d);
        return d.Save(dataFilePath);
    });
}

int BcStFtInfoS::ReadEntries() {
    if (!StartFileCall(dataFilePath)) return 0;
    return ReadDataDocument(dataFilePath, [this](DataDocument& d) { return ReadEntriesSection(*this, d); });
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
