/*
 * Reads a folio out of a data file, finds drawings in it by number, and turns its values into text
 * for the user and back. The field lists, built from the library's field table, tell other code
 * which members to copy or look up by name. Reading and finding throw ToolError, while the
 * functions that take typed text return false and put the reason in why. HoldsFolio closes the
 * circle after a write: it reads the file again and compares it with the folio that was meant.
 * Nothing is kept between calls but the lists, each made at its first use.
 */
#include "tools/folio_model.h"

#include "tools/commands.h"
#include "tools/files.h"
#include "tools/wait_notice.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace kestrix::tool {

namespace {

// The table's fields that R stores, its attributes first, then those named in between (kept in
// memory, given back by the file another way), then its properties; left out what the callers
// handle themselves.
template <class R>
std::vector<Field<R>> ToolFields(std::initializer_list<const char*> between, std::initializer_list<const char*> left) {
    auto named = [](const Field<R>& f, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (std::string_view(n) == f.name) return true;
        return false;
    };
    std::vector<Field<R>> out;
    // One pass for each storage puts attributes before properties and keeps the table's order
    // within each group. Fields the file does not store come in only when named in between; the
    // others come in unless named in left.
    for (fields::Storage storage : {fields::kAttr, fields::kNone, fields::kProp})
        for (const Field<R>& f : fields::FieldsOf<R>())
            if (f.storage == storage && (storage == fields::kNone ? named(f, between) : !named(f, left)))
                out.push_back(f);
    return out;
}

}  // namespace

const std::vector<Field<BcStTtInfo>>& FolioFields() {
    // ztSelText is left out, so code that copies a folio by this list has to copy it separately,
    // as TakeContent does.
    static const std::vector<Field<BcStTtInfo>> fields = ToolFields<BcStTtInfo>({"fileGuid"}, {"ztSelText"});
    return fields;
}

const std::vector<Field<BcStFtInfo>>& DrawingFields() {
    static const std::vector<Field<BcStFtInfo>> fields = ToolFields<BcStFtInfo>({"pageNumber"}, {});
    return fields;
}

const std::vector<Field<BcStTkData>>& TitleFrameFields() {
    static const std::vector<Field<BcStTkData>> fields = ToolFields<BcStTkData>({}, {});
    return fields;
}

namespace {

// The drawings the data file's folio holds, as its file elements count them.
std::size_t StoredDrawingCount(const std::wstring& path) {
    // Counts in the XML itself, because it is asked after the library has failed to read the
    // folio.
    BcStDomXmlDocument doc;
    if (!doc.Load(path)) return 0;
    BcStDomNodeList files = BcStDomXmlNode(doc.SelectSingleNode(L"VORLA/SGTS/SGT/folio/files"), 1).SelectNodes(L"file");
    return files.IsNull() ? 0 : static_cast<std::size_t>(files.length());
}

}  // namespace

BcStTtInfo ReadFolioFile(const std::string& path, const std::string& name) {
    // Errors carry name where one is given, so standard input appears as "-" and not as its
    // scratch file.
    const std::string shown = name.empty() ? path : name;
    if (path == "-") {
        // Must outlive the inner call, as the scratch file goes with it.
        InputFile in(path);
        return ReadFolioFile(in.path(), "-");
    }
    std::string why = DiagnoseDataFile(path);
    if (!why.empty()) throw ToolError(shown, why);
    const std::wstring wpath = kestrix::FromUtf8(path);
    BcStTtInfo folio;
    folio.Init(wpath, L"");
    int read = 0;
    {
        WaitNotice notice(path);
        read = folio.GetDataFromFile();
    }
    if (!read) {
        why = LibraryCause();
        // Tells a folio that is too large from a file without one, which otherwise fail alike
        // here. A folio of exactly kMaxFolioEntries drawings is not over the limit.
        if (why.empty() && StoredDrawingCount(wpath) > static_cast<std::size_t>(kestrix::kMaxFolioEntries))
            why = "holds more than " + TooManyDrawingsLimit() + " drawings, the most the library reads or writes";
        if (why.empty()) why = "holds no folio (no folio element with properties)";
        throw ToolError(shown, why);
    }
    return folio;
}

