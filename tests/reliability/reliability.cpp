#include "reliability.h"

#include <kestrix/base.h>

#include <algorithm>
#include <filesystem>

namespace kestrix::test {

BcStTtInfo FolioA(const std::wstring& path, int n) { return MakeFolio(path, L"KX", n); }

BcStTtInfo FolioB(const std::wstring& path, int n) {
    BcStTtInfo f = MakeFolio(path, L"KX", n - 1);
    f.name = L"示例图册 第二版";
    f.projectName = L"另一工程";
    f.designDept = L"结构室";
    for (BcStFtInfo& e : f.files) {
        e.docTitle += L" 修订";
        e.revLabel = L"C";
        e.tkData.fmSize = L"A0";
        e.tkData.zheHe = 2.5;
        e.tc[0].value = L"剖面图";
        for (BcStRowDataS* rows : {&e.sbTable.rows, &e.clTable.rows})
            for (BcStRowData& row : *rows) row.values[0] += L" 改";
    }
    f.Init(path, L"ctx");
    return f;
}

namespace {

void Line(std::wstring& out, const wchar_t* label, const std::wstring& value) {
    out += label;
    out += L'=';
    out += value;
    out += L'\n';
}

void DumpRows(std::wstring& out, const wchar_t* label, const std::wstring& writeStyle, const std::wstring& blockDesc,
              const BcStRowDataS& rows) {
    // Column names are left out: a read never fills them (the rows' values keep their order).
    Line(out, label, writeStyle + L"|" + blockDesc);
    for (const BcStRowData& r : rows) {
        std::wstring v = r.itemGuid + L"|" + r.pbsGuid;
        for (const std::wstring& x : r.values) v += L"|" + x;
        Line(out, L"   row", v);
    }
}

}  // namespace

std::string FolioDump(const BcStTtInfo& f) {
    std::wstring out;
    const std::wstring* texts[] = {
        &f.name, &f.number, &f.docType, &f.pbsCode, &f.pbsName, &f.designSpecCode, &f.designSpecName,
        &f.authorNo, &f.author, &f.authorEn, &f.designerNo, &f.designer, &f.designerEn, &f.firstApproverNo,
        &f.firstApprover, &f.firstApproverEn, &f.secondApproverNo, &f.secondApprover, &f.secondApproverEn,
        &f.thirdApproverNo, &f.thirdApprover, &f.thirdApproverEn, &f.designDeptCode, &f.designDept,
        &f.projectNumber, &f.projectName, &f.isForeign, &f.customName};
    for (const std::wstring* t : texts) Line(out, L"folio", *t);
    for (const BcStFtInfo& e : f.files) {
        Line(out, L"file", e.fileGuid + L"|" + e.localPath + L"|" + e.fileNumber + L"|" + e.pageNumber);
        const std::wstring* props[] = {&e.docTitle, &e.drawAuthorNo, &e.drawAuthor, &e.drawAuthorEn,
                                       &e.drawDesignerNo, &e.drawDesigner, &e.drawDesignerEn, &e.revLabel,
                                       &e.electronicFileName};
        for (const std::wstring* t : props) Line(out, L" prop", *t);
        Line(out, L" counts", FormatInt(e.pieces) + L"|" + FormatG4(e.a1Sheets));
        const BcStTkData& k = e.tkData;
        Line(out, L" frame",
             FormatInt(k.language) + L"|" + FormatInt(k.ztSel) + L"|" + k.tfSel + L"|" + FormatFixed(k.extend) + L"|" +
                 k.fmSize + L"|" + FormatFixed(k.zheHe) + L"|" + FormatInt(k.style) + L"|" + k.specialTkPath + L"|" +
                 k.specialTkDwgName + L"|" + FormatInt(k.selTkStyle) + L"|" + k.blockDesc);
        for (const BcStTcValue& v : e.tc) {
            Line(out, L" stamp", v.item + L"|" + v.value + L"|" + FormatInt(v.isPersonInfo) + L"|" + v.authorNo);
            for (const BcStPerson& p : v.persons) Line(out, L"  person", p.code + L"|" + p.name + L"|" + p.profession);
        }
        DumpRows(out, L" equipment", e.sbTable.writeStyle, e.sbTable.blockDesc, e.sbTable.rows);
        DumpRows(out, L" material", e.clTable.writeStyle, e.clTable.blockDesc, e.clTable.rows);
    }
    return ToUtf8(out);
}

std::string ReadBackDump(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    if (f.GetDataFromFile() != 1) return "read failed";
    return FolioDump(f);
}

std::vector<std::string> ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& n : ListFolder(dir))
        if (n.find(".kxtmp.") != std::string::npos) found.push_back(n);
    return found;
}

std::vector<std::string> UnreadableCopies(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    const std::string prefix = name + ".unreadable-";
    for (const std::string& n : ListFolder(dir))
        if (n.compare(0, prefix.size(), prefix) == 0) found.push_back(n);
    return found;
}

}  // namespace kestrix::test
