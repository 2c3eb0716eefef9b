// Shared files at the grain of a record: a write made from a read answers 0 and leaves the file
// as it is when the part it would replace changed since that read, whoever changed it; a change
// to another drawing's part overtakes nothing.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include "files/file_ops.h"

#include <kestrix/folio.h>
#include <kestrix/lists.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using kestrix::test::MakeFolio;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

const char* const kTktc1 = "<TKTC name=\"图框图戳1\" fil_guid=\"{GUID-ABC-1}\"";
const char* const kTktc2 = "<TKTC name=\"图框图戳1\" fil_guid=\"{GUID-ABC-2}\"";
const char* const kFile1 = "fil_guid=\"{GUID-ABC-1}\">";
const char* const kFile2 = "fil_guid=\"{GUID-ABC-2}\">";
const char* const kEqp1 = "<EQP_LIST name=\"设备表1\" fil_guid=\"{GUID-ABC-1}\"";

// Another program's change: the first from after marker becomes to, written beside the data
// file and renamed over it, as editors save (no lock, no library).
// The rename's error is given back (and the new file removed where it failed).
std::error_code TryEditAsAnotherProgram(const std::string& path, const char* marker, const std::string& from,
                                        const std::string& to) {
    std::string bytes = ReadFile(path);
    const std::size_t at = bytes.find(from, bytes.find(marker));
    EXPECT_NE(bytes.find(marker), std::string::npos) << marker;
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    bytes.replace(at, from.size(), to);
    WriteFile(path + ".edit", bytes);
    // std::filesystem's rename replaces the old file on every system (the C one does not on Windows).
    std::error_code ec;
    std::filesystem::rename(kestrix::test::FsPath(path + ".edit"), kestrix::test::FsPath(path), ec);
    if (ec) std::filesystem::remove(kestrix::test::FsPath(path + ".edit"));
    return ec;
}

void EditAsAnotherProgram(const std::string& path, const char* marker, const std::string& from, const std::string& to) {
    const std::error_code ec = TryEditAsAnotherProgram(path, marker, from, to);
    ASSERT_FALSE(ec) << ec.message();
}

// The folio at path as a read gives it.
BcStTtInfo ReadAt(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    EXPECT_EQ(f.GetDataFromFile(), 1);
    return f;
}

BcStFtInfo& Drawing(BcStTtInfo& f, const wchar_t* number) {
    BcStFtInfo* e = nullptr;
    EXPECT_EQ(f.FindFt(e, number, L"1/1"), 1);
    return e ? *e : f.files[0];
}

void SetStamp(BcStFtInfo& e, const wchar_t* item, const wchar_t* value) {
    for (BcStTcValue& v : e.tc)
        if (v.item == item) v.value = value;
}

struct Case {
    const char* name;
    // The other writer's change.
    const char* marker;
    const char* from;
    const char* to;
    // The host's change to drawing ABC-1 (or the folio) and its write, on the folio as read.
    std::function<int(BcStTtInfo&)> write;
    int expected;
    const char* hostMark;  // what the host's change leaves in the file when it is written
};

