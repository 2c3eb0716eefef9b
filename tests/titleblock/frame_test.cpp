// Title frame settings: what WriteDataToFile leaves in the file and what GetDataFromFile reads.
#include "fields/field_table.h"
#include "titleblock/helpers.h"

#include <clocale>
#include <climits>
#include <string>

namespace kestrix::test {
namespace {

// Every setting gets a value other than a fresh record's, and TheFullRecordSetsEveryField fails
// when a field of the table is left out here. The codes stay within the listed ones, and 1.5 and
// 2.25 survive a text of six decimals unchanged, so a written and reread record can be compared
// exactly.
BcStTkData FullRecord(const std::wstring& path, const std::wstring& guid) {
    BcStTkData tk;
    tk.Init(path, kTitle, guid);
    tk.language = 1;
    tk.ztSel = 3;
    tk.tfSel = L"A1加长";
    tk.extend = 1.5;
    tk.fmSize = L"841×594";
    tk.zheHe = 2.25;
    tk.style = 2;
    tk.specialTkPath = L"/图框/专用图框.dwg";
    tk.specialTkDwgName = L"专用图框";
    tk.selTkStyle = -3;
    // The ampersand and the angle brackets are markup characters in XML, so this value also takes
    // the round trip through escaping.
    tk.blockDesc = L"块说明 & <注>";
    return tk;
}

// Whether the field holds the same value in both, exactly.
bool SameValue(const fields::Field<BcStTkData>& f, const BcStTkData& a, const BcStTkData& b) {
    // Codes are compared as integers, not by their texts, so two unlisted codes that share a text
    // still count as different. Reals use == with no tolerance.
    switch (f.kind) {
    case fields::Kind::kText: return f.Text(a) == f.Text(b);
    case fields::Kind::kInteger:
    case fields::Kind::kCode: return f.Integer(a) == f.Integer(b);
    case fields::Kind::kReal: return f.Real(a) == f.Real(b);
    }
    // Reached only when kind holds none of the listed values; false makes the comparing test fail
    // instead of passing unnoticed.
    return false;
}

// Goes through the field table, so it covers the settings but not the path, title or GUID, which a
// test must compare by itself. EXPECT rather than ASSERT lets one run report all differing fields.
void ExpectSameSettings(const BcStTkData& got, const BcStTkData& want) {
    for (const auto& f : fields::FieldsOf<BcStTkData>())
        EXPECT_TRUE(SameValue(f, got, want)) << f.name << ": " << ToUtf8(fields::StoredText(f, got)) << " instead of "
                                             << ToUtf8(fields::StoredText(f, want));
}

// The record the round trips start from sets every field, so that a field lost on the way shows.
TEST(TkData, TheFullRecordSetsEveryField) {
    const BcStTkData full = FullRecord(L"d.xml", kGuidA), fresh;
    for (const auto& f : fields::FieldsOf<BcStTkData>()) EXPECT_FALSE(SameValue(f, full, fresh)) << f.name;
}

// Starts from a file that has nothing inside SGT, so a single write has to create TKTCS, TKTC,
// TKInfo and the properties.
TEST(TkData, RoundTripIntoEnvelopeOnlyFile) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    BcStTkData tk = FullRecord(path, kGuidA);
    ASSERT_EQ(tk.WriteDataToFile(), 1);

    // Opens the saved file anew, so the checks see what reached the disk and not what the record
    // still holds in memory.
    Loaded file(path);
    EXPECT_EQ(Count(file.sgt, L"TKTCS"), 1);
    ASSERT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 1);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    // Attrs is an ordered list, so this also fixes the order: name comes before fil_guid.
    EXPECT_EQ(AttrsOf(tktc), (Attrs{{L"name", L"图框图戳1"}, {L"fil_guid", kGuidA}}));
    EXPECT_EQ(Count(tktc, L"TKInfo"), 1);
    EXPECT_EQ(Count(tktc, L"TCInfo"), 0);
    // Codes are stored as texts: language 1 becomes 英文版, ztSel 3 becomes 压容压管零件图 and style 2
    // becomes 底部横排. selTkStyle has no such texts and stays the number -3, while reals get six
    // decimals, so 1.5 becomes 1.500000.
    EXPECT_EQ(TkProperties(tktc), (Attrs{{L"Language", L"英文版"},
                                         {L"ZtSel", L"压容压管零件图"},
                                         {L"TfSel", L"A1加长"},
                                         {L"Extend", L"1.500000"},
                                         {L"FmSize", L"841×594"},
                                         {L"ZheHe", L"2.250000"},
                                         {L"Style", L"底部横排"},
                                         {L"SpecialTkPath", L"/图框/专用图框.dwg"},
                                         {L"SpecialTkDwgName", L"专用图框"},
                                         {L"SelTkStyle", L"-3"},
                                         {L"BlockDesc", L"块说明 & <注>"}}));

