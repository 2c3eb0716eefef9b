// The atomic save, whole-file reads and the copy of an unreadable file, with every
// system call of a save made to fail in turn through the FileOps seam.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/data_file_lock.h"
#include "files/last_failure.h"
#include "files/read_to_end.h"
#include "files/temp_names.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#endif

using kestrix::detail::CurrentFileOps;
using kestrix::detail::KeepUnreadableCopy;
using kestrix::detail::ReadWholeFile;
using kestrix::detail::ResetFileOps;
using kestrix::detail::SaveFileAtomically;
using kestrix::test::CurrentProcessId;
using kestrix::test::DeadProcessId;
using kestrix::test::FileExists;
using kestrix::test::FsPath;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// The name a save of d.xml by a process of this host and namespace with id pid gives its temporary.
std::string TempOf(int pid, const std::string& name = "d.xml") {
    kestrix::detail::TempOrigin origin = kestrix::detail::ThisProcess();
    origin.pid = static_cast<std::uint64_t>(pid);
    return kestrix::detail::TempName(kestrix::detail::TempPrefix(name), origin, 0x0123456789abcdefull);
}

// Windows moves the new file in with write-through: no folder is opened and flushed after.
#if defined(_WIN32)
constexpr bool kFlushesFolder = false;
#else
constexpr bool kFlushesFolder = true;
#endif

// Which call fails, and how. Calls are counted per operation from 1.
enum Op { kOpen, kWrite, kFsync, kClose, kRename, kUnlink, kOps };
const char* const kOpNames[kOps] = {"open", "write", "fsync", "close", "rename", "unlink"};

enum class WriteFault { kError, kShortThenZero, kShortThenNoSpace };

struct Injection {
    Op op = kOps;
    int at = 0;
    int error = EIO;
    WriteFault write = WriteFault::kError;
    int calls[kOps] = {};
    std::vector<std::string> log;  // every call, in order
    bool unlinkFails = false;      // independent of the above: every unlink fails
    kestrix::detail::FileOps real{};  // what the fakes call when they do not fail
};
Injection g;

bool Hit(Op op) {
    g.log.push_back(kOpNames[op]);
    return ++g.calls[op] == g.at && g.op == op;
}

int FakeOpen(const char* path, int flags, mode_t mode) {
    if (Hit(kOpen)) {
        errno = g.error;
        return -1;
    }
    return g.real.open(path, flags, mode);
}

ssize_t FakeWrite(int fd, const void* buf, size_t n) {
    if (g.op == kWrite && g.write != WriteFault::kError && g.calls[kWrite] + 1 >= g.at) {
        // A short write first, then no progress.
        g.log.push_back("write");
        if (++g.calls[kWrite] == g.at) return g.real.write(fd, buf, n < 3 ? n : 3);
        if (g.write == WriteFault::kShortThenZero) return 0;
        errno = ENOSPC;
        return -1;
    }
    if (Hit(kWrite)) {
        errno = g.error;
        return -1;
    }
    return g.real.write(fd, buf, n);
}

int FakeFsync(int fd) {
    if (Hit(kFsync)) {
        errno = g.error;
        return -1;
    }
    return g.real.fsync(fd);
}

int FakeClose(int fd) {
    if (Hit(kClose)) {
        g.real.close(fd);  // the descriptor is gone either way, as on Linux
        errno = g.error;
        return -1;
    }
    return g.real.close(fd);
}

int FakeRename(const char* from, const char* to) {
    if (Hit(kRename)) {
        errno = g.error;
        return -1;
    }
    return g.real.rename(from, to);
}

int FakeUnlink(const char* path) {
    if (Hit(kUnlink) || g.unlinkFails) {
        errno = g.error;
        return -1;
    }
    return g.real.unlink(path);
}

class FileIo : public ::testing::Test {
protected:
    void SetUp() override { Inject(kOps, 0); }
    void TearDown() override { ResetFileOps(); }

