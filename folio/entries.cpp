// BcStFtInfoS: the folio's entry array: rebuilding the per-drawing sections, writing and
// reading every entry, and finding, inserting and removing entries.
#include "folio/sections.h"
#include "lists/sections.h"
#include "titleblock/sections.h"
#include "datafile/data_document.h"
#include "datafile/section_order.h"

#include <kestrix/folio.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace kestrix::detail {

namespace {

// For each entry, whether an earlier entry has its GUID (ignoring case). Such an entry was read
// from that one's sections (a read finds the first), so it writes nothing: writing it would
// overwrite the earlier drawing, and its own file element stays as it is.
std::vector<bool> RepeatedGuids(const BcStFtInfoS& files) {
    std::vector<bool> repeated;
    repeated.reserve(static_cast<std::size_t>(files.GetSize()));
    GuidSet seen;
    for (const BcStFtInfo& e : files) repeated.push_back(!e.fileGuid.empty() && !seen.Add(e.fileGuid));
    return repeated;
}

}  // namespace

int RebuildFolioSections(BcStFtInfoS& files, DataDocument& d, const GuidSet& alsoKeep) {
    Element sgt = d.Sgt();
    Element folio = sgt.Child("folio");
    if (!folio) return 0;
    // The folio's drawings: a section of any other drawing goes, every other child stays.
    const BcStFtInfo& dataFile = files.dataFileEntry;
    GuidSet drawings = alsoKeep;
    for (const BcStFtInfo& e : files)
        if (!e.fileGuid.empty()) drawings.Add(e.fileGuid);
    GuidSet drawingsAndDataFile = drawings;
    if (!dataFile.fileGuid.empty()) drawingsAndDataFile.Add(dataFile.fileGuid);

    // What WriteEntries will have each entry write (its records are bound to these keys).
    const bool bound = !files.dataFilePath.empty();
    auto writes = [&](const BcStFtInfo& e) { return bound && !e.docTitle.empty() && !e.fileGuid.empty(); };
    const std::vector<bool> repeated = RepeatedGuids(files);

    // The file elements: the drawings' in array order, the data-file entry's first when it is
    // made (one that is there stays where it is, so that another program's drawing before it
    // does not move).
    Element filesElement = folio.ChildOrAppend("files");
    std::vector<const BcStFtInfo*> order;
    order.reserve(static_cast<std::size_t>(files.GetSize()) + 1);
    const bool newDataFile = writes(dataFile) && !d.FindByGuid(filesElement, "file", dataFile.fileGuid);
    if (newDataFile) order.push_back(&dataFile);
    std::size_t at = 0;
    for (const BcStFtInfo& e : files)
        if (!repeated[at++] && !e.fileGuid.empty()) order.push_back(&e);
    std::vector<WantedSection> wanted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) wanted[i] = {&order[i]->fileGuid, writes(*order[i])};
    ArrangeSections(d, filesElement, "file", wanted, drawingsAndDataFile,
                    [&](Element fresh, std::size_t i) { StartFileElement(fresh, *order[i]); });

    // Title blocks: an entry that writes its own gets one; an entry that does not keeps the one
    // it has in the file (so that reading a folio and writing it back loses nothing).
    if (newDataFile) order.erase(order.begin());
    wanted.resize(order.size());
    bool anyTitleBlock = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        wanted[i] = {&order[i]->fileGuid, writes(*order[i]) && order[i]->withTitleBlock != 0};
        anyTitleBlock = anyTitleBlock || wanted[i].create;
    }
    // TKTCS and LISTS are made empty in a new file; one whose writer left them out gets them
    // only for what goes into them.
    Element tktcs = d.FromFile() && !anyTitleBlock ? sgt.Child("TKTCS") : sgt.ChildOrAppend("TKTCS");
    if (tktcs)
        ArrangeSections(d, tktcs, "TKTC", wanted, drawings,
                        [&](Element fresh, std::size_t i) { StartTkTcElement(fresh, *wanted[i].guid); });

    // Lists likewise, by their own flag; a container the write emptied goes.
    Element lists = d.FromFile() ? sgt.Child("LISTS") : sgt.ChildOrAppend("LISTS");
    for (const ListTexts* kind : {&kEquipmentListTexts, &kMaterialListTexts}) {
        bool any = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const BcStFtInfo& e = *order[i];
            wanted[i] = {&e.fileGuid, writes(e) && e.withTitleBlock && !e.skipLists};
            any = any || wanted[i].create;
        }
        Element container = lists.Child(kind->container);
        if (!container && !any) continue;
        if (!container) {
            container = ListContainer(d, *kind);
            lists = sgt.Child("LISTS");
        }
        const bool removed = ArrangeSections(d, container, kind->listElement, wanted, drawings,
                                             [&](Element fresh, std::size_t i) { StartListElement(fresh, *kind, *wanted[i].guid); });
        if (removed && container.IsEmpty()) d.Discard(lists, container);
    }

    if (!files.clearPbsItems) {
        // Made empty in a new file only: one whose writer left them out keeps them out.
        if (!d.FromFile()) {
            sgt.ChildOrAppend("PBSS").ChildOrAppend("PBS");
            sgt.ChildOrAppend("ITEMS");
        }
    } else {
        sgt.Remove(sgt.Child("PBSS"));
        sgt.Remove(sgt.Child("ITEMS"));
    }
    return 1;
}

void WriteEntries(BcStFtInfoS& files, DataDocument& d) {
    files.dataFileEntry.Init(files.dataFilePath, files.nameTransContext);
    WriteEntrySection(files.dataFileEntry, d);
    const std::vector<bool> repeated = RepeatedGuids(files);
    std::size_t at = 0;
    for (BcStFtInfo& e : files) {
        e.Init(files.dataFilePath, files.nameTransContext);
        if (!repeated[at++]) WriteEntrySection(e, d);
    }
}

int ReadEntriesSection(BcStFtInfoS& files, DataDocument& d) {
    Element filesElement = d.Sgt().Find({"folio", "files"});
    if (!filesElement) return RefuseNoFolio(files.dataFilePath, "no folio/files");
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
        if (!RebuildFolioSections(*this, d)) return RefuseNoFolio(dataFilePath);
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
    if (position == kestrix::kInsertAtFront)
        at = 0;
    else if (position == kestrix::kInsertAtEnd || position >= n)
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
