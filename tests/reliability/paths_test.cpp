// Data files behind awkward paths and permissions: each operation gives its result and
// nothing that was there is lost or changed by a write that could not be made.
#include "reliability/reliability.h"

#include <kestrix/folio.h>
#include <kestrix/titleblock.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

using namespace kestrix::test;

namespace {

using Names = std::vector<std::string>;

constexpr int kEntries = 3;

// What the writes and reads give through one path, and what is on disk afterwards.
struct Expect {
    int frameWrite;    // title frame write (reports its save)
    int folioWrite;    // folio write with create (1 once the folio is on disk)
    bool holdsB;       // the file the path names holds the second folio afterwards
    int valid;         // IsXMLFileValid afterwards
};

class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        TempDir scratch;
        ASSERT_EQ(FolioA(scratch.wpath("d.xml"), kEntries).WriteDataToFile(), 1);
        a_ = ReadFile(scratch.path("d.xml"));
        ASSERT_EQ(FolioB(scratch.wpath("d.xml"), kEntries + 1).WriteDataToFile(), 1);
        dumpB_ = ReadBackDump(scratch.wpath("d.xml"));
    }

    // Runs the writes and reads through path and checks them against e.
    void Check(const std::wstring& path, const Expect& e) {
        BcStFtInfo entry = FolioB(path, kEntries + 1).files[0];
        entry.Init(path, L"ctx");
        EXPECT_EQ(entry.tkData.WriteDataToFile(), e.frameWrite) << "title frame write";
        EXPECT_EQ(FolioB(path, kEntries + 1).WriteDataToFile(), e.folioWrite) << "folio write";
        if (e.holdsB) {
            EXPECT_EQ(ReadBackDump(path), dumpB_);
        }
        EXPECT_EQ(IsXMLFileValid(path), e.valid);
    }

    std::string a_, dumpB_;
};

}  // namespace

// On Windows without the links: making them needs a privilege that tests do not have.
TEST_F(Paths, LinksFoldersNamesAndMissingFolders) {
    TempDir dir;
    for (const char* folder : {"sub", "folder.xml", "图纸 目录"})
        ASSERT_TRUE(std::filesystem::create_directory(FsPath(dir.path(folder)))) << folder;
    WriteFile(dir.path("sub/real.xml"), a_);
    WriteFile(dir.path("read-only.xml"), a_);
    // Without a write bit; on Windows this sets the read-only attribute.
    ASSERT_EQ(::chmod(dir.path("read-only.xml").c_str(), 0444), 0);
    WriteFile(dir.path("图纸 目录/数据 文件 一.xml"), a_);
#if defined(_WIN32)
    const Names links;
#else
    const Names links = {"dangling.xml", "link-to-read-only.xml", "link.xml"};
    ASSERT_EQ(::symlink("sub/real.xml", dir.path("link.xml").c_str()), 0);
    ASSERT_EQ(::symlink("sub/new.xml", dir.path("dangling.xml").c_str()), 0);
    ASSERT_EQ(::symlink("read-only.xml", dir.path("link-to-read-only.xml").c_str()), 0);
#endif

    struct Case {
        const char* name;
        std::string path;
        Expect expect;
    };
    std::vector<Case> cases = {
        // Mode bits decide, also for root: the file is never replaced.
        {"a read-only file", "read-only.xml", {0, 0, false, 1}},
        {"a folder", "folder.xml", {0, 0, false, 0}},
        {"Chinese and spaces, existing", "图纸 目录/数据 文件 一.xml", {1, 1, true, 1}},
        {"Chinese and spaces, new", "图纸 目录/新 文件.xml", {0, 1, true, 1}},
        {"a folder that does not exist", "没有/d.xml", {0, 0, false, 0}},
        {"a path through a file", "sub/real.xml/d.xml", {0, 0, false, 0}},
    };
    if (!links.empty()) {
        cases.push_back({"a link to a read-only file", "link-to-read-only.xml", {0, 0, false, 1}});
        cases.push_back({"a link to a file", "link.xml", {1, 1, true, 1}});
        cases.push_back({"a link to no file yet", "dangling.xml", {0, 1, true, 1}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check(dir.wpath(c.path), c.expect);
    }

    // What could not be written is as it was; links are still links.
    EXPECT_TRUE(ReadFile(dir.path("read-only.xml")) == a_) << "the read-only file changed";
    for (const std::string& link : links) {
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_symlink(FsPath(dir.path(link)), ec)) << link;
    }
#if !defined(_WIN32)
    struct stat st{};
    ASSERT_EQ(::stat(dir.path("read-only.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
#endif
    Names names = {"folder.xml", "read-only.xml", "sub", "图纸 目录"};
    names.insert(names.end(), links.begin(), links.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.list(), names);
    EXPECT_EQ(ListFolder(dir.path("sub")), links.empty() ? Names{"real.xml"} : (Names{"new.xml", "real.xml"}));
    EXPECT_EQ(ListFolder(dir.path("folder.xml")), Names{});
    EXPECT_EQ(ListFolder(dir.path("图纸 目录")), (Names{"数据 文件 一.xml", "新 文件.xml"}));
}

// A folder without write permission, as shared folders are set up: a file in it that the
// user may write is saved in place; a read-only one is not, and no new file appears. Root
// passes every permission check, so as root this runs as another user.
TEST_F(Paths, AReadOnlyFolderGetsItsWritableFileSavedInPlaceAndNoNewOne) {
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the read-only attribute of a folder does not stop files being made in it";
#else
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.path("locked").c_str(), 0755), 0);
    WriteFile(dir.path("locked/d.xml"), a_);
    ASSERT_EQ(::chmod(dir.path("locked/d.xml").c_str(), 0666), 0);  // the file itself may be written
    WriteFile(dir.path("locked/mine-only.xml"), a_);
    ASSERT_EQ(::chmod(dir.path("locked/mine-only.xml").c_str(), 0644), 0);  // root's; nobody may not write it
    ASSERT_EQ(::chmod(dir.path("locked").c_str(), 0555), 0);
    struct stat before{};
    ASSERT_EQ(::stat(dir.path("locked/d.xml").c_str(), &before), 0);
    {
        WithoutRoot user;
        if (!user.ok()) GTEST_SKIP() << "running as root and cannot act as another user";
        if (::geteuid() == before.st_uid) GTEST_SKIP() << "the test user owns the files";
        {
            SCOPED_TRACE("existing file that the user may write");
            Check(dir.wpath("locked/d.xml"), {1, 1, true, 1});
        }
        {
            SCOPED_TRACE("existing file that the user may not write");
            Check(dir.wpath("locked/mine-only.xml"), {0, 0, false, 1});
        }
        {
            SCOPED_TRACE("new file");
            Check(dir.wpath("locked/new.xml"), {0, 0, false, 0});
        }
    }
    // The same file, written in place: owner and mode as they were.
    struct stat after{};
    ASSERT_EQ(::stat(dir.path("locked/d.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_TRUE(ReadFile(dir.path("locked/mine-only.xml")) == a_) << "the file the user may not write changed";
    EXPECT_EQ(ListFolder(dir.path("locked")), (Names{"d.xml", "mine-only.xml"}));
    ASSERT_EQ(::chmod(dir.path("locked").c_str(), 0755), 0);
#endif
}