    static void Inject(Op op, int at, int error = EIO, WriteFault write = WriteFault::kError) {
        g = Injection{};
        g.op = op;
        g.at = at;
        g.error = error;
        g.write = write;
        ResetFileOps();
        g.real = CurrentFileOps();
        kestrix::detail::FileOps& ops = CurrentFileOps();
        ops.open = &FakeOpen;
        ops.write = &FakeWrite;
        ops.fsync = &FakeFsync;
        ops.close = &FakeClose;
        ops.rename = &FakeRename;
        ops.unlink = &FakeUnlink;
    }

#if !defined(_WIN32)
    static mode_t Mode(const std::string& path) {
        struct stat st{};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
#endif

    static std::string Stamp(std::time_t t) {
        std::tm utc{};
#if defined(_WIN32)
        ::gmtime_s(&utc, &t);
#else
        ::gmtime_r(&t, &utc);
#endif
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
        return buf;
    }
};

struct Step {
    const char* name;
    Op op;
    int at;
    WriteFault write;
};
// Every step of a save before the rename. A save of a few bytes makes one write.
const Step kSteps[] = {
    {"open of the temporary", kOpen, 1, WriteFault::kError},
    {"write", kWrite, 1, WriteFault::kError},
    {"short write, then no progress", kWrite, 1, WriteFault::kShortThenZero},
    {"short write, then ENOSPC", kWrite, 1, WriteFault::kShortThenNoSpace},
    {"fsync of the temporary", kFsync, 1, WriteFault::kError},
    {"close of the temporary", kClose, 1, WriteFault::kError},
    {"rename over the target", kRename, 1, WriteFault::kError},
};

}  // namespace

TEST_F(FileIo, SaveMakesItsSystemCallsThroughTheSeamInOrder) {
    TempDir dir;
    ASSERT_TRUE(SaveFileAtomically(dir.path("d.xml"), "new bytes"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "new bytes");
    Names calls = {"open", "write", "fsync", "close", "rename"};
    if (kFlushesFolder) calls.insert(calls.end(), {"open", "fsync", "close"});
    EXPECT_EQ(g.log, calls);
    EXPECT_EQ(dir.list(), Names{"d.xml"});
}

TEST_F(FileIo, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
    for (bool existing : {true, false}) {
        for (const Step& s : kSteps) {
            SCOPED_TRACE(std::string(s.name) + (existing ? ", existing file" : ", new file"));
            TempDir dir;
            if (existing) WriteFile(dir.path("d.xml"), "old bytes");
            Inject(s.op, s.at, EIO, s.write);
            EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "new bytes that are longer"));
            EXPECT_EQ(g.calls[s.op], s.at + (s.write == WriteFault::kError ? 0 : 1)) << "the fault was reached";
            if (existing) {
                EXPECT_EQ(ReadFile(dir.path("d.xml")), "old bytes");
                EXPECT_EQ(dir.list(), Names{"d.xml"});
            } else {
                EXPECT_EQ(dir.list(), Names{});
            }
        }
    }
}

// The save tells why it failed itself, from the error of the step that failed, and leaves
// that error in errno: no caller has to classify it after cleanup calls.
TEST_F(FileIo, AFailedSaveRecordsTheCauseOfTheStepThatFailed) {
    namespace d = kestrix::detail;
    const struct {
        Op op;
        int error;
        d::FailureCause cause;
    } examples[] = {
        {kOpen, EROFS, d::FailureCause::kReadOnlyFileSystem},
        {kOpen, ENOENT, d::FailureCause::kNoSuchFile},
        {kWrite, ENOSPC, d::FailureCause::kDiskRefused},
        {kFsync, EIO, d::FailureCause::kDiskRefused},
        {kRename, EACCES, d::FailureCause::kNotWritable},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(std::string(kOpNames[example.op]) + " fails with " + std::to_string(example.error));
        TempDir dir;
        WriteFile(dir.path("d.xml"), "old bytes");
        Inject(example.op, 1, example.error);
        d::ClearFailure();
        EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "new bytes"));
        EXPECT_EQ(errno, example.error);
        EXPECT_EQ(d::LastFailure().cause, example.cause);
        EXPECT_EQ(d::LastFailure().systemError, example.error);
        EXPECT_EQ(d::LastFailure().path, dir.path("d.xml"));
    }
}

