// The in-place save's failures, made through the calls it is given: what the file holds
// after, and whether the reason told says truly what became of the old content.
#include "in_place_save.h"
#include "last_failure.h"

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
};

d::InPlaceCalls Calls(const std::string& path, const Faults& f) {
    d::InPlaceCalls c;
    c.open = [path] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); };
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
    } specs[] = {
        {"room partly reserved", {true, 0, false}, "the new content does not fit; the data file was left as it was", true},
        {"flush fails, old bytes put back", {false, 1, false},
         "the data file could not be written; its old content was put back", true},
        {"flush fails, the file keeps the new length", {false, 1, true},
         "the data file could not be written, nor its old content put back", false},
    };
    realOps = d::CurrentFileOps();
    d::FileOps ops = realOps;
    ops.fsync = &FailingFsync;
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.what);
        TempDir dir;
        WriteFile(dir.path("d.xml"), old);
        fsyncFailures = spec.faults.fsyncFailures;
        d::ClearFailure();
        const bool saved = d::SaveInPlace(
            ops, dir.path("d.xml"),
            [&](d::SaveOutput& out) {
                out.Write(bytes.data(), bytes.size());
                return true;
            },
            nullptr, Calls(dir.path("d.xml"), spec.faults));
        EXPECT_FALSE(saved);
        EXPECT_EQ(d::LastFailure().cause, d::FailureCause::kDiskRefused);
        EXPECT_EQ(d::LastFailure().detail, spec.detail);
        EXPECT_EQ(ReadFile(dir.path("d.xml")) == old, spec.oldContentThere) << ReadFile(dir.path("d.xml"));
    }
}

}  // namespace
#endif
