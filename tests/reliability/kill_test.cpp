// A process killed at any moment of a folio write leaves a data file that loads and holds
// either the folio before the write or the one being written, and no pile of temporaries.
#include "reliability.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

using kestrix::test::FolioA;
using kestrix::test::FolioB;
using kestrix::test::FolioDump;
using kestrix::test::ReadBackDump;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::Temporaries;

#if !defined(_WIN32)
namespace {

constexpr int kEntries = 200;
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

}  // namespace
#endif

TEST(KilledMidWrite, TheFileHoldsTheOldOrTheNewFolioAndTemporariesDoNotPileUp) {
#if defined(_WIN32)
    GTEST_SKIP() << "the writer is a forked child, and Windows has no fork";
#else
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo a = FolioA(path, kEntries), b = FolioB(path, kEntries);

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

    // Kills land anywhere in up to three writes: the fork, a whole write, the next one.
    const long long spanUs =
        std::min<long long>(1000000, 3 * std::chrono::duration_cast<std::chrono::microseconds>(writeTime).count() + 1);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, spanUs);

    int heldA = 0, heldB = 0, leftTemporary = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) WriteForever(a, b);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself: " << status;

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
#endif
}
