// What the tool knows about a folio beyond the library's records: the field tables that show,
// export and import share, the reading of a data file whole (lists placed by their column
// names), the texts a user knows for the title frame codes, and the lookup of a drawing by its
// file number.
#pragma once

#include <kestrix/kestrix.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kestrix::tool {

// One public field of a record: its name as in the class, a label for people, and the member.
template <class Record>
struct Field {
    const char* key;
    const char* label;
    std::variant<std::wstring Record::*, int Record::*, double Record::*> member;
    // How the library stores a real: 'g' with four significant digits, 'f' with six decimals.
    char stored = 0;
};

// The real as the library stores it in a field of that format (see Field::stored), so that
// what a change reports is what a read gives back.
double StoredReal(double v, char stored);

// The folio's own fields in export order (name, number, GUID, then its properties); the
// "ZtSel" pair and the drawings are handled by the callers.
const std::vector<Field<BcStTtInfo>>& FolioFields();
// A drawing entry's own fields in export order; the four embedded records come after them.
const std::vector<Field<BcStFtInfo>>& DrawingFields();
// The title frame settings in export order.
const std::vector<Field<BcStTkData>>& TitleFrameFields();

// Reads the data file at path through the library, which gives back the folio's GUID, its
// "ZtSel" property, each drawing's title-block flag and the lists' columns with every cell
// under its own name. Throws ToolError when path is not a data file or holds no folio.
// Messages name the file as name (default: path). "-" reads standard input.
BcStTtInfo ReadFolioFile(const std::string& path, const std::string& name = {});

// The drawings that numbers name, in folio order, each once: a full file number names that
// sheet; a number without the sheet names every sheet of the drawing ("KX2024-2" both sheets
// KX2024-2-1 and KX2024-2-2); "*" and "?" match any text and any one character of full
// numbers; else what the library's FindFt finds. Letter case aside. Throws ToolError about
// file with status for a number that names none.
std::vector<BcStFtInfo*> FindDrawings(BcStTtInfo& folio, const std::vector<std::string>& numbers, const std::string& file,
                                      int status);

// "; did you mean 'X'?" naming the drawing number closest to number, or empty.
std::string DrawingHint(const BcStTtInfo& folio, const std::string& number);

// The file number as the entry's write stores it, as the drawing table shows it and --drawing
// takes it: with a title block the number and its page index (the bare number for page "1/1"),
// without one the number alone.
std::wstring FullFileNumber(const BcStFtInfo& entry);

// A drawing's field that its title stamp repeats: the item (its value, or its author number)
// that shows the field on the drawing.
struct StampLink {
    const char* field;
    const wchar_t* item;
    bool authorNo;
};
// Title 图名, number 图号, page 页次, designer 设计 and the designer's number (设计's author number).
const std::vector<StampLink>& StampLinks();

// The first item of tc named item, ignoring letter case, or nullptr.
const BcStTcValue* StampItem(const BcStTc& tc, const std::wstring& item);
BcStTcValue* StampItem(BcStTc& tc, const std::wstring& item);

// The text member of a drawing named key (a key of DrawingFields with a text), or nullptr.
const std::wstring* EntryText(const BcStFtInfo& e, const std::string& key);

// People as show and set write them: "name (code, profession)", parted by "; ".
std::string PeopleText(const BcStPersonS& persons);
// The people that text in that form names; an empty text names none. False with why set when
// a part has no name.
bool ParsePeople(const std::string& text, BcStPersonS& persons, std::string& why);

// Texts a user knows for the title frame codes, as the library writes them.
std::wstring LanguageText(int language);
std::wstring FrameCategoryText(int ztSel);
std::wstring FrameLayoutText(int style);

// Number texts for people: integers with %d, reals in their shortest exact form (without an
// exponent for the sizes a folio holds); no locale.
std::string IntText(int v);
std::string RealText(double v);

// True when the data file at path holds folio as written: same name, number and drawings.
bool HoldsFolio(const std::wstring& path, const BcStTtInfo& folio);

// UTF-8 of a wide text.
std::string U8(const std::wstring& s);

// Sets a field of record from text as a user types it: a text as it is, an integer or a real
// in plain decimal. Answers false with why set when the text is no value of the field's type.
bool SetFieldText(std::variant<std::wstring*, int*, double*> field, const std::string& text, std::string& why);

template <class Record>
bool SetFieldFromText(Record& record, const Field<Record>& field, const std::string& text, std::string& why) {
    return std::visit(
        [&](auto member) {
            if (!SetFieldText(&(record.*member), text, why)) return false;
            if constexpr (std::is_same_v<std::decay_t<decltype(record.*member)>, double>)
                record.*member = StoredReal(record.*member, field.stored);
            return true;
        },
        field.member);
}

// The text of a field of record as people read it.
template <class Record>
std::string FieldText(const Record& record, const Field<Record>& field) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& v = record.*member;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::wstring>) return U8(v);
            else if constexpr (std::is_same_v<T, int>) return IntText(v);
            else return RealText(v);
        },
        field.member);
}

}  // namespace kestrix::tool
