/*
 * Turns a folio into its JSON document and back, refusing on the way in whatever a data file would
 * give back differently. FolioToJson walks the folio, its drawings and their embedded records,
 * writing plain fields from the shared field tables and the rest by hand. On import, ParseJson
 * builds the document through DocumentBuilder, and FolioFromJson then reads it from the root down,
 * each reader handing its path to the next. A problem is thrown as a JsonError with the path of
 * the value at fault, so the first one ends the import. A key added to the export must also be
 * added to the known keys of its reader, or import refuses it.
 */
#include "tools/json_model.h"

#include "tools/folio_model.h"

#include <kestrix/kestrix.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace kestrix::tool {
namespace {

// ---- export ---------------------------------------------------------------------------

template <class Record>
void PutFields(Json& out, const Record& record, const std::vector<Field<Record>>& fields) {
    // A code goes out as its number, not its label, because GetFields reads integers and codes
    // alike through Int.
    for (const Field<Record>& f : fields) {
        switch (f.kind) {
        case fields::Kind::kText: out[f.name] = U8(f.Text(record)); break;
        case fields::Kind::kInteger:
        case fields::Kind::kCode: out[f.name] = f.Integer(record); break;
        case fields::Kind::kReal: out[f.name] = f.Real(record); break;
        }
    }
}

Json TextArray(const BcStStringArray& texts) {
    Json out = Json::array();
    for (const std::wstring& t : texts) out.push_back(U8(t));
    return out;
}

// Each key is written even when its value is empty. GetStamp treats them all as optional, so a
// hand-written JSON may leave some out.
Json StampToJson(const BcStTc& tc) {
    Json items = Json::array();
    for (const BcStTcValue& v : tc) {
        Json persons = Json::array();
        for (const BcStPerson& p : v.persons)
            persons.push_back(Json{{"code", U8(p.code)}, {"name", U8(p.name)}, {"profession", U8(p.profession)}});
        items.push_back(Json{{"item", U8(v.item)},
                             {"value", U8(v.value)},
                             {"isPersonInfo", v.isPersonInfo},
                             {"authorNo", U8(v.authorNo)},
                             {"persons", std::move(persons)}});
    }
    return items;
}

// Serves both sbTable and clTable. The cells of a row carry no names of their own: the value at
// index i belongs to columnNames[i], so the two arrays must keep the same order.
template <class List>
Json ListToJson(const List& list) {
    Json rows = Json::array();
    for (const BcStRowData& r : list.rows)
        rows.push_back(Json{{"itemGuid", U8(r.itemGuid)}, {"pbsGuid", U8(r.pbsGuid)}, {"values", TextArray(r.values)}});
    return Json{{"writeStyle", U8(list.writeStyle)},
                {"blockDesc", U8(list.blockDesc)},
                {"columnNames", TextArray(list.rows.columnNames)},
                {"rows", std::move(rows)}};
}

// ---- paths ----------------------------------------------------------------------------

bool IsPlainKey(const std::string& key) {
    // Letters, digits and underscores, not starting with a digit: "a1Sheets" can follow a dot in a
    // path, while "1a", "a-b" and the empty key need brackets and quotes.
    if (key.empty()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// A key in a path; a long one is cut, so that an error line stays short.
std::string KeyPath(const std::string& path, const std::string& key) {
    constexpr std::size_t kLongest = 64;
    if (key.size() > kLongest) {
        // key[cut] is the first byte left out. While it is a continuation byte the cut moves back,
        // so no character is split: with a three-byte character at bytes 62 to 64, cut goes from
        // 64 to 62 and the character is dropped whole.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
        return path + "[" + Json(key.substr(0, cut)).dump(-1, ' ', false, Json::error_handler_t::replace) + "...]";
    }
    if (IsPlainKey(key)) return path + "." + key;
    // dump quotes and escapes the key. The replace handler matters because dump would otherwise
    // throw on a key that is not valid UTF-8, hiding the error being reported.
    return path + "[" + Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
}

std::string IndexPath(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Builds the document in one SAX pass and follows where it is, so that a text that stops being
// JSON, repeats a key or nests too deep is refused with its path.
class DocumentBuilder : public nlohmann::json_sax<Json> {
public:
    // Far deeper than a folio's JSON nests, and short enough for a path in one error line.
    static constexpr std::size_t kMaxDepth = 64;

    // The parser goes on while these handlers return true and stops at the first false. Scalars
    // are placed by Put, containers by Open and Close; key, Open and parse_error are the ones that
    // can stop it, and they set message_ first.
    bool null() override { return Put(nullptr); }
    bool boolean(bool v) override { return Put(v); }
    bool number_integer(number_integer_t v) override { return Put(v); }
    bool number_unsigned(number_unsigned_t v) override { return Put(v); }
    bool number_float(number_float_t v, const string_t&) override { return Put(v); }
    bool string(string_t& v) override { return Put(std::move(v)); }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& k) override {
        // A key arrives only inside an object, so the stack has a frame. The set takes its copy
        // before k is moved away, and f.key is set even for a repeated key, so that Path names the
        // key that was refused.
        Frame& f = stack_.back();
        const bool fresh = f.keys.insert(k).second;
        f.key = std::move(k);
        f.hasKey = true;
        if (!fresh) message_ = "the key appears twice in one object";
        return fresh;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception& ex) override {
        message_ = ex.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " tag.
        if (auto close = message_.find("] "); message_.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
            message_.erase(0, close + 2);
        // The message quotes the last token read, which may be a whole unterminated string.
        const std::string lastRead = "last read: '";
        // Shortens the quoted token only when more than 40 bytes follow the opening quote, and
        // then keeps about 32. The message is therefore longer than cut, and message_[cut] is in
        // range. The loop moves back to the start of a character, as in KeyPath.
        if (auto at = message_.find(lastRead); at != std::string::npos && message_.size() - at > lastRead.size() + 40) {
            std::size_t cut = at + lastRead.size() + 32;
            while (cut > at && (static_cast<unsigned char>(message_[cut]) & 0xC0) == 0x80) --cut;
            message_.resize(cut);
            message_ += "...'";
        }
        return false;
    }

    // Joins one step for each open container, for example "$.files[2].docTitle". An array gives
    // the index of its last element, the one last placed; an array still empty adds nothing, so
    // the path then names the array itself. It must be called while the frames of the failed parse
    // are still on the stack.
    std::string Path() const {
        std::string path = "$";
        for (const Frame& f : stack_) {
            if (f.value->is_array() && !f.value->empty()) path = IndexPath(path, f.value->size() - 1);
            if (f.value->is_object() && f.hasKey) path = KeyPath(path, f.key);
        }
        return path;
    }
    const std::string& Message() const { return message_; }
    // Moves the document out and leaves the builder without it, so call it once, after a parse
    // that succeeded.
    Json Take() { return std::move(root_); }

private:
    // One open container. value points into the tree under root_, and stays valid because only the
    // innermost container grows: an ancestor's storage is not appended to until its open child is
    // closed. hasKey tells an empty key that was read from no key read yet. keys finds repeats
    // without searching the object.
    struct Frame {
        Json* value;
        bool hasKey = false;
        std::string key;
        std::set<std::string> keys;
    };

    // Places v where the parse is: the root, the next element of an array, or the value of the
    // key just read (keys are known to be new, so the pair is appended without a search).
    Json* Place(Json&& v) {
        // The stack is empty only for the document's outermost value. Everything later belongs to
        // the container on top of the stack.
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *stack_.back().value;
        if (parent.is_array()) {
            auto& array = parent.get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            return &array.back();
        }
        auto& object = parent.get_ref<Json::object_t&>();
        // The key is copied, not moved, because Path still needs it if the value goes wrong.
        // Appending keeps the members in the order of the text.
        object.emplace_back(stack_.back().key, std::move(v));
        return &object.back().second;
    }
    bool Put(Json&& v) {
        Place(std::move(v));
        return true;
    }
    bool Open(Json&& container) {
        // Up to 64 containers may be open at once; the 65th is refused before it is placed.
        if (stack_.size() == kMaxDepth) {
            // Name the value that is one level too deep.
            Json& parent = *stack_.back().value;
            // Path takes an array's last index, so a null stands in for the refused element;
            // without it the path would name the element before. An object needs nothing, as its
            // key is already in the frame.
            if (parent.is_array()) parent.push_back(nullptr);
            message_ = "the values nest deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Json* at = Place(std::move(container));
        stack_.push_back(Frame{at, false, {}, {}});
        return true;
    }
    bool Close() {
        // Removing the frame also frees its key set and makes the enclosing container current
        // again.
        stack_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Frame> stack_;
    std::string message_;
};

// ---- import ---------------------------------------------------------------------------

const char* TypeName(const Json& v) {
    // The words complete "expected ..., found ...". The default covers both integer types of the
    // library, signed and unsigned.
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "true or false";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_float: return "a real number";
        default: return "an integer";
    }
}

void Expect(bool ok, const Json& v, const std::string& path, const char* wanted) {
    if (!ok) throw JsonError(path, std::string("expected ") + wanted + ", found " + TypeName(v));
}

// The object at path, whose keys must all be in known.
const Json& Object(const Json& v, const std::string& path, const std::set<std::string>& known) {
    Expect(v.is_object(), v, path, "an object");
    // Refusing unknown keys keeps a misspelt optional field from being passed over in silence,
    // with its default stored instead.
    for (const auto& [key, value] : v.items())
        if (!known.count(key)) throw JsonError(KeyPath(path, key), "unknown field");
    return v;
}

const Json& Array(const Json& v, const std::string& path) {
    Expect(v.is_array(), v, path, "an array");
    return v;
}

// Characters XML 1.0 cannot carry, so that the library would refuse the text.
void CheckXmlText(const std::wstring& text, const std::string& path) {
    // Tab, line feed and carriage return are the only characters below U+0020 let through. A
    // backspace, for example, is reported as "U+0008" at the path of its text.
    for (wchar_t c : text) {
        auto u = static_cast<unsigned long>(c);
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04lX", u);
            throw JsonError(path, std::string("holds ") + buf + ", which a data file cannot carry");
        }
    }
}

// Every string that goes into the folio passes through here, so the type check, the conversion
// from UTF-8 and the character check hold for all of them.
std::wstring Text(const Json& v, const std::string& path) {
    Expect(v.is_string(), v, path, "a string");
    std::wstring text = kestrix::FromUtf8(v.get_ref<const std::string&>());
    CheckXmlText(text, path);
    return text;
}

int Int(const Json& v, const std::string& path) {
    // A number written as a real is refused even when it is whole: 3.0 is not taken for 3.
    Expect(v.is_number_integer(), v, path, "an integer");
    // A number stored unsigned is compared as unsigned. Read as signed, 18446744073709551615 would
    // become -1 and pass the range test.
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > INT_MAX
                               : (v.get<std::int64_t>() < INT_MIN || v.get<std::int64_t>() > INT_MAX))
        throw JsonError(path, "the integer does not fit in 32 bits");
    return static_cast<int>(v.get<std::int64_t>());
}

double Real(const Json& v, const std::string& path) {
    // Integers are accepted too, so 2 is read as 2.0.
    Expect(v.is_number(), v, path, "a number");
    return v.get<double>();
}

// last is the highest code allowed, itself included: with last 1, both 0 and 1 pass and 2 is
// refused. meaning is the wording for the message.
int Code(const Json& v, const std::string& path, int last, const std::string& meaning) {
    int code = Int(v, path);
    if (code < 0 || code > last)
        throw JsonError(path, "expected " + meaning + ", found " + std::to_string(code));
    return code;
}

BcStStringArray Texts(const Json& v, const std::string& path) {
    BcStStringArray out;
    std::size_t i = 0;
    for (const Json& t : Array(v, path)) out.Add(Text(t, IndexPath(path, i++)));
    return out;
}

// Joins the names in the field table with the keys the caller reads by hand. A key listed in more
// gets past Object, but GetFields does not read it, so the caller has to.
template <class Record>
std::set<std::string> Keys(const std::vector<Field<Record>>& fields, std::initializer_list<const char*> more) {
    std::set<std::string> keys;
    for (const auto& f : fields) keys.insert(f.name);
    keys.insert(more.begin(), more.end());
    return keys;
}

template <class Record>
void GetFields(const Json& obj, const std::string& path, Record& record, const std::vector<Field<Record>>& fields,
               std::initializer_list<const char*> required) {
    // Presence is tested before any field is read, so a missing required key is reported ahead of
    // a wrong value elsewhere. The list may name keys outside the table, as "files" is for the
    // folio.
    for (const char* key : required)
        if (!obj.contains(key)) throw JsonError(KeyPath(path, key), "missing required field");
    for (const Field<Record>& f : fields) {
        auto it = obj.find(f.name);
        // An absent optional field keeps the value the record was constructed with.
        if (it == obj.end()) continue;
        const std::string at = KeyPath(path, f.name);
        switch (f.kind) {
        case fields::Kind::kText: *f.text(record) = Text(*it, at); break;
        case fields::Kind::kInteger:
        // For a code only the 32-bit range is tested here, not whether the code exists;
        // GetTitleFrame adds that test for its own fields.
        case fields::Kind::kCode: *f.integer(record) = Int(*it, at); break;
        // The real is rounded to the stored format at once, so later comparisons work on the value
        // a read would give back.
        case fields::Kind::kReal: *f.real(record) = StoredReal(Real(*it, at), f.format); break;
        }
    }
}

void GetTitleFrame(const Json& v, const std::string& path, BcStTkData& tk) {
    // Object returns the reference it was given, so obj is v itself, now known to be an object
    // with no strange keys. The codes can be tested after GetFields has set them, because a throw
    // abandons the whole entry.
    const Json& obj = Object(v, path, Keys(TitleFrameFields(), {}));
    GetFields(obj, path, tk, TitleFrameFields(), {});
    // A code without a text is stored as another code, so it would not come back.
    for (const Field<BcStTkData>& f : TitleFrameFields())
        if (f.kind == fields::Kind::kCode && obj.contains(f.name))
            Code(obj[f.name], KeyPath(path, f.name), f.codes.count() - 1, CodeRange(f.codes, f.label));
}

void GetStamp(const Json& v, const std::string& path, BcStTc& tc) {
    std::size_t i = 0;
    for (const Json& itemJson : Array(v, path)) {
        const std::string at = IndexPath(path, i++);
        // All five keys are optional, and each is tested with contains before it is looked up: the
        // const operator[] must not be used on a key that is missing.
        const Json& obj = Object(itemJson, at, {"item", "value", "isPersonInfo", "authorNo", "persons"});
        BcStTcValue item;
        if (obj.contains("item")) item.item = Text(obj["item"], KeyPath(at, "item"));
        if (obj.contains("value")) item.value = Text(obj["value"], KeyPath(at, "value"));
        if (obj.contains("isPersonInfo")) item.isPersonInfo = Int(obj["isPersonInfo"], KeyPath(at, "isPersonInfo"));
        if (obj.contains("authorNo")) item.authorNo = Text(obj["authorNo"], KeyPath(at, "authorNo"));
        if (obj.contains("persons")) {
            const std::string pat = KeyPath(at, "persons");
            std::size_t k = 0;
            for (const Json& personJson : Array(obj["persons"], pat)) {
                const std::string pp = IndexPath(pat, k++);
                const Json& p = Object(personJson, pp, {"code", "name", "profession"});
                BcStPerson person;
                if (p.contains("code")) person.code = Text(p["code"], KeyPath(pp, "code"));
                if (p.contains("name")) person.name = Text(p["name"], KeyPath(pp, "name"));
                if (p.contains("profession")) person.profession = Text(p["profession"], KeyPath(pp, "profession"));
                item.persons.Add(person);
            }
        }
        // Can be judged only once the whole item is read, since the keys may come in any order.
        // The path names persons when there are any, otherwise authorNo.
        if (item.isPersonInfo == 0 && (!item.authorNo.empty() || !item.persons.IsEmpty()))
            throw JsonError(KeyPath(at, item.persons.IsEmpty() ? "authorNo" : "persons"),
                            "an item with isPersonInfo 0 stores no people and no author number");
        tc.Add(std::move(item));
    }
}

template <class List>
void GetList(const Json& v, const std::string& path, List& list) {
    const Json& obj = Object(v, path, {"writeStyle", "blockDesc", "columnNames", "rows"});
    if (obj.contains("writeStyle")) list.writeStyle = Text(obj["writeStyle"], KeyPath(path, "writeStyle"));
    if (obj.contains("blockDesc")) list.blockDesc = Text(obj["blockDesc"], KeyPath(path, "blockDesc"));
    // The column names are read before the rows, wherever they stand in the JSON, because each row
    // is measured against their number.
    if (obj.contains("columnNames")) {
        const std::string at = KeyPath(path, "columnNames");
        list.rows.columnNames = Texts(obj["columnNames"], at);
        // Cells are placed by column name when a data file is read, so two equal names could not
        // be told apart. The comparison is exact: names differing only in letter case both pass.
        std::set<std::wstring> seen;
        for (int i = 0; i < list.rows.columnNames.GetSize(); ++i) {
            const std::wstring& name = list.rows.columnNames[i];
            const std::string ip = IndexPath(at, static_cast<std::size_t>(i));
            if (name.empty()) throw JsonError(ip, "a column name cannot be empty");
            if (!seen.insert(name).second) throw JsonError(ip, "the column name appears twice");
        }
    }
    if (obj.contains("rows")) {
        const std::string at = KeyPath(path, "rows");
        std::size_t i = 0;
        for (const Json& rowJson : Array(obj["rows"], at)) {
            const std::string rp = IndexPath(at, i++);
            const Json& r = Object(rowJson, rp, {"itemGuid", "pbsGuid", "values"});
            BcStRowData row;
            if (r.contains("itemGuid")) row.itemGuid = Text(r["itemGuid"], KeyPath(rp, "itemGuid"));
            if (r.contains("pbsGuid")) row.pbsGuid = Text(r["pbsGuid"], KeyPath(rp, "pbsGuid"));
            if (r.contains("values")) row.values = Texts(r["values"], KeyPath(rp, "values"));
            // Too many values are an error, too few are filled up: with three columns, a row of
            // one value ends with three cells. Without columnNames the count is 0, so a row with
            // any value is refused.
            if (row.values.GetSize() > list.rows.columnNames.GetSize())
                throw JsonError(KeyPath(rp, "values"), "the row has " + std::to_string(row.values.GetSize()) +
                                                           " values but the list has " +
                                                           std::to_string(list.rows.columnNames.GetSize()) + " columns");
            // Every row carries every column, so that a column comes back even where rows leave it empty.
            row.values.SetSize(list.rows.columnNames.GetSize());
            list.rows.Add(std::move(row));
        }
    }
    // Tested last, when it is known whether any row was added.
    if (list.rows.IsEmpty() && !list.rows.columnNames.IsEmpty())
        throw JsonError(KeyPath(path, "columnNames"), "a list without rows cannot keep column names: they are stored on the rows");
}

template <class List>
bool IsDefaultList(const List& list) {
    // Compares with a newly made list rather than with empty texts, so whatever the type starts
    // with counts as default. Column names need no test here, as GetList refuses them on a list
    // without rows.
    const List fresh;
    return list.rows.IsEmpty() && list.writeStyle == fresh.writeStyle && list.blockDesc == fresh.blockDesc;
}

// A drawing without title block stores only its file element: refuses a title frame (but its
// category, which the folio's "ZtSel" carries for drawing <number>-1), a stamp or lists.
void CheckNoTitleBlock(const BcStFtInfo& e, const std::string& path) {
    const char* why = "a drawing with withTitleBlock 0 stores no title frame, title stamp or lists";
    // Export writes tkData, tc and both lists for every drawing, with or without title block.
    // Fields are therefore compared with a fresh record, and a key that merely repeats the default
    // is accepted.
    const BcStTkData fresh;
    for (const Field<BcStTkData>& f : TitleFrameFields())
        if (std::string(f.name) != "ztSel" && FieldText(e.tkData, f) != FieldText(fresh, f))
            throw JsonError(KeyPath(KeyPath(path, "tkData"), f.name), why);
    if (!e.tc.IsEmpty()) throw JsonError(KeyPath(path, "tc"), why);
    if (!IsDefaultList(e.sbTable)) throw JsonError(KeyPath(path, "sbTable"), why);
    if (!IsDefaultList(e.clTable)) throw JsonError(KeyPath(path, "clTable"), why);
}

// Refuses what the data file would give back otherwise than the JSON says it.
void CheckEntryComesBack(const BcStFtInfo& e, const std::string& path) {
    // EntryFromJson has made sure the key is present; this refuses an empty text under it.
    // FolioFromJson relies on it when it looks for repeated GUIDs.
    if (e.fileGuid.empty()) throw JsonError(KeyPath(path, "fileGuid"), "the file GUID cannot be empty");
    if (e.docTitle.empty()) throw JsonError(KeyPath(path, "docTitle"), "the title cannot be empty");
    // The mark counts anywhere in the path, not only at its end.
    if (e.localPath.find(L"-0.xml") != std::wstring::npos)
        throw JsonError(KeyPath(path, "localPath"),
                        "a local path holding \"-0.xml\" marks the folio's own entry and is not read back as a drawing");
    // The register adds them up: a negative count would take drawings off its totals.
    if (e.pieces < 0) throw JsonError(KeyPath(path, "pieces"), "the number of pieces cannot be negative");
    if (e.a1Sheets < 0) throw JsonError(KeyPath(path, "a1Sheets"), "the number of A1 sheets cannot be negative");
    // Has to come before the file number is read back below, which relies on a drawing without
    // title block having an empty stamp.
    if (!e.withTitleBlock) CheckNoTitleBlock(e, path);
    // A round trip without a file: FullFileNumber builds the text that would be stored,
    // ReadBackFileNumber takes it apart again with the help of the stamp, and both parts must
    // equal what the JSON gave. The number is compared first, so when both differ the message is
    // about the number.
    const std::wstring stored = FullFileNumber(e);
    std::wstring number, page;
    // As a read gives them back; a drawing without title block has no stamp by now.
    ReadBackFileNumber(number, page, stored, e.withTitleBlock, e.tc);
    if (number != e.fileNumber)
        throw JsonError(KeyPath(path, "fileNumber"), "\"" + U8(e.fileNumber) + "\" is stored as \"" + U8(stored) +
                                                         "\", which reads back as the number \"" + U8(number) + "\"");
    if (page != e.pageNumber) {
        // Only picks the explanation for the message. item may be null, which is the third case: a
        // title block whose stamp has no page item.
        const BcStTcValue* item = e.tc.GetPageItem();
        const std::string from = !e.withTitleBlock ? std::string("a drawing without title block is one sheet")
                                 : item ? "the title stamp's page is \"" + U8(item->value) + "\" (item 页次)"
                                        : std::string("the title stamp has no page item (页次)");
        throw JsonError(KeyPath(path, "pageNumber"), "\"" + U8(e.pageNumber) + "\" is stored in \"" + U8(stored) +
                                                         "\", which reads back with page \"" + U8(page) + "\"; " +
                                                         from);
    }
}

BcStFtInfo EntryFromJson(const Json& v, const std::string& path) {
    const Json& obj = Object(
        v, path, Keys(DrawingFields(), {"fullFileNumber", "withTitleBlock", "tkData", "tc", "sbTable", "clTable"}));
    BcStFtInfo e;
    // fileNumber, fileGuid and docTitle must be given; every other key of a drawing may be left
    // out.
    GetFields(obj, path, e, DrawingFields(), {"fileNumber", "fileGuid", "docTitle"});
    if (obj.contains("withTitleBlock"))
        e.withTitleBlock = Code(obj["withTitleBlock"], KeyPath(path, "withTitleBlock"), 1, "0 or 1");
    // The embedded records are read before the page is settled, because a missing pageNumber is
    // taken from the stamp.
    if (obj.contains("tkData")) GetTitleFrame(obj["tkData"], KeyPath(path, "tkData"), e.tkData);
    if (obj.contains("tc")) GetStamp(obj["tc"], KeyPath(path, "tc"), e.tc);
    if (obj.contains("sbTable")) GetList(obj["sbTable"], KeyPath(path, "sbTable"), e.sbTable);
    if (obj.contains("clTable")) GetList(obj["clTable"], KeyPath(path, "clTable"), e.clTable);
    // Without a page the drawing takes the stamp's page, else it is a single sheet.
    if (!obj.contains("pageNumber")) {
        // The stamp's page counts only with a title block. A pageNumber that is given is left
        // alone here, and CheckEntryComesBack then holds it against the stamp.
        const BcStTcValue* item = e.tc.GetPageItem();
        e.pageNumber = item && e.withTitleBlock ? item->value : L"1/1";
    }
    // Needs the complete entry, page included, since it works out the stored number from several
    // fields together.
    CheckEntryComesBack(e, path);
    if (obj.contains("fullFileNumber")) {
        // fullFileNumber sets nothing: it is compared, letter case included, with the number made
        // from the other fields. After renaming a drawing in the JSON, change this key as well or
        // remove it.
        const std::wstring full = Text(obj["fullFileNumber"], KeyPath(path, "fullFileNumber"));
        if (full != FullFileNumber(e))
            throw JsonError(KeyPath(path, "fullFileNumber"),
                            "\"" + U8(full) + "\" is not the number that fileNumber and the page make (\"" +
                                U8(FullFileNumber(e)) + "\")");
    }
    e.skipLists = 0;
    return e;
}

}  // namespace

// The document follows the folio's order of drawings. Flags are written as 0 or 1 rather than true
// or false, because import reads them through Code, which takes integers only.
Json FolioToJson(const BcStTtInfo& folio) {
    Json out = Json::object();
    PutFields(out, folio, FolioFields());
    out["withZtSel"] = folio.withZtSel ? 1 : 0;
    out["ztSelText"] = U8(folio.ztSelText);
    Json files = Json::array();
    for (const BcStFtInfo& e : folio.files) {
        Json entry = Json::object();
        // The drawing as users name it; import checks it against fileNumber and the page.
        entry["fullFileNumber"] = U8(FullFileNumber(e));
        PutFields(entry, e, DrawingFields());
        // Without title block only the file element is stored, under the number whole.
        entry["withTitleBlock"] = e.withTitleBlock ? 1 : 0;
        Json tk = Json::object();
        PutFields(tk, e.tkData, TitleFrameFields());
        entry["tkData"] = std::move(tk);
        entry["tc"] = StampToJson(e.tc);
        entry["sbTable"] = ListToJson(e.sbTable);
        entry["clTable"] = ListToJson(e.clTable);
        files.push_back(std::move(entry));
    }
    out["files"] = std::move(files);
    return out;
}

// Takes the text by value so that a caller can move a large one in and have it freed here.
Json ParseJson(std::string text) {
    DocumentBuilder builder;
    // The parser also refuses anything but white space after the document. It reports through
    // builder, which keeps its open frames on failure, so Path below can still tell where the
    // parse stopped.
    const bool ok = Json::sax_parse(text, &builder);
    // The text is no longer needed; a large one should not stay beside its document.
    std::string().swap(text);
    if (!ok) throw JsonError(builder.Path(), builder.Message());
    return builder.Take();
}

BcStTtInfo FolioFromJson(const Json& json) {
    const std::string root = "$";
    const Json& obj = Object(json, root, Keys(FolioFields(), {"dataFileVersion", "withZtSel", "ztSelText", "files"}));
    // What export read; import compares it with the data file it writes into.
    if (obj.contains("dataFileVersion")) Text(obj["dataFileVersion"], "$.dataFileVersion");
    BcStTtInfo folio;
    // Requiring "files" here is what allows the direct lookup of obj["files"] further down.
    GetFields(obj, root, folio, FolioFields(), {"number", "files"});
    if (obj.contains("withZtSel")) folio.withZtSel = Code(obj["withZtSel"], "$.withZtSel", 1, "0 or 1");
    // The write computes ztSelText from the title frame of drawing <number>-1; a value given
    // here is kept only for comparisons (diff against an export).
    if (obj.contains("ztSelText")) folio.ztSelText = Text(obj["ztSelText"], "$.ztSelText");

    // Holds the folio's own GUID together with those of the drawings, so a drawing may not repeat
    // the folio's either. Case is folded first: "AB12" and "ab12" clash. An empty folio GUID is
    // accepted and left out of the set.
    std::set<std::wstring> guids;
    if (!folio.fileGuid.empty()) guids.insert(kestrix::FoldCase(folio.fileGuid));
    const Json& files = Array(obj["files"], "$.files");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string at = IndexPath("$.files", i);
        // Each drawing is checked on its own before it is compared with the others, so its GUID is
        // known not to be empty when it enters the set.
        BcStFtInfo entry = EntryFromJson(files[i], at);
        if (!guids.insert(kestrix::FoldCase(entry.fileGuid)).second)
            throw JsonError(KeyPath(at, "fileGuid"), "the GUID " + U8(entry.fileGuid) +
                                                         " is already used in this folio (letter case aside)");
        folio.files.Add(std::move(entry));
    }
    return folio;
}

}  // namespace kestrix::tool
