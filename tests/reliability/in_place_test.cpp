// The in-place save (a folder where the user may not create files, holding a data file he
// may write) under every failure it can meet: a full disk, a file-size limit and an I/O
// error. A write that answers 0 leaves the file as it was, byte for byte, and a later write
// once the cause is gone succeeds.
#include "reliability/reliability.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kestrix::test;

namespace {

using Names = std::vector<std::string>;

#if !defined(_WIN32)

// A folder "locked" in base that only root may create files in, holding d.xml (which anyone
// may write) with bytes.
void MakeLockedFolder(const std::string& base, const std::string& bytes) {
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    const std::string locked = base + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    WriteFile(locked + "/d.xml", bytes);
    ASSERT_EQ(::chmod((locked + "/d.xml").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
}

void Unlock(const std::string& base) { ::chmod((base + "/locked").c_str(), 0755); }

// A small file system of its own, mounted while this lives; ok() false where that cannot be done.
class SmallDisk {
public:
    explicit SmallDisk(const TempDir& dir, const char* size) : at_(dir.path("disk")) {
        if (::chmod(dir.path().c_str(), 0755) != 0 || ::mkdir(at_.c_str(), 0755) != 0) return;
        const std::string options = std::string("size=") + size + ",mode=0755";
        ok_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return at_; }

    // Fills what is left of the disk with a file of root's; false when the disk did not fill.
    bool Fill() {
        const std::string filler = at_ + "/filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::string block(4096, 'f');
        bool full = false;
        for (int i = 0; i < 1 << 20 && !full; ++i)
            if (::write(fd, block.data(), block.size()) < 0) full = errno == ENOSPC;
        for (int i = 0; i < 4096 && full; ++i)  // the last pages, byte by byte
            if (::write(fd, "f", 1) < 0 && errno != ENOSPC) break;
        ::close(fd);
        return full;
    }
    void Free() { ::unlink((at_ + "/filler").c_str()); }

private:
    std::string at_;
    bool ok_ = false;
};

#endif

class InPlace : public ::testing::Test {
protected:
    void SetUp() override {
        TempDir scratch;
        ASSERT_EQ(FolioA(scratch.wpath("d.xml"), 3).WriteDataToFile(), 1);
        small_ = ReadFile(scratch.path("d.xml"));
        ASSERT_EQ(FolioB(scratch.wpath("d.xml"), 60).WriteDataToFile(), 1);
        large_ = ReadFile(scratch.path("d.xml"));
        largeDump_ = ReadBackDump(scratch.wpath("d.xml"));
        ASSERT_GT(large_.size(), small_.size() + 8192) << "the new folio must need more room than the old";
    }

    std::string small_, large_, largeDump_;
};

}  // namespace

#if defined(_WIN32)
TEST_F(InPlace, FailuresLeaveTheOldFile) { GTEST_SKIP() << "the faults are made with POSIX means"; }
#else

// Every call of the in-place save failing in turn (the write's several pieces too): the
// write answers 0 and the file is the old one.
TEST_F(InPlace, AnInjectedErrorInAnyCallLeavesTheOldFile) {
    TempDir dir;
    MakeLockedFolder(dir.path(), small_);
    const std::wstring path = dir.wpath("locked/d.xml");
    WithoutRoot user;
    if (!user.ok()) GTEST_SKIP() << "running as root and cannot act as another user";
    Names calls;
    {
        InjectedFaults none(0, InjectedFaults::Mode::kError, 4096);
        ASSERT_EQ(FolioB(path, 60).WriteDataToFile(), 1);
        calls = none.log();
    }
    ASSERT_TRUE(ReadFile(dir.path("locked/d.xml")) == large_);
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "rename temporary"), 0) << "no temporary can be made here";
    ASSERT_GT(std::count(calls.begin(), calls.end(), "write other"), 2) << "the write comes in pieces";

    int injected = 0;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const std::string& call = calls[k - 1];
        if (call.rfind(" other") == std::string::npos) continue;  // the data file's own calls
        SCOPED_TRACE("call " + std::to_string(k) + ": " + call);
        WriteFile(dir.path("locked/d.xml"), small_);
        int result;
        {
            InjectedFaults fault(static_cast<int>(k), InjectedFaults::Mode::kError, 4096);
            result = FolioB(path, 60).WriteDataToFile();
            ASSERT_TRUE(fault.hit());
            EXPECT_EQ(fault.failed(), call);
        }
        ++injected;
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ReadFile(dir.path("locked/d.xml")) == small_) << "the old file is not whole";
        EXPECT_EQ(IsXMLFileValid(path), 1);
    }
    EXPECT_GT(injected, 4);
    // Nothing in the way any more: the same write goes through.
    EXPECT_EQ(FolioB(path, 60).WriteDataToFile(), 1);
    EXPECT_EQ(ReadBackDump(path), largeDump_);
    Unlock(dir.path());
}

