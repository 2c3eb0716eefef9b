// What the frame settings and the stamp share: one TKTC per drawing, the file checks before
// anything is touched, and the section routines on one document for a whole folio.
#include "titleblock/helpers.h"

#include "titleblock/sections.h"
#include "datafile/guid_index.h"

#include <sys/stat.h>

#include <functional>

namespace kestrix::test {
namespace {

// Sets just three fields and leaves the rest at their defaults. tfSel is the one that tells the
// writes of a test apart.
BcStTkData Frame(const std::wstring& path, const std::wstring& guid, const std::wstring& tfSel) {
    BcStTkData tk;
    tk.Init(path, kTitle, guid);
    tk.tfSel = tfSel;
    tk.language = 1;
    tk.extend = 0.5;
    return tk;
}

// Builds two entries: the page under 页次, whose value GetPageNumber is expected to return, and a
// person entry with a number and a person list, so that a stamp write also has nested data to
// store.
BcStTc Stamp(const std::wstring& path, const std::wstring& guid, const std::wstring& page) {
    BcStTc tc;
    tc.Init(path, kTitle, guid);
    BcStTcValue v;
    v.item = L"页次";
    v.value = page;
    tc.Add(v);
    v.item = L"设计";
    v.value = L"张三";
    v.isPersonInfo = 1;
    v.authorNo = L"A-1";
    BcStPerson p;
    p.name = L"张三";
    v.persons.Add(p);
    tc.Add(v);
    return tc;
}

TEST(TitleBlock, FrameThenStampShareOneTktcWithTkInfoFirst) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    ASSERT_EQ(Frame(path, kGuidA, L"A1").WriteDataToFile(), 1);
    // Cuts out TKInfo as the frame wrote it, before any stamp is written. The cut ends just before
    // "</TKInfo>", and the text is looked for again after the stamps.
    const std::string tkInfo = [&] {
        std::string t = TktcText(ReadFile(dir.path("data.xml")), ToUtf8(kGuidA));
        return t.substr(Pos(t, "<TKInfo"), Pos(t, "</TKInfo>") - Pos(t, "<TKInfo"));
    }();
    ASSERT_EQ(Stamp(path, kGuidA, L"1/2").WriteDataToFile(), 1);
    // The second stamp has to replace the first: the read below expects page 2/2, and TcData is
    // counted as 2 further down, not 4.
    ASSERT_EQ(Stamp(path, kGuidA, L"2/2").WriteDataToFile(), 1);

    Loaded file(path);
    EXPECT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 1);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    EXPECT_EQ(AttrsOf(tktc), (Attrs{{L"name", L"图框图戳1"}, {L"fil_guid", kGuidA}}));
    EXPECT_EQ(Count(tktc, L"TKInfo"), 1);
    EXPECT_EQ(Count(tktc, L"TCInfo"), 1);
    std::string a = TktcText(ReadFile(dir.path("data.xml")), ToUtf8(kGuidA));
    EXPECT_LT(Pos(a, "<TKInfo"), Pos(a, "<TCInfo"));
    // Compared as bytes, so even a changed layout or attribute order inside TKInfo would count as
    // a change.
    EXPECT_NE(Pos(a, tkInfo), std::string::npos) << "the stamp changed TKInfo";
    BcStTc back;
    back.Init(path, kTitle, kGuidA);
    ASSERT_EQ(back.GetDataFromFile(), 1);
    EXPECT_EQ(back.GetPageNumber(), L"2/2");

    // Writing the frame again keeps both children in their places.
    ASSERT_EQ(Frame(path, kGuidA, L"A2").WriteDataToFile(), 1);
    a = TktcText(ReadFile(dir.path("data.xml")), ToUtf8(kGuidA));
    EXPECT_LT(Pos(a, "<TKInfo"), Pos(a, "<TCInfo"));
    EXPECT_EQ(Count(Loaded(path).Tktc(kGuidA), L"TCInfo/TcData"), 2);
}

// The reverse order of the test above. Whichever record is written first creates the TKTC with the
// same two attributes, and the second finds it; the children stay in the order in which they were
// made.
TEST(TitleBlock, StampFirstCreatesTheTktcAsTheFrameDoes) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    ASSERT_EQ(Stamp(path, kGuidB, L"1/1").WriteDataToFile(), 1);
    ASSERT_EQ(Frame(path, kGuidB, L"A3").WriteDataToFile(), 1);
    Loaded file(path);
    EXPECT_EQ(Count(file.sgt, L"TKTCS"), 1);
    EXPECT_EQ(Count(file.sgt, L"TKTCS/TKTC"), 1);
    EXPECT_EQ(AttrsOf(file.Tktc(kGuidB)), (Attrs{{L"name", L"图框图戳1"}, {L"fil_guid", kGuidB}}));
    const std::string b = TktcText(ReadFile(dir.path("data.xml")), ToUtf8(kGuidB));
    EXPECT_LT(Pos(b, "<TCInfo"), Pos(b, "<TKInfo"));
}

