// The equipment and material lists in a data file. Both kinds run the same tests; they
// differ only in their texts.
#include "lists/helpers.h"

#include "lists/sections.h"
#include "datafile/data_document.h"
#include "datafile/guid_index.h"

#include <kestrix/lists.h>

#include <gtest/gtest.h>

#include <iterator>
#include <type_traits>

using namespace kestrix::test;

namespace {

// Runs one set of tests on both list classes: each kind is a small traits struct giving the class,
// its prefix, the name of a new list and its texts, and the typed fixture builds everything from
// these. A test usually puts an envelope or fixture file into a temporary directory, binds a list
// to it with Init, fills the list and calls WriteDataToFile or GetDataFromFile. It then checks the
// result as raw bytes, through the DOM or in a second list. Init comes first because it supplies
// the path, title and GUID on which both calls depend. Two tests work on an open DataDocument
// instead, and the untyped tests at the end name the concrete classes.
struct Equipment {
    using List = BcStSbTable;
    static constexpr const wchar_t* prefix = L"EQP";
    static constexpr const char* prefix8 = "EQP";
    static constexpr const wchar_t* newName = L"设备表1";
    static const kestrix::detail::ListTexts& Texts() { return kestrix::detail::kEquipmentListTexts; }
};

struct Material {
    using List = BcStClTable;
    static constexpr const wchar_t* prefix = L"MAT";
    static constexpr const char* prefix8 = "MAT";
    static constexpr const wchar_t* newName = L"材料表1";
    static const kestrix::detail::ListTexts& Texts() { return kestrix::detail::kMaterialListTexts; }
};

// text with every "EQP" replaced by the kind's prefix.
std::string ForKind(std::string text, const char* prefix) {
    // The search resumes three characters on, behind the replaced text. For the prefix "EQP" the
    // replacement equals the pattern, so resuming at the same place would never end. With "MAT",
    // "<EQP_LIST EQP_BlkDesc" becomes "<MAT_LIST MAT_BlkDesc".
    for (std::size_t at = text.find("EQP"); at != std::string::npos; at = text.find("EQP", at + 3))
        text.replace(at, 3, prefix);
    return text;
}

// The base class of a typed test depends on the kind, so the tests must reach these helpers
// through this->; an unqualified name would not be looked up there.
template <class Kind>
class ListTest : public ::testing::Test {
protected:
    using List = typename Kind::List;

    static std::wstring Name(const wchar_t* suffix) { return std::wstring(Kind::prefix) + suffix; }

    // The default title is not empty because a write with an empty title returns 0. Tests of that
    // rule, and tests that only read, pass their own title.
    static List Bound(const std::wstring& path, const std::wstring& guid, const std::wstring& title = L"Drawing 1") {
        List list;
        list.Init(path, L"ctx", title, guid);
        return list;
    }

    // Every row gets the pbs_guid "p", which the expected attributes below repeat. Column names
    // are not set here: a test that expects cells in the file must fill rows.columnNames itself.
    static void AddRow(List& list, const wchar_t* item, std::initializer_list<const wchar_t*> values) {
        BcStRowData row;
        row.itemGuid = item;
        row.pbsGuid = L"p";
        row.values = Strings(values);
        list.rows.Add(row);
    }

    // The list elements of this kind in the file at path.
    static std::vector<BcStDomXmlNode> ListElements(const std::wstring& path, BcStDomXmlDocument& doc) {
        // A file that does not load gives an empty vector, so the caller's check of the element
        // count fails before any element is used.
        if (!doc.Load(path)) return {};
        BcStDomXmlNode sgt(doc.SelectSingleNode(L"VORLA/SGTS/SGT"), 1);
        // For equipment the path is LISTS/EQP_LISTS/EQP_LIST. The GUID plays no part, so
        // duplicates and the lists of other drawings are returned too.
        return Children(sgt, L"LISTS/" + Name(L"_LISTS") + L"/" + Name(L"_LIST"));
    }
};

using Kinds = ::testing::Types<Equipment, Material>;
// GoogleTest asks this class for the suffix of each suite, giving ListTest/Equipment instead of
// ListTest/0. Any type other than Equipment is called "Material", so a third kind would need its
// own branch.
class KindNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, Equipment> ? "Equipment" : "Material";
    }
};
TYPED_TEST_SUITE(ListTest, Kinds, KindNames);

