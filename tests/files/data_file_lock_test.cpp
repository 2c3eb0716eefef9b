// The data-file lock across a save that replaces the file, and the empty file a killed first
// write leaves behind.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/data_file_lock.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using kestrix::detail::DataFileLock;
using kestrix::test::FileExists;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

#if !defined(_WIN32)
namespace {

// A locker that opened the file just before a save put a new one under the name, and locked
// it just after, holds a file no name leads to: it must look again and wait for the new one.
// The moment is short; many saves on a file system in memory (where a flush costs nothing)
// meet it many times.
TEST(DataFileLock, ALockerNeverHoldsTheFileASaveReplacedWhileItWaited) {
    std::string base = "/dev/shm/kestrix-lock-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) GTEST_SKIP() << "no file system in memory";
    const std::string path = base + "/d.xml";
    WriteFile(path, "0");
    std::atomic<bool> done{false};
    std::atomic<int> heldBeside{0}, tries{0};
    {
        DataFileLock holder(path, DataFileLock::Mode::kExclusive, DataFileLock::IfMissing::kLockNothing);
        ASSERT_TRUE(holder.Held());
        std::thread locker([&] {
            while (!done) {
                DataFileLock lock(path, DataFileLock::Mode::kExclusive, DataFileLock::IfMissing::kLockNothing, 0);
                ++tries;
                if (lock.Held()) ++heldBeside;
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int i = 0; std::chrono::steady_clock::now() < until && heldBeside == 0; ++i)
            ASSERT_TRUE(kestrix::detail::SaveFileAtomically(path, std::to_string(i)));
        done = true;
        locker.join();
    }
    EXPECT_EQ(heldBeside, 0) << "of " << tries << " tries, a lock was held beside the holder's";
    ::unlink(path.c_str());
    ::rmdir(base.c_str());
}

// The empty file a lock makes for a new data file is marked by times at the epoch. One that a
// killed first write left is taken over by the next lock that may create the file, and goes
// when that lock saves nothing; an empty file without the mark is someone's and stays.
TEST(DataFileLock, AKilledFirstWritesEmptyFileGoesWithTheLockThatTakesItOver) {
    const struct {
        const char* what;
        bool marked;
        DataFileLock::IfMissing ifMissing;
        bool remains;
    } examples[] = {
        {"marked, a lock that may create", true, DataFileLock::IfMissing::kCreateEmpty, false},
        {"marked, a lock whose save makes the file", true, DataFileLock::IfMissing::kSaveMakesIt, false},
        {"marked, a lock that may not create", true, DataFileLock::IfMissing::kLockNothing, true},
        {"not marked", false, DataFileLock::IfMissing::kCreateEmpty, true},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.what);
        TempDir dir;
        const std::string path = dir.path("d.xml");
        WriteFile(path, "");
        if (example.marked) {
            const struct timespec epoch[2] = {{0, 0}, {0, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), epoch, 0), 0);
        }
        {
            DataFileLock lock(path, DataFileLock::Mode::kExclusive, example.ifMissing);
            ASSERT_TRUE(lock.Held());
        }
        EXPECT_EQ(FileExists(path), example.remains);
    }
}

}  // namespace
#endif
