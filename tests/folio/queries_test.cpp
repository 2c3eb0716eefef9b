// Finding, inserting and deleting drawings by file number, and the two file queries.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using kestrix::test::MakeEntry;
using kestrix::test::MakeFolio;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// Gives the entries' GUIDs in folio order, not their file numbers, so a test can compare the whole
// sequence after an insert.
std::vector<std::wstring> Numbers(const BcStTtInfo& f) {
    std::vector<std::wstring> out;
    for (const BcStFtInfo& e : f.files) out.push_back(e.fileGuid);
    return out;
}

// The one-argument form takes a page from the tail of the text: "ABC-2-2" finds ABC-2 with page
// 2/2, and plain "ABC-2" the first ABC-2 entry. "X-Y-1" therefore finds nothing that way, though
// the number is stored, while naming page "1/1" separately finds it.
TEST(FindFt, ByNumberAndPage) {
    BcStTtInfo f;
    const wchar_t* entries[][2] = {{L"ABC-1", L"1/1"}, {L"ABC-2", L"1/2"}, {L"ABC-2", L"2/2"}, {L"ABC-3", L""},
                                   {L"X-Y-1", L"1/1"}};
    for (auto& e : entries) {
        BcStFtInfo x;
        x.fileNumber = e[0];
        x.pageNumber = e[1];
        f.files.Add(x);
    }
    struct Case {
        const wchar_t* number;
        const wchar_t* page;  // nullptr: the one-argument form
        int expect;           // index found, -1 none
    } cases[] = {
        {L"ABC-1", nullptr, 0}, {L"ABC-2", nullptr, 1}, {L"ABC-2-2", nullptr, 2}, {L"abc-2-2", nullptr, 2},
        {L"ABC-2", L"2/9", 2},  {L"ABC-3", nullptr, 3}, {L"ABC-3", L"", 3},       {L"X-Y-1", nullptr, -1},
        {L"X-Y-1", L"1/1", 4},  {L"", L"1/1", -1},       {L"ABC-9", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.number) + (c.page ? " / " + kestrix::ToUtf8(c.page) : ""));
        BcStFtInfo* found = nullptr;
        int r = c.page ? f.FindFt(found, c.number, c.page) : f.FindFt(found, c.number);
        EXPECT_EQ(r, c.expect >= 0 ? 1 : 0);
        // Compares addresses: a hit must point at the entry inside the folio, not at a copy, and a
        // miss must leave a null pointer.
        EXPECT_EQ(found, c.expect >= 0 ? &f.files[c.expect] : nullptr);
    }
}

