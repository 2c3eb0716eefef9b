// The table of fields of every record: for each field its name (the member's), the key it is
// stored under, where it is stored, its kind (text, integer, real with its format, code with its
// texts) and what a read does with a stored value it does not know. The records' reads and
// writes, the tool and the C interface walk these tables, so a field is described only here.
//
// Header-only, on the records' floor: it sees the public records and the text helpers below.
#pragma once

#include <kestrix/folio.h>
#include <kestrix/lists.h>
#include <kestrix/selection.h>
#include <kestrix/titleblock.h>

#include <span>
#include <string>
#include <string_view>

namespace kestrix::fields {

// How a field is got and set.
enum class Kind { kText, kInteger, kReal, kCode };
// Where a field is kept in the file.
enum class Storage { kNone, kAttribute, kProperty };
// How a real field is written.
enum class RealFormat { kNone, kFixed6, kG4 };
// What a read does with a stored value the field does not know.
enum class OnUnknown {
    kTaken,         // text: taken as it stands
    kNumberPrefix,  // number: its leading number, 0 when there is none
    kKeepsField,    // code: a text not listed leaves the field as it was
    kCodeZero,      // code: a text not listed reads as code 0
};

// The texts of a code field, by code; a write stores fallback's text for a code outside them.
struct Codes {
    std::span<const wchar_t* const> texts;
    int fallback = 0;
    constexpr int count() const { return static_cast<int>(texts.size()); }
    constexpr const wchar_t* TextOf(int code) const {
        return texts[static_cast<std::size_t>(code >= 0 && code < count() ? code : fallback)];
    }
};

// One field of records of type R. Exactly one of text, integer and real is set, by kind (a
// code is an integer).
template <class R>
struct Field {
    const char* name;         // the member's name, how callers find the field
    const wchar_t* key;       // the stored key, empty when not stored
    Storage storage;
    Kind kind;
    RealFormat format;
    Codes codes;
    OnUnknown onUnknown;
    const char* label;        // a short English label to show it by
    std::wstring* (*text)(R&);
    int* (*integer)(R&);
    double* (*real)(R&);