const Case kCases[] = {
    {"stamp, same stamp", kTktc1, "Value=\"平面图\"", "Value=\"校核改\"",
     [](BcStTtInfo& f) {
         SetStamp(Drawing(f, L"ABC-1"), L"设计", L"钱七");
         return Drawing(f, L"ABC-1").tc.WriteDataToFile();
     },
     0, "钱七"},
    {"stamp, another drawing's", kTktc2, "Value=\"平面图\"", "Value=\"校核改\"",
     [](BcStTtInfo& f) {
         SetStamp(Drawing(f, L"ABC-1"), L"设计", L"钱七");
         return Drawing(f, L"ABC-1").tc.WriteDataToFile();
     },
     1, "钱七"},
    {"frame, same frame", kTktc1, "value=\"A1\"", "value=\"A0\"",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").tkData.tfSel = L"主框";
         return Drawing(f, L"ABC-1").tkData.WriteDataToFile();
     },
     0, "主框"},
    {"frame, another drawing's", kTktc2, "value=\"A1\"", "value=\"A0\"",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").tkData.tfSel = L"主框";
         return Drawing(f, L"ABC-1").tkData.WriteDataToFile();
     },
     1, "主框"},
    {"entry, same entry", kFile1, "value=\"B\"", "value=\"C\"",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").docTitle = L"新标题";
         return Drawing(f, L"ABC-1").WriteDataToFile();
     },
     0, "新标题"},
    {"entry, another entry", kFile2, "value=\"B\"", "value=\"C\"",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").docTitle = L"新标题";
         return Drawing(f, L"ABC-1").WriteDataToFile();
     },
     1, "新标题"},
    {"list, same list", kEqp1, "DN50", "DN65",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").sbTable.rows[1].values[0] = L"泵改";
         return Drawing(f, L"ABC-1").sbTable.WriteDataToFile();
     },
     0, "泵改"},
    {"list, another drawing's stamp", kTktc2, "Value=\"平面图\"", "Value=\"校核改\"",
     [](BcStTtInfo& f) {
         Drawing(f, L"ABC-1").sbTable.rows[1].values[0] = L"泵改";
         return Drawing(f, L"ABC-1").sbTable.WriteDataToFile();
     },
     1, "泵改"},
    {"folio, a stamp it rewrites", kTktc2, "Value=\"平面图\"", "Value=\"校核改\"",
     [](BcStTtInfo& f) {
         f.name = L"改名图册";
         return f.WriteDataToFile();
     },
     0, "改名图册"},
    {"folio, a list it keeps", kEqp1, "DN50", "DN65",
     [](BcStTtInfo& f) {
         f.name = L"改名图册";
         return f.WriteDataToFile();
     },
     1, "改名图册"},
    {"folio, a drawing added", "</files>", "</files>",
     "<file localpath=\"n.dwg\" filenumber=\"ABC-9\" fil_guid=\"{ADDED}\"><properties><property key=\"dDocTitle\" "
     "value=\"新图\" /></properties></file></files>",
     [](BcStTtInfo& f) {
         f.name = L"改名图册";
         return f.WriteDataToFile();
     },
     0, "改名图册"},
};

}  // namespace

TEST(StaleRecords, AWriteNeverUndoesAChangeItDidNotSee) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir.wpath("d.xml");
        BcStTtInfo made = MakeFolio(path, L"ABC", 2);
        ASSERT_EQ(made.WriteDataToFile(), 1);
        BcStTtInfo f;
        f.Init(path, L"ctx");
        ASSERT_EQ(f.GetDataFromFile(), 1);
        EditAsAnotherProgram(dir.path("d.xml"), c.marker, c.from, c.to);
        const std::string edited = ReadFile(dir.path("d.xml"));
        EXPECT_EQ(c.write(f), c.expected);
        const std::string after = ReadFile(dir.path("d.xml"));
        if (c.expected == 0) {
            EXPECT_EQ(after, edited) << "a stale write changed the file";
            EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kChangedSinceRead);
        } else {
            EXPECT_NE(after.find(c.hostMark), std::string::npos) << "the host's change is not there";
        }
        EXPECT_NE(after.find(c.to), std::string::npos) << "the other writer's change was undone";
    }
}