// A position from 0 up means "after the entry at this index": 0 puts the new entry behind A, 1
// behind B. Indexes at or past the last entry append. -65535 puts it at the head and -65534 at the
// end, while -1 acts like 0.
TEST(InsFt, PositionTable) {
    struct Case {
        int position;
        std::vector<std::wstring> order;
    } cases[] = {
        {0, {L"A", L"new", L"B", L"C"}},       {2, {L"A", L"B", L"C", L"new"}},  {3, {L"A", L"B", L"C", L"new"}},
        {100, {L"A", L"B", L"C", L"new"}},     {-1, {L"A", L"new", L"B", L"C"}}, {-65535, {L"new", L"A", L"B", L"C"}},
        {-65534, {L"A", L"B", L"C", L"new"}},  {1, {L"A", L"B", L"new", L"C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        TempDir dir;
        BcStTtInfo f;
        f.number = L"N";
        // InsFt also writes the folio, so even a test of the order alone needs a path that can be
        // written.
        f.Init(dir.wpath("d.xml"), L"");
        for (const wchar_t* g : {L"A", L"B", L"C"}) {
            BcStFtInfo e;
            e.fileGuid = g;
            e.docTitle = L"t";
            f.files.Add(e);
        }
        BcStFtInfo e;
        e.fileGuid = L"new";
        // Needed for the insert to succeed: InsFt refuses an entry without a title.
        e.docTitle = L"t";
        ASSERT_EQ(f.InsFt(c.position, e), 1);
        EXPECT_EQ(Numbers(f), c.order);
    }
}

TEST(InsFt, EmptyFolioDuplicateGuidAndTotals) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 0);
    BcStFtInfo e = MakeEntry(L"ABC", 1, false);
    e.pieces = 2;
    e.a1Sheets = 0.5;
    // In an empty folio there is no entry to insert behind, so even position 12345 simply makes
    // the first one.
    ASSERT_EQ(f.InsFt(12345, e), 1);
    EXPECT_EQ(f.files.GetSize(), 1);
    EXPECT_EQ(f.totalPieces, 2);
    EXPECT_EQ(f.totalA1Sheets, 0.5);
    // The stored entry's title block must refer to the stored entry, not to the local e it was
    // copied from.
    EXPECT_EQ(f.files[0].tc.owner, &f.files[0]);
    std::string written = ReadFile(dir.path("d.xml"));
    EXPECT_NE(written.find("{GUID-ABC-1}"), std::string::npos);
    BcStFtInfo again = e;
    // The same GUID in lower case still counts as a duplicate. The refused insert must touch
    // neither the file nor the totals.
    again.fileGuid = L"{guid-abc-1}";
    EXPECT_EQ(f.InsFt(0, again), 0);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), written);
    EXPECT_EQ(f.totalPieces, 2);
    // Deleting takes the entry's share out of the totals again: 2 pieces and 0.5 sheets go back to
    // zero.
    ASSERT_EQ(f.DelFtByNumber(L"ABC-1", L"1/1"), 1);
    EXPECT_EQ(f.totalPieces, 0);
    EXPECT_EQ(f.totalA1Sheets, 0.0);
    EXPECT_EQ(f.DelFtByNumber(L"ABC-1"), 0);
    EXPECT_EQ(f.DelFtByNumber(L""), 0);
    EXPECT_EQ(ReadFile(dir.path("d.xml")).find("{GUID-ABC-1}"), std::string::npos);
}

TEST(DelFtByNumber, RemovesOnlyTheFirstMatchAndItsSections) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    // Number and page now match the first entry, and only the GUID tells the two apart.
    f.files[2].fileNumber = L"ABC-1";  // a second ABC-1, page 1/1 too
    ASSERT_EQ(f.WriteDataToFile(), 1);
    ASSERT_EQ(f.DelFtByNumber(L"ABC-1"), 1);
    ASSERT_EQ(f.files.GetSize(), 2);
    EXPECT_EQ(f.files[0].fileGuid, L"{GUID-ABC-2}");
    EXPECT_EQ(f.files[1].fileGuid, L"{GUID-ABC-3}");
    std::string bytes = ReadFile(dir.path("d.xml"));
    // The GUID must be gone from the whole file, not just from the file element, so sections keyed
    // by it have to go too.
    EXPECT_EQ(bytes.find("{GUID-ABC-1}"), std::string::npos);
    // The title block of the other ABC-1 stays, which shows that sections are removed by GUID and
    // not by number.
    EXPECT_NE(bytes.find("<TKTC name=\"图框图戳1\" fil_guid=\"{GUID-ABC-3}\""), std::string::npos);
}

// An insert or delete whose folio write fails answers 0 and leaves entries and totals as
// they were, so that they agree with the file; so does one whose write raises.
// An entry the write would leave out of the file is not inserted: a 1 means a fresh read finds it.
TEST(InsFt, AnEntryWithoutGuidOrTitleIsRefusedAndNothingChanges) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const std::string written = ReadFile(dir.path("d.xml"));
    struct Case {
        const char* name;
        std::wstring guid, title;
    } cases[] = {{"no GUID", L"", L"标题"}, {"no title", L"{NEW}", L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStFtInfo e = MakeEntry(L"ABC", 2, false);
        e.fileGuid = c.guid;
        e.docTitle = c.title;
        EXPECT_EQ(f.InsFt(-65534, e), 0);
        EXPECT_EQ(f.files.GetSize(), 1);
        EXPECT_EQ(f.totalPieces, 0);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), written);
    }
    // The same entry with both fields filled goes in, so the refusals above came from the blanked
    // field alone.
    BcStFtInfo e = MakeEntry(L"ABC", 2, false);
    ASSERT_EQ(f.InsFt(-65534, e), 1);
    BcStTtInfo back;
    back.Init(dir.wpath("d.xml"), L"ctx");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    EXPECT_EQ(back.files.GetSize(), 2);
}