TYPED_TEST(ListTest, FirstWriteIntoAnEnvelopeCreatesTheWholeSection) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir, "d.xml");
    auto list = this->Bound(path, L"{G-1}");
    list.blockDesc = L"desc";
    // The blank in "Length 2" cannot stand in an XML name, so the attribute is expected as
    // Length_x0020_2, with the character's code in hexadecimal.
    list.rows.columnNames = Strings({L"Name", L"Length 2"});
    this->AddRow(list, L"i1", {L"pump", L"3"});
    this->AddRow(list, L"i2", {L"valve", L"4"});
    ASSERT_EQ(list.WriteDataToFile(), 1);
    const std::string newName = kestrix::ToUtf8(TypeParam::newName);
    // Comparing the whole text pins the order of attributes, the indentation and the escaping at
    // once. The new element is named with the kind's newName, not the drawing title "Drawing 1",
    // and the write style is the default, as the test sets none.
    EXPECT_EQ(ReadFile(dir.path("d.xml")),
              ForKind("<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT>\n\t\t\t<LISTS>\n"
                      "\t\t\t\t<EQP_LISTS>\n"
                      "\t\t\t\t\t<EQP_LIST name=\"" + newName + "\" fil_guid=\"{G-1}\" EQP_BlkDesc=\"desc\" "
                      "EQP_WriteStyle=\"向上\">\n"
                      "\t\t\t\t\t\t<EQP itm_guid=\"i1\" pbs_guid=\"p\" Name=\"pump\" Length_x0020_2=\"3\" />\n"
                      "\t\t\t\t\t\t<EQP itm_guid=\"i2\" pbs_guid=\"p\" Name=\"valve\" Length_x0020_2=\"4\" />\n"
                      "\t\t\t\t\t</EQP_LIST>\n\t\t\t\t</EQP_LISTS>\n\t\t\t</LISTS>\n\t\t</SGT>\n\t</SGTS>\n</VORLA>\n",
                      TypeParam::prefix8));
}

TYPED_TEST(ListTest, ASecondWriteReusesTheFirstElementWhoseGuidMatchesIgnoringCase) {
    TempDir dir;
    std::wstring path = CopyListFixture(dir, "lists.xml");
    auto list = this->Bound(path, L"{Ab-12}");
    list.blockDesc = L"new desc";
    // An empty style must still be written as an empty attribute, replacing the stored one.
    list.writeStyle = L"";
    list.rows.columnNames = Strings({L"Z"});
    this->AddRow(list, L"only", {L"z"});
    ASSERT_EQ(list.WriteDataToFile(), 1);

    BcStDomXmlDocument doc;
    std::vector<BcStDomXmlNode> elements = this->ListElements(path, doc);
    // The three are the match, its duplicate and the list without a style; a fourth would mean
    // that the write had added a list instead of reusing one.
    ASSERT_EQ(elements.size(), 3u);
    // A rewrite keeps the element's name and the spelling of its GUID: the list was bound with
    // {Ab-12}, yet the file still says {AB-12}. Only the description, the style and the rows are
    // replaced.
    EXPECT_EQ(AttrsOf(elements[0]), (Attrs{{L"name", L"kept name"},
                                           {L"fil_guid", L"{AB-12}"},
                                           {this->Name(L"_BlkDesc"), L"new desc"},
                                           {this->Name(L"_WriteStyle"), L""}}));
    std::vector<BcStDomXmlNode> rows = Children(elements[0], TypeParam::prefix);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(AttrsOf(rows[0]), (Attrs{{L"itm_guid", L"only"}, {L"pbs_guid", L"p"}, {L"Z", L"z"}}));
    // A child that is not a row survives the replacement of the rows.
    EXPECT_EQ(Children(elements[0], L"note").size(), 1u);
    // The duplicate after it is left as it was.
    EXPECT_EQ(elements[1].GetAttribute(this->Name(L"_BlkDesc")), L"duplicate");
    EXPECT_EQ(Children(elements[1], TypeParam::prefix).size(), 1u);
}

