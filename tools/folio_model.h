// What the tool knows about a folio beyond the library's records: the fields that show,
// export and import share (taken from the library's field table), the reading of a data file
// whole (lists placed by their column names), and the lookup of a drawing by its file number.
#pragma once

#include <kestrix/kestrix.h>

#include "fields/field_table.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix::tool {

// A field of a record as the library's table describes it: its name (the JSON key), label,
// kind and how it is stored.
template <class Record>
using Field = fields::Field<Record>;

// The real as the library stores it in a field of that format, so that what a change reports
// is what a read gives back.
double StoredReal(double v, fields::RealFormat format);

// The fields the tool shows, exports and imports, taken from the library's table: every field
// the record stores, with the ones below that the file gives back another way. The folio's:
// its attributes, its GUID, its properties; the "ZtSel" pair and the drawings are handled by
// the callers.
const std::vector<Field<BcStTtInfo>>& FolioFields();
// A drawing entry's: its attributes, its page, its properties; the four embedded records come
// after them.
const std::vector<Field<BcStFtInfo>>& DrawingFields();
// The title frame settings.
const std::vector<Field<BcStTkData>>& TitleFrameFields();

// Where the drawing's field named name is in the library's table; a name no field has does not
// compile, so that a register's column cannot name a field that is gone.
consteval std::size_t DrawingFieldAt(std::string_view name) {
    const std::span<const Field<BcStFtInfo>> all = fields::FieldsOf<BcStFtInfo>();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (name == all[i].name) return i;
    throw "no such drawing field";
}
// The drawing's field at that place.
inline const Field<BcStFtInfo>& DrawingFieldOf(std::size_t at) { return fields::FieldsOf<BcStFtInfo>()[at]; }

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

// What a code field may hold, for a message: "0 (中文版) or 1 (英文版)" for two codes, else
// "a category code from 0 to 5" after the field's label.
std::string CodeRange(const fields::Codes& codes, const char* label);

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

// Sets the field of record from text as SetFieldText does, a real rounded as it is stored.
template <class Record>
bool SetFieldFromText(Record& record, const Field<Record>& field, const std::string& text, std::string& why) {
    switch (field.kind) {
    case fields::Kind::kText: return SetFieldText(field.text(record), text, why);
    case fields::Kind::kInteger:
    case fields::Kind::kCode: return SetFieldText(field.integer(record), text, why);
    case fields::Kind::kReal:
        if (!SetFieldText(field.real(record), text, why)) return false;
        *field.real(record) = StoredReal(*field.real(record), field.format);
        return true;
    }
    return false;
}

// The text of a field of record as people read it; a code as its number.
template <class Record>
std::string FieldText(const Record& record, const Field<Record>& field) {
    switch (field.kind) {
    case fields::Kind::kText: return U8(field.Text(record));
    case fields::Kind::kInteger:
    case fields::Kind::kCode: return IntText(field.Integer(record));
    case fields::Kind::kReal: return RealText(field.Real(record));
    }
    return {};
}

// As FieldText, but a code as the text the library writes for it ("中文版", "X型").
template <class Record>
std::string ShownText(const Record& record, const Field<Record>& field) {
    if (field.kind == fields::Kind::kCode) return U8(field.codes.TextOf(field.Integer(record)));
    return FieldText(record, field);
}

// Gives to's field the value from's has.
template <class Record>
void CopyField(const Field<Record>& field, const Record& from, Record& to) {
    switch (field.kind) {
    case fields::Kind::kText: *field.text(to) = field.Text(from); break;
    case fields::Kind::kInteger:
    case fields::Kind::kCode: *field.integer(to) = field.Integer(from); break;
    case fields::Kind::kReal: *field.real(to) = field.Real(from); break;
    }
}

}  // namespace kestrix::tool
