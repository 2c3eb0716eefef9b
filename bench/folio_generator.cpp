/*
 * Fills a folio with plausible engineering data computed from its arguments and the drawing's
 * index, with no clock or random source. MakeFolio sets the folio's own texts and calls
 * MakeDrawing for each index from 1 up; MakeDrawing fills the stamp through AddItem and
 * AddSignedItem and both lists through FillRows. For GUIDs, Seed packs kind and position into one
 * number, which MakeGuid mixes with SplitMix and writes as hex digits. Nothing is kept between
 * calls, so a drawing made alone equals the one in a folio of the same number.
 */
#include "bench/folio_generator.h"

#include <array>

namespace kestrix::bench {
namespace {

// Each step (adding a constant, xor with a right shift, multiplying by an odd number modulo 2^64)
// can be undone, so different inputs give different outputs. MakeGuid gains from this: GUIDs of
// different seeds differ within their first 16 digits.
std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Seeds apart for the different kinds of GUID, so that no two of a folio are equal.
enum GuidKind : std::uint64_t { kFileGuid = 1, kItemGuid = 2, kPbsGuid = 3, kFolioGuid = 4 };

// The kind sits in the top byte, a from bit 20 up and b below it, so the parts don't overlap while
// b stays under 2^20 and a under 2^36. Seed(kItemGuid, 3, 104) is 0x0200000000300068.
std::uint64_t Seed(GuidKind kind, std::uint64_t a, std::uint64_t b = 0) { return (kind << 56) ^ (a << 20) ^ b; }

// width is a minimum: Pad(7, 4) gives 0007, while 12345 comes back whole, which also keeps the
// count of zeros from wrapping below zero.
std::wstring Pad(int v, int width) {
    std::wstring s = std::to_wstring(v);
    return s.size() >= static_cast<std::size_t>(width) ? s : std::wstring(static_cast<std::size_t>(width) - s.size(), L'0') + s;
}

const wchar_t* const kSurnames[] = {L"张", L"王", L"李", L"赵", L"陈", L"刘", L"杨", L"黄"};
const wchar_t* const kGivenNames[] = {L"建国", L"丽华", L"志强", L"秀英", L"海涛", L"明轩"};
const wchar_t* const kProfessions[] = {L"结构", L"工艺", L"电气", L"给排水", L"暖通"};

// k indexes the arrays, so it must not be negative. The given name moves on once per eight
// surnames: 48 values of k in a row give 48 different names.
std::wstring PersonName(int k) {
    return std::wstring(kSurnames[k % 8]) + kGivenNames[(k / 8) % 6];
}

void AddItem(BcStTc& tc, const std::wstring& item, const std::wstring& value) {
    BcStTcValue v;
    v.item = item;
    v.value = value;
    tc.Add(v);
}

void AddSignedItem(BcStTc& tc, const std::wstring& item, int index, int role) {
    BcStTcValue v;
    v.item = item;
    v.value = PersonName(index + role);
    v.isPersonInfo = 1;
    v.authorNo = L"A" + Pad(index * 3 + role, 6);
    for (int p = 0; p < 2; ++p) {
        BcStPerson person;
        // role * 2 + p runs from 0 to 5, less than the step of 7 per drawing, so codes don't
        // repeat until the modulus wraps: drawing 1 uses 7 to 12, drawing 2 starts at 14.
        person.code = L"P" + Pad((index * 7 + role * 2 + p) % 100000, 5);
        person.name = PersonName(index + role + p * 3);
        person.profession = kProfessions[(index + role + p) % 5];
        v.persons.Add(person);
    }
    tc.Add(v);
}

// Eight columns; the parentheses make the translation escape two of the names.
const std::array<const wchar_t*, 8> kColumns = {L"名称", L"型号", L"规格(mm)", L"材料",
                                                L"数量", L"单位", L"重量(kg)", L"备注"};

void FillRows(BcStRowDataS& rows, int index, bool equipment) {
    for (const wchar_t* c : kColumns) rows.columnNames.Add(c);
    for (int r = 0; r < 10; ++r) {
        BcStRowData row;
        // Equipment rows use 0 to 9 and material rows 100 to 109, so the two lists of a drawing
        // share no item GUID.
        row.itemGuid = MakeGuid(Seed(kItemGuid, static_cast<std::uint64_t>(index), static_cast<std::uint64_t>(equipment ? r : 100 + r)));
        // All rows of a drawing get the same pbsGuid, and so do drawings 50 apart, such as 3 and
        // 53.
        row.pbsGuid = MakeGuid(Seed(kPbsGuid, static_cast<std::uint64_t>(index % 50), 0));
        row.values.Add(equipment ? L"离心泵 " + std::to_wstring(r + 1) : L"无缝钢管 " + std::to_wstring(r + 1));
        row.values.Add(L"IS" + std::to_wstring(50 + r * 15) + L"-32-" + std::to_wstring(125 + r));
        row.values.Add(L"DN" + std::to_wstring(50 + 25 * r) + L"×" + std::to_wstring(4 + r % 3) + L".5");
        row.values.Add(r % 2 ? L"Q235B 碳钢" : L"06Cr19Ni10 不锈钢");
        row.values.Add(std::to_wstring(1 + (index + r) % 12));
        row.values.Add(equipment ? L"台" : L"米");
        row.values.Add(std::to_wstring(35 + (index * 13 + r * 7) % 900) + L".5");
        // Values match kColumns by position, so a row without a remark still adds an empty text to
        // keep its eight values.
        row.values.Add(r % 3 == 0 ? L"甲供材料，现场复检" : L"");
        rows.Add(row);
    }
}

}  // namespace

std::wstring MakeGuid(std::uint64_t seed) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::uint64_t hi = SplitMix(seed), lo = SplitMix(seed ^ 0xD1B54A32D192ED03ull);
    std::wstring out;
    out.reserve(36);
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += L'-';
        std::uint64_t word = i < 16 ? hi : lo;
        // Highest four bits first: digit 0 shifts by 60, digit 15 by 0, and digit 16 starts again
        // at 60 in lo.
        out += kHex[(word >> (4 * (15 - i % 16))) & 0xF];
    }
    return out;
}