    // This record starts from the defaults, so any value of tk that it ends up with must have come
    // from the file.
    BcStTkData back;
    back.Init(path, kTitle, kGuidA);
    ASSERT_EQ(back.GetDataFromFile(), 1);
    ExpectSameSettings(back, tk);
}

TEST(TkData, TkTcsIsAppendedAfterTheOtherSections) {
    TempDir dir;
    std::wstring path = MakeDataFile(dir, "<folio/><LISTS/><PBSS/>");
    BcStTkData tk;
    tk.Init(path, kTitle, kGuidA);
    ASSERT_EQ(tk.WriteDataToFile(), 1);
    std::string bytes = ReadFile(dir.path("data.xml"));
    // Needed before the comparisons: npos is the largest size_t, so "PBSS before TKTCS" would also
    // hold if TKTCS were absent.
    ASSERT_NE(Pos(bytes, "<TKTCS"), std::string::npos);
    EXPECT_LT(Pos(bytes, "<PBSS"), Pos(bytes, "<TKTCS"));
    EXPECT_LT(Pos(bytes, "<TKTCS"), Pos(bytes, "</SGT>"));
}

// A drawing new to the file gets all its settings, defaults included: empty texts are stored as
// empty values, not left out, and code 0 is stored as its text.
TEST(TkData, DefaultRecordWritesElevenValuesInKeyOrder) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    BcStTkData tk;
    tk.Init(path, kTitle, kGuidA);
    ASSERT_EQ(tk.WriteDataToFile(), 1);
    Loaded file(path);
    EXPECT_EQ(TkProperties(file.Tktc(kGuidA)), (Attrs{{L"Language", L"中文版"},
                                                      {L"ZtSel", L"普通"},
                                                      {L"TfSel", L""},
                                                      {L"Extend", L"0.000000"},
                                                      {L"FmSize", L""},
                                                      {L"ZheHe", L"0.000000"},
                                                      {L"Style", L"X型"},
                                                      {L"SpecialTkPath", L""},
                                                      {L"SpecialTkDwgName", L""},
                                                      {L"SelTkStyle", L"0"},
                                                      {L"BlockDesc", L""}}));
}