// A record operation on a path, with the keys it is bound with.
struct Operation {
    const char* name;
    std::function<int(const std::wstring& path, const std::wstring& title, const std::wstring& guid)> run;
};

// ReadOnlyDataFileKeepsItsBytes picks these by position: 0 and 2 are the writes, 1 and 3 the
// reads. A change of order here has to be made there too.
const Operation kOperations[] = {
    {"frame write",
     [](auto& p, auto& t, auto& g) {
         BcStTkData tk = Frame(p, g, L"new");
         // Frame binds the record with kTitle, so the title under test, which may be empty, is put
         // in afterwards.
         tk.drawingTitle = t;
         return tk.WriteDataToFile();
     }},
    {"frame read",
     [](auto& p, auto& t, auto& g) {
         BcStTkData tk;
         tk.Init(p, t, g);
         tk.tfSel = L"kept";
         int r = tk.GetDataFromFile();
         // After a 0 the record must be as it was. After a 1 the file's value has replaced "kept",
         // so there is nothing to check.
         if (r == 0) {
             EXPECT_EQ(tk.tfSel, L"kept");
         }
         return r;
     }},
    {"stamp write", [](auto& p, auto& t, auto& g) {
         BcStTc tc = Stamp(p, g, L"new");
         tc.drawingTitle = t;
         return tc.WriteDataToFile();
     }},
    {"stamp read",
     [](auto& p, auto& t, auto& g) {
         BcStTc tc = Stamp(p, g, L"kept");
         // Binds the filled stamp again, this time with the caller's title. The check below relies
         // on the entries staying in the record through this call.
         tc.Init(p, t, g);
         int r = tc.GetDataFromFile();
         if (r == 0) {
             EXPECT_EQ(tc.GetPageNumber(), L"kept");
         }
         return r;
     }},
};

TEST(TitleBlock, MissingKeysStopBeforeTheFile) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "other_drawings.xml");
    const std::string before = ReadFile(dir.path("data.xml"));
    struct {
        const char* name;
        std::wstring path, title, guid;
    } cases[] = {
        {"no path", L"", kTitle, kGuidA},
        {"no title", path, L"", kGuidA},
        {"no GUID", path, kTitle, L""},
    };
    for (const auto& c : cases) {
        // Each missing key is tried with all four operations, which makes twelve runs on one file;
        // none may change it, so no fresh copy is needed between them.
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << op.name);
            EXPECT_EQ(op.run(c.path, c.title, c.guid), 0);
            EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
            // The folder listing would also show a temporary file left behind by a save.
            EXPECT_EQ(dir.list(), std::vector<std::string>{"data.xml"});
        }
    }
}

// A read compares whatever GUID it is bound with, the empty one too.
TEST(TitleBlock, ReadWithEmptyGuidFindsATktcWithoutOne) {
    TempDir dir;
    std::wstring path = MakeDataFile(dir, "<TKTCS><TKTC><TKInfo><properties><property key=\"TfSel\" value=\"A4\"/>"
                                          "</properties></TKInfo><TCInfo><TcData Item=\"页次\" Value=\"4\"/></TCInfo>"
                                          "</TKTC></TKTCS>");
    BcStTkData tk;
    tk.Init(path, kTitle, L"");
    // The empty GUID is no reason to refuse a read: a TKTC without fil_guid matches it, and both
    // records get their data from that element.
    ASSERT_EQ(tk.GetDataFromFile(), 1);
    EXPECT_EQ(tk.tfSel, L"A4");
    BcStTc tc;
    tc.Init(path, kTitle, L"");
    ASSERT_EQ(tc.GetDataFromFile(), 1);
    EXPECT_EQ(tc.GetPageNumber(), L"4");
}

TEST(TitleBlock, FilesWithoutTheEnvelopeAreNotTouched) {
    struct {
        const char* name;
        const char* fixture;  // nullptr: no file at all
    } cases[] = {
        {"missing file", nullptr},
        {"no SGT", "no_envelope.xml"},
        {"not well-formed", "not_well_formed.xml"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that the file of one case cannot turn up in the next.
        TempDir dir;
        std::string before;
        if (c.fixture) {
            before = ReadFile(DataPath(std::string("titleblock/") + c.fixture));
            // Copied as raw bytes, because CopyFixture throws on a fixture that does not load and
            // would rewrite the layout of one that does.
            WriteFile(dir.path("data.xml"), before);
        }
        const std::vector<std::string> listed = dir.list();
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << op.name);
            EXPECT_EQ(op.run(dir.wpath("data.xml"), kTitle, kGuidA), 0);
            // For the missing file the list is empty before and must stay so: a write does not
            // create the data file.
            EXPECT_EQ(dir.list(), listed);
            if (c.fixture) {
                EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
            }
        }
    }
}