namespace {

// Runs edit once, just before the next save gives its new file the name (its exchange, or its
// rename where the system has no exchange): the change lands between the write's load and its
// publishing.
class EditWhileSaving {
public:
    explicit EditWhileSaving(std::function<void()> edit) {
        kestrix::detail::ResetFileOps();
        real_ = kestrix::detail::CurrentFileOps();
        edit_ = std::move(edit);
        kestrix::detail::CurrentFileOps().exchange = &Exchange;
        kestrix::detail::CurrentFileOps().rename = &Rename;
    }
    ~EditWhileSaving() {
        kestrix::detail::ResetFileOps();
        edit_ = nullptr;
    }
    EditWhileSaving(const EditWhileSaving&) = delete;
    EditWhileSaving& operator=(const EditWhileSaving&) = delete;

private:
    static void Once() {
        if (!edit_) return;
        std::function<void()> edit = std::move(edit_);
        edit_ = nullptr;
        edit();
    }
    static int Exchange(const char* a, const char* b) {
        Once();
        return real_.exchange(a, b);
    }
    static int Rename(const char* from, const char* to) {
        Once();
        return real_.rename(from, to);
    }
    static inline kestrix::detail::FileOps real_{};
    static inline std::function<void()> edit_;
};

// Set where the system refused the other program's rename over the file the write holds.
bool gRenameRefused = false;

// The same as EditAsAnotherProgram, while the write holds the file open. Windows replaces no
// file another program holds open by the rename editors use (only by a newer rename that not
// every system or file system has): where it refuses, such a change cannot land while the
// write runs.
void EditAsAnotherProgramWhileHeld(const std::string& path, const char* marker, const std::string& from,
                                   const std::string& to) {
    const std::error_code ec = TryEditAsAnotherProgram(path, marker, from, to);
#if defined(_WIN32)
    if (ec == std::errc::permission_denied) {
        gRenameRefused = true;
        return;
    }
#endif
    ASSERT_FALSE(ec) << ec.message();
}

// The same change, written into the file itself (no new file under the name).
void EditInPlace(const std::string& path, const char* marker, const std::string& from, const std::string& to) {
    std::string bytes = ReadFile(path);
    const std::size_t at = bytes.find(from, bytes.find(marker));
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
    WriteFile(path, bytes);
}

}  // namespace

// The same changes by another program, landing while the write runs (after its load, before
// its new file takes the name), renamed over the file or written into it: a write whose part
// is as it read it loads the file again and makes its change again; one whose part changed
// answers 0 and leaves the other program's file.
TEST(StaleRecords, AChangeThatLandsWhileTheWriteRunsIsNotUndoneEither) {
    const struct {
        const char* name;
        void (*edit)(const std::string&, const char*, const std::string&, const std::string&);
    } ways[] = {{"written into the file", &EditInPlace}, {"renamed over the file", &EditAsAnotherProgramWhileHeld}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            const std::wstring path = dir.wpath("d.xml");
            BcStTtInfo made = MakeFolio(path, L"ABC", 2);
            ASSERT_EQ(made.WriteDataToFile(), 1);
            BcStTtInfo f;
            f.Init(path, L"ctx");
            ASSERT_EQ(f.GetDataFromFile(), 1);
            std::string edited;
            int result = -1;
            {
                EditWhileSaving hook([&] {
                    way.edit(dir.path("d.xml"), c.marker, c.from, c.to);
                    edited = ReadFile(dir.path("d.xml"));
                });
                result = c.write(f);
            }
            // The rename is the last way: the skip leaves out nothing else.
            if (gRenameRefused) GTEST_SKIP() << "this system replaces no file another program holds open";
            ASSERT_FALSE(edited.empty()) << "the edit did not land";
            EXPECT_EQ(result, c.expected);
            const std::string after = ReadFile(dir.path("d.xml"));
            if (c.expected == 0) {
                EXPECT_EQ(after, edited) << "a stale write changed the file";
                EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kChangedSinceRead);
            } else {
                EXPECT_NE(after.find(c.hostMark), std::string::npos) << "the host's change is not there";
                EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNone);
            }
            EXPECT_NE(after.find(c.to), std::string::npos) << "the other program's change was undone";
            EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
        }
    }
}