// Covers both ways a write can fail: answering 0 on a read-only file, and raising on a text XML
// cannot carry. Memory must be rolled back in both.
TEST(InsFt, AFailedWriteLeavesTheEntriesAsTheyWere) {
    auto guids = [](const BcStTtInfo& f) {
        std::vector<std::wstring> out;
        for (const BcStFtInfo& e : f.files) out.push_back(e.fileGuid);
        return out;
    };
    struct Case {
        const char* name;
        bool readOnly;        // else the inserted entry holds a text XML cannot carry
        bool insert;          // else delete
    } cases[] = {{"insert, read-only", true, true}, {"delete, read-only", true, false},
                 {"insert, raising", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
        ASSERT_EQ(f.WriteDataToFile(), 1);
        // Set to values other than zero, because a total wrongly reset by the failed call would
        // not show against 0.
        f.totalPieces = 6;
        f.totalA1Sheets = 3.0;
        const std::string before = ReadFile(dir.path("d.xml"));
        const std::vector<std::wstring> order = guids(f);
        if (c.readOnly) {
            ASSERT_EQ(chmod(dir.path("d.xml").c_str(), 0444), 0);
        }
        BcStFtInfo extra = MakeEntry(L"ABC", 4, true);
        // The hex escape runs on through the b, so the text is "a" followed by U+001B, a control
        // character XML 1.0 does not allow.
        if (!c.readOnly) extra.tc[0].value = L"a\x01b";
        if (!c.insert) {
            EXPECT_EQ(f.DelFtByNumber(L"ABC-2"), 0);
        } else if (c.readOnly) {
            EXPECT_EQ(f.InsFt(0, extra), 0);
        } else {
            EXPECT_THROW(f.InsFt(0, extra), BcStXmlError);
        }
        EXPECT_EQ(guids(f), order);
        EXPECT_EQ(f.totalPieces, 6);
        EXPECT_EQ(f.totalA1Sheets, 3.0);
        // Taking an entry out or putting one in can shift its neighbours, so each owner pointer is
        // checked against the entry's present address.
        for (int i = 0; i < f.files.GetSize(); ++i) EXPECT_EQ(f.files[i].tc.owner, &f.files[i]);
        // The second drawing has no list rows and the third has two. A rollback that restored the
        // GUIDs but left the lists one place off would fail here.
        EXPECT_EQ(f.files[1].sbTable.rows.GetSize(), 0);
        EXPECT_EQ(f.files[2].sbTable.rows.GetSize(), 2);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
    }
}

TEST(Queries, DrawingPaths) {
    TempDir dir;
    // The second path differs from the first only in case and is dropped as a duplicate, keeping
    // the first spelling. The blank path, the .xml path and the element without a path give
    // nothing.
    WriteFile(dir.path("d.xml"),
              "<VORLA><SGTS><SGT><folio><files>"
              "<file localpath=\" a.dwg \"/><file localpath=\"A.DWG\"/><file localpath=\"  \"/>"
              "<file localpath=\"ABC-0.xml\"/><file/></files></folio></SGT></SGTS></VORLA>");
    BcStTtInfo f;
    // Binding the path is enough: the query works from the data file, and the folio's entries are
    // never read here.
    f.Init(dir.wpath("d.xml"), L"");
    BcStStringArray paths;
    paths.Add(L"stale");
    EXPECT_EQ(f.GetAllDwgFileName(paths), 1);
    ASSERT_EQ(paths.GetSize(), 1);
    EXPECT_EQ(paths[0], L"a.dwg");
}

// Every blank a path may carry at either end is cut, down to a carriage return left by a
// line end of another program; blanks inside stay.
TEST(Queries, DrawingPathsLoseTheBlanksAtTheirEnds) {
    // The blanks are stored as character references because an XML parser turns a literal tab or
    // line end in an attribute value into a space, while a reference delivers the character
    // itself.
    const struct {
        const char* stored;
        const wchar_t* path;
    } examples[] = {
        {"a.dwg&#13;", L"a.dwg"},         {"a.dwg&#13;&#10;", L"a.dwg"}, {"&#9;a.dwg&#9;", L"a.dwg"},
        {"&#13; a b.dwg &#13;", L"a b.dwg"}, {"a&#13;b.dwg", L"a\rb.dwg"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.stored);
        TempDir dir;
        WriteFile(dir.path("d.xml"), std::string("<VORLA><SGTS><SGT><folio><files><file localpath=\"") + example.stored +
                                         "\"/></files></folio></SGT></SGTS></VORLA>");
        BcStTtInfo f;
        f.Init(dir.wpath("d.xml"), L"");
        BcStStringArray paths;
        EXPECT_EQ(f.GetAllDwgFileName(paths), 1);
        ASSERT_EQ(paths.GetSize(), 1);
        EXPECT_EQ(paths[0], example.path);
    }
}

TEST(Queries, FileNumbersOfAnElectronicFile) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 4);
    // The fourth entry is left as it was, so the count of 3 also shows that it is not matched.
    for (int i = 0; i < 3; ++i) {
        f.files[i].fileNumber = L"ABC-1";
        f.files[i].pageNumber = std::to_wstring(i + 1) + L"/3";
        f.files[i].electronicFileName = L"Plan.DWG";
    }
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStStringArray numbers;
    EXPECT_EQ(f.GetAllFileNumberByDwgFile(numbers, L"plan.dwg"), 3);
    ASSERT_EQ(numbers.GetSize(), 3);
    // The result joins the number and the page before the slash: ABC-1 with page "1/3" gives
    // "ABC-1-1".
    EXPECT_EQ(numbers[0], L"ABC-1-1");
    EXPECT_EQ(numbers[2], L"ABC-1-3");
    // The folio has a file element of its own, listed without a page suffix. The array is
    // replaced, not extended, so index 0 now holds this number.
    EXPECT_EQ(f.GetAllFileNumberByDwgFile(numbers, L"ABC-0.xml"), 1);
    EXPECT_EQ(numbers[0], L"ABC-0");
}