TEST(TitleBlock, ReadOnlyDataFileKeepsItsBytes) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "other_drawings.xml");
    const std::string before = ReadFile(dir.path("data.xml"));
    // Mode 0444 leaves the file readable but not writable, so the two reads are expected to return
    // 1 and the two writes 0.
    ASSERT_EQ(chmod(dir.path("data.xml").c_str(), 0444), 0);
    struct {
        const Operation& op;
        int result;
    } cases[] = {{kOperations[0], 0}, {kOperations[1], 1}, {kOperations[2], 0}, {kOperations[3], 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op.name);
        EXPECT_EQ(c.op.run(path, kTitle, kGuidA), c.result);
        EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"data.xml"});
    }
}

// The folio's way: every drawing's frame and stamp on one document with one context, saved
// once, gives the file that one open and save per record gives.
TEST(TitleBlockSections, OneDocumentForManyDrawingsMatchesOneFilePerRecord) {
    // Nine entries for eight drawings. Entry 0 is in the fixture, entries 1 to 6 are new, entry 7
    // is kGuidA, and entry 8 repeats the GUID of entry 4.
    std::vector<std::wstring> guids = {L"{0b7e4c3a-1d2e-4f5a-9b8c-7d6e5f4a3b2c}"};  // in the file, other case
    for (int i = 0; i < 6; ++i) guids.push_back(L"{00000000-0000-0000-0000-00000000000" + std::to_wstring(i) + L"}");
    guids.push_back(kGuidA);
    guids.push_back(L"{00000000-0000-0000-0000-000000000003}");  // the same drawing again

    TempDir dir;
    std::wstring stepwise = CopyFixture(dir, "other_drawings.xml", "stepwise.xml");
    for (std::size_t i = 0; i < guids.size(); ++i) {
        // Each value holds its position in guids, so a later read can tell which write came last.
        // Every record here opens and saves the file by itself.
        ASSERT_EQ(Frame(stepwise, guids[i], L"F" + std::to_wstring(i)).WriteDataToFile(), 1);
        ASSERT_EQ(Stamp(stepwise, guids[i], std::to_wstring(i)).WriteDataToFile(), 1);
    }

    std::wstring shared = CopyFixture(dir, "other_drawings.xml", "shared.xml");
    {
        // The inner scope ends this document before the file is compared, and the reading part
        // below starts with one of its own.
        detail::DataDocument d;
        ASSERT_EQ(d.Open(shared, L"", 0), 1);
        for (std::size_t i = 0; i < guids.size(); ++i) {
            ASSERT_EQ(detail::WriteTkDataSection(Frame(shared, guids[i], L"F" + std::to_wstring(i)), d), 1);
            ASSERT_EQ(detail::WriteTcSection(Stamp(shared, guids[i], std::to_wstring(i)), d), 1);
        }
        // One save for all eighteen section writes; until then the changes are only in the
        // document in memory.
        ASSERT_EQ(d.Save(shared), 1);
    }
    // The bytes can be compared because both files start as the same fixture in the same saved
    // layout and get the same writes in the same order.
    EXPECT_EQ(ReadFile(dir.path("shared.xml")), ReadFile(dir.path("stepwise.xml")));
    EXPECT_EQ(Count(Loaded(shared).sgt, L"TKTCS/TKTC"), 8);  // two were there, six new

    // Reading back on one document with one index.
    detail::DataDocument d;
    ASSERT_EQ(d.Open(shared, L"", 0), 1);
    for (std::size_t i = 0; i < guids.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "drawing " << i);
        BcStTkData tk;
        // Only the GUID is set: the section routines get the open document as an argument, so the
        // record needs no path or title.
        tk.fileGuid = guids[i];
        ASSERT_EQ(detail::ReadTkDataSection(tk, d), 1);
        BcStTc tc;
        tc.fileGuid = guids[i];
        ASSERT_EQ(detail::ReadTcSection(tc, d), 1);
        // The drawing that occurs twice holds what its last write left: entry 4 must read F8 and
        // page 8, not F4 and 4. All others read their own position.
        const std::size_t last = guids[i] == guids.back() ? guids.size() - 1 : i;
        EXPECT_EQ(tk.tfSel, L"F" + std::to_wstring(last));
        EXPECT_EQ(tc.GetPageNumber(), std::to_wstring(last));
    }
}

TEST(TitleBlockSections, NewTktcIsFoundAgainThroughTheIndex) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    detail::DataDocument d;
    ASSERT_EQ(d.Open(path, L"", 0), 1);
    // The search comes before the TKTC exists, so a "not found" kept by the index would make the
    // later lookups fail.
    EXPECT_FALSE(detail::FindTkTcElement(d, kGuidA));
    detail::Element made = detail::FindOrCreateTkTcElement(d, kGuidA);
    ASSERT_TRUE(made);
    // The same GUID in lower case must give the very element made above, not a second TKTC; the
    // count below confirms that there is just one.
    EXPECT_TRUE(detail::FindOrCreateTkTcElement(d, L"{6f9619ff-8b86-d011-b42d-00c04fc964ff}") == made);
    EXPECT_TRUE(detail::FindTkTcElement(d, kGuidA) == made);
    EXPECT_EQ(Count(d.Host(d.Sgt()), L"TKTCS/TKTC"), 1);
}

}  // namespace
}  // namespace kestrix::test