BcStFtInfo MakeDrawing(const std::wstring& folioNumber, int index) {
    BcStFtInfo e;
    const std::wstring seq = Pad(index, 4);
    e.withTitleBlock = 1;
    e.skipLists = 0;
    e.fileGuid = MakeGuid(Seed(kFileGuid, static_cast<std::uint64_t>(index)));
    e.fileNumber = folioNumber + L"-" + seq;
    e.pageNumber = L"1/1";
    e.localPath = L"D:\\工程项目\\" + folioNumber + L"\\结构施工图\\" + e.fileNumber + L".dwg";
    e.docTitle = L"第" + std::to_wstring(index) + L"层结构平面布置图";
    e.drawAuthorNo = L"A" + Pad(index % 97, 6);
    e.drawAuthor = PersonName(index);
    e.drawAuthorEn = L"Zhang Jianguo";
    e.drawDesignerNo = L"D" + Pad(index % 89, 6);
    e.drawDesigner = PersonName(index + 1);
    e.drawDesignerEn = L"Wang Lihua";
    e.pieces = 1 + index % 3;
    e.a1Sheets = 0.25 * (1 + index % 8);
    e.revLabel = L"B";
    e.electronicFileName = e.fileNumber + L".dwg";

    e.tkData.language = index % 5 == 0 ? 1 : 0;
    e.tkData.ztSel = index % 6;
    e.tkData.tfSel = L"A1横式图框";
    e.tkData.extend = 0.25 * (index % 4);
    e.tkData.fmSize = L"A1";
    e.tkData.zheHe = 1.0 + 0.125 * (index % 8);
    e.tkData.style = index % 3;
    e.tkData.specialTkPath = L"D:\\标准图框\\特殊图框.dwg";
    e.tkData.specialTkDwgName = L"特殊图框";
    e.tkData.selTkStyle = index % 4;
    e.tkData.blockDesc = L"图框块";

    BcStTc& tc = e.tc;
    AddItem(tc, L"图名", e.docTitle);
    AddItem(tc, L"图号", e.fileNumber);
    AddItem(tc, L"页次", e.pageNumber);
    AddItem(tc, L"比例", L"1:100");
    AddItem(tc, L"日期", L"2024.06");
    AddItem(tc, L"版次", L"B");
    AddItem(tc, L"设计阶段", L"施工图");
    AddItem(tc, L"专业", L"结构");
    AddSignedItem(tc, L"设计", index, 0);
    AddSignedItem(tc, L"校核", index, 1);
    AddSignedItem(tc, L"审核", index, 2);
    AddItem(tc, L"工程名称", L"某某化工园区二期扩建工程");

    FillRows(e.sbTable.rows, index, true);
    e.sbTable.blockDesc = L"设备表块";
    FillRows(e.clTable.rows, index, false);
    e.clTable.blockDesc = L"材料表块";
    return e;
}

BcStTtInfo MakeFolio(const std::wstring& path, int drawings) {
    BcStTtInfo f;
    f.number = kFolioNumber;
    f.name = L"结构施工图图册";
    f.fileGuid = MakeGuid(Seed(kFolioGuid, 0));
    f.withZtSel = 1;
    f.docType = L"施工图";
    f.pbsCode = L"PBS-02-03";
    f.pbsName = L"二期主装置区";
    f.designSpecCode = L"ST";
    f.designSpecName = L"结构";
    f.authorNo = L"A000001";
    f.author = L"张建国";
    f.authorEn = L"Zhang Jianguo";
    f.designerNo = L"D000002";
    f.designer = L"王丽华";
    f.designerEn = L"Wang Lihua";
    f.firstApproverNo = L"R000003";
    f.firstApprover = L"李志强";
    f.firstApproverEn = L"Li Zhiqiang";
    f.secondApproverNo = L"R000004";
    f.secondApprover = L"赵秀英";
    f.secondApproverEn = L"Zhao Xiuying";
    f.thirdApproverNo = L"R000005";
    f.thirdApprover = L"陈海涛";
    f.thirdApproverEn = L"Chen Haitao";
    f.designDeptCode = L"SD-01";
    f.designDept = L"结构设计一室";
    f.projectNumber = L"P2024-017";
    f.projectName = L"某某化工园区二期扩建工程";
    f.isForeign = L"否";
    f.customName = L"二期结构";
    // f.number has to be set by now, as it begins each drawing's fileNumber. A count of zero or
    // less adds no drawing.
    for (int i = 1; i <= drawings; ++i) f.files.Add(MakeDrawing(f.number, i));
    f.Init(path, L"结构");
    return f;
}

}  // namespace kestrix::bench