// Codes and numbers turned into texts and back, in a locale with a decimal comma where the
// system has one: every listed code, codes without a text of their own, and number limits.
TEST(TkData, ValuesWrittenAndReadBack) {
    // Each row gives the values set, the texts expected in the file and the codes expected back.
    // Codes without a text fold into a listed one: a language other than 0 is written as 英文版 and
    // returns as 1, a ztSel outside 0 to 5 returns as 5, and a style outside 0 to 2 returns as 0.
    // So 7, 9, 3 comes back as 1, 5, 0.
    struct {
        int language, ztSel, style;
        double extend;
        int selTkStyle;
        const wchar_t *languageText, *ztSelText, *styleText, *extendText, *selText;
        int languageBack, ztSelBack, styleBack;
    } cases[] = {
        {0, 0, 0, 0.0, 0, L"中文版", L"普通", L"X型", L"0.000000", L"0", 0, 0, 0},
        {1, 1, 1, 1.5, 7, L"英文版", L"民建", L"Y型", L"1.500000", L"7", 1, 1, 1},
        {0, 2, 2, -0.25, -12, L"中文版", L"电气", L"底部横排", L"-0.250000", L"-12", 0, 2, 2},
        {0, 3, 0, 1234567.0000004, 1, L"中文版", L"压容压管零件图", L"X型", L"1234567.000000", L"1", 0, 3, 0},
        {0, 4, 0, 0.0000004, 1, L"中文版", L"压容压管总装配", L"X型", L"0.000000", L"1", 0, 4, 0},
        {0, 5, 0, 2.0, 1, L"中文版", L"高阶段附图", L"X型", L"2.000000", L"1", 0, 5, 0},
        {7, 9, 3, 2.0, 1, L"英文版", L"高阶段附图", L"X型", L"2.000000", L"1", 1, 5, 0},
        {-1, -1, -1, 2.0, 1, L"英文版", L"高阶段附图", L"X型", L"2.000000", L"1", 1, 5, 0},
        {INT_MIN, INT_MAX, INT_MAX, 2.0, INT_MAX, L"英文版", L"高阶段附图", L"X型", L"2.000000", L"2147483647", 1, 5, 0},
        {0, 0, 0, 2.0, INT_MIN, L"中文版", L"普通", L"X型", L"2.000000", L"-2147483648", 0, 0, 0},
    };
    // A null locale only asks for the current one. The answer is copied into a string because the
    // later setlocale calls may overwrite the buffer it points to.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    bool comma = false;
    // Locale names differ between systems, so the first one that can be set is taken. With none
    // installed the cases still run, in the locale already set, and the trace then leaves out the
    // comma note.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = true;
            break;
        }
    }
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    // All cases share one file: the first creates the TKTC and the later ones rewrite its
    // properties, so a value left over from the case before would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " ztSel " << c.ztSel << " style " << c.style
                                        << " extend " << c.extend << (comma ? " in a comma locale" : ""));
        BcStTkData tk;
        tk.Init(path, kTitle, kGuidA);
        tk.language = c.language;
        tk.ztSel = c.ztSel;
        tk.style = c.style;
        tk.extend = c.extend;
        // Both reals take the same number, so one expected text serves positions 3 and 5.
        tk.zheHe = c.extend;
        tk.selTkStyle = c.selTkStyle;
        ASSERT_EQ(tk.WriteDataToFile(), 1);
        Attrs props = TkProperties(Loaded(path).Tktc(kGuidA));
        // Guards the fixed positions used below, which follow the table's order: 0 Language, 1
        // ZtSel, 3 Extend, 5 ZheHe, 6 Style and 9 SelTkStyle.
        ASSERT_EQ(props.size(), fields::FieldsOf<BcStTkData>().size());
        EXPECT_EQ(props[0].second, c.languageText);
        EXPECT_EQ(props[1].second, c.ztSelText);
        EXPECT_EQ(props[3].second, c.extendText);
        EXPECT_EQ(props[5].second, c.extendText);
        EXPECT_EQ(props[6].second, c.styleText);
        EXPECT_EQ(props[9].second, c.selText);

        BcStTkData back;
        back.Init(path, kTitle, kGuidA);
        // No case expects 99 back, so a code that the read leaves alone cannot pass for one it has
        // read.
        back.ztSel = 99;
        back.style = 99;
        ASSERT_EQ(back.GetDataFromFile(), 1);
        EXPECT_EQ(back.language, c.languageBack);
        EXPECT_EQ(back.ztSel, c.ztSelBack);
        EXPECT_EQ(back.style, c.styleBack);
        EXPECT_EQ(back.selTkStyle, c.selTkStyle);
        // Compared with the stored text and not with c.extend, since six decimals lose digits:
        // 0.0000004 is written as 0.000000 and comes back as 0.
        EXPECT_EQ(back.extend, ParseDouble(c.extendText));
    }
    // The locale belongs to the whole process, so it has to be put back for the tests that run
    // after this one.
    std::setlocale(LC_ALL, saved.c_str());
}