TYPED_TEST(ListTest, ReadingFindsTheFirstMatchIgnoringCase) {
    TempDir dir;
    std::wstring path = CopyListFixture(dir, "lists.xml");
    for (const wchar_t* guid : {L"{AB-12}", L"{ab-12}"}) {
        SCOPED_TRACE(kestrix::ToUtf8(guid));
        auto list = this->Bound(path, guid, L"");  // no title needed for reading
        // Column names set by the host are kept by the read, although the rows in the file bring
        // their own.
        list.rows.columnNames = Strings({L"mine"});
        ASSERT_EQ(list.GetDataFromFile(), 1);
        EXPECT_EQ(list.blockDesc, L"old");
        EXPECT_EQ(list.writeStyle, L"向下");
        EXPECT_EQ(ToVector(list.rows.columnNames), std::vector<std::wstring>{L"mine"});
        ASSERT_EQ(list.rows.GetSize(), 2);
        EXPECT_EQ(list.rows[0].itemGuid, L"i1");
        EXPECT_EQ(ToVector(list.rows[0].values), (std::vector<std::wstring>{L"1", L"2"}));
        // Rows may differ in length: the second has one value and is not padded to the two of the
        // first.
        EXPECT_EQ(ToVector(list.rows[1].values), std::vector<std::wstring>{L"3"});
    }
}

TYPED_TEST(ListTest, AMissingWriteStyleReadsAsEmpty) {
    TempDir dir;
    auto list = this->Bound(CopyListFixture(dir, "lists.xml"), L"{no-style}");
    // Makes sure the style starts out filled, so that the empty value after the read must come
    // from the missing attribute.
    ASSERT_EQ(list.writeStyle, L"向上");
    ASSERT_EQ(list.GetDataFromFile(), 1);
    EXPECT_EQ(list.writeStyle, L"");
    EXPECT_EQ(list.blockDesc, L"no style");
}

TYPED_TEST(ListTest, ReadingADrawingWithoutAListChangesNothing) {
    TempDir dir;
    auto list = this->Bound(CopyListFixture(dir, "lists.xml"), L"{NOT-THERE}");
    list.blockDesc = L"mine";
    // This row would vanish if the read cleared the rows before it had found the list.
    this->AddRow(list, L"mine", {L"v"});
    EXPECT_EQ(list.GetDataFromFile(), 0);
    EXPECT_EQ(list.blockDesc, L"mine");
    EXPECT_EQ(list.writeStyle, L"向上");
    ASSERT_EQ(list.rows.GetSize(), 1);
    EXPECT_EQ(list.rows[0].itemGuid, L"mine");
}