TEST_F(FileIo, AFailedFolderFlushReportsFailureAfterTheNewContentIsInPlace) {
    if (!kFlushesFolder) GTEST_SKIP() << "Windows flushes the move itself (write-through); no folder is flushed";
    TempDir dir;
    WriteFile(dir.path("d.xml"), "old");
    Inject(kFsync, 2);  // the first fsync is the temporary's, the second the folder's
    EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "new"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "new");
    EXPECT_EQ(dir.list(), Names{"d.xml"});

    // A folder that cannot be opened for the flush is taken as it is.
    Inject(kOpen, 2);
    EXPECT_TRUE(SaveFileAtomically(dir.path("d.xml"), "newer"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "newer");
}

TEST_F(FileIo, AFailedCleanupLeavesTheTemporaryButNeverTheTarget) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "old");
    Inject(kWrite, 1);
    g.unlinkFails = true;
    EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "new"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "old");
    Names names = dir.list();
    ASSERT_EQ(names.size(), 2u);
    const std::string mine = TempOf(CurrentProcessId());
    EXPECT_EQ(names[0].substr(0, mine.size() - 16), mine.substr(0, mine.size() - 16)) << names[0];
}

namespace {

// Bytes that show where a piece went missing or was doubled.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// A content that hands bytes out in pieces of piece bytes.
kestrix::detail::SaveContent InPieces(const std::string& bytes, std::size_t piece) {
    return [&bytes, piece](kestrix::detail::SaveOutput& out) {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            out.Write(bytes.data() + at, std::min(piece, bytes.size() - at));
        return true;
    };
}

}  // namespace

TEST_F(FileIo, AStreamedSaveGathersSmallPiecesIntoFewWrites) {
    struct Case {
        std::size_t size, piece;
    } cases[] = {{0, 1}, {1, 1}, {5000, 7}, {16384, 16384}, {16385, 100}, {1 << 20, 100}, {1 << 20, 1 << 20},
                 {3000000, 10240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + std::to_string(c.piece));
        TempDir dir;
        WriteFile(dir.path("d.xml"), "old");
        Inject(kOps, 0);
        const std::string bytes = Pattern(c.size);
        ASSERT_TRUE(SaveFileAtomically(dir.path("d.xml"), InPieces(bytes, c.piece)));
        EXPECT_TRUE(ReadFile(dir.path("d.xml")) == bytes) << "the file is not the content";
        EXPECT_LE(g.calls[kWrite], static_cast<int>(c.size / 16384 + 1));
        EXPECT_EQ(dir.list(), Names{"d.xml"});
    }
}

TEST_F(FileIo, AFailureInTheMiddleOfAStreamedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string bytes = Pattern(3000000);
    struct Case {
        const char* name;
        Op op;
        int at;
        WriteFault write;
        int error;  // what errno says after the save
    } cases[] = {
        {"first write", kWrite, 1, WriteFault::kError, EIO},
        {"a write in the middle", kWrite, 4, WriteFault::kError, EIO},
        {"a short write in the middle, then no space", kWrite, 4, WriteFault::kShortThenNoSpace, ENOSPC},
        {"a short write in the middle, then no progress", kWrite, 4, WriteFault::kShortThenZero, ENOSPC},
        {"fsync after the last write", kFsync, 1, WriteFault::kError, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path("d.xml"), "old bytes");
        Inject(c.op, c.at, EIO, c.write);
        errno = 0;
        EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), InPieces(bytes, 10240)));
        EXPECT_EQ(errno, c.error) << "the first failure is the one reported";
        EXPECT_GE(g.calls[c.op], c.at) << "the fault was reached";
        if (c.op == kWrite) {
            EXPECT_LE(g.calls[kWrite], c.at + 1) << "writes went on after the failure";
        }
        EXPECT_EQ(g.calls[kRename], 0);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), "old bytes");
        EXPECT_EQ(dir.list(), Names{"d.xml"});
    }
}

