// BcStTtInfo's look-ups: finding, inserting and deleting drawing files by file number, and
// the two queries that read the data file directly.
#include "folio/sections.h"
#include "datafile/data_document.h"
#include "files/last_failure.h"

#include <kestrix/folio.h>

#include <algorithm>
#include <unordered_set>

namespace {

std::wstring Trimmed(const std::wstring& s) {
    auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// f(files element) on the data file at path; -1 when the file cannot be opened or has no
// folio/files.
template <class F>
int OnFilesElement(const std::wstring& path, F&& f) {
    using namespace kestrix::detail;
    if (!StartFileCall(path)) return -1;
    DataFileSession session(path, DataFileLock::Mode::kShared, FileMust::kBeDataFile);
    if (!session.Open()) return -1;
    Element files = session.Document().Sgt().Find({"folio", "files"});
    if (!files) {
        RefuseNoFolio(path, "no folio/files");
        return -1;
    }
    return f(files);
}

}  // namespace

int BcStTtInfo::FindFt(BcStFtInfo*& entry, const std::wstring& num, const std::wstring& page) {
    if (num.empty()) return 0;
    const std::wstring index = kestrix::detail::PageIndex(page);
    for (BcStFtInfo& e : files) {
        if (kestrix::EqualsNoCase(e.fileNumber, num) &&
            kestrix::EqualsNoCase(kestrix::detail::PageIndex(e.pageNumber), index)) {
            entry = &e;
            return 1;
        }
    }
    return 0;
}

int BcStTtInfo::FindFt(BcStFtInfo*& entry, const std::wstring& fileNumber) {
    std::wstring num, page;
    SplitFileNumber(num, page, fileNumber);
    return FindFt(entry, num, page);
}

namespace {

// Writes the folio after an edit of its entries. When the write fails or raises, undo puts
// the entries and totals back, so that they agree with the file.
template <class Undo>
int WriteOrUndo(BcStTtInfo& folio, Undo&& undo) {
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (...) {
        undo();
        throw;
    }
    if (!written) undo();
    return written;
}

}  // namespace

int BcStTtInfo::InsFt(int position, const BcStFtInfo& entry) {
    using namespace kestrix::detail;
    ClearFailure();
    // An entry the write would leave out (no GUID or no title) is not inserted either: the
    // array would then hold a drawing the file does not.
    if (!HasTitleAndGuid(dataFilePath, entry.docTitle, entry.fileGuid)) return 0;
    int pieces = entry.pieces;
    double sheets = entry.a1Sheets;
    if (!files.InsertEntry(position, entry)) {
        SetFailure(FailureCause::kDuplicateGuid, ToUtf8Lossy(dataFilePath), 0, ToUtf8Lossy(entry.fileGuid));
        return 0;
    }
    // The copy is the one entry of its GUID (InsertEntry refuses a second).
    int at = 0;
    while (at + 1 < files.GetSize() && !(files[at] == entry)) ++at;
    totalPieces += pieces;
    totalA1Sheets += sheets;
    return WriteOrUndo(*this, [&] {
        files.RemoveAt(at);
        totalPieces -= pieces;
        totalA1Sheets -= sheets;
    });
}

int BcStTtInfo::DelFtByNumber(const std::wstring& num, const std::wstring& page) {
    kestrix::detail::ClearFailure();
    // The entry RemoveEntry takes is the first FindFt finds; a copy is kept for the undo.
    BcStFtInfo* found = nullptr;
    if (!FindFt(found, num, page))
        return kestrix::detail::NoSuchRecordUnlessRecorded(0, dataFilePath, "no drawing of that number and page in the folio");
    const int at = static_cast<int>(found - files.GetData());
    BcStFtInfo removed = *found;
    int pieces = 0;
    double sheets = 0.0;
    if (!files.RemoveEntry(pieces, sheets, num, page)) return 0;
    totalPieces -= pieces;
    totalA1Sheets -= sheets;
    // The entry was the folio's, read or not: its drawing leaves the file.
    kestrix::detail::HeldDrawing(*this, removed.fileGuid);
    return WriteOrUndo(*this, [&] {
        files.InsertAt(at, removed);
        totalPieces += pieces;
        totalA1Sheets += sheets;
    });
}

int BcStTtInfo::DelFtByNumber(const std::wstring& fileNumber) {
    std::wstring num, page;
    SplitFileNumber(num, page, fileNumber);
    return DelFtByNumber(num, page);
}

int BcStTtInfo::GetAllDwgFileName(BcStStringArray& paths) {
    paths.RemoveAll();
    return OnFilesElement(dataFilePath, [&](kestrix::detail::Element filesElement) {
        std::unordered_set<std::wstring> seen;
        filesElement.ForEachChild("file", [&](kestrix::detail::Element file) {
            std::wstring path = Trimmed(file.Get("localpath"));
            if (path.empty() || path.find(L"-0.xml") != std::wstring::npos) return;
            // Paths differing only in letter case name one file; a set keeps this linear.
            if (seen.insert(kestrix::FoldCase(path)).second) paths.Add(path);
        });
        return paths.GetSize();
    });
}

int BcStTtInfo::GetAllFileNumberByDwgFile(BcStStringArray& numbers, const std::wstring& electronicFileName) {
    numbers.RemoveAll();
    if (electronicFileName.empty()) {
        kestrix::detail::ClearFailure();
        kestrix::detail::SetFailure(kestrix::detail::FailureCause::kIncompleteRecord,
                                    kestrix::detail::ToUtf8Lossy(dataFilePath), 0, "no electronic file name given");
        return -1;
    }
    return OnFilesElement(dataFilePath, [&](kestrix::detail::Element filesElement) {
        BcStStringArray keys, values;
        filesElement.ForEachChild("file", [&](kestrix::detail::Element file) {
            if (!kestrix::detail::ReadPropertyList(keys, values, file)) return;
            int at = -1;
            for (int k = 0; k < keys.GetSize() && at < 0; ++k)
                if (kestrix::EqualsNoCase(keys[k], L"cuxFolioElectronicFileName")) at = k;
            if (at < 0 || !kestrix::EqualsNoCase(values[at], electronicFileName)) return;
            std::wstring fileNumber = Trimmed(file.Get("filenumber"));
            if (!fileNumber.empty()) numbers.Add(fileNumber);
        });
        return numbers.GetSize();
    });
}