// Failure is -1 together with an emptied array, so a caller never mistakes old contents for a
// result. No path, a missing file and a folio without a files element all answer alike.
TEST(Queries, FailuresGiveMinusOneAndAnEmptyArray) {
    TempDir dir;
    WriteFile(dir.path("nofiles.xml"), "<VORLA><SGTS><SGT><folio/></SGT></SGTS></VORLA>");
    struct Case {
        std::wstring path;
        std::wstring electronic;
    } cases[] = {{L"", L"x"}, {dir.wpath("missing.xml"), L"x"}, {dir.wpath("nofiles.xml"), L"x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.path));
        BcStTtInfo f;
        f.Init(c.path, L"");
        BcStStringArray out;
        out.Add(L"stale");
        EXPECT_EQ(f.GetAllDwgFileName(out), -1);
        EXPECT_TRUE(out.IsEmpty());
        // Filled again because the first query has just emptied the array.
        out.Add(L"stale");
        EXPECT_EQ(f.GetAllFileNumberByDwgFile(out, c.electronic), -1);
        EXPECT_TRUE(out.IsEmpty());
    }
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStStringArray out;
    // The data file is good here, so the empty name alone causes the -1.
    EXPECT_EQ(f.GetAllFileNumberByDwgFile(out, L""), -1);
}

}  // namespace