// A data file an administrator made empty (no data yet) for a user who may write it but may
// not create files in its folder: its first write fills it in place, as any writable data
// file, and so does the next; an unreadable one is still refused there, its bytes unkept.
TEST_F(InPlace, AnEmptyDataFileAnAdministratorMadeIsFilledInPlace) {
    struct Case {
        const char* name;
        std::string bytes;
        int answer;
    } cases[] = {{"empty", "", 1}, {"not well-formed", "<VORLA>", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeLockedFolder(dir.path(), c.bytes);
        const std::wstring path = dir.wpath("locked/d.xml");
        {
            WithoutRoot user;
            if (!user.ok()) GTEST_SKIP() << "running as root and cannot act as another user";
            EXPECT_EQ(FolioA(path, 3).WriteDataToFile(), c.answer) << kestrix::ToUtf8(BcStGetLastError().message);
            if (c.answer == 1) {
                EXPECT_EQ(FolioB(path, 60).WriteDataToFile(), 1) << kestrix::ToUtf8(BcStGetLastError().message);
            } else {
                EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNotWritable);
            }
        }
        if (c.answer == 1) EXPECT_TRUE(ReadBackDump(path) == largeDump_) << "the file does not read back as written";
        else EXPECT_EQ(ReadFile(dir.path("locked/d.xml")), c.bytes);
        EXPECT_EQ(ListFolder(dir.path("locked")), Names{"d.xml"});
        Unlock(dir.path());
    }
}

// A full disk: the new, larger file does not fit. The write answers 0, the file is the old
// one (also when the disk fills during the write), and once room is made the write goes through.
TEST_F(InPlace, AFullDiskLeavesTheOldFileAndTheNextWriteSucceeds) {
    TempDir dir;
    SmallDisk disk(dir, "1m");
    if (!disk.ok()) GTEST_SKIP() << "no file system of its own can be mounted here";
    MakeLockedFolder(disk.path(), small_);
    ASSERT_TRUE(disk.Fill());
    const std::wstring path = kestrix::FromUtf8(disk.path() + "/locked/d.xml");
    {
        WithoutRoot user;
        if (!user.ok()) GTEST_SKIP() << "running as root and cannot act as another user";
        EXPECT_EQ(FolioB(path, 60).WriteDataToFile(), 0);
        EXPECT_TRUE(ReadFile(disk.path() + "/locked/d.xml") == small_) << "the old file is not whole";
        EXPECT_EQ(IsXMLFileValid(path), 1);
        EXPECT_EQ(ListFolder(disk.path() + "/locked"), Names{"d.xml"});
    }
    disk.Free();
    {
        WithoutRoot user;
        EXPECT_EQ(FolioB(path, 60).WriteDataToFile(), 1);
        EXPECT_EQ(ReadBackDump(path), largeDump_);
    }
    Unlock(disk.path());
}

// A file-size limit below the new file's size (ulimit -f), in a child process: the write
// answers 0 before any byte crosses the limit (so no SIGXFSZ ends the process) and leaves
// the old file, in place and through a temporary alike.
TEST_F(InPlace, AFileSizeLimitLeavesTheOldFileAndTheProcessAlive) {
    struct Case {
        const char* name;
        bool locked;  // in place; else through a temporary
    } cases[] = {{"in place", true}, {"through a temporary", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeLockedFolder(dir.path(), small_);
        if (!c.locked) Unlock(dir.path());
        const std::wstring path = dir.wpath("locked/d.xml");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WithoutRoot user;
            if (!user.ok()) ::_exit(77);
            struct rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(small_.size() + 4096);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(78);
            int result = -1;
            try {
                result = FolioB(path, 60).WriteDataToFile();
            } catch (...) {
            }
            ::_exit(result == 0 ? 0 : result == 1 ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot act as another user";
        ASSERT_FALSE(WIFSIGNALED(status)) << "the writer was ended by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not answer 0";
        EXPECT_TRUE(ReadFile(dir.path("locked/d.xml")) == small_) << "the old file is not whole";
        EXPECT_EQ(ListFolder(dir.path("locked")), Names{"d.xml"});
        Unlock(dir.path());
    }
}

#endif
