// Small folios for the folio tests, and the step-by-step folio write that loads and saves
// the data file for every step (what the one-document write must be equal to).
#pragma once

#include "folio/sections.h"
#include "datafile/data_document.h"

#include <kestrix/folio.h>

#include <algorithm>
#include <string>

namespace kestrix::test {

// An entry numbered number-seq with a title frame, a stamp of three items (one with two
// people) and, when lists is set, an equipment and a material list of two rows.
inline BcStFtInfo MakeEntry(const std::wstring& number, int seq, bool lists, const std::wstring& page = L"1/1") {
    BcStFtInfo e;
    std::wstring s = std::to_wstring(seq);
    e.fileGuid = L"{GUID-" + number + L"-" + s + L"}";
    e.fileNumber = number + L"-" + s;
    e.pageNumber = page;
    e.localPath = L"C:\\图纸\\" + number + L"-" + s + L".dwg";
    e.docTitle = L"平面布置图 " + s;
    e.drawAuthor = L"张三";
    e.drawDesignerEn = L"Li Si";
    e.pieces = seq;
    e.a1Sheets = 0.5 * seq;
    e.revLabel = L"B";
    e.electronicFileName = number + L"-" + s + L".dwg";
    e.skipLists = lists ? 0 : 1;
    e.tkData.ztSel = seq % 6;
    e.tkData.fmSize = L"A1";
    e.tkData.extend = 0.25;
    const wchar_t* items[][2] = {{L"图名", L"平面图"}, {L"页次", page.c_str()}, {L"设计", L"王五"}};
    for (auto& it : items) {
        BcStTcValue v;
        v.item = it[0];
        v.value = it[1];
        e.tc.Add(v);
    }
    BcStTcValue& signer = e.tc[2];
    signer.isPersonInfo = 1;
    signer.authorNo = L"007";
    for (const wchar_t* n : {L"王五", L"赵六"}) {
        BcStPerson p;
        p.code = L"P" + std::wstring(n);
        p.name = n;
        p.profession = L"结构";
        signer.persons.Add(p);
    }
    if (lists) {
        for (BcStRowDataS* rows : {&e.sbTable.rows, &e.clTable.rows}) {
            rows->columnNames.Add(L"名称");
            rows->columnNames.Add(L"规格(mm)");
            for (int r = 0; r < 2; ++r) {
                BcStRowData row;
                row.itemGuid = L"{ITEM-" + s + L"-" + std::to_wstring(r) + L"}";
                row.pbsGuid = L"{PBS-1}";
                row.values.Add(L"泵 " + std::to_wstring(r));
                row.values.Add(L"DN" + std::to_wstring(50 * (r + 1)));
                rows->Add(row);
            }
        }
        e.sbTable.blockDesc = L"设备块";
    }
    return e;
}

inline BcStTtInfo MakeFolio(const std::wstring& path, const std::wstring& number, int n) {
    BcStTtInfo f;
    f.name = L"示例图册";
    f.number = number;
    f.fileGuid = L"{FOLIO-" + number + L"}";
    f.docType = L"图纸";
    f.author = L"张三";
    f.authorEn = L"Zhang San";
    f.projectName = L"某某工程";
    f.withZtSel = 1;
    for (int i = 1; i <= n; ++i) f.files.Add(MakeEntry(number, i, i % 2 == 1));
    f.Init(path, L"ctx");
    return f;
}

// The folio write done step by step: every step loads the data file and saves it again.
inline int StepByStepFolioWrite(BcStTtInfo& f) {
    using namespace kestrix::detail;
    const std::wstring& path = f.dataFilePath;
    if (path.empty()) return 0;
    bool made = false;
    {
        DataDocument d;
        if (!d.Open(path, L"", 1)) return 0;
        made = !d.FromFile();
        WriteFolioElement(f, d);
        d.Save(path);
    }
    FillDataFileEntry(f);
    f.files.Init(path, f.nameTransContext);
    {
        DataDocument d;
        if (!d.Open(path, L"", 0)) return 1;
        if (!RebuildFolioSections(f.files, d, UnseenDrawings(f, d.Sgt()))) return 1;
        // The empty PBSS and ITEMS of a new file (the step before made it).
        if (made && !f.files.clearPbsItems) {
            d.Sgt().ChildOrAppend("PBSS").ChildOrAppend("PBS");
            d.Sgt().ChildOrAppend("ITEMS");
        }
        d.Save(path);
    }
    auto writeEntry = [&](BcStFtInfo& e) {
        e.Init(path, f.nameTransContext);
        if (e.dataFilePath.empty() || e.fileGuid.empty() || e.docTitle.empty()) return;
        if (e.withTitleBlock) {
            e.tkData.WriteDataToFile();
            e.tc.WriteDataToFile();
            if (!e.skipLists) {
                e.sbTable.WriteDataToFile();
                e.clTable.WriteDataToFile();
            }
        }
        DataDocument d;
        if (!d.Open(path, L"", 0)) return;
        if (WriteFileElement(e, d)) d.Save(path);
    };
    writeEntry(f.files.dataFileEntry);
    // A later entry with an earlier one's GUID writes nothing.
    std::vector<std::wstring> written;
    for (BcStFtInfo& e : f.files) {
        const std::wstring key = kestrix::FoldCase(e.fileGuid);
        if (std::find(written.begin(), written.end(), key) != written.end()) continue;
        written.push_back(key);
        writeEntry(e);
    }
    return 1;
}

}  // namespace kestrix::test
