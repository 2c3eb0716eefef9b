// A process killed at any moment of a folio write leaves a data file that loads and holds
// either the folio before the write or the one being written, and no pile of temporaries.
#include "reliability/reliability.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

using kestrix::test::FolioA;
using kestrix::test::FolioB;
using kestrix::test::FolioDump;
using kestrix::test::FsPath;
using kestrix::test::ReadBackDump;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::Temporaries;

namespace {

constexpr int kEntries = 200;

#if defined(_WIN32)
// Starting a process costs far more here, so fewer kills.
constexpr int kKills = 30;

// The writer is a program of its own (test_kill_writer) that writes the same two folios,
// ended with TerminateProcess.
class Writer {
public:
    Writer(const std::string& path, const std::string& ready) : ready_(ready) {
        std::filesystem::remove(FsPath(ready_));
        std::wstring line = L"\"" + kestrix::FromUtf8(KESTRIX_KILL_WRITER) + L"\" \"" + kestrix::FromUtf8(path) +
                                  L"\" " + std::to_wstring(kEntries) + L" \"" + kestrix::FromUtf8(ready_) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = ::CreateProcessW(kestrix::FromUtf8(KESTRIX_KILL_WRITER).c_str(), line.data(), nullptr, nullptr,
                                    FALSE, 0, nullptr, nullptr, &si, &process_) != 0;
    }
    ~Writer() {
        if (!started_) return;
        ::TerminateProcess(process_.hProcess, kKilled);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Success once the writer has built both folios and is about to write.
    testing::AssertionResult WaitUntilWriting() {
        if (!started_) return testing::AssertionFailure() << "the writer did not start";
        for (int i = 0; i < 6000; ++i) {
            if (std::filesystem::exists(FsPath(ready_))) return testing::AssertionSuccess();
            DWORD code = 0;
            if (::GetExitCodeProcess(process_.hProcess, &code) && code != STILL_ACTIVE)
                return testing::AssertionFailure() << "the writer ended by itself: " << code;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return testing::AssertionFailure() << "the writer did not get ready in a minute";
    }
    testing::AssertionResult Kill() {
        if (!started_) return testing::AssertionFailure() << "the writer did not start";
        DWORD code = 0;
        if (::GetExitCodeProcess(process_.hProcess, &code) && code != STILL_ACTIVE)
            return testing::AssertionFailure() << "the writer ended by itself: " << code;
        if (!::TerminateProcess(process_.hProcess, kKilled)) return testing::AssertionFailure() << "TerminateProcess failed";
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        ::GetExitCodeProcess(process_.hProcess, &code);
        if (code != kKilled) return testing::AssertionFailure() << "the writer ended by itself: " << code;
        return testing::AssertionSuccess();
    }

private:
    static constexpr DWORD kKilled = 99;
    std::string ready_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};
#else
constexpr int kKills = 100;

// Writes b and a in turn until killed. Only library calls and _exit after the fork.
[[noreturn]] void WriteForever(BcStTtInfo& a, BcStTtInfo& b) {
    try {
        for (;;) {
            b.WriteDataToFile();
            a.WriteDataToFile();
        }
    } catch (...) {
    }
    ::_exit(3);
}

// The writer is a forked child, ended with SIGKILL.
class Writer {
public:
    Writer(BcStTtInfo& a, BcStTtInfo& b) : pid_(::fork()) {
        if (pid_ == 0) WriteForever(a, b);
    }
    ~Writer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    testing::AssertionResult WaitUntilWriting() {
        if (pid_ < 0) return testing::AssertionFailure() << "fork failed";
        return testing::AssertionSuccess();  // kills land from the fork on
    }
    testing::AssertionResult Kill() {
        if (pid_ < 0) return testing::AssertionFailure() << "fork failed";
        if (::kill(pid_, SIGKILL) != 0) return testing::AssertionFailure() << "kill failed";
        int status = 0;
        const pid_t reaped = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (reaped <= 0) return testing::AssertionFailure() << "waitpid failed";
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return testing::AssertionFailure() << "the writer ended by itself: " << status;
        return testing::AssertionSuccess();
    }

private:
    pid_t pid_;
};
#endif

}  // namespace

TEST(KilledMidWrite, TheFileHoldsTheOldOrTheNewFolioAndTemporariesDoNotPileUp) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo a = FolioA(path, kEntries), b = FolioB(path, kEntries);
#if defined(_WIN32)
    TempDir ready;  // where the writer says it has started, out of the data file's folder
#endif
    // The two possible files: each folio written over the other, twice to see it is stable.
    ASSERT_EQ(a.WriteDataToFile(), 1);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(b.WriteDataToFile(), 1);
    const auto writeTime = std::chrono::steady_clock::now() - started;
    const std::string bytesB = ReadFile(dir.path("d.xml")), dumpB = ReadBackDump(path);
    ASSERT_EQ(a.WriteDataToFile(), 1);
    const std::string bytesA = ReadFile(dir.path("d.xml")), dumpA = ReadBackDump(path);
    ASSERT_EQ(b.WriteDataToFile(), 1);
    ASSERT_EQ(ReadFile(dir.path("d.xml")), bytesB);
    ASSERT_EQ(a.WriteDataToFile(), 1);
    ASSERT_EQ(ReadFile(dir.path("d.xml")), bytesA);
    ASSERT_NE(bytesA, bytesB);
    ASSERT_NE(dumpA, "read failed");
    ASSERT_NE(dumpB, "read failed");
    ASSERT_NE(dumpA, dumpB);
    // What was written is what is read back.
    ASSERT_EQ(dumpA, FolioDump(a));

