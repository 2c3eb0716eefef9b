// What a host's ordinary folio calls do to a data file the folio record never read, to a new
// drawing left at its default page, and what a 0 or a refused text tells.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kestrix::test;

namespace {

// The GUIDs of the file elements, title blocks and lists the data file holds, in file order.
std::vector<std::wstring> Guids(const std::wstring& path, const wchar_t* parent, const wchar_t* child) {
    BcStDomXmlDocument doc;
    EXPECT_EQ(doc.Load(path), 1);
    std::vector<std::wstring> out;
    BcStDomXmlNode at(doc.SelectSingleNode(std::wstring(L"VORLA/SGTS/SGT/") + parent), 1);
    if (!at.IsValid()) return out;
    BcStDomNodeList nodes = at.SelectNodes(child);
    for (int i = 0; i < nodes.length(); ++i) out.push_back(BcStDomXmlNode(nodes.item(i), 1).GetAttribute(L"fil_guid"));
    return out;
}
std::vector<std::wstring> FileGuids(const std::wstring& path) { return Guids(path, L"folio/files", L"file"); }
std::vector<std::wstring> TitleBlockGuids(const std::wstring& path) { return Guids(path, L"TKTCS", L"TKTC"); }
std::vector<std::wstring> ListGuids(const std::wstring& path) { return Guids(path, L"LISTS/EQP_LISTS", L"EQP_LIST"); }

// A data file of folio KX with three drawings (1 and 3 with lists), written by another record.
std::wstring ThreeDrawings(const TempDir& dir) {
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo writer = MakeFolio(path, L"KX", 3);
    EXPECT_EQ(writer.WriteDataToFile(), 1);
    return path;
}

const std::vector<std::wstring> kThree = {L"{FOLIO-KX}", L"{GUID-KX-1}", L"{GUID-KX-2}", L"{GUID-KX-3}"};

TEST(NeverReadFolio, KeepsTheDrawingsAlreadyInTheFile) {
    struct Case {
        const char* name;
        // What the host does with a folio bound to the file and never read.
        int (*call)(BcStTtInfo& f);
        std::vector<std::wstring> files;  // the file elements afterwards
        const wchar_t* name_;             // the folio element's name afterwards
    } cases[] = {
        {"a write of the name only",
         [](BcStTtInfo& f) {
             f.name = L"改名";
             return f.WriteDataToFile();
         },
         kThree, L"改名"},
        {"a drawing inserted",
         [](BcStTtInfo& f) { return f.InsFt(kestrix::kInsertAtEnd, MakeEntry(L"KX", 9, true)); },
         {L"{FOLIO-KX}", L"{GUID-KX-1}", L"{GUID-KX-2}", L"{GUID-KX-3}", L"{GUID-KX-9}"}, L""},
        {"a drawing inserted and deleted again",
         [](BcStTtInfo& f) {
             if (!f.InsFt(kestrix::kInsertAtEnd, MakeEntry(L"KX", 9, true))) return 0;
             return f.DelFtByNumber(L"KX-9");
         },
         kThree, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = ThreeDrawings(dir);
        const std::vector<std::wstring> blocks = TitleBlockGuids(path), lists = ListGuids(path);
        BcStTtInfo f;
        f.Init(path, L"");
        ASSERT_EQ(c.call(f), 1);
        EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNone);
        EXPECT_EQ(FileGuids(path), c.files);
        // Title blocks and lists of the drawings the folio never saw stay as well.
        for (const std::vector<std::wstring>* before : {&blocks, &lists}) {
            const std::vector<std::wstring> now = before == &blocks ? TitleBlockGuids(path) : ListGuids(path);
            for (const std::wstring& g : *before)
                EXPECT_NE(std::find(now.begin(), now.end(), g), now.end()) << kestrix::ToUtf8(g);
        }
        // The folio element's own fields are as the host set them.
        BcStTtInfo back;
        back.Init(path, L"");
        ASSERT_EQ(back.GetDataFromFile(), 1);
        EXPECT_EQ(back.name, c.name_);
    }
}

// A folio that read the file removes what it read and dropped; a drawing it never saw (one
// without GUID among them) stays.
TEST(NeverReadFolio, AReadFolioStillRemovesWhatItDropped) {
    TempDir dir;
    const std::wstring path = ThreeDrawings(dir);
    BcStTtInfo f;
    f.Init(path, L"");
    ASSERT_EQ(f.GetDataFromFile(), 1);
    ASSERT_EQ(f.DelFtByNumber(L"KX-2"), 1);
    f.files.RemoveAt(0);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    EXPECT_EQ(FileGuids(path), (std::vector<std::wstring>{L"{FOLIO-KX}", L"{GUID-KX-3}"}));
    EXPECT_EQ(TitleBlockGuids(path), (std::vector<std::wstring>{L"{GUID-KX-3}"}));
    EXPECT_EQ(ListGuids(path), (std::vector<std::wstring>{L"{GUID-KX-3}"}));
}

// Entries a never-read folio held at its write are its own: dropped later, they leave the file.
TEST(NeverReadFolio, DrawingsItWroteAreItsOwn) {
    TempDir dir;
    const std::wstring path = ThreeDrawings(dir);
    BcStTtInfo f = MakeFolio(path, L"KX", 0);
    f.files.Add(MakeEntry(L"KX", 7, false));
    f.files.Add(MakeEntry(L"KX", 8, false));
    ASSERT_EQ(f.WriteDataToFile(), 1);
    f.files.RemoveAt(0);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    EXPECT_EQ(FileGuids(path),
              (std::vector<std::wstring>{L"{FOLIO-KX}", L"{GUID-KX-1}", L"{GUID-KX-2}", L"{GUID-KX-3}", L"{GUID-KX-8}"}));
}

// The default page is empty: the drawing is stored as a single sheet and found by its number,
// in memory and after a fresh read; a trailing "-" earlier writes stored still reads as before.
TEST(DefaultPage, ANewDrawingIsFoundByItsNumber) {
    TempDir dir;
    const std::wstring path = ThreeDrawings(dir);
    BcStTtInfo f;
    f.Init(path, L"");
    ASSERT_EQ(f.GetDataFromFile(), 1);
    BcStFtInfo e;
    e.fileGuid = L"{NEW-5}";
    e.fileNumber = L"KX2024-5";
    e.docTitle = L"总图";
    ASSERT_EQ(e.pageNumber, L"");
    ASSERT_EQ(f.InsFt(kestrix::kInsertAtEnd, e), 1);
    BcStFtInfo* found = nullptr;
    EXPECT_EQ(f.FindFt(found, L"KX2024-5"), 1);
    EXPECT_NE(ReadFile(dir.path("d.xml")).find("filenumber=\"KX2024-5\""), std::string::npos);
    BcStTtInfo back;
    back.Init(path, L"");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    found = nullptr;
    ASSERT_EQ(back.FindFt(found, L"KX2024-5"), 1);
    EXPECT_EQ(found->fileGuid, L"{NEW-5}");
}

TEST(DefaultPage, AStoredTrailingDashReadsAsBefore) {
    struct Case {
        int withTitleBlock;
        const wchar_t* number;
        const wchar_t* page;
    } cases[] = {{1, L"KX2024-5", L""}, {0, L"KX2024-5-", L"1/1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withTitleBlock);
        std::wstring number, page;
        BcStTc stamp;
        ReadBackFileNumber(number, page, L"KX2024-5-", c.withTitleBlock, stamp);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(page, c.page);
    }
}

// Every 0 of the folio's ordinary calls leaves a cause of its own.
TEST(FolioZeros, EachHasACause) {
    struct Case {
        const char* name;
        const char* content;  // the data file
        int (*call)(BcStTtInfo& f);
        BcStFailure cause;
        bool fileKept = true;  // else the call saves what it could (as its contract says)
    } cases[] = {
        {"a GUID already in the folio", nullptr,
         [](BcStTtInfo& f) {
             BcStFtInfo e = MakeEntry(L"KX", 1, false);
             e.fileGuid = L"{guid-kx-1}";
             return f.InsFt(0, e);
         },
         BcStFailure::kDuplicateGuid},
        {"an entry without GUID", nullptr,
         [](BcStTtInfo& f) {
             BcStFtInfo e = MakeEntry(L"KX", 5, false);
             e.fileGuid.clear();
             return f.InsFt(0, e);
         },
         BcStFailure::kIncompleteRecord},
        {"a number not in the folio", nullptr, [](BcStTtInfo& f) { return f.DelFtByNumber(L"KX-9"); },
         BcStFailure::kNoSuchRecord},
        {"a read of a data file without folio", "<VORLA><SGTS><SGT/></SGTS></VORLA>",
         [](BcStTtInfo& f) { return f.GetDataFromFile(); }, BcStFailure::kNoFolio},
        {"a read of a folio without properties", "<VORLA><SGTS><SGT><folio name=\"a\" number=\"b\"/></SGT></SGTS></VORLA>",
         [](BcStTtInfo& f) { return f.GetDataFromFile(); }, BcStFailure::kNoFolio},
        {"an entry read of a GUID the folio lacks", nullptr,
         [](BcStTtInfo& f) {
             BcStFtInfo e = MakeEntry(L"KX", 9, false);
             e.Init(f.dataFilePath, L"");
             return e.GetDataFromFile();
         },
         BcStFailure::kNoSuchRecord},
        {"an entry write into a data file without folio", "<VORLA><SGTS><SGT/></SGTS></VORLA>",
         [](BcStTtInfo& f) {
             BcStFtInfo e = MakeEntry(L"KX", 1, false);
             e.Init(f.dataFilePath, L"");
             return e.WriteDataToFile();
         },
         BcStFailure::kNoFolio, false},
        {"a stamp read of a drawing without title block", nullptr,
         [](BcStTtInfo& f) {
             BcStFtInfo e = MakeEntry(L"KX", 9, false);
             e.Init(f.dataFilePath, L"");
             return e.tc.GetDataFromFile();
         },
         BcStFailure::kNoSuchRecord},
        {"a list write without title", nullptr,
         [](BcStTtInfo& f) {
             BcStSbTable list;
             list.Init(f.dataFilePath, L"", L"", L"{GUID-KX-1}");
             return list.WriteDataToFile();
         },
         BcStFailure::kIncompleteRecord},
        {"the drawing paths of a file without folio", "<VORLA><SGTS><SGT/></SGTS></VORLA>",
         [](BcStTtInfo& f) {
             BcStStringArray paths;
             return f.GetAllDwgFileName(paths) + 1;
         },
         BcStFailure::kNoFolio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir.wpath("d.xml");
        if (c.content)
            WriteFile(dir.path("d.xml"), c.content);
        else
            ThreeDrawings(dir);
        BcStTtInfo f;
        f.Init(path, L"");
        if (!c.content) {
            ASSERT_EQ(f.GetDataFromFile(), 1);
        }
        const std::string before = ReadFile(dir.path("d.xml"));
        EXPECT_EQ(c.call(f), 0);
        const BcStLastError e = BcStGetLastError();
        EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(c.cause)) << kestrix::ToUtf8(e.message);
        EXPECT_FALSE(e.message.empty());
        if (c.fileKept) {
            EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
        }
    }
}

// A folio write over a file that is no XML answers 1 and says where the old bytes went.
TEST(FolioZeros, AReplacedUnreadableFileIsToldAfterTheOne) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "not XML at all");
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"KX", 1);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const BcStLastError e = BcStGetLastError();
    EXPECT_EQ(e.failure, BcStFailure::kReplacedUnreadable);
    EXPECT_EQ(e.path, dir.wpath("d.xml"));
    const std::string message = kestrix::ToUtf8(e.message);
    const std::string kept = "its bytes are kept in ";
    ASSERT_NE(message.find(kept), std::string::npos) << message;
    EXPECT_EQ(ReadFile(message.substr(message.find(kept) + kept.size())), "not XML at all");
    // The next write has nothing to tell.
    ASSERT_EQ(f.WriteDataToFile(), 1);
    EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNone);
}

