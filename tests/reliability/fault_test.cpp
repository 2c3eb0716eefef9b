// Every system call of a save made to fail in turn, under every public operation that saves
// a data file: the operation gives its result for a failed save, the file under the name is
// whole (the old one until the rename, the new one after it) and no temporary is left.
#include "reliability/reliability.h"

#include "files/temp_names.h"

#include <kestrix/folio.h>
#include <kestrix/lists.h>
#include <kestrix/titleblock.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kestrix::test;

namespace {

using Names = std::vector<std::string>;

constexpr int kEntries = 4;

struct Operation {
    const char* name;
    int afterFailedSave;  // what the operation returns when its save fails
    std::function<int(const std::wstring& path)> run;
};

// The first drawing of FolioA, bound to path; it has a title block and both lists.
BcStFtInfo FirstEntry(const std::wstring& path) {
    BcStFtInfo e = FolioA(path, kEntries).files[0];
    e.Init(path, L"ctx");
    return e;
}

// Each changes the data file FolioA(path, kEntries) wrote.
const Operation kOperations[] = {
    {"folio write", 0, [](const std::wstring& p) { return FolioB(p, kEntries).WriteDataToFile(); }},
    {"entry array sections", 0, [](const std::wstring& p) { return FolioB(p, kEntries).files.WriteSections(); }},
    {"entry inserted", 0,
     [](const std::wstring& p) { return FolioA(p, kEntries).InsFt(-65534, MakeEntry(L"KX", 9, true)); }},
    {"entry deleted", 0, [](const std::wstring& p) { return FolioA(p, kEntries).DelFtByNumber(L"KX-2"); }},
    {"entry write", 0,
     [](const std::wstring& p) {
         BcStFtInfo e = FirstEntry(p);
         e.revLabel = L"D";
         return e.WriteDataToFile();
     }},
    {"title frame write", 0,
     [](const std::wstring& p) {
         BcStFtInfo e = FirstEntry(p);
         e.tkData.fmSize = L"A3";
         return e.tkData.WriteDataToFile();
     }},
    {"title stamp write", 0,
     [](const std::wstring& p) {
         BcStFtInfo e = FirstEntry(p);
         e.tc[0].value = L"立面图";
         return e.tc.WriteDataToFile();
     }},
    {"equipment list write", 0,
     [](const std::wstring& p) {
         BcStFtInfo e = FirstEntry(p);
         e.sbTable.rows[0].values[0] = L"阀";
         return e.sbTable.WriteDataToFile();
     }},
    {"material list write", 0,
     [](const std::wstring& p) {
         BcStFtInfo e = FirstEntry(p);
         e.clTable.blockDesc = L"材料块";
         return e.clTable.WriteDataToFile();
     }},
    {"block-description write", 0,
     [](const std::wstring& p) {
         BcStDlTable t;
         t.Init(p);
         t.blockDesc = L"块";
         return t.WriteDataToFile();
     }},
    {"document save", 0,
     [](const std::wstring& p) {
         BcStDomXmlDocument doc;
         if (!doc.Load(p)) return -1;
         BcStDomXmlNode root(doc.GetDocumentElement(), 1);
         root.SetAttribute(L"con_str", L"changed");
         return doc.Save(L"");
     }},
};

// What a fault in one call leaves: whether the save still succeeds, whether the new content
// is under the name, whether a copy of an unreadable file stays beside it, whether a
// temporary name stays (the old file the exchange took out, or the new file's first name).
struct Outcome {
    bool saved, newContent, copyKept, temporaryLeft = false;
};
const std::map<std::string, Outcome> kOutcomes = {
    {"unlink stray", {true, true, true}},  // the stray stays for a later save
    {"open copy", {false, false, false}},
    {"write copy", {false, false, false}},
    {"fsync copy", {false, false, false}},
    {"close copy", {false, false, false}},
    {"open copy folder", {true, true, true}},  // the copy's folder flush is best effort
    {"fsync copy folder", {true, true, true}},
    {"close copy folder", {true, true, true}},
    {"open temporary", {false, false, true}},
    {"write temporary", {false, false, true}},
    {"fsync temporary", {false, false, true}},
    {"close temporary", {false, false, true}},
    {"rename temporary", {false, false, true}},
    {"exchange temporary", {false, false, true}},
    {"link temporary", {false, false, true}},
    {"rename-new temporary", {false, false, true}},
    {"unlink temporary", {true, true, true, true}},  // the new file is in place; a later save removes the name
    {"open folder", {true, true, true}},   // a folder that cannot be opened is taken as it is
    {"fsync folder", {false, true, true}},  // in place, but it may not survive a crash
    {"close folder", {true, true, true}},
};

struct Scenario {
    const char* name;
    enum { kData, kStray, kUnreadable, kNone } before;
    const Operation* op;
};

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        TempDir scratch;
        ASSERT_EQ(FolioA(scratch.wpath("d.xml"), kEntries).WriteDataToFile(), 1);
        data_ = ReadFile(scratch.path("d.xml"));
#if defined(_WIN32)
        // Where the system replaces no file held open, not even by this process (wine), the
        // process's first save over a file renames twice: refused, then again after letting go
        // of the old file; later saves let go first. One such save here makes the counted ones alike.
        ASSERT_EQ(kOperations[0].run(scratch.wpath("d.xml")), 1);
#endif
        kestrix::detail::TempOrigin dead = kestrix::detail::ThisProcess();
        dead.pid = static_cast<std::uint64_t>(DeadPid());
        stray_ = kestrix::detail::TempName(kestrix::detail::TempPrefix("d.xml"), dead, 0x0123456789abcdefull);
    }

    // The file before the operation: "" when there is none.
    std::string Before(const Scenario& s) const {
        if (s.before == Scenario::kNone) return "";
        if (s.before == Scenario::kUnreadable) return data_.substr(0, data_.size() / 2);
        return data_;
    }

    void Prepare(const TempDir& dir, const Scenario& s) const {
        if (s.before != Scenario::kNone) WriteFile(dir.path("d.xml"), Before(s));
        if (s.before == Scenario::kStray) WriteFile(dir.path(stray_), "stray");
    }

    std::string data_, stray_;
};

}  // namespace