// One property in the file, read into a record whose fields hold other values first.
TEST(TkData, ReadsEachValueText) {
    // The six numbers are the whole record expected after the read, so a row also shows that the
    // other fields stay. An unknown Language text gives 0, while an unknown ZtSel or Style keeps
    // the old code. Numbers are read from their leading part: "2.25 and letters" gives 2.25, "0,5"
    // stops at the comma and gives 0, "abc" gives 0, and an integer too large or too small ends at
    // INT_MAX or INT_MIN.
    struct {
        const char* key;
        const char* value;
        int language, ztSel, style, selTkStyle;
        double extend, zheHe;
    } cases[] = {
        {"Language", "英文版", 1, 4, 1, 5, 9.0, 9.0},
        {"Language", "", 0, 4, 1, 5, 9.0, 9.0},
        {"Language", "English", 0, 4, 1, 5, 9.0, 9.0},
        {"Language", "中文版", 0, 4, 1, 5, 9.0, 9.0},
        {"ZtSel", "高阶段附图", 3, 5, 1, 5, 9.0, 9.0},
        {"ZtSel", "普通", 3, 0, 1, 5, 9.0, 9.0},
        {"ZtSel", "7", 3, 4, 1, 5, 9.0, 9.0},
        {"ZtSel", "", 3, 4, 1, 5, 9.0, 9.0},
        {"Style", "Y型", 3, 4, 1, 5, 9.0, 9.0},
        {"Style", "x型", 3, 4, 0, 5, 9.0, 9.0},
        {"Style", "Z型", 3, 4, 1, 5, 9.0, 9.0},
        {"Extend", "2.25 and letters", 3, 4, 1, 5, 2.25, 9.0},
        {"Extend", "  -1e2x", 3, 4, 1, 5, -100.0, 9.0},
        {"Extend", "abc", 3, 4, 1, 5, 0.0, 9.0},
        {"ZheHe", "0,5", 3, 4, 1, 5, 9.0, 0.0},
        {"ZheHe", "", 3, 4, 1, 5, 9.0, 0.0},
        {"SelTkStyle", " +42z", 3, 4, 1, 42, 9.0, 9.0},
        {"SelTkStyle", "1.9", 3, 4, 1, 1, 9.0, 9.0},
        {"SelTkStyle", "x1", 3, 4, 1, 0, 9.0, 9.0},
        {"SelTkStyle", "99999999999", 3, 4, 1, INT_MAX, 9.0, 9.0},
        {"SelTkStyle", "-99999999999", 3, 4, 1, INT_MIN, 9.0, 9.0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = \"" << c.value << "\"");
        // Rewrites the same file for each case with a single property in it; the other keys are
        // absent and must leave their fields alone.
        std::wstring path = MakeDataFile(dir, std::string("<TKTCS><TKTC fil_guid=\"") + ToUtf8(kGuidA) +
                                                  "\"><TKInfo><properties><property key=\"" + c.key + "\" value=\"" +
                                                  c.value + "\"/></properties></TKInfo></TKTC></TKTCS>");
        BcStTkData tk;
        tk.Init(path, kTitle, kGuidA);
        // These presets are the numbers that untouched fields show in the table. 3 is no listed
        // language code, so a Language read as 0 differs from one that was never read.
        tk.language = 3;
        tk.ztSel = 4;
        tk.style = 1;
        tk.selTkStyle = 5;
        tk.extend = 9.0;
        tk.zheHe = 9.0;
        // The result is 1 even when the value is not understood: it says that the settings were
        // found, not that a field changed.
        ASSERT_EQ(tk.GetDataFromFile(), 1);
        EXPECT_EQ(tk.language, c.language);
        EXPECT_EQ(tk.ztSel, c.ztSel);
        EXPECT_EQ(tk.style, c.style);
        EXPECT_EQ(tk.selTkStyle, c.selTkStyle);
        EXPECT_EQ(tk.extend, c.extend);
        EXPECT_EQ(tk.zheHe, c.zheHe);
    }
}

TEST(TkData, KeysInOtherOrderAndCaseAmongUnknownKeys) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "keys_mixed.xml");
    // Taken after CopyFixture has saved the file in its own layout, so any later difference can
    // only come from the read under test.
    std::string before = ReadFile(dir.path("data.xml"));
    BcStTkData tk;
    tk.Init(path, kTitle, kGuidA);
    ASSERT_EQ(tk.GetDataFromFile(), 1);
    EXPECT_EQ(tk.language, 1);
    EXPECT_EQ(tk.ztSel, 2);
    EXPECT_EQ(tk.tfSel, L"A0");  // the later of two
    EXPECT_EQ(tk.extend, 2.25);
    EXPECT_EQ(tk.fmSize, L"841x594");
    EXPECT_EQ(tk.zheHe, 0.125);
    EXPECT_EQ(tk.style, 2);
    EXPECT_EQ(tk.specialTkPath, L"/图框/专用.dwg");
    EXPECT_EQ(tk.specialTkDwgName, L"专用图框");
    EXPECT_EQ(tk.selTkStyle, 12);
    EXPECT_EQ(tk.blockDesc, L"块说明");
    // Reading must not save: the bytes stay the same, including the keys the record does not know.
    EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
}