// Without a title block the page number is left out, even when the entry has one.
std::wstring FullFileNumber(const BcStFtInfo& entry) {
    // As the entry's write stores it.
    return entry.withTitleBlock ? JoinFileNumber(entry.fileNumber, entry.pageNumber) : entry.fileNumber;
}

namespace {

// Whether text matches pattern, where "*" is any text and "?" any one character.
bool Matches(std::wstring_view pattern, std::wstring_view text) {
    // star is the place of the last "*" met, and from is where the text after its share begins.
    // Characters are compared exactly, so the caller folds the case of both sides first.
    std::size_t p = 0, t = 0, star = std::wstring_view::npos, from = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            from = t;
        } else if (star != std::wstring_view::npos) {
            // On a mismatch the last "*" takes one more character and the rest is tried again.
            // With "a*c" and "abcc" the star first takes nothing, then "b", then "bc", and the
            // final "c" ends both.
            p = star + 1;
            t = ++from;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // Pattern left over means no match: "A12" does not match the text "A1".
    return p == pattern.size();
}

}  // namespace

std::vector<BcStFtInfo*> FindDrawings(BcStTtInfo& folio, const std::vector<std::string>& numbers, const std::string& file,
                                      int status) {
    // One mark for each drawing, so one that several numbers name is returned once, and the result
    // follows the folio's order, not that of the numbers.
    std::vector<bool> chosen(static_cast<std::size_t>(folio.files.GetSize()), false);
    for (const std::string& text : numbers) {
        std::wstring number;
        try {
            number = kestrix::FromUtf8(text);
        } catch (const BcStXmlError&) {
            throw ToolError(file, "--drawing: the number is not valid UTF-8", 2);
        }
        // Matches compares exactly, so both sides are folded; the plain comparisons below use
        // EqualsNoCase and take the number as typed.
        const std::wstring folded = kestrix::FoldCase(number);
        const bool pattern = number.find_first_of(L"*?") != std::wstring::npos;
        bool found = false;
        // Marks each drawing that passes the test, and sets found when there is at least one.
        auto pick = [&](auto&& test) {
            for (int i = 0; i < folio.files.GetSize(); ++i)
                if (test(folio.files[i])) chosen[static_cast<std::size_t>(i)] = found = true;
        };
        if (pattern) {
            pick([&](const BcStFtInfo& e) { return Matches(folded, kestrix::FoldCase(FullFileNumber(e))); });
        } else {
            // From the narrowest meaning to the widest: the full number first, then the file
            // number without its page, then the library's own search. A later step runs only when
            // those before it found nothing, so a full number does not bring in the other sheets.
            pick([&](const BcStFtInfo& e) { return kestrix::EqualsNoCase(FullFileNumber(e), number); });
            // Every sheet of a drawing of several.
            if (!found) pick([&](const BcStFtInfo& e) { return kestrix::EqualsNoCase(e.fileNumber, number); });
            BcStFtInfo* one = nullptr;
            // The distance from the array's first element is the drawing's index.
            if (!found && folio.FindFt(one, number) && one != nullptr)
                chosen[static_cast<std::size_t>(one - folio.files.GetData())] = found = true;
        }
        // A single number without a drawing fails the whole call, even when the others were found.
        if (!found)
            throw ToolError(file,
                            (pattern ? "holds no drawing whose number matches " : "holds no drawing numbered ") + text +
                                (pattern ? std::string() : DrawingHint(folio, text)),
                            status);
    }
    // The pointers lead into folio.files, so they hold only until that array is resized or
    // replaced. Without numbers the result is empty.
    std::vector<BcStFtInfo*> out;
    for (int i = 0; i < folio.files.GetSize(); ++i)
        if (chosen[static_cast<std::size_t>(i)]) out.push_back(&folio.files[i]);
    return out;
}