// A first write that finds the file made meanwhile by another program publishes nothing over
// it: it loads that file and makes its change in it.
TEST(StaleRecords, AFirstWriteThatFindsTheFileMadeMeanwhileWritesIntoIt) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo theirs = MakeFolio(path, L"ABC", 2);
    ASSERT_EQ(theirs.WriteDataToFile(), 1);
    const std::string made = ReadFile(dir.path("d.xml"));
    std::filesystem::remove(kestrix::test::FsPath(dir.path("d.xml")));

    BcStDlTable table;
    table.Init(path);
    table.blockDesc = L"块说明";
    int result = -1;
    {
        kestrix::detail::ResetFileOps();
        static kestrix::detail::FileOps real;
        static std::function<void()> edit;
        real = kestrix::detail::CurrentFileOps();
        edit = [&] { WriteFile(dir.path("d.xml"), made); };
        // Made just before the call that gives the new file its name (a second name, or on
        // Windows a rename), so that only that call can find it.
#if defined(_WIN32)
        kestrix::detail::CurrentFileOps().renameNew = [](const char* from, const char* to) {
            if (edit) std::exchange(edit, nullptr)();
            return real.renameNew(from, to);
        };
#else
        kestrix::detail::CurrentFileOps().link = [](const char* from, const char* to) {
            if (edit) std::exchange(edit, nullptr)();
            return real.link(from, to);
        };
#endif
        result = table.WriteDataToFile();
        kestrix::detail::ResetFileOps();
        ASSERT_FALSE(edit) << "the file was not made meanwhile";
    }
    EXPECT_EQ(result, 1);
    const std::string after = ReadFile(dir.path("d.xml"));
    EXPECT_NE(after.find("块说明"), std::string::npos);
    EXPECT_NE(after.find("{GUID-ABC-2}"), std::string::npos) << "the other program's file was replaced";
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
}

// Two objects of one process: the one that read before the other wrote is stale; its own
// writes, and the folio's writes of its entries, do not make a record stale.
TEST(StaleRecords, TwoObjectsOfOneProcessAndARecordsOwnWrites) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo made = MakeFolio(path, L"ABC", 2);
    ASSERT_EQ(made.WriteDataToFile(), 1);
    BcStTtInfo one, two;
    one.Init(path, L"ctx");
    two.Init(path, L"ctx");
    ASSERT_EQ(one.GetDataFromFile(), 1);
    ASSERT_EQ(two.GetDataFromFile(), 1);

    SetStamp(Drawing(one, L"ABC-1"), L"设计", L"一号");
    ASSERT_EQ(Drawing(one, L"ABC-1").tc.WriteDataToFile(), 1);
    SetStamp(Drawing(one, L"ABC-1"), L"设计", L"一号再改");
    EXPECT_EQ(Drawing(one, L"ABC-1").tc.WriteDataToFile(), 1) << "its own write made it stale";
    one.name = L"一号图册";
    EXPECT_EQ(one.WriteDataToFile(), 1) << "an entry's own write made its folio stale";
    EXPECT_EQ(Drawing(one, L"ABC-1").tc.WriteDataToFile(), 1) << "the folio's write made its stamp stale";

    SetStamp(Drawing(two, L"ABC-1"), L"设计", L"二号");
    EXPECT_EQ(Drawing(two, L"ABC-1").tc.WriteDataToFile(), 0);
    two.name = L"二号图册";
    EXPECT_EQ(two.WriteDataToFile(), 0);
    const std::string after = ReadFile(dir.path("d.xml"));
    EXPECT_NE(after.find("一号再改"), std::string::npos);
    EXPECT_EQ(after.find("二号"), std::string::npos);
    // Another drawing's record of the stale object is not overtaken.
    Drawing(two, L"ABC-2").tkData.tfSel = L"二号框";
    EXPECT_EQ(Drawing(two, L"ABC-2").tkData.WriteDataToFile(), 1);
    // Read again, the change goes in.
    ASSERT_EQ(two.GetDataFromFile(), 1);
    SetStamp(Drawing(two, L"ABC-1"), L"设计", L"二号");
    EXPECT_EQ(Drawing(two, L"ABC-1").tc.WriteDataToFile(), 1);
}