TYPED_TEST(ListTest, WritesThatCannotRunLeaveTheFileAsItWas) {
    struct Case {
        // The content "lists" stands for the fixture file, and any other text is written as it is.
        // The empty title is the one case with readResult 1: it stops the write, but reading needs
        // only the path and the GUID.
        const char* name;
        const char* content;  // nullptr: no file
        bool emptyPath, emptyTitle, emptyGuid;
        int readResult;
    } cases[] = {
        {"empty path", "lists", true, false, false, 0},
        {"empty title", "lists", false, true, false, 1},
        {"empty GUID", "lists", false, false, true, 0},
        {"no file", nullptr, false, false, false, 0},
        {"no envelope", "<VORLA><SGTS/></VORLA>", false, false, false, 0},
        {"not XML", "<VORLA>", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory per case lets the file count at the end show what this case alone left
        // behind.
        TempDir dir;
        std::string before;
        if (c.content != nullptr) {
            if (std::string(c.content) == "lists")
                CopyListFixture(dir, "lists.xml");
            else
                WriteFile(dir.path("d.xml"), c.content);
            before = ReadFile(dir.path("d.xml"));
        }
        auto list = this->Bound(c.emptyPath ? L"" : dir.wpath("d.xml"), c.emptyGuid ? L"" : L"{AB-12}",
                                c.emptyTitle ? L"" : L"T");
        this->AddRow(list, L"x", {L"y"});
        EXPECT_EQ(list.WriteDataToFile(), 0);
        // With no file to begin with, the refused write must not create one.
        EXPECT_EQ(FileExists(dir.path("d.xml")), c.content != nullptr);
        if (c.content != nullptr) {
            EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
        }
        EXPECT_EQ(list.GetDataFromFile(), c.readResult);
        // One entry, or none where there was no file: a refused write leaves no additional file
        // beside the data file.
        EXPECT_EQ(dir.list().size(), c.content != nullptr ? 1u : 0u);
    }
}

TYPED_TEST(ListTest, WhatXmlCannotCarryRaisesBeforeAnythingIsSaved) {
    // Puts a blank into every translated name: column "A" becomes "bad A", which is no XML name.
    const BcNuvoTranslation addBlank = [](const std::wstring&, const std::wstring& name, const std::wstring&,
                                          const std::wstring&) { return L"bad " + name; };
    struct Case {
        const char* name;
        BcNuvoTranslation translation;  // empty: the built-in one
        const wchar_t* cell;
        const wchar_t* blockDesc;
    } cases[] = {
        {"translated name with a blank", addBlank, L"y", L""},
        {"control character in a cell", nullptr, L"a\x01b", L""},
        {"control character in the block description", nullptr, L"y", L"\x1F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::wstring path = CopyListFixture(dir, "lists.xml");
        const std::string before = ReadFile(dir.path("d.xml"));
        ScopedTranslation scoped(c.translation);
        auto list = this->Bound(path, L"{AB-12}");
        list.blockDesc = c.blockDesc;
        list.rows.columnNames = Strings({L"A"});
        this->AddRow(list, L"x", {c.cell});
        // Text that XML cannot carry raises the invalid-argument code, unlike the refusals of the
        // test above, which return 0.
        ExpectRaises(0x80070057u, [&] { list.WriteDataToFile(); });
        EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
        EXPECT_EQ(dir.list().size(), 1u);
    }
}

TYPED_TEST(ListTest, CopiesKeepEveryFieldAndTheDefaultStyleIsUpward) {
    typename TestFixture::List list;
    EXPECT_EQ(list.writeStyle, L"向上");
    EXPECT_EQ(list.owner, nullptr);
    list.Init(L"path", L"context", L"title", L"guid");
    EXPECT_EQ(list.dataFilePath, L"path");
    EXPECT_EQ(list.nameTransContext, L"context");
    EXPECT_EQ(list.drawingTitle, L"title");
    EXPECT_EQ(list.fileGuid, L"guid");
    list.blockDesc = L"desc";
    list.writeStyle = L"style";
    this->AddRow(list, L"r", {L"v"});
    // Only the address of this integer is used, as a recognisable non-null owner. It is compared
    // and never followed.
    int somewhere = 0;
    list.owner = reinterpret_cast<BcStFtInfo*>(&somewhere);

    typename TestFixture::List copy(list);
    typename TestFixture::List assigned;
    assigned = list;
    // Assigning a list to itself must lose nothing; an assignment that emptied its target before
    // copying would fail the checks on the rows.
    assigned = assigned;
    for (const auto* l : {&copy, &assigned}) {
        EXPECT_EQ(l->writeStyle, L"style");
        EXPECT_EQ(l->blockDesc, L"desc");
        EXPECT_EQ(l->fileGuid, L"guid");
        EXPECT_EQ(l->dataFilePath, L"path");
        EXPECT_EQ(l->drawingTitle, L"title");
        EXPECT_EQ(l->nameTransContext, L"context");
        EXPECT_EQ(l->owner, list.owner);
        ASSERT_EQ(l->rows.GetSize(), 1);
        EXPECT_EQ(l->rows[0].itemGuid, L"r");
    }
}

TYPED_TEST(ListTest, ExportDirectionFollowsTheWriteStyle) {
    struct Case {
        // Only the exact text 向上 reverses the rows, so a, b, c come out as c, b, a. An empty
        // style, 向下 and even 向上 with a trailing blank keep the stored order.
        const wchar_t* writeStyle;
        std::vector<std::wstring> order;
    } cases[] = {
        {L"向上", {L"c", L"b", L"a"}},
        {L"", {L"a", L"b", L"c"}},
        {L"向下", {L"a", L"b", L"c"}},
        {L"向上 ", {L"a", L"b", L"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.writeStyle));
        typename TestFixture::List list;
        list.writeStyle = c.writeStyle;
        for (const wchar_t* v : {L"a", L"b", L"c"}) this->AddRow(list, L"i", {v});
        BcNuvoC3 table;
        // Must exist before the export, which reports the number of rows in a message box; the
        // recorder collects that text for the next check.
        MessageBoxRecorder box;
        EXPECT_EQ(list.ConvertValuesToTable(table), 3);
        EXPECT_EQ(box.shown(), std::vector<std::wstring>{L"个数：3"});
        std::vector<std::wstring> order;
        for (int i = 0; i < table.GetRowCount(); ++i) order.push_back(table.GetRow(i)[0]);
        EXPECT_EQ(order, c.order);
    }
}

// The folio writes every drawing's lists on one document with one index: each drawing
// gets one element, found again whatever the case of its GUID, and reads back.
TYPED_TEST(ListTest, SectionsOnOneDocumentWithAnIndex) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir, "d.xml");
    kestrix::detail::DataDocument doc;
    ASSERT_EQ(doc.Open(path, L"", 0), 1);
    BcStDomXmlNode sgt = doc.Host(doc.Sgt());
    const int drawings = 40;
    // The second round repeats all GUIDs in the other case: {g-5} in round 0, {G-5} in round 1.
    // The 80 writes must therefore leave 40 elements, each holding the data of round 1.
    for (int round = 0; round < 2; ++round) {
        for (int d = 0; d < drawings; ++d) {
            std::wstring guid = (round == 0 ? L"{g-" : L"{G-") + kestrix::FormatInt(d) + L"}";
            auto list = this->Bound(path, guid);
            list.blockDesc = L"round " + kestrix::FormatInt(round);
            list.rows.columnNames = Strings({L"N"});
            // The row's identifier is the GUID as spelled in this round, so reading back {G-5}
            // proves that the second write replaced the row of the first.
            this->AddRow(list, guid.c_str(), {L"v"});
            ASSERT_EQ(kestrix::detail::WriteListSection(list, doc), 1);
        }
    }
    std::vector<BcStDomXmlNode> elements =
        Children(sgt, L"LISTS/" + this->Name(L"_LISTS") + L"/" + this->Name(L"_LIST"));
    ASSERT_EQ(elements.size(), static_cast<std::size_t>(drawings));
    for (int d = 0; d < drawings; ++d) {
        auto list = this->Bound(path, L"{G-" + kestrix::FormatInt(d) + L"}");
        ASSERT_EQ(kestrix::detail::ReadListSection(list, doc), 1);
        EXPECT_EQ(list.blockDesc, L"round 1");
        ASSERT_EQ(list.rows.GetSize(), 1);
        EXPECT_EQ(list.rows[0].itemGuid, L"{G-" + kestrix::FormatInt(d) + L"}");
        // Compares node identity, not content: a search for {g-5} must give the very element at
        // position 5. This also shows that the elements stay in the order of their first write.
        EXPECT_EQ(doc.Host(kestrix::detail::FindListElement(doc, TypeParam::Texts(), L"{g-" + kestrix::FormatInt(d) + L"}"))
                      .GetNode(),
                  elements[static_cast<std::size_t>(d)].GetNode());
    }
}

TYPED_TEST(ListTest, SectionOperationsRefuseAnEmptyTitleOrGuid) {
    kestrix::detail::DataDocument d;
    // With 1 as last argument, Open succeeds although no file is there, so the section functions
    // can be tried on a document in memory.
    ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
    for (auto [title, guid] : {std::pair{L"", L"g"}, std::pair{L"t", L""}}) {
        auto list = this->Bound(L"", guid, title);
        EXPECT_EQ(kestrix::detail::WriteListSection(list, d), 0);
        // The refusal comes before any part of the section is built, so not even an empty LISTS
        // element appears.
        EXPECT_FALSE(d.Sgt().Child("LISTS"));
    }
    auto list = this->Bound(L"", L"");
    EXPECT_EQ(kestrix::detail::ReadListSection(list, d), 0);
}

TEST(Lists, EquipmentBeforeMaterialInOneListsElementInTheOrderWritten) {
    struct Case {
        const char* name;
        // Neither kind has a fixed place: the one written first stands first in the shared LISTS
        // element.
        bool equipmentFirst;
    } cases[] = {{"equipment first", true}, {"material first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::wstring path = MakeEnvelopeFile(dir, "d.xml");
        BcStSbTable eqp;
        BcStClTable mat;
        eqp.Init(path, L"", L"T", L"{G}");
        mat.Init(path, L"", L"T", L"{G}");
        if (c.equipmentFirst) {
            ASSERT_EQ(eqp.WriteDataToFile(), 1);
            ASSERT_EQ(mat.WriteDataToFile(), 1);
        } else {
            ASSERT_EQ(mat.WriteDataToFile(), 1);
            ASSERT_EQ(eqp.WriteDataToFile(), 1);
        }
        const std::string text = ReadFile(dir.path("d.xml"));
        // The first and the last occurrence are the same, so the second write joined the existing
        // LISTS element instead of adding another.
        EXPECT_EQ(text.find("<LISTS>"), text.rfind("<LISTS>"));
        EXPECT_EQ(text.find("<EQP_LISTS>") < text.find("<MAT_LISTS>"), c.equipmentFirst);
        BcStSbTable eqpBack;
        // Reads with an empty title and the GUID in lower case, after both kinds have been
        // written.
        eqpBack.Init(path, L"", L"", L"{g}");
        EXPECT_EQ(eqpBack.GetDataFromFile(), 1);
    }
}

// Awkward column names survive a write and a read of a data file through the built-in
// translation; the attribute names in the file are the escaped ones.
TEST(Lists, AwkwardColumnNamesRoundTripThroughTheFile) {
    // An escape is _x, four hexadecimal digits and _, so "(" becomes _x0028_. A digit is escaped
    // only where it begins the name. The column "_x0020_" has its first underscore escaped, or it
    // would read back as a blank. In itm_guid and xmlns the first letter is escaped, so that the
    // column is not taken for the row's identifier or a namespace declaration.
    struct Case {
        const wchar_t* column;
        const wchar_t* attribute;
    } cases[] = {
        {L"Length 2", L"Length_x0020_2"}, {L"规格(mm)", L"规格_x0028_mm_x0029_"},
        {L"[a]", L"_x005B_a_x005D_"},     {L"1st", L"_x0031_st"},
        {L"_x0020_", L"_x005F_x0020_"},   {L"名称", L"名称"},
        {L"a:b", L"a_x003A_b"},           {L"itm_guid", L"_x0069_tm_guid"},
        {L"xmlns", L"_x0078_mlns"},       {L"Plain", L"Plain"},
    };
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir, "d.xml");
    BcStSbTable list;
    list.Init(path, L"ctx", L"T", L"{G}");
    BcStRowData row;
    row.itemGuid = L"item";
    for (const Case& c : cases) {
        list.rows.columnNames.Add(c.column);
        // Each value contains its column's name, so a cell that lands under another column shows
        // up in the comparison.
        row.values.Add(std::wstring(L"value of ") + c.column);
    }
    list.rows.Add(row);
    ASSERT_EQ(list.WriteDataToFile(), 1);

    BcStSbTable back;
    back.Init(path, L"ctx", L"", L"{G}");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    ASSERT_EQ(back.rows.GetSize(), 1);
    EXPECT_EQ(back.rows[0].itemGuid, L"item");
    EXPECT_EQ(ToVector(back.rows[0].values), ToVector(row.values));

    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(path), 1);
    BcStDomXmlNode element(doc.SelectSingleNode(L"VORLA/SGTS/SGT/LISTS/EQP_LISTS/EQP_LIST/EQP"), 1);
    // Two identifiers and the ten columns make twelve attributes. A column that took an
    // identifier's name would not add one of its own.
    ASSERT_EQ(element.GetAttributeCount(), 2 + static_cast<int>(std::size(cases)));
    BcStRowData readRow;
    BcStStringArray names;
    ASSERT_EQ(readRow.GetDataFromFile(names, L"ctx", doc, element), 1);
    ASSERT_EQ(names.GetSize(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < names.GetSize(); ++i) {
        SCOPED_TRACE(kestrix::ToUtf8(cases[i].column));
        // The identifiers are written first, so column i is attribute i + 2. The attribute must
        // have the escaped name, and the row read must give back the original.
        EXPECT_EQ(element.GetAttributeName(i + 2), cases[i].attribute);
        EXPECT_EQ(names[i], cases[i].column);
    }
}

}  // namespace