TEST(TkData, AbsentKeysKeepTheirValues) {
    TempDir dir;
    std::wstring path = MakeDataFile(dir, "<TKTCS><TKTC fil_guid=\"" + ToUtf8(kGuidA) +
                                              "\"><TKInfo><properties/></TKInfo></TKTC></TKTCS>");
    // Filled with values other than the defaults, so a read that reset the absent fields would be
    // noticed. An empty properties element still counts as found, hence the result 1.
    BcStTkData tk = FullRecord(path, kGuidA);
    // Copied before the read, because GetDataFromFile works on tk in place.
    const BcStTkData want = tk;
    ASSERT_EQ(tk.GetDataFromFile(), 1);
    ExpectSameSettings(tk, want);
}

// Where the settings are looked for: the first properties under any TKInfo of the drawing.
TEST(TkData, WhereTheSettingsAreFound) {
    const std::string g = ToUtf8(kGuidA);
    // The result is 1 as soon as a properties element is found under a TKInfo of this drawing,
    // even if it changes nothing, as with the property that has neither key nor value. In the
    // second TKInfo row the search goes past an empty TKInfo instead of stopping there.
    struct {
        const char* name;
        std::string sgt;
        int result;
        const wchar_t* tfSel;
    } cases[] = {
        {"no TKTCS", "<folio/>", 0, L"kept"},
        {"no TKTC of this drawing", "<TKTCS><TKTC fil_guid=\"{other}\"><TKInfo><properties><property key=\"TfSel\" "
                                    "value=\"x\"/></properties></TKInfo></TKTC></TKTCS>",
         0, L"kept"},
        {"no TKInfo", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TCInfo/></TKTC></TKTCS>", 0, L"kept"},
        {"TKInfo without properties", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TKInfo/></TKTC></TKTCS>", 0, L"kept"},
        {"properties of a second TKInfo",
         "<TKTCS><TKTC fil_guid=\"" + g + "\"><TKInfo/><TKInfo><properties><property key=\"TfSel\" value=\"second\"/>"
                                          "</properties></TKInfo></TKTC></TKTCS>",
         1, L"second"},
        {"properties not under TKInfo",
         "<TKTCS><TKTC fil_guid=\"" + g + "\"><properties><property key=\"TfSel\" value=\"x\"/></properties>"
                                          "</TKTC></TKTCS>",
         0, L"kept"},
        {"a property without key or value", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TKInfo><properties><property/>"
                                                                             "</properties></TKInfo></TKTC></TKTCS>",
         1, L"kept"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = MakeDataFile(dir, c.sgt);
        BcStTkData tk;
        tk.Init(path, kTitle, kGuidA);
        // Set after Init and found in none of the files, so "kept" at the end proves that the read
        // did not touch the field.
        tk.tfSel = L"kept";
        EXPECT_EQ(tk.GetDataFromFile(), c.result);
        EXPECT_EQ(tk.tfSel, c.tfSel);
    }
}

TEST(TkData, OtherDrawingsAreLeftAsTheyWere) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "other_drawings.xml");
    const std::string before = ReadFile(dir.path("data.xml"));
    const std::string a = TktcText(before, "fil_guid=\"" + ToUtf8(kGuidA) + "\"");
    // The start of the GUID is enough to find the element; it is in lower case because TktcText
    // compares bytes exactly.
    const std::string b = TktcText(before, "fil_guid=\"{0b7e4c3a");
    // Without these checks, an element missing both before and after would compare as two equal
    // empty strings.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());

    const std::wstring guidC = L"{11111111-2222-3333-4444-555555555555}";
    // No TKTC has this GUID yet, so the write has to add one and cannot reuse a neighbour.
    BcStTkData tk = FullRecord(path, guidC);
    ASSERT_EQ(tk.WriteDataToFile(), 1);

    const std::string after = ReadFile(dir.path("data.xml"));
    EXPECT_EQ(TktcText(after, "fil_guid=\"" + ToUtf8(kGuidA) + "\""), a);
    EXPECT_EQ(TktcText(after, "fil_guid=\"{0b7e4c3a"), b);
    // The new drawing comes last in TKTCS, and TKTCS stays before LISTS.
    EXPECT_LT(Pos(after, "{0b7e4c3a"), Pos(after, ToUtf8(guidC)));
    // The closing tag is searched for so that the new drawing is shown to lie inside TKTCS, not
    // merely after the older ones.
    EXPECT_LT(Pos(after, ToUtf8(guidC)), Pos(after, "</TKTCS>"));
    EXPECT_LT(Pos(after, "</TKTCS>"), Pos(after, "<LISTS"));
    Loaded file(path);
    EXPECT_EQ(Count(file.sgt, L"TKTCS"), 1);
    EXPECT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 3);
}