// A text XML cannot carry names its field, the drawing or folio, the character and its place.
TEST(RefusedText, NamesTheFieldTheCharacterAndItsPlace) {
    struct Case {
        const char* name;
        void (*spoil)(BcStTtInfo& f);
        std::string message;
    } cases[] = {
        {"a drawing's title", [](BcStTtInfo& f) { f.files[0].docTitle = std::wstring(L"平面") + L'\x01'; },
         "drawing KX-1 ({GUID-KX-1}): property \"dDocTitle\" holds U+0001 at character 3, a character that XML "
         "cannot carry (0x80070057)"},
        {"a drawing's local path", [](BcStTtInfo& f) { f.files[1].localPath = std::wstring(L"C:\\") + L'\x1F'; },
         "drawing KX-2 ({GUID-KX-2}): the value of attribute \"localpath\" holds U+001F at character 4, a character "
         "that XML cannot carry (0x80070057)"},
        {"a stamp value", [](BcStTtInfo& f) { f.files[0].tc[0].value = std::wstring(L"a") + L'\xFFFF'; },
         "drawing KX-1 ({GUID-KX-1}): the value of attribute \"Value\" holds U+FFFF at character 2, a character "
         "that XML cannot carry (0x80070057)"},
        {"a title frame setting", [](BcStTtInfo& f) { f.files[0].tkData.fmSize = std::wstring(L"A") + L'\x02'; },
         "drawing KX-1 ({GUID-KX-1}): property \"FmSize\" holds U+0002 at character 2, a character that XML "
         "cannot carry (0x80070057)"},
        {"the folio's project", [](BcStTtInfo& f) { f.projectName = std::wstring(L"\x0B") + L"工程"; },
         "folio KX: property \"xProjectName\" holds U+000B at character 1, a character that XML cannot carry "
         "(0x80070057)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"KX", 2);
        ASSERT_EQ(f.WriteDataToFile(), 1);
        const std::string before = ReadFile(dir.path("d.xml"));
        c.spoil(f);
        try {
            f.WriteDataToFile();
            ADD_FAILURE() << "nothing raised";
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
    }
}

}  // namespace

namespace {

// The folio's own block-description table lives in its data file: it reads back what it
// wrote, and its write leaves a file the folio writes and reads, whether it made the file or not.
TEST(FolioBlockDescription, ReadsWhatItWroteAndLeavesADataFile) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing data file" : "no file yet");
        TempDir dir;
        const std::wstring path = dir.wpath("d.xml");
        if (existing) ThreeDrawings(dir);
        BcStTtInfo f;
        f.Init(path, L"");
        f.dlTable.blockDesc = L"图块说明";
        ASSERT_EQ(f.dlTable.WriteDataToFile(), 1);
        BcStDlTable back = f.dlTable;
        back.blockDesc = L"unchanged";
        ASSERT_EQ(back.GetDataFromFile(), 1);
        EXPECT_EQ(back.blockDesc, L"图块说明");
        EXPECT_EQ(IsXMLFileValid(path), 1);

        f.number = L"KX";
        ASSERT_EQ(f.WriteDataToFile(), 1) << kestrix::ToUtf8(BcStGetLastError().message);
        BcStTtInfo read;
        read.Init(path, L"");
        ASSERT_EQ(read.GetDataFromFile(), 1);
        EXPECT_EQ(read.files.GetSize(), existing ? 3 : 0);
        ASSERT_EQ(read.dlTable.GetDataFromFile(), 1);
        EXPECT_EQ(read.dlTable.blockDesc, L"图块说明");
    }
}

