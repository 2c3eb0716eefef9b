// The in-place save's failures, made through the calls it is given: what the file holds
// after, and whether the reason told says truly what became of the old content.
#include "files/in_place_save.h"
#include "files/last_failure.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

#if !defined(_WIN32)
namespace {

namespace d = kestrix::detail;

int fsyncFailures = 0;  // the next so many flushes fail
d::FileOps realOps;

int FailingFsync(int fd) {
    if (fsyncFailures > 0) {
        --fsyncFailures;
        errno = EIO;
        return -1;
    }
    return realOps.fsync(fd);
}

struct Faults {
    bool reservePartlyThenFails = false;  // some room is taken, then the disk is full
    int fsyncFailures = 0;
    bool cutDoesNothing = false;  // answers true, the file keeps its length
    int openFails = 0;            // the open fails with this errno
};

d::InPlaceCalls Calls(const std::string& path, const Faults& f) {
    d::InPlaceCalls c;
    c.open = [path, f] {
        if (f.openFails != 0) return (errno = f.openFails, -1);
        return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    };
    c.read = [](int fd, std::string& out) {
        out.clear();
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0) return false;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    };
    c.reserve = [f](int fd, std::uint64_t oldSize, std::uint64_t newSize) {
        if (!f.reservePartlyThenFails) return true;
        (void)::ftruncate(fd, static_cast<off_t>(oldSize + (newSize - oldSize) / 2));
        errno = ENOSPC;
        return false;
    };
    c.rewind = [](int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; };
    c.cut = [f](int fd, std::uint64_t size) { return f.cutDoesNothing || ::ftruncate(fd, static_cast<off_t>(size)) == 0; };
    return c;
}

TEST(InPlaceSave, AFailureLeavesTheOldContentAndSaysWhetherItIsBack) {
    const std::string old = "<old content/>";
    const std::string bytes = "<new content that is longer than the old one/>";
    const struct {
        const char* what;
        Faults faults;
        const char* detail;
        bool oldContentThere;
    } examples[] = {
        {"room partly reserved", {true, 0, false}, "the new content does not fit; the data file was left as it was", true},
        {"flush fails, old bytes put back", {false, 1, false},
         "the data file could not be written; its old content was put back", true},
        {"flush fails, the file keeps the new length", {false, 1, true},
         "the data file could not be written, nor its old content put back", false},
    };
    realOps = d::CurrentFileOps();
    d::FileOps ops = realOps;
    ops.fsync = &FailingFsync;
    for (const auto& example : examples) {
        SCOPED_TRACE(example.what);
        TempDir dir;
        WriteFile(dir.path("d.xml"), old);
        fsyncFailures = example.faults.fsyncFailures;
        d::ClearFailure();
        const bool saved = d::SaveInPlace(
            ops, dir.path("d.xml"),
            [&](d::SaveOutput& out) {
                out.Write(bytes.data(), bytes.size());
                return true;
            },
            nullptr, Calls(dir.path("d.xml"), example.faults));
        EXPECT_FALSE(saved);
        EXPECT_EQ(d::LastFailure().cause, d::FailureCause::kDiskRefused);
        EXPECT_EQ(d::LastFailure().detail, example.detail);
        EXPECT_EQ(ReadFile(dir.path("d.xml")) == old, example.oldContentThere) << ReadFile(dir.path("d.xml"));
    }
}

// The cause is the system's error told as every file operation tells it, not one cause for
// all: a file that may not be opened for writing is not a disk that refused.
TEST(InPlaceSave, TheCauseFollowsTheSystemError) {
    const struct {
        int err;
        d::FailureCause cause;
    } examples[] = {
        {EACCES, d::FailureCause::kNotWritable},
        {EROFS, d::FailureCause::kReadOnlyFileSystem},
        {ENOSPC, d::FailureCause::kDiskRefused},
        {ENOENT, d::FailureCause::kNoSuchFile},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.err);
        TempDir dir;
        WriteFile(dir.path("d.xml"), "<old/>");
        Faults faults;
        faults.openFails = example.err;
        d::ClearFailure();
        EXPECT_FALSE(d::SaveInPlace(
            d::CurrentFileOps(), dir.path("d.xml"),
            [](d::SaveOutput& out) {
                out.Write("<new/>", 6);
                return true;
            },
            nullptr, Calls(dir.path("d.xml"), faults)));
        EXPECT_EQ(d::LastFailure().cause, example.cause);
        EXPECT_EQ(d::LastFailure().systemError, example.err);
        EXPECT_EQ(d::LastFailure().detail, "the data file cannot be opened to be written in place");
        EXPECT_EQ(errno, example.err);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), "<old/>");
    }
}

}  // namespace
#endif
