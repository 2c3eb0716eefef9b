// The tool's files are as safe as the library's: a file the user may not write is never
// replaced, links to no file yet are written through, and a killed run leaves nothing that a
// later run does not clear away.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// Starts the built tool as a child process and judges it by its exit status and by the files it
// leaves, since its output is discarded. Start launches the process, Wait turns its end into one
// number, and RunTool joins the two. The kill test calls Start and Wait itself so that it can send
// a signal in between. Each test works in a TempDir of its own.
extern char** environ;
#endif

namespace kestrix::test {
namespace {

#if defined(KESTRIX_TOOL) && !defined(_WIN32)
// The tool started with args (prefix first: another program that runs it), output thrown away.
pid_t Start(const std::vector<std::string>& prefix, const std::vector<std::string>& args) {
    std::vector<std::string> all = prefix;
    all.push_back(KESTRIX_TOOL);
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so all must be complete before the first pointer is
    // taken and must live until the spawn returns.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH when argv[0] has no slash, which is how the bare name setpriv is
    // found.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int ws = 0;
    // A failed start arrives here as -1, which waitpid would take to mean any child, so it is
    // turned away first.
    if (pid <= 0 || waitpid(pid, &ws, 0) != pid) return -1;
    // Death by a signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
    return Wait(Start(prefix, args));
}

// Runs the tool as the user "nobody" (setpriv), as root only.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};

std::string Sample() { return DataPath("tool/sample.xml"); }
#endif

}  // namespace

#if !defined(KESTRIX_TOOL) || defined(_WIN32)
TEST(ToolFiles, Posix) { GTEST_SKIP() << "needs the tool and POSIX users and links"; }
#else
TEST(ToolFiles, AFileTheUserMayNotWriteIsNeverReplacedInAFolderAnyoneMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    if (RunTool({"--version"}, kAsNobody) != 0) GTEST_SKIP() << "setpriv cannot run the tool as nobody";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // no sticky bit: anyone may rename over anything
    const std::string json = dir.path("folio.json"), data = dir.path("root.xml"), out = dir.path("root.json");
    ASSERT_EQ(RunTool({"export", Sample(), "-o", json}), 0);
    WriteFile(data, ReadFile(Sample()));
    WriteFile(out, "root's\n");
    // Mode 0644 lets nobody read the JSON for the import but write none of the three files.
    for (const std::string& f : {json, data, out}) ASSERT_EQ(::chmod(f.c_str(), 0644), 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"export over root's file", {"export", Sample(), "-o", out}},
        {"import into root's data file", {"import", json, data}},
        {"sample over root's data file", {"sample", data}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunTool(c.args, kAsNobody), 1);
    }
    EXPECT_EQ(ReadFile(data), ReadFile(Sample()));
    EXPECT_EQ(ReadFile(out), "root's\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"folio.json", "root.json", "root.xml"}));

    // What nobody may write, nobody gets written.
    const std::string own = dir.path("nobody.json");
    // The same user, folder and sample now succeed, so the refusals above came from the ownership
    // of the files.
    EXPECT_EQ(RunTool({"export", Sample(), "-o", own}, kAsNobody), 0);
    EXPECT_EQ(ReadFile(own), ReadFile(json));
}

TEST(ToolFiles, AnOutputThatIsALinkToNoFileYetIsWrittenThrough) {
    TempDir dir;
    const std::string json = dir.path("folio.json");
    ASSERT_EQ(RunTool({"export", Sample(), "-o", json}), 0);
    ASSERT_EQ(::mkdir(dir.path("real").c_str(), 0755), 0);
    // A relative target is resolved from the folder that holds the link, so this one points to
    // real/out.json inside dir.
    ASSERT_EQ(::symlink("real/out.json", dir.path("out.json").c_str()), 0);
    ASSERT_EQ(::symlink("real/data.xml", dir.path("data.xml").c_str()), 0);

    EXPECT_EQ(RunTool({"export", Sample(), "-o", dir.path("out.json")}), 0);
    EXPECT_EQ(RunTool({"import", json, dir.path("data.xml")}), 0);
    for (const char* link : {"out.json", "data.xml"}) {
        SCOPED_TRACE(link);
        std::error_code ec;
        // Renaming a finished file over the link's own name would turn it into a regular file,
        // which this check would catch.
        EXPECT_TRUE(std::filesystem::is_symlink(FsPath(dir.path(link)), ec));
    }
    EXPECT_EQ(ReadFile(dir.path("real/out.json")), ReadFile(json));
    EXPECT_EQ(RunTool({"export", dir.path("data.xml")}, {}), 0);
    std::vector<std::string> real;
    for (const auto& e : std::filesystem::directory_iterator(FsPath(dir.path("real")))) real.push_back(e.path().filename().string());
    std::sort(real.begin(), real.end());
    EXPECT_EQ(real, (std::vector<std::string>{"data.xml", "out.json"}));
}

TEST(ToolFiles, AnImportKilledAtAnyMomentLeavesTheDataFileWholeAndNothingALaterRunKeeps) {
    TempDir dir;
    const std::string json = dir.path("folio.json"), data = dir.path("data.xml");
    ASSERT_EQ(RunTool({"export", Sample(), "-o", json}), 0);
    WriteFile(data, ReadFile(Sample()));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool({"import", json, data}), 0);
    const auto runTime = std::chrono::steady_clock::now() - started;
    // Later imports of the same JSON must give these same bytes, so one comparison holds whether a
    // run died before or after it replaced the file.
    const std::string imported = ReadFile(data);

    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        pid_t pid = Start({}, {"import", json, data});
        ASSERT_GT(pid, 0);
        // The kills are spread over the measured run time: none of it for kill 0, half for kill
        // 10, 95 percent for kill 19.
        std::this_thread::sleep_for(runTime * kill / 20);
        ::kill(pid, SIGKILL);
        // The status is ignored because the run may have finished before the signal. Waiting
        // ensures that the child writes no more when the file is read.
        Wait(pid);
        EXPECT_EQ(ReadFile(data), imported) << "the data file is torn";
    }
    // A later run clears what the killed ones left.
    ASSERT_EQ(RunTool({"import", json, data}), 0);
    EXPECT_EQ(ReadFile(data), imported);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"data.xml", "folio.json"}));
}
#endif

}  // namespace kestrix::test