// A file of another kind at the data file's path is refused by the folio's table as by the
// folio; the same table bound by a host to a file of its own still makes a TtInfo file.
TEST(FolioBlockDescription, AFileOfAnotherKindIsRefused) {
    TempDir dir;
    const std::string other = "<TtInfo><DlTable BlockDesc=\"old\"/></TtInfo>";
    WriteFile(dir.path("d.xml"), other);
    BcStTtInfo f;
    f.Init(dir.wpath("d.xml"), L"");
    f.dlTable.blockDesc = L"new";
    EXPECT_EQ(f.dlTable.WriteDataToFile(), 0);
    EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNotDataFile);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), other);
    ASSERT_EQ(f.dlTable.GetDataFromFile(), 1);  // stored TtInfo files read as before
    EXPECT_EQ(f.dlTable.blockDesc, L"old");

    f.dlTable.Init(dir.wpath("own.xml"));
    ASSERT_EQ(f.dlTable.WriteDataToFile(), 1);
    EXPECT_NE(ReadFile(dir.path("own.xml")).find("<TtInfo>"), std::string::npos);
}

}  // namespace

namespace {

// A host that sets the lock wait to 0 gets its read and its write back at once from a file
// another thread holds, with kLocked and the file as it was; the wait it set is given back.
TEST(HostLockWait, ZeroGivesUpAtOnceOnAHeldFile) {
    TempDir dir;
    const std::wstring path = ThreeDrawings(dir);
    const std::string before = ReadFile(dir.path("d.xml"));
    const int previous = BcStSetLockWait(0);
    std::atomic<bool> ready{false}, done{false};
    std::thread holder([&] {
        BcStDataFileLock lock(path);
        EXPECT_EQ(lock.IsLocked(), 1);
        ready = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    BcStTtInfo f;
    f.Init(path, L"");
    const int read = f.GetDataFromFile();
    const BcStLastError readWhy = BcStGetLastError();
    BcStTtInfo w = MakeFolio(path, L"KX", 1);
    const int written = w.WriteDataToFile();
    const BcStLastError writeWhy = BcStGetLastError();
    done = true;
    holder.join();
    EXPECT_EQ(BcStSetLockWait(-1), 0);
    EXPECT_EQ(BcStSetLockWait(previous), 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(readWhy.failure, BcStFailure::kLocked);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(writeWhy.failure, BcStFailure::kLocked);
    EXPECT_LT(writeWhy.waitedMilliseconds, 1000);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
}

}  // namespace