    // Kills land anywhere in up to three writes: from the start of the writer, a whole
    // write, the next one.
    const long long spanUs =
        std::min<long long>(1000000, 3 * std::chrono::duration_cast<std::chrono::microseconds>(writeTime).count() + 1);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, spanUs);

    int heldA = 0, heldB = 0, leftTemporary = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        {
#if defined(_WIN32)
            Writer writer(dir.path("d.xml"), ready.path("ready"));
#else
            Writer writer(a, b);
#endif
            ASSERT_TRUE(writer.WaitUntilWriting());
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            ASSERT_TRUE(writer.Kill());
        }

        ASSERT_TRUE(std::filesystem::exists(FsPath(dir.path("d.xml")))) << "no data file is left";
        const std::string bytes = ReadFile(dir.path("d.xml"));
        const bool isA = bytes == bytesA, isB = bytes == bytesB;
        ASSERT_TRUE(isA || isB) << "a torn file of " << bytes.size() << " bytes";
        heldA += isA;
        heldB += isB;
        ASSERT_EQ(IsXMLFileValid(path), 1);
        ASSERT_EQ(ReadBackDump(path), isA ? dumpA : dumpB);

        // At most the killed write's temporary; the next save removes it.
        std::vector<std::string> temporaries = Temporaries(dir);
        ASSERT_LE(temporaries.size(), 1u);
        leftTemporary += !temporaries.empty();
        std::vector<std::string> expected{"d.xml"};
        expected.insert(expected.begin(), temporaries.begin(), temporaries.end());
        ASSERT_EQ(dir.list(), expected);
    }

    // One more save, and nothing but the data file is left.
    ASSERT_EQ(a.WriteDataToFile(), 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
    EXPECT_EQ(ReadFile(dir.path("d.xml")), bytesA);

    std::printf("[ kills    ] %d survived: %d left the old or first folio, %d the other; %d left a temporary\n", kKills,
                heldA, heldB, leftTemporary);
    RecordProperty("kills", kKills);
    RecordProperty("kills_left_temporary", leftTemporary);
}

#if !defined(_WIN32)
// A process killed during the first write of a new data file leaves no data file or the
// whole new one: never an empty file under the name, which every other program would see.
TEST(KilledMidWrite, AFirstWriteLeavesNoFileOrTheWholeOne) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo a = FolioA(path, kEntries);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(a.WriteDataToFile(), 1);
    const auto writeTime = std::chrono::steady_clock::now() - started;
    const std::string bytesA = ReadFile(dir.path("d.xml"));
    const std::string dumpA = ReadBackDump(path);

    const long long spanUs =
        std::min<long long>(1000000, 2 * std::chrono::duration_cast<std::chrono::microseconds>(writeTime).count() + 1);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, spanUs);

    int none = 0, whole = 0, empty = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        std::filesystem::remove(FsPath(dir.path("d.xml")));
        ASSERT_EQ(dir.list().size(), Temporaries(dir).size());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                a.WriteDataToFile();
            } catch (...) {
            }
            ::pause();  // killed here at the latest
            ::_exit(3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::vector<std::string> temporaries = Temporaries(dir);
        ASSERT_LE(temporaries.size(), 1u);
        if (!std::filesystem::exists(FsPath(dir.path("d.xml")))) {
            ++none;
            ASSERT_EQ(dir.list(), temporaries);
        } else if (ReadFile(dir.path("d.xml")).empty()) {
            ++empty;
            ADD_FAILURE() << "an empty file is left under the name";
        } else {
            ++whole;
            ASSERT_TRUE(ReadFile(dir.path("d.xml")) == bytesA) << "a torn first write";
        }
        // The next write makes the whole file, keeps no copy and leaves nothing else.
        ASSERT_EQ(a.WriteDataToFile(), 1);
        ASSERT_TRUE(ReadFile(dir.path("d.xml")) == bytesA);
        ASSERT_EQ(ReadBackDump(path), dumpA);
        ASSERT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
    }
    std::printf("[ kills    ] %d first writes killed: %d left no file, %d the whole file, %d an empty file\n",
                kKills, none, whole, empty);
    RecordProperty("first_write_kills", kKills);
    RecordProperty("first_write_kills_left_empty", empty);
}
#endif