TEST_F(FileIo, AContentThatFailsAbandonsTheSaveAlsoInPlace) {
    const std::string bytes = Pattern(100000);
    for (bool inPlace : {false, true}) {
        // Half of the content made, then a failure: an answer of false or an exception.
        for (bool raises : {false, true}) {
            SCOPED_TRACE(std::string(inPlace ? "in place" : "through a temporary") + (raises ? ", raises" : ", false"));
            TempDir dir;
            WriteFile(dir.path("d.xml"), "old bytes");
            Inject(kOpen, inPlace ? 1 : 0, EACCES);  // a temporary that may not be made
            auto content = [&](kestrix::detail::SaveOutput& out) {
                out.Write(bytes.data(), bytes.size() / 2);
                if (raises) throw std::runtime_error("no more");
                return false;
            };
            if (raises) {
                EXPECT_THROW(SaveFileAtomically(dir.path("d.xml"), content), std::runtime_error);
            } else {
                errno = 0;
                EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), content));
                EXPECT_EQ(errno, ECANCELED);
            }
            EXPECT_EQ(g.calls[kRename], 0);
            EXPECT_EQ(ReadFile(dir.path("d.xml")), "old bytes");
            EXPECT_EQ(dir.list(), Names{"d.xml"});
        }
    }
}

TEST(VersionHash, PiecesGiveTheVersionOfTheWhole) {
    const std::string bytes = Pattern(1000);
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u}) {
        for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 1000u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
            kestrix::detail::VersionHash hash;
            for (std::size_t at = 0; at < size; at += piece) hash.Add(bytes.data() + at, std::min(piece, size - at));
            EXPECT_EQ(hash.Result(), kestrix::detail::VersionOf(std::string_view(bytes).substr(0, size)));
        }
    }
    // One changed byte, or the same bytes with one more, is another version.
    std::string other = bytes;
    other[500] ^= 1;
    EXPECT_NE(kestrix::detail::VersionOf(other).hash, kestrix::detail::VersionOf(bytes).hash);
    EXPECT_NE(kestrix::detail::VersionOf(bytes + '\0'), kestrix::detail::VersionOf(bytes));
    // Every one-bit change anywhere in a text, and every pair of blocks swapped, is another
    // version; so is a text ending in zero bytes against the same text cut short.
    const std::string text = Pattern(100);
    const auto original = kestrix::detail::VersionOf(text).hash;
    for (std::size_t at = 0; at < text.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = text;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            EXPECT_NE(kestrix::detail::VersionOf(changed).hash, original) << at << " " << bit;
        }
    const std::string swapped = text.substr(16, 16) + text.substr(0, 16) + text.substr(32);
    EXPECT_NE(kestrix::detail::VersionOf(swapped).hash, original);
    EXPECT_NE(kestrix::detail::VersionOf(std::string(32, '\0')), kestrix::detail::VersionOf(std::string(31, '\0')));
}

TEST_F(FileIo, NewFileFollowsTheUmaskAndExistingFileKeepsItsMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no permission bits or umask: a save keeps the old file's access rules (WidePaths)";
#else
    TempDir dir;
    mode_t previous = ::umask(027);
    EXPECT_TRUE(SaveFileAtomically(dir.path("new.xml"), "x"));
    ::umask(previous);
    EXPECT_EQ(Mode(dir.path("new.xml")), 0640u);

    for (mode_t mode : {0600u, 0604u, 0664u, 0620u, 02644u}) {
        SCOPED_TRACE(mode);
        WriteFile(dir.path("old.xml"), "old");
        ASSERT_EQ(::chmod(dir.path("old.xml").c_str(), mode), 0);
        EXPECT_TRUE(SaveFileAtomically(dir.path("old.xml"), "new"));
        EXPECT_EQ(Mode(dir.path("old.xml")), mode);
        EXPECT_EQ(ReadFile(dir.path("old.xml")), "new");
    }
#endif
}