TEST_F(Faults, EverySaveCallFailingInTurnLeavesAWholeFileAndNoTemporary) {
    std::vector<Scenario> scenarios;
    for (const Operation& op : kOperations) scenarios.push_back({op.name, Scenario::kData, &op});
    scenarios.push_back({"folio write beside a stray temporary", Scenario::kStray, &kOperations[0]});
    scenarios.push_back({"folio write over an unreadable file", Scenario::kUnreadable, &kOperations[0]});
    scenarios.push_back({"folio write of a new file", Scenario::kNone, &kOperations[0]});

    int injected = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const std::string before = Before(s);

        // The run without a fault gives the new content and the calls to fail in turn.
        std::string after;
        Names calls;
        {
            TempDir dir;
            Prepare(dir, s);
            InjectedFaults none;
            ASSERT_EQ(s.op->run(dir.wpath("d.xml")), 1);
            calls = none.log();
            after = ReadFile(dir.path("d.xml"));
        }
        ASSERT_NE(after, before);
        // One save: one exchange, rename or link (where the system has no exchange, the rename after it).
        auto count = [&calls](const char* call) { return std::count(calls.begin(), calls.end(), call); };
#if defined(_WIN32)
        // Windows has neither the exchange nor second names: each is tried and refused, and
        // the rename after it is the save; a new file's replaces no file made meanwhile.
        ASSERT_EQ(count("rename temporary") + count("rename-new temporary"), 1) << "one save";
        ASSERT_EQ(count("rename-new temporary"), s.before == Scenario::kNone ? 1 : 0) << "the rename for a new file";
#else
        ASSERT_EQ(std::max(count("exchange temporary"), count("rename temporary") + count("link temporary")), 1)
            << "one save";
#endif

        for (auto mode : {InjectedFaults::Mode::kError, InjectedFaults::Mode::kDiskFull}) {
            for (std::size_t k = 1; k <= calls.size(); ++k) {
                if (mode == InjectedFaults::Mode::kDiskFull && calls[k - 1].rfind("write ", 0) != 0) continue;
                const std::string& call = calls[k - 1];
                SCOPED_TRACE(call + (mode == InjectedFaults::Mode::kDiskFull ? " (disk full)" : " (error)"));
                ASSERT_EQ(kOutcomes.count(call), 1u) << "a call no case expects";
                const Outcome& o = kOutcomes.at(call);

                TempDir dir;
                Prepare(dir, s);
                int result;
                {
                    InjectedFaults fault(static_cast<int>(k), mode);
                    result = s.op->run(dir.wpath("d.xml"));
                    ASSERT_TRUE(fault.hit());
                    EXPECT_EQ(fault.failed(), call);
                }
                ++injected;
                EXPECT_EQ(result, o.saved ? 1 : s.op->afterFailedSave);
                // A 0 says the disk refused, with the system's error; a 1 leaves no cause, only the
                // notice that an unreadable file was replaced.
                const BcStLastError why = BcStGetLastError();
                if (result == 0) {
                    EXPECT_EQ(static_cast<int>(why.failure), static_cast<int>(BcStFailure::kDiskRefused));
                    EXPECT_EQ(why.systemError, mode == InjectedFaults::Mode::kDiskFull ? ENOSPC : EIO);
                } else {
                    const BcStFailure notice =
                        s.before == Scenario::kUnreadable ? BcStFailure::kReplacedUnreadable : BcStFailure::kNone;
                    EXPECT_EQ(static_cast<int>(why.failure), static_cast<int>(notice));
                }

                Names expect;
                const bool exists = o.newContent || s.before != Scenario::kNone;
                if (exists) {
                    expect.push_back("d.xml");
                    EXPECT_TRUE(ReadFile(dir.path("d.xml")) == (o.newContent ? after : before))
                        << "expected the " << (o.newContent ? "new" : "old") << " content";
                }
                if (s.before == Scenario::kStray && call == "unlink stray") expect.push_back(stray_);
                if (o.temporaryLeft) {
                    const Names left = Temporaries(dir);
                    ASSERT_EQ(left.size(), 1u);
                    const std::string bytes = ReadFile(dir.path(left[0]));
                    EXPECT_TRUE(bytes == before || bytes == after) << "the name left holds neither file";
                    expect.push_back(left[0]);
                }
                Names copies = UnreadableCopies(dir, "d.xml");
                if (s.before == Scenario::kUnreadable && o.copyKept) {
                    ASSERT_EQ(copies.size(), 1u);
                    EXPECT_TRUE(ReadFile(dir.path(copies[0])) == before) << "the copy is not the old file";
                    expect.push_back(copies[0]);
                }
                std::sort(expect.begin(), expect.end());
                EXPECT_EQ(dir.list(), expect);
            }
        }
    }
    std::printf("[ faults   ] %d injected over %zu operations and situations\n", injected, scenarios.size());
    RecordProperty("faults_injected", injected);
}

// Writes that store only part of their bytes (as the system may) still give the whole file.
TEST_F(Faults, ShortWritesThatAreNoFaultGiveTheWholeFile) {
    TempDir dir, reference;
    WriteFile(reference.path("d.xml"), data_);
    BcStTtInfo big = FolioB(reference.wpath("d.xml"), 200);
    ASSERT_EQ(big.WriteDataToFile(), 1);
    const std::string expected = ReadFile(reference.path("d.xml"));
    WriteFile(dir.path("d.xml"), data_);
    {
        InjectedFaults limited(0, InjectedFaults::Mode::kError, 1000);
        big.Init(dir.wpath("d.xml"), L"ctx");
        ASSERT_EQ(big.WriteDataToFile(), 1);
        EXPECT_GT(std::count(limited.log().begin(), limited.log().end(), "write temporary"),
                  static_cast<long>(expected.size() / 1000));
    }
    EXPECT_TRUE(ReadFile(dir.path("d.xml")) == expected) << "the file is not whole";
    EXPECT_EQ(dir.list(), Names{"d.xml"});
}