TEST(TkData, GuidInOtherLetterCaseFindsTheDrawing) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "other_drawings.xml");
    const std::string before = ReadFile(dir.path("data.xml"));
    const std::string a = TktcText(before, "fil_guid=\"" + ToUtf8(kGuidA) + "\"");

    // The file holds kGuidB in lower case.
    BcStTkData tk = FullRecord(path, kGuidB);
    // The record is bound with the upper case spelling, so a case-sensitive search would miss the
    // drawing and add a third TKTC.
    ASSERT_EQ(tk.WriteDataToFile(), 1);

    Loaded file(path);
    ASSERT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 2);
    // Tktc compares exactly, so finding the node by the lower case spelling shows that the write
    // left the stored GUID as it was. The attribute "extra", which the record knows nothing of,
    // has to stay as well.
    BcStDomXmlNode b = file.Tktc(L"{0b7e4c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c}");
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(AttrsOf(b), (Attrs{{L"name", L"图框图戳1"},
                                 {L"fil_guid", L"{0b7e4c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c}"},
                                 {L"extra", L"kept"}}));
    // The stamp's data in the same TKTC must come through a frame write unchanged.
    EXPECT_EQ(AttrsOfAll(b, L"TCInfo/TcData"),
              (std::vector<Attrs>{{{L"Item", L"页次"}, {L"Value", L"2/3"}, {L"IsPersonInfo", L"0"}}}));
    EXPECT_EQ(TkProperties(b).size(), fields::FieldsOf<BcStTkData>().size());
    // A new TKInfo goes after the TCInfo that was there.
    const std::string after = ReadFile(dir.path("data.xml"));
    const std::string bText = TktcText(after, "fil_guid=\"{0b7e4c3a");
    EXPECT_LT(Pos(bText, "<TCInfo"), Pos(bText, "<TKInfo"));
    EXPECT_EQ(TktcText(after, "fil_guid=\"" + ToUtf8(kGuidA) + "\""), a);

    BcStTkData back;
    // A third spelling with mixed case, so that the read is shown to ignore case just as the write
    // does.
    back.Init(path, kTitle, L"{0B7E4C3A-1d2e-4F5A-9b8c-7D6E5F4A3B2C}");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    ExpectSameSettings(back, tk);
}

TEST(TkData, FirstOfTwoDrawingsWithOneGuidIsUsed) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "duplicate_tktc.xml");
    BcStTkData tk;
    tk.Init(path, kTitle, kGuidA);
    ASSERT_EQ(tk.GetDataFromFile(), 1);
    EXPECT_EQ(tk.tfSel, L"first");

    // Found by its name, since both elements have the same GUID and a search for that would stop
    // at the first.
    const std::string second = TktcText(ReadFile(dir.path("data.xml")), "name=\"second\"");
    ASSERT_FALSE(second.empty());
    tk.tfSel = L"rewritten";
    ASSERT_EQ(tk.WriteDataToFile(), 1);
    const std::string after = ReadFile(dir.path("data.xml"));
    // Only the first match is rewritten; the duplicate is neither updated nor removed.
    EXPECT_EQ(TktcText(after, "name=\"second\""), second);
    Loaded file(path);
    EXPECT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 2);
    // The stored setting keeps its place; the ten the file lacked, still what a read of their
    // absence gives, stay out.
    EXPECT_EQ(TkProperties(file.Tktc(kGuidA))[0], (std::pair<std::wstring, std::wstring>{L"TfSel", L"rewritten"}));
    EXPECT_EQ(TkProperties(file.Tktc(kGuidA)).size(), 1u);
}