TEST_F(FileIo, ExistingFileKeepsItsOwnerWhereThatIsAllowed) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no POSIX owner: a save keeps the old file's access rules (WidePaths)";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to someone else";
    TempDir dir;
    WriteFile(dir.path("d.xml"), "old");
    ASSERT_EQ(::chown(dir.path("d.xml").c_str(), 4321, 4322), 0);
    EXPECT_TRUE(SaveFileAtomically(dir.path("d.xml"), "new"));
    struct stat st{};
    ASSERT_EQ(::stat(dir.path("d.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
#endif
}

// CI runs as root, for whom access() says yes to every file: the mode bits decide. On
// Windows chmod() without the write bit sets the read-only attribute, which holds for
// administrators too.
TEST_F(FileIo, AFileWithoutWriteBitsIsNeverReplacedAlsoForRoot) {
    for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}, mode_t{0000}}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir.path("d.xml"), "old");
        ASSERT_EQ(::chmod(dir.path("d.xml").c_str(), mode), 0);
        EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "new"));
        ASSERT_EQ(::chmod(dir.path("d.xml").c_str(), 0644), 0);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), "old");
        EXPECT_EQ(dir.list(), Names{"d.xml"});
        EXPECT_EQ(g.log, Names{}) << "nothing was even tried";
    }
}

