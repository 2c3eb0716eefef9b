// The tool writes through no link that another user planted in a shared folder (sticky and
// writable by all, as /tmp): export -o and sample refuse such a path with a message, and
// nothing is written where the link points.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrix::test {
namespace {

#if defined(KESTRIX_TOOL) && !defined(_WIN32)
// The exit status of the tool run with args in a shell, its standard error into err.
int RunTool(const std::string& args, const std::string& err) {
    const std::string line = std::string("'") + KESTRIX_TOOL + "' " + args + " >/dev/null 2>'" + err + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a user of its own who plants the links; -1 when none can be made.
int PlanterId() {
    if (::geteuid() != 0) return -1;
    if (::getpwnam("kxplanter") == nullptr &&
        std::system("useradd --no-create-home --shell /usr/sbin/nologin kxplanter >/dev/null 2>&1") != 0)
        return -1;
    struct passwd* pw = ::getpwnam("kxplanter");
    return pw ? static_cast<int>(pw->pw_uid) : -1;
}
#endif

}  // namespace

TEST(ToolLinks, APlantedLinkInASharedFolderIsRefusedAndNothingIsWritten) {
#if !defined(KESTRIX_TOOL) || defined(_WIN32)
    GTEST_SKIP() << "needs the tool and POSIX links";
#else
    const int planter = PlanterId();
    if (planter < 0) GTEST_SKIP() << "no other user can be made here (not root, or no useradd)";
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.path("shared").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path("shared").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(dir.path("home").c_str(), 0700), 0);
    ASSERT_EQ(RunTool("sample '" + dir.path("home/d.xml") + "'", dir.path("err")), 0);
    const std::string before = ReadFile(dir.path("home/d.xml"));
    WriteFile(dir.path("home/victim.txt"), "the victim's own file\n");
    struct Case {
        const char* name;
        std::string link, target, args;
    } cases[] = {
        {"export -o over the victim's file", "shared/out.xml", "home/victim.txt",
         "export '" + dir.path("home/d.xml") + "' -o '" + dir.path("shared/out.xml") + "'"},
        {"sample into the victim's folder", "shared/new.xml", "home/new.xml", "sample '" + dir.path("shared/new.xml") + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::symlink(dir.path(c.target).c_str(), dir.path(c.link).c_str()), 0);
        ASSERT_EQ(::lchown(dir.path(c.link).c_str(), static_cast<uid_t>(planter), static_cast<gid_t>(planter)), 0);
        EXPECT_EQ(RunTool(c.args, dir.path("err")), 1);
        EXPECT_EQ(ReadFile(dir.path("err")), "kestrix: " + dir.path(c.link) +
                                                 ": is a link that another user made in a shared folder; not followed, "
                                                 "nothing written\n");
    }
    EXPECT_TRUE(ReadFile(dir.path("home/d.xml")) == before) << "the data file changed";
    EXPECT_EQ(ReadFile(dir.path("home/victim.txt")), "the victim's own file\n") << "the victim's file changed";
    struct stat st{};
    EXPECT_NE(::lstat(dir.path("home/new.xml").c_str(), &st), 0) << "a file was made in the victim's folder";
#endif
}

}  // namespace kestrix::test