// A record the host filled without reading writes whatever the file holds, as ever.
TEST(StaleRecords, ARecordFilledWithoutReadingWritesAsBefore) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo made = MakeFolio(path, L"ABC", 2);
    ASSERT_EQ(made.WriteDataToFile(), 1);
    EditAsAnotherProgram(dir.path("d.xml"), kTktc1, "Value=\"平面图\"", "Value=\"校核改\"");
    BcStTc tc;
    tc.Init(path, L"平面布置图 1", L"{GUID-ABC-1}");
    BcStTcValue v;
    v.item = L"设计";
    v.value = L"填写";
    tc.Add(v);
    EXPECT_EQ(tc.WriteDataToFile(), 1);
    EXPECT_EQ(made.WriteDataToFile(), 1);
}

// Another writer removed a drawing the folio still holds, whether the host kept the entry as
// read or built it again with the same GUID: the folio's write would bring the drawing back.
TEST(StaleRecords, AFolioHoldingADrawingAnotherWriterRemovedIsNotWritten) {
    for (bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "entries built again" : "entries as read");
        TempDir dir;
        const std::wstring path = dir.wpath("d.xml");
        ASSERT_EQ(MakeFolio(path, L"ABC", 2).WriteDataToFile(), 1);
        BcStTtInfo f = ReadAt(path), other = ReadAt(path);
        other.files.RemoveAt(1);
        ASSERT_EQ(other.WriteDataToFile(), 1);
        const std::string removed = ReadFile(dir.path("d.xml"));
        ASSERT_EQ(removed.find("{GUID-ABC-2}"), std::string::npos);
        if (rebuilt) {
            f.files.RemoveAll();
            for (int i = 1; i <= 2; ++i) f.files.Add(kestrix::test::MakeEntry(L"ABC", i, false));
        }
        f.name = L"改名图册";
        EXPECT_EQ(f.WriteDataToFile(), 0);
        EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kChangedSinceRead);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), removed) << "a stale write changed the file";
    }
}

// A folio write that went in after another program's change to a part it keeps has seen the
// file as it now is: the file has not changed since, until the next change of another.
TEST(StaleRecords, AFolioWrittenAfterAnotherProgramsChangeHasSeenTheFile) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(MakeFolio(path, L"ABC", 2).WriteDataToFile(), 1);
    BcStTtInfo f = ReadAt(path);
    EditAsAnotherProgram(dir.path("d.xml"), kEqp1, "DN50", "DN65");
    EXPECT_EQ(f.FileChangedSinceRead(), 1);
    f.name = L"改名图册";
    ASSERT_EQ(f.WriteDataToFile(), 1);
    EXPECT_EQ(f.FileChangedSinceRead(), 0);
    EditAsAnotherProgram(dir.path("d.xml"), kEqp1, "DN65", "DN80");
    EXPECT_EQ(f.FileChangedSinceRead(), 1);
}

// A drawing the host added to the folio it read and wrote on its own first is the folio's, not
// another writer's: the folio's write goes in.
TEST(StaleRecords, ADrawingTheHostAddedAndWroteFirstIsNoOtherWritersChange) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(MakeFolio(path, L"ABC", 2).WriteDataToFile(), 1);
    BcStTtInfo f = ReadAt(path);
    f.files.Add(kestrix::test::MakeEntry(L"ABC", 3, false));
    BcStFtInfo& added = f.files[2];
    added.Init(path, L"ctx");
    ASSERT_EQ(added.WriteDataToFile(), 1);
    ASSERT_NE(ReadFile(dir.path("d.xml")).find("{GUID-ABC-3}"), std::string::npos);
    f.name = L"改名图册";
    EXPECT_EQ(f.WriteDataToFile(), 1);
    EXPECT_NE(ReadFile(dir.path("d.xml")).find("改名图册"), std::string::npos);
}