TEST_F(FileIo, ASymlinkedPathWritesThroughAndKeepsTheLink) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links on Windows need a privilege that tests do not have";
#else
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.path("sub").c_str(), 0755), 0);
    WriteFile(dir.path("sub/real.xml"), "old");
    ::chmod(dir.path("sub/real.xml").c_str(), 0600);
    ASSERT_EQ(::symlink("sub/real.xml", dir.path("link.xml").c_str()), 0);    // relative to the link's folder
    ASSERT_EQ(::symlink("link.xml", dir.path("chain.xml").c_str()), 0);       // a link to a link
    ASSERT_EQ(::symlink(dir.path("sub/real.xml").c_str(), dir.path("sub/abs.xml").c_str()), 0);
    ASSERT_EQ(::symlink("../sub/new.xml", dir.path("sub/dangling.xml").c_str()), 0);

    struct Case {
        const char* link;
        const char* target;
    } cases[] = {{"link.xml", "sub/real.xml"},
                 {"chain.xml", "sub/real.xml"},
                 {"sub/abs.xml", "sub/real.xml"},
                 {"sub/dangling.xml", "sub/new.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string bytes = std::string("through ") + c.link;
        EXPECT_TRUE(SaveFileAtomically(dir.path(c.link), bytes));
        struct stat st{};
        ASSERT_EQ(::lstat(dir.path(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_EQ(ReadFile(dir.path(c.target)), bytes);
    }
    EXPECT_EQ(Mode(dir.path("sub/real.xml")), 0600u);
    EXPECT_EQ(dir.list(), (Names{"chain.xml", "link.xml", "sub"}));

    ASSERT_EQ(::symlink("loop2.xml", dir.path("loop1.xml").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.xml", dir.path("loop2.xml").c_str()), 0);
    EXPECT_FALSE(SaveFileAtomically(dir.path("loop1.xml"), "x"));
#endif
}

// The rename gives the path a new file: other hard links keep the old content.
TEST_F(FileIo, AHardLinkedFileIsReplacedUnderThisNameOnly) {
    TempDir dir;
    WriteFile(dir.path("a.xml"), "old");
    std::error_code ec;
    fs::create_hard_link(FsPath(dir.path("a.xml")), FsPath(dir.path("b.xml")), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(SaveFileAtomically(dir.path("a.xml"), "new"));
    EXPECT_EQ(ReadFile(dir.path("a.xml")), "new");
    EXPECT_EQ(ReadFile(dir.path("b.xml")), "old");
}

TEST_F(FileIo, WhatCannotBeAFileTargetIsRefused) {
    TempDir dir;
    ASSERT_TRUE(fs::create_directory(FsPath(dir.path("folder.xml"))));
    std::vector<std::string> paths = {dir.path("folder.xml"), dir.path("missing/d.xml"), std::string(), dir.path("") + "/"};
    Names left = {"folder.xml"};
#if !defined(_WIN32)  // Windows has no named pipes in the file system
    ASSERT_EQ(::mkfifo(dir.path("fifo.xml").c_str(), 0644), 0);
    paths.push_back(dir.path("fifo.xml"));
    left.insert(left.begin(), "fifo.xml");
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SaveFileAtomically(path, "x"));
    }
    EXPECT_EQ(dir.list(), left);
}

TEST_F(FileIo, OnlyTemporariesThatAreCertainlyDeadAreRemoved) {
    TempDir dir;
    kestrix::detail::TempOrigin other = kestrix::detail::ThisProcess();
    other.host = "another-host";
    kestrix::detail::TempOrigin otherSpace = kestrix::detail::ThisProcess();
    otherSpace.space += 1;
    otherSpace.pid = static_cast<std::uint64_t>(DeadProcessId());
    other.pid = static_cast<std::uint64_t>(DeadProcessId());
    const std::string prefix = kestrix::detail::TempPrefix("d.xml");
    const std::string legacy = prefix + std::to_string(DeadProcessId()) + ".0123456789abcdef";
    // Here a free lock tells that the save which made a temporary is gone, whatever host or
    // namespace of process ids it names: the folder is on a local disk, so every lock on it
    // is this system's. Windows tells by the open file alone, and waits for old age.
#if defined(_WIN32)
    constexpr bool kByLock = false;
#else
    constexpr bool kByLock = true;
#endif
    struct Case {
        std::string name;
        bool old;       // last written long before any save could still be running
        bool locked;    // a live open file locks it
        bool removed;
    };
    std::vector<Case> cases = {
        {TempOf(DeadProcessId()), false, false, true},        // this host and namespace, process gone
        {TempOf(CurrentProcessId()), false, false, false},    // a save still running
        {TempOf(DeadProcessId(), "e.xml"), false, false, false},  // another file's
        {kestrix::detail::TempName(prefix, other, 1), false, false, kByLock},  // another machine's, recent
        {kestrix::detail::TempName(prefix, other, 2), true, false, true},    // another machine's, old
        {kestrix::detail::TempName(prefix, otherSpace, 3), false, false, kByLock},  // a container's, recent
        {kestrix::detail::TempName(prefix, otherSpace, 4), true, true, false},    // old, but its save holds it
        {kestrix::detail::TempName(prefix, otherSpace, 5), false, true, false},   // recent, its save holds it
        {legacy, false, false, false},                         // an earlier version's name: no host
        {prefix + "1.0123456789abcdef", true, false, true},  // an earlier version's, old and not locked
        {prefix + std::to_string(DeadProcessId()) + ".notatag", true, false, false},  // not ours
        {prefix + std::to_string(DeadProcessId()), true, false, false},               // not ours
    };
#if defined(_WIN32)
    // Windows: a live save keeps its temporary open without delete sharing instead of a lock.
    cases.erase(cases.begin() + 6, cases.begin() + 8);
#endif
    std::vector<int> holders;
    for (const Case& c : cases) {
        WriteFile(dir.path(c.name), "stray");
#if !defined(_WIN32)
        if (c.old) {
            struct timeval times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
            ASSERT_EQ(::utimes(dir.path(c.name).c_str(), times), 0);
        }
        if (c.locked) {
            int fd = ::open(dir.path(c.name).c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(kestrix::detail::TryLockFile(fd, true), 1);
            holders.push_back(fd);
        }
#else
        if (c.old) {
            auto when = fs::file_time_type::clock::now() - std::chrono::hours(2);
            fs::last_write_time(FsPath(dir.path(c.name)), when);
        }
#endif
    }
    WriteFile(dir.path("d.xml"), "old");
    EXPECT_TRUE(SaveFileAtomically(dir.path("d.xml"), "new"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(dir.path(c.name)), !c.removed);
    }
#if !defined(_WIN32)
    for (int fd : holders) ::close(fd);
#endif

    // A stray that cannot be removed does not stop the save.
    WriteFile(dir.path(cases[0].name), "stray");
    g.unlinkFails = true;
    EXPECT_TRUE(SaveFileAtomically(dir.path("d.xml"), "newer"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "newer");
    EXPECT_TRUE(FileExists(dir.path(cases[0].name)));
}

TEST_F(FileIo, ReadWholeFileSaysWhyItCannotRead) {
    TempDir dir;
    WriteFile(dir.path("a"), std::string("x\0y", 3));
    ASSERT_TRUE(fs::create_directory(FsPath(dir.path("folder"))));
    struct Case {
        std::string path;
        bool ok;
        int err;
        std::string bytes;
    } cases[] = {{dir.path("a"), true, 0, std::string("x\0y", 3)},
                 {dir.path("missing"), false, ENOENT, ""},
                 {dir.path("folder"), false, EISDIR, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "stale";
        int err = -1;
        EXPECT_EQ(ReadWholeFile(c.path, out, err), c.ok);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST_F(FileIo, UnreadableCopyIsNamedByTheUtcTimeBesideTheFile) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<VORLA><broken>");
#if !defined(_WIN32)
    ASSERT_EQ(::chmod(dir.path("d.xml").c_str(), 0640), 0);
#endif
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(KeepUnreadableCopy(dir.path("d.xml")));
    std::time_t after = std::time(nullptr);
    Names names = dir.list();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "d.xml");
    bool named = false;
    for (std::time_t t = before; t <= after; ++t) named = named || names[1] == "d.xml.unreadable-" + Stamp(t);
    EXPECT_TRUE(named) << names[1];
    EXPECT_EQ(ReadFile(dir.path(names[1])), "<VORLA><broken>");
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "<VORLA><broken>");
#if !defined(_WIN32)  // on Windows the copy has the folder's inherited security
    EXPECT_EQ(Mode(dir.path(names[1])), 0640u) << "readable by whoever could read the original";
#endif
    Names calls = {"open", "write", "fsync", "close"};
    if (kFlushesFolder) calls.insert(calls.end(), {"open", "fsync", "close"});
    EXPECT_EQ(g.log, calls);
}

TEST_F(FileIo, UnreadableCopyNeverOverwritesAnEarlierOne) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "now");
    // Earlier copies under this second and the next, and a "-2" for each.
    std::time_t now = std::time(nullptr);
    Names earlier;
    for (std::time_t t = now; t <= now + 1; ++t) {
        earlier.push_back("d.xml.unreadable-" + Stamp(t));
        earlier.push_back("d.xml.unreadable-" + Stamp(t) + "-2");
    }
    for (const std::string& e : earlier) WriteFile(dir.path(e), "earlier");
    ASSERT_TRUE(KeepUnreadableCopy(dir.path("d.xml")));
    for (const std::string& e : earlier) EXPECT_EQ(ReadFile(dir.path(e)), "earlier") << e;
    Names names = dir.list();
    ASSERT_EQ(names.size(), earlier.size() + 2);
    std::string made;
    for (const std::string& n : names)
        if (n != "d.xml" && std::find(earlier.begin(), earlier.end(), n) == earlier.end()) made = n;
    EXPECT_TRUE(made == "d.xml.unreadable-" + Stamp(now) + "-3" || made == "d.xml.unreadable-" + Stamp(now + 1) + "-3")
        << made;
    EXPECT_EQ(ReadFile(dir.path(made)), "now");
}

TEST_F(FileIo, AFailedUnreadableCopyLeavesNothingBehind) {
    struct Case {
        const char* name;
        Op op;
    } cases[] = {{"open", kOpen}, {"write", kWrite}, {"fsync", kFsync}, {"close", kClose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path("d.xml"), "broken");
        Inject(c.op, 1);
        EXPECT_FALSE(KeepUnreadableCopy(dir.path("d.xml")));
        EXPECT_EQ(dir.list(), Names{"d.xml"});
        EXPECT_EQ(ReadFile(dir.path("d.xml")), "broken");
    }
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(KeepUnreadableCopy(dir.path("missing.xml")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dir.list(), Names{});
#if !defined(_WIN32)
    // errno says why the read failed, also where the calls after the read succeeded.
    fs::create_directory(FsPath(dir.path("folder.xml")));
    errno = 0;
    EXPECT_FALSE(KeepUnreadableCopy(dir.path("folder.xml")));
    EXPECT_EQ(errno, EISDIR);
#endif
}

TEST_F(FileIo, AFileThatGrowsWhileItIsReadIsReadAsItWasWhenOpened) {
    // The reader is given the size at open; the file goes on growing (to twice that, so that
    // a reader that reads to the end stops too).
    struct Case {
        std::size_t size;
        std::size_t chunk;  // what each read call hands out at most
    } cases[] = {{0, 7}, {1, 7}, {65536, 65536}, {65537, 1000}, {200000, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string out;
        int err = -1;
        std::size_t calls = 0, handed = 0;
        ASSERT_TRUE(kestrix::detail::ReadToEnd(out, c.size, err, [&](char* buf, std::size_t size, std::size_t& got) {
            ++calls;
            got = std::min({size, c.chunk, 2 * c.size + 1 - handed});
            handed += got;
            std::fill(buf, buf + got, 'g');
            return true;
        }));
        EXPECT_EQ(err, 0);
        EXPECT_EQ(out, std::string(c.size, 'g'));
        EXPECT_LE(calls, c.size / std::min<std::size_t>(c.chunk, 65536) + 1);
    }
}

#if !defined(_WIN32)
TEST_F(FileIo, ALockMovesToTheNewFileWithTheSaveAndEndsWithItsHolder) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "old");
    auto lockedElsewhere = [&] {
        int fd = ::open(dir.path("d.xml").c_str(), O_RDWR);
        int got = kestrix::detail::TryLockFile(fd, true);
        ::close(fd);
        return got == 0;
    };
    {
        kestrix::detail::DataFileLock lock(dir.path("d.xml"), kestrix::detail::DataFileLock::Mode::kExclusive,
                                       kestrix::detail::DataFileLock::IfMissing::kLockNothing);
        ASSERT_TRUE(lock.Held());
        EXPECT_TRUE(lockedElsewhere());
        std::string bytes;
        int err = 0;
        ASSERT_TRUE(ReadWholeFile(dir.path("d.xml"), bytes, err));
        EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf("old"));
        ASSERT_TRUE(SaveFileAtomically(dir.path("d.xml"), "new"));
        EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf("new"));
        EXPECT_TRUE(lockedElsewhere()) << "the new file is not locked";
        // In place, too, where no temporary may be made: the lock stays on the same file.
        Inject(kOpen, 1, EACCES);
        ASSERT_TRUE(SaveFileAtomically(dir.path("d.xml"), "newer, in place"));
        EXPECT_EQ(ReadFile(dir.path("d.xml")), "newer, in place");
        EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf("newer, in place"));
        EXPECT_TRUE(lockedElsewhere());
        // A streamed save: the version is of the bytes the file now holds.
        Inject(kOps, 0);
        const std::string streamed = Pattern(1000003);
        ASSERT_TRUE(SaveFileAtomically(dir.path("d.xml"), InPieces(streamed, 4099)));
        EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf(ReadFile(dir.path("d.xml"))));
        EXPECT_EQ(lock.Version().size, streamed.size());
    }
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(dir.list(), Names{"d.xml"});
}

TEST_F(FileIo, ASaveUnderALockNeverOverwritesAFileThatWasReplacedBehindIt) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "old");
    kestrix::detail::DataFileLock lock(dir.path("d.xml"), kestrix::detail::DataFileLock::Mode::kExclusive,
                                       kestrix::detail::DataFileLock::IfMissing::kLockNothing);
    ASSERT_TRUE(lock.Held());
    // A program that takes no lock puts its own file under the name.
    WriteFile(dir.path("other"), "theirs");
    ASSERT_EQ(::rename(dir.path("other").c_str(), dir.path("d.xml").c_str()), 0);
    EXPECT_FALSE(SaveFileAtomically(dir.path("d.xml"), "mine"));
    EXPECT_EQ(ReadFile(dir.path("d.xml")), "theirs");
    EXPECT_EQ(dir.list(), Names{"d.xml"});
}
#endif