std::string DrawingHint(const BcStTtInfo& folio, const std::string& number) {
    std::vector<std::string> numbers;
    // Offers full numbers, the form FindDrawings tries first, so a suggestion typed back finds its
    // drawing.
    for (const BcStFtInfo& entry : folio.files) numbers.push_back(U8(FullFileNumber(entry)));
    return DidYouMean(number, numbers);
}

const std::vector<StampLink>& StampLinks() {
    // 设计 stands here twice, for drawDesigner and for drawDesignerNo; the flag tells the two apart.
    static const std::vector<StampLink> links = {
        {DrawingFieldOf(DrawingFieldAt("docTitle")).name, L"图名", false},
        {DrawingFieldOf(DrawingFieldAt("fileNumber")).name, L"图号", false},
        {DrawingFieldOf(DrawingFieldAt("pageNumber")).name, L"页次", false},
        {DrawingFieldOf(DrawingFieldAt("drawDesigner")).name, L"设计", false},
        {DrawingFieldOf(DrawingFieldAt("drawDesignerNo")).name, L"设计", true},
    };
    return links;
}

// Gives the first item of that name, letter case aside, or null. The pointer leads into tc.
const BcStTcValue* StampItem(const BcStTc& tc, const std::wstring& item) {
    for (const BcStTcValue& v : tc)
        if (kestrix::EqualsNoCase(v.item, item)) return &v;
    return nullptr;
}

BcStTcValue* StampItem(BcStTc& tc, const std::wstring& item) {
    // The cast to const selects the overload above; without it this function would call itself
    // without end. Taking const away again is allowed because tc came in as non-const.
    return const_cast<BcStTcValue*>(StampItem(static_cast<const BcStTc&>(tc), item));
}

// Null when key names no field in DrawingFields or one that is not text; otherwise the pointer
// leads into e.
const std::wstring* EntryText(const BcStFtInfo& e, const std::string& key) {
    for (const Field<BcStFtInfo>& f : DrawingFields())
        if (key == f.name && f.kind == fields::Kind::kText) return &f.Text(e);
    return nullptr;
}

// Name 王强 with code C2001 and profession 工艺 gives "王强 (C2001, 工艺)", and "; " stands between
// persons.
std::string PeopleText(const BcStPersonS& persons) {
    std::string people;
    for (const BcStPerson& p : persons) {
        if (!people.empty()) people += "; ";
        std::string one = U8(p.name);
        std::string about = U8(p.code);
        if (!p.profession.empty()) about += (about.empty() ? "" : ", ") + U8(p.profession);
        if (!about.empty()) one += (one.empty() ? "(" : " (") + about + ")";
        people += one;
    }
    return people;
}

namespace {

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool ParsePeople(const std::string& text, BcStPersonS& persons, std::string& why) {
    // Emptied first, so on failure persons holds those read before the bad one, not its former
    // content.
    persons.RemoveAll();
    // Blank text means nobody and succeeds; the loop would refuse it for want of a name.
    if (Trimmed(text).empty()) return true;
    // With <= a text ending in ";" gives one more, empty part, which is refused for having no
    // name. The marks cut at are single bytes that never occur inside a longer UTF-8 character, so
    // no character is split.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        std::string part = Trimmed(text.substr(at, end - at));
        at = end + 1;
        BcStPerson p;
        std::string name = part, code, profession;
        // The last "(" counts, so a name may have brackets of its own: "Li (Jr) (D1)" gives the
        // name "Li (Jr)" and the code "D1".
        if (const std::size_t open = part.rfind('('); open != std::string::npos && !part.empty() && part.back() == ')') {
            name = Trimmed(part.substr(0, open));
            std::string about = part.substr(open + 1, part.size() - open - 2);
            const std::size_t comma = about.find(',');
            // Without a comma the count is npos and the whole text is the code. Only the first
            // comma divides; later ones stay in the profession.
            code = Trimmed(about.substr(0, comma));
            if (comma != std::string::npos) profession = Trimmed(about.substr(comma + 1));
        }
        if (name.empty()) {
            why = "each person needs a name, as in \"王强 (C2001, 工艺); 李娜 (D1002)\"";
            return false;
        }
        std::string bad;
        if (!SetFieldText(&p.name, name, bad) || !SetFieldText(&p.code, code, bad) ||
            !SetFieldText(&p.profession, profession, bad)) {
            why = bad;
            return false;
        }
        persons.Add(p);
    }
    return true;
}