    const std::wstring& Text(const R& r) const { return *text(const_cast<R&>(r)); }
    int Integer(const R& r) const { return *integer(const_cast<R&>(r)); }
    double Real(const R& r) const { return *real(const_cast<R&>(r)); }
};

template <class R>
constexpr Field<R> TextField(const char* name, const wchar_t* key, Storage storage, const char* label,
                             std::wstring* (*at)(R&)) {
    return {name, key, storage, Kind::kText, RealFormat::kNone, {}, OnUnknown::kTaken, label, at, nullptr, nullptr};
}
template <class R>
constexpr Field<R> IntegerField(const char* name, const wchar_t* key, Storage storage, const char* label,
                                int* (*at)(R&)) {
    return {name, key, storage, Kind::kInteger, RealFormat::kNone, {}, OnUnknown::kNumberPrefix, label, nullptr, at, nullptr};
}
template <class R>
constexpr Field<R> RealField(const char* name, const wchar_t* key, Storage storage, RealFormat format,
                             const char* label, double* (*at)(R&)) {
    return {name, key, storage, Kind::kReal, format, {}, OnUnknown::kNumberPrefix, label, nullptr, nullptr, at};
}
template <class R>
constexpr Field<R> CodeField(const char* name, const wchar_t* key, Storage storage, Codes codes, OnUnknown unknown,
                             const char* label, int* (*at)(R&)) {
    return {name, key, storage, Kind::kCode, RealFormat::kNone, codes, unknown, label, nullptr, at, nullptr};
}

// The address of member m of the row's record, as a field's accessor.
#define KESTRIX_FIELD(m) [](R& r) { return &r.m; }

constexpr Storage kAttr = Storage::kAttribute;
constexpr Storage kProp = Storage::kProperty;
constexpr Storage kNone = Storage::kNone;

// Code texts.
inline constexpr const wchar_t* kLanguageTexts[] = {L"中文版", L"英文版"};
inline constexpr const wchar_t* kFrameCategoryTexts[] = {L"普通", L"民建", L"电气", L"压容压管零件图", L"压容压管总装配",
                                                         L"高阶段附图"};
inline constexpr const wchar_t* kFrameLayoutTexts[] = {L"X型", L"Y型", L"底部横排"};
// Any code but 0 writes English; every category past the listed ones writes the last; a layout
// without a text writes the first, the one a default record has.
inline constexpr Codes kLanguageCodes{kLanguageTexts, 1};
inline constexpr Codes kFrameCategoryCodes{kFrameCategoryTexts, 5};
inline constexpr Codes kFrameLayoutCodes{kFrameLayoutTexts, 0};

namespace table {

template <class R> struct Of;

// The folio: the folio element's attributes and properties, in writing order, then what is
// kept in memory only.
template <> struct Of<BcStTtInfo> {
    using R = BcStTtInfo;
    static constexpr Field<R> rows[] = {
        TextField<R>("name", L"name", kAttr, "Name", KESTRIX_FIELD(name)),
        TextField<R>("number", L"number", kAttr, "Number", KESTRIX_FIELD(number)),
        TextField<R>("docType", L"dDocType", kProp, "Document type", KESTRIX_FIELD(docType)),
        TextField<R>("pbsCode", L"xPBSCode", kProp, "PBS code", KESTRIX_FIELD(pbsCode)),
        TextField<R>("pbsName", L"xPBSName", kProp, "PBS name", KESTRIX_FIELD(pbsName)),
        TextField<R>("designSpecCode", L"cuxFolioDesignSpecCode", kProp, "Speciality code", KESTRIX_FIELD(designSpecCode)),
        TextField<R>("designSpecName", L"cuxFolioDesignSpecName", kProp, "Speciality", KESTRIX_FIELD(designSpecName)),
        TextField<R>("authorNo", L"cuxFolioAuthorNo", kProp, "Author no.", KESTRIX_FIELD(authorNo)),
        TextField<R>("author", L"cuxFolioAuthor", kProp, "Author", KESTRIX_FIELD(author)),
        TextField<R>("authorEn", L"cuxEFolioAuthor", kProp, "Author (English)", KESTRIX_FIELD(authorEn)),
        TextField<R>("designerNo", L"cuxFolioDesignerNo", kProp, "Designer no.", KESTRIX_FIELD(designerNo)),
        TextField<R>("designer", L"cuxFolioDesigner", kProp, "Designer", KESTRIX_FIELD(designer)),
        TextField<R>("designerEn", L"cuxEFolioDesigner", kProp, "Designer (English)", KESTRIX_FIELD(designerEn)),
        TextField<R>("firstApproverNo", L"cuxFirstApproverNo", kProp, "First approver no.", KESTRIX_FIELD(firstApproverNo)),
        TextField<R>("firstApprover", L"cuxFirstApprover", kProp, "First approver", KESTRIX_FIELD(firstApprover)),
        TextField<R>("firstApproverEn", L"cuxEFirstApprover", kProp, "First approver (English)", KESTRIX_FIELD(firstApproverEn)),
        TextField<R>("secondApproverNo", L"cuxSecondApproverNo", kProp, "Second approver no.", KESTRIX_FIELD(secondApproverNo)),
        TextField<R>("secondApprover", L"cuxSecondApprover", kProp, "Second approver", KESTRIX_FIELD(secondApprover)),
        TextField<R>("secondApproverEn", L"cuxESecondApprover", kProp, "Second approver (English)", KESTRIX_FIELD(secondApproverEn)),
        TextField<R>("thirdApproverNo", L"cuxThirdApproverNo", kProp, "Third approver no.", KESTRIX_FIELD(thirdApproverNo)),
        TextField<R>("thirdApprover", L"cuxThirdApprover", kProp, "Third approver", KESTRIX_FIELD(thirdApprover)),
        TextField<R>("thirdApproverEn", L"cuxEThirdApprover", kProp, "Third approver (English)", KESTRIX_FIELD(thirdApproverEn)),
        TextField<R>("designDeptCode", L"cuxFolioDesignDeptCode", kProp, "Department code", KESTRIX_FIELD(designDeptCode)),
        TextField<R>("designDept", L"cuxFolioDesignDept", kProp, "Department", KESTRIX_FIELD(designDept)),
        TextField<R>("projectNumber", L"xProjectNumber", kProp, "Project number", KESTRIX_FIELD(projectNumber)),
        TextField<R>("projectName", L"xProjectName", kProp, "Project name", KESTRIX_FIELD(projectName)),
        TextField<R>("isForeign", L"xCuxIsForeign", kProp, "Foreign", KESTRIX_FIELD(isForeign)),
        TextField<R>("customName", L"CustomName", kProp, "Customer", KESTRIX_FIELD(customName)),
        TextField<R>("ztSelText", L"ZtSel", kProp, "Frame category of the first drawing", KESTRIX_FIELD(ztSelText)),
        IntegerField<R>("withZtSel", L"", kNone, "Store the frame category", KESTRIX_FIELD(withZtSel)),
        TextField<R>("fileGuid", L"", kNone, "File GUID", KESTRIX_FIELD(fileGuid)),
        TextField<R>("hostText", L"", kNone, "Host text", KESTRIX_FIELD(hostText)),
        IntegerField<R>("totalPieces", L"", kNone, "Total pieces", KESTRIX_FIELD(totalPieces)),
        RealField<R>("totalA1Sheets", L"", kNone, RealFormat::kG4, "Total A1 sheets", KESTRIX_FIELD(totalA1Sheets)),
        IntegerField<R>("clearPbsItems", L"", kNone, "Remove PBSS and ITEMS", KESTRIX_FIELD(files.clearPbsItems)),
    };
};

// A drawing entry: the file element's attributes, its properties in writing order, then what
// is kept in memory only.
template <> struct Of<BcStFtInfo> {
    using R = BcStFtInfo;
    static constexpr Field<R> rows[] = {
        TextField<R>("localPath", L"localpath", kAttr, "Local path", KESTRIX_FIELD(localPath)),
        TextField<R>("fileNumber", L"filenumber", kAttr, "File number", KESTRIX_FIELD(fileNumber)),
        TextField<R>("fileGuid", L"fil_guid", kAttr, "File GUID", KESTRIX_FIELD(fileGuid)),
        TextField<R>("docTitle", L"dDocTitle", kProp, "Title", KESTRIX_FIELD(docTitle)),
        TextField<R>("drawAuthorNo", L"cuxFolioDrawAuthorNo", kProp, "Author no.", KESTRIX_FIELD(drawAuthorNo)),
        TextField<R>("drawAuthor", L"cuxFolioDrawAuthor", kProp, "Author", KESTRIX_FIELD(drawAuthor)),
        TextField<R>("drawAuthorEn", L"cuxEFolioDrawAuthor", kProp, "Author (English)", KESTRIX_FIELD(drawAuthorEn)),
        TextField<R>("drawDesignerNo", L"cuxFolioDrawDesignerNo", kProp, "Designer no.", KESTRIX_FIELD(drawDesignerNo)),
        TextField<R>("drawDesigner", L"cuxFolioDrawDesigner", kProp, "Designer", KESTRIX_FIELD(drawDesigner)),
        TextField<R>("drawDesignerEn", L"cuxEFolioDrawDesigner", kProp, "Designer (English)", KESTRIX_FIELD(drawDesignerEn)),
        IntegerField<R>("pieces", L"cuxFolioPcs", kProp, "Pieces", KESTRIX_FIELD(pieces)),
        RealField<R>("a1Sheets", L"cuxFolioA1", kProp, RealFormat::kG4, "A1 sheets", KESTRIX_FIELD(a1Sheets)),
        TextField<R>("revLabel", L"dRevLabel", kProp, "Revision", KESTRIX_FIELD(revLabel)),
        TextField<R>("electronicFileName", L"cuxFolioElectronicFileName", kProp, "Electronic file",
                     KESTRIX_FIELD(electronicFileName)),
        TextField<R>("pageNumber", L"", kNone, "Page", KESTRIX_FIELD(pageNumber)),
        IntegerField<R>("withTitleBlock", L"", kNone, "With title block", KESTRIX_FIELD(withTitleBlock)),
        IntegerField<R>("skipLists", L"", kNone, "Skip lists", KESTRIX_FIELD(skipLists)),
    };
};

// The title frame: the TKInfo properties in writing order.
template <> struct Of<BcStTkData> {
    using R = BcStTkData;
    static constexpr Field<R> rows[] = {
        CodeField<R>("language", L"Language", kProp, kLanguageCodes, OnUnknown::kCodeZero, "Language",
                     KESTRIX_FIELD(language)),
        CodeField<R>("ztSel", L"ZtSel", kProp, kFrameCategoryCodes, OnUnknown::kKeepsField, "Category",
                     KESTRIX_FIELD(ztSel)),
        TextField<R>("tfSel", L"TfSel", kProp, "Sheet format", KESTRIX_FIELD(tfSel)),
        RealField<R>("extend", L"Extend", kProp, RealFormat::kFixed6, "Extension", KESTRIX_FIELD(extend)),
        TextField<R>("fmSize", L"FmSize", kProp, "Sheet size", KESTRIX_FIELD(fmSize)),
        RealField<R>("zheHe", L"ZheHe", kProp, RealFormat::kFixed6, "Equivalent sheets", KESTRIX_FIELD(zheHe)),
        CodeField<R>("style", L"Style", kProp, kFrameLayoutCodes, OnUnknown::kKeepsField, "Layout", KESTRIX_FIELD(style)),
        TextField<R>("specialTkPath", L"SpecialTkPath", kProp, "Special frame path", KESTRIX_FIELD(specialTkPath)),
        TextField<R>("specialTkDwgName", L"SpecialTkDwgName", kProp, "Special frame drawing",
                     KESTRIX_FIELD(specialTkDwgName)),
        IntegerField<R>("selTkStyle", L"SelTkStyle", kProp, "Frame style", KESTRIX_FIELD(selTkStyle)),
        TextField<R>("blockDesc", L"BlockDesc", kProp, "Block description", KESTRIX_FIELD(blockDesc)),
    };
};

// A stamp item: attributes of its TcData (authorNo of its PersonInfo).
template <> struct Of<BcStTcValue> {
    using R = BcStTcValue;
    static constexpr Field<R> rows[] = {
        TextField<R>("item", L"Item", kAttr, "Item", KESTRIX_FIELD(item)),
        TextField<R>("value", L"Value", kAttr, "Value", KESTRIX_FIELD(value)),
        IntegerField<R>("isPersonInfo", L"IsPersonInfo", kAttr, "With people", KESTRIX_FIELD(isPersonInfo)),
        TextField<R>("authorNo", L"AuthorNo", kAttr, "Author no.", KESTRIX_FIELD(authorNo)),
    };
};

// A person of a stamp item: attributes of its Person.
template <> struct Of<BcStPerson> {
    using R = BcStPerson;
    static constexpr Field<R> rows[] = {
        TextField<R>("code", L"Code", kAttr, "Code", KESTRIX_FIELD(code)),
        TextField<R>("name", L"Name", kAttr, "Name", KESTRIX_FIELD(name)),
        TextField<R>("profession", L"Profession", kAttr, "Speciality", KESTRIX_FIELD(profession)),
    };
};

// The two lists: attributes of their list element.
template <> struct Of<BcStSbTable> {
    using R = BcStSbTable;
    static constexpr Field<R> rows[] = {
        TextField<R>("blockDesc", L"EQP_BlkDesc", kAttr, "Block description", KESTRIX_FIELD(blockDesc)),
        TextField<R>("writeStyle", L"EQP_WriteStyle", kAttr, "Write style", KESTRIX_FIELD(writeStyle)),
    };
};
template <> struct Of<BcStClTable> {
    using R = BcStClTable;
    static constexpr Field<R> rows[] = {
        TextField<R>("blockDesc", L"MAT_BlkDesc", kAttr, "Block description", KESTRIX_FIELD(blockDesc)),
        TextField<R>("writeStyle", L"MAT_WriteStyle", kAttr, "Write style", KESTRIX_FIELD(writeStyle)),
    };
};

// A list row: its two identifiers (its cells are values by column).
template <> struct Of<BcStRowData> {
    using R = BcStRowData;
    static constexpr Field<R> rows[] = {
        TextField<R>("itemGuid", L"itm_guid", kAttr, "Item GUID", KESTRIX_FIELD(itemGuid)),
        TextField<R>("pbsGuid", L"pbs_guid", kAttr, "PBS GUID", KESTRIX_FIELD(pbsGuid)),
    };
};

template <> struct Of<BcStDlTable> {
    using R = BcStDlTable;
    static constexpr Field<R> rows[] = {
        TextField<R>("blockDesc", L"BlockDesc", kAttr, "Block description", KESTRIX_FIELD(blockDesc)),
    };
};

// The structure and material-item records: their property lists in writing order.
template <> struct Of<BcStPbsInfo> {
    using R = BcStPbsInfo;
    static constexpr Field<R> rows[] = {
        TextField<R>("inSideId", L"InSideID", kProp, "Inside ID", KESTRIX_FIELD(inSideId)),
        TextField<R>("pbsTopWlId", L"PBSTopWlID", kProp, "Top material item", KESTRIX_FIELD(pbsTopWlId)),
        TextField<R>("structType", L"StructType", kProp, "Structure type", KESTRIX_FIELD(structType)),
        TextField<R>("structName", L"StructName", kProp, "Structure name", KESTRIX_FIELD(structName)),
    };
};
template <> struct Of<BcStWlInfo> {
    using R = BcStWlInfo;
    static constexpr Field<R> rows[] = {
        TextField<R>("wlId", L"WlID", kProp, "Material item ID", KESTRIX_FIELD(wlId)),
        TextField<R>("wlName", L"WlName", kProp, "Name", KESTRIX_FIELD(wlName)),
        TextField<R>("wlDesc", L"WlDesc", kProp, "Description", KESTRIX_FIELD(wlDesc)),
        TextField<R>("factory", L"Factory", kProp, "Maker", KESTRIX_FIELD(factory)),
        TextField<R>("userWlStyle", L"UserWlStyle", kProp, "User's style", KESTRIX_FIELD(userWlStyle)),
        TextField<R>("wlStyleId", L"WlStyleID", kProp, "Style ID", KESTRIX_FIELD(wlStyleId)),
        TextField<R>("wlType", L"WlType", kProp, "Type", KESTRIX_FIELD(wlType)),
        TextField<R>("parentWlStyleId", L"ParentWlStyleID", kProp, "Parent style ID", KESTRIX_FIELD(parentWlStyleId)),
    };
};

// The selection items: attributes of their ITEMSEL entry.
template <> struct Of<BcStEqpMSelItem> {
    using R = BcStEqpMSelItem;
    static constexpr Field<R> rows[] = {
        TextField<R>("pbsGuid", L"PBS_GUID", kAttr, "PBS GUID", KESTRIX_FIELD(pbsGuid)),
        TextField<R>("itemGuid", L"ITM_GUID", kAttr, "Item GUID", KESTRIX_FIELD(itemGuid)),
        TextField<R>("code", L"CODE", kAttr, "Code", KESTRIX_FIELD(code)),
        TextField<R>("name", L"NAME", kAttr, "Name", KESTRIX_FIELD(name)),
        TextField<R>("count", L"COUNT", kAttr, "Count", KESTRIX_FIELD(count)),
    };
};
template <> struct Of<BcStPersonSelItem> {
    using R = BcStPersonSelItem;
    static constexpr Field<R> rows[] = {
        TextField<R>("userCode", L"USERCODE", kAttr, "User code", KESTRIX_FIELD(userCode)),
        TextField<R>("userName", L"USERNAME", kAttr, "User name", KESTRIX_FIELD(userName)),
        TextField<R>("userNameEn", L"EUSERNAME", kAttr, "User name (English)", KESTRIX_FIELD(userNameEn)),
    };
};
template <> struct Of<BcStPrjCodeSelItem> {
    using R = BcStPrjCodeSelItem;
    static constexpr Field<R> rows[] = {
        TextField<R>("ttCode", L"TTCODE", kAttr, "Drawing set code", KESTRIX_FIELD(ttCode)),
        TextField<R>("ttName", L"TTNAME", kAttr, "Drawing set name", KESTRIX_FIELD(ttName)),
        TextField<R>("prjCode", L"PRJCODE", kAttr, "Project code", KESTRIX_FIELD(prjCode)),
        TextField<R>("prjName", L"PRJNAME", kAttr, "Project name", KESTRIX_FIELD(prjName)),
        TextField<R>("prjNameEn", L"EPRJNAME", kAttr, "Project name (English)", KESTRIX_FIELD(prjNameEn)),
        TextField<R>("specCode", L"SPECCODE", kAttr, "Speciality code", KESTRIX_FIELD(specCode)),
        TextField<R>("specName", L"SPECNAME", kAttr, "Speciality", KESTRIX_FIELD(specName)),
        TextField<R>("deptCode", L"DEPTCODE", kAttr, "Department code", KESTRIX_FIELD(deptCode)),
        TextField<R>("deptName", L"DEPTNAME", kAttr, "Department", KESTRIX_FIELD(deptName)),
        TextField<R>("pbsCode", L"PBSCODE", kAttr, "PBS code", KESTRIX_FIELD(pbsCode)),
        TextField<R>("pbsName", L"PBSNAME", kAttr, "PBS name", KESTRIX_FIELD(pbsName)),
        TextField<R>("docTypeCode", L"DOCTYPECODE", kAttr, "Document type code", KESTRIX_FIELD(docTypeCode)),
        TextField<R>("customName", L"CUSTOMNAME", kAttr, "Customer", KESTRIX_FIELD(customName)),
    };
};
template <> struct Of<BcStDocTypeSelItem> {
    using R = BcStDocTypeSelItem;
    static constexpr Field<R> rows[] = {
        TextField<R>("code", L"CODE", kAttr, "Code", KESTRIX_FIELD(code)),
    };
};
// The three code-and-name items share one shape.
template <class Item>
struct CodeNameItem {
    using R = Item;
    static constexpr Field<R> rows[] = {
        TextField<R>("code", L"CODE", kAttr, "Code", KESTRIX_FIELD(code)),
        TextField<R>("name", L"NAME", kAttr, "Name", KESTRIX_FIELD(name)),
    };
};
template <> struct Of<BcStPBSSelItem> : CodeNameItem<BcStPBSSelItem> {};
template <> struct Of<BcStSpecSelItem> : CodeNameItem<BcStSpecSelItem> {};
template <> struct Of<BcStDeptSelItem> : CodeNameItem<BcStDeptSelItem> {};

}  // namespace table

#undef KESTRIX_FIELD

// The fields of records of type R, in the order their record writes them.
template <class R>
constexpr std::span<const Field<R>> FieldsOf() {
    return table::Of<R>::rows;
}

// The fields of R stored as s, in writing order: a table lists them side by side.
template <class R>
constexpr std::span<const Field<R>> FieldsStoredAs(Storage s) {
    const std::span<const Field<R>> all = FieldsOf<R>();
    std::size_t first = 0;
    while (first < all.size() && all[first].storage != s) ++first;
    std::size_t last = first;
    while (last < all.size() && all[last].storage == s) ++last;
    for (std::size_t i = last; i < all.size(); ++i)
        if (all[i].storage == s) throw "the fields stored alike are not side by side";
    return all.subspan(first, last - first);
}

// The field named name (exactly), nullptr when R has none.
template <class R>
constexpr const Field<R>* FindField(std::string_view name) {
    for (const Field<R>& f : FieldsOf<R>())
        if (name == f.name) return &f;
    return nullptr;
}

// The text a write stores for the field: a text as it stands, a number by its format, a code
// as its text.
template <class R>
std::wstring StoredText(const Field<R>& f, const R& r) {
    switch (f.kind) {
    case Kind::kText: return f.Text(r);
    case Kind::kInteger: return FormatInt(f.Integer(r));
    case Kind::kReal: return f.format == RealFormat::kG4 ? FormatG4(f.Real(r)) : FormatFixed(f.Real(r));
    case Kind::kCode: return f.codes.TextOf(f.Integer(r));
    }
    return {};
}

}  // namespace kestrix::fields