// Another program's element inside TKInfo stays.
TEST(TkData, WritingTwiceLeavesOneTkInfoInItsPlace) {
    TempDir dir;
    // TKInfo sits between two neighbours and has no properties yet, so the first write must fill
    // the existing element and the second must find those properties again.
    std::wstring path =
        MakeDataFile(dir, "<TKTCS><TKTC name=\"图框图戳1\" fil_guid=\"" + ToUtf8(kGuidA) +
                              "\"><TCInfo/><TKInfo><old/></TKInfo><Note text=\"after\"/></TKTC></TKTCS>");
    BcStTkData tk = FullRecord(path, kGuidA);
    ASSERT_EQ(tk.WriteDataToFile(), 1);
    tk.tfSel = L"second write";
    ASSERT_EQ(tk.WriteDataToFile(), 1);

    Loaded file(path);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    EXPECT_EQ(Count(tktc, L"TKInfo"), 1);
    EXPECT_EQ(Count(tktc, L"TKInfo/properties"), 1);
    EXPECT_EQ(Count(tktc, L"TKInfo/old"), 1);
    // A second write that appended instead of replacing would leave twice as many properties here.
    EXPECT_EQ(Count(tktc, L"TKInfo/properties/property"), static_cast<int>(fields::FieldsOf<BcStTkData>().size()));
    // Position 2 is TfSel in the table's order.
    EXPECT_EQ(TkProperties(tktc)[2].second, L"second write");
    const std::string bytes = ReadFile(dir.path("data.xml"));
    EXPECT_LT(Pos(bytes, "<TCInfo"), Pos(bytes, "<TKInfo"));
    EXPECT_LT(Pos(bytes, "</TKInfo>"), Pos(bytes, "<Note"));
}

TEST(TkData, EmptyTitleReadsNothing) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "keys_mixed.xml");
    BcStTkData tk;
    tk.Init(path, L"", kGuidA);
    // KeysInOtherOrderAndCaseAmongUnknownKeys reads settings from this same fixture with the same
    // GUID, so the 0 here is due to the empty title alone.
    EXPECT_EQ(tk.GetDataFromFile(), 0);
    EXPECT_EQ(tk.tfSel, L"");
    EXPECT_EQ(tk.language, 0);
}

TEST(TkData, CopiesCarryEveryField) {
    BcStTkData tk = FullRecord(L"/data/set.xml", kGuidA);
    BcStTkData copy(tk);
    ExpectSameSettings(copy, tk);
    // The path, title and GUID are not in the field table, so ExpectSameSettings does not see them
    // and they are compared one by one.
    EXPECT_EQ(copy.dataFilePath, L"/data/set.xml");
    EXPECT_EQ(copy.drawingTitle, kTitle);
    EXPECT_EQ(copy.fileGuid, kGuidA);

    BcStTkData assigned;
    assigned = tk;
    ExpectSameSettings(assigned, tk);
    EXPECT_EQ(assigned.fileGuid, kGuidA);

    BcStTkData& self = assigned;
    // Assigns the record to itself through a reference; an assignment that cleared its target
    // before copying would lose the texts here.
    assigned = self;
    ExpectSameSettings(assigned, tk);
    EXPECT_EQ(assigned.dataFilePath, L"/data/set.xml");
}

TEST(TkData, TextXmlCannotCarryIsRefusedAndTheFileKept) {
    // XML 1.0 allows no control characters below U+0020 but tab, line feed and carriage return,
    // and neither U+FFFE nor a lone surrogate. The last row has a good tfSel and a bad GUID: that
    // GUID is not in the file, so it would have to be written as a new fil_guid.
    struct {
        const char* name;
        std::wstring tfSel;
        std::wstring guid;
    } cases[] = {
        {"control character", std::wstring(L"A1") + L'\x01', kGuidA},
        {"U+FFFE", L"A1\xFFFE", kGuidA},
        {"lone surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), kGuidA},
        {"vertical tab in a new drawing's GUID", L"A1", L"{guid\x0B}"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = CopyFixture(dir, "other_drawings.xml");
        const std::string before = ReadFile(dir.path("data.xml"));
        BcStTkData tk;
        tk.Init(path, kTitle, c.guid);
        tk.tfSel = c.tfSel;
        // The write must raise this exact code; returning 0, as it does for missing keys, would
        // fail the test.
        ExpectRaises(BcStXmlError::kInvalidArgument, [&] { tk.WriteDataToFile(); });
        // The refusal has to come before the data file is replaced, so not even a partial change
        // may be seen.
        EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
    }
}

}  // namespace
}  // namespace kestrix::test