std::string CodeRange(const fields::Codes& codes, const char* label) {
    const int last = codes.count() - 1;
    // Two codes are few enough to be named in full; for more only the range is given, so label
    // "Size" with five codes reads "a size code from 0 to 4".
    if (last == 1) return "0 (" + U8(codes.TextOf(0)) + ") or 1 (" + U8(codes.TextOf(1)) + ")";
    std::string what = label;
    for (char& c : what) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return "a " + what + " code from 0 to " + std::to_string(last);
}

std::string IntText(int v) { return U8(kestrix::FormatInt(v)); }

// Takes v through the text form the format names and back, so that it can be compared with a value
// read from a file. Other formats leave v unchanged.
double StoredReal(double v, fields::RealFormat format) {
    if (format == fields::RealFormat::kG4) return kestrix::ParseDouble(kestrix::FormatG4(v));
    if (format == fields::RealFormat::kFixed6) return kestrix::ParseDouble(kestrix::FormatFixed(v));
    return v;
}

std::string RealText(double v) {
    char buf[400];
    // "0.0001", not "1e-04"; very large or small reals keep their exponent.
    const bool plain = v == 0 || (std::fabs(v) >= 1e-6 && std::fabs(v) < 1e15);
    auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return U8(kestrix::FormatG4(v));
    // to_chars writes no final zero, so the length comes from end.
    return std::string(buf, end);
}

std::string U8(const std::wstring& s) { return kestrix::ToUtf8(s); }

// The pointer's type decides how text is read. The target is assigned only once the whole text is
// accepted, so on failure it keeps its old value.
bool SetFieldText(std::variant<std::wstring*, int*, double*> field, const std::string& text, std::string& why) {
    const char* end = text.data() + text.size();
    if (auto* s = std::get_if<std::wstring*>(&field)) {
        try {
            **s = kestrix::FromUtf8(text);
        } catch (const BcStXmlError&) {
            why = "the value is not valid UTF-8";
            return false;
        }
        return true;
    }
    if (auto* i = std::get_if<int*>(&field)) {
        int v = 0;
        // from_chars accepts neither a leading space nor "+", and it stops at the first character
        // that does not belong; comparing stop with end refuses "12mm".
        auto [stop, ec] = std::from_chars(text.data(), end, v);
        if (text.empty() || ec != std::errc() || stop != end) {
            why = ec == std::errc::result_out_of_range ? "the integer does not fit in 32 bits"
                                                       : "expected an integer, found \"" + text + "\"";
            return false;
        }
        **i = v;
        return true;
    }
    double v = 0;
    auto [stop, ec] = std::from_chars(text.data(), end, v);
    // from_chars also reads "inf" and "nan", which isfinite turns away.
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(v)) {
        why = "expected a number, found \"" + text + "\"";
        return false;
    }
    *std::get<double*>(field) = v;
    return true;
}

bool HoldsFolio(const std::wstring& path, const BcStTtInfo& folio) {
    if (!IsXMLFileValid(path)) return false;
    BcStTtInfo back;
    back.Init(path, L"");
    if (!back.GetDataFromFile()) return false;
    // Only the name, the number and the drawings are compared; a difference in another folio field
    // does not make this false.
    if (back.name != folio.name || back.number != folio.number) return false;
    if (back.files.GetSize() != folio.files.GetSize()) return false;
    // Compared place by place, so the same drawings in another order count as different.
    for (int i = 0; i < back.files.GetSize(); ++i)
        if (!(back.files[i] == folio.files[i])) return false;
    return true;
}

}  // namespace kestrix::tool
