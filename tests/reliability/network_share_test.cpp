// One data file reached through two mounts of a network folder whose locks stay on each
// machine (sshfs twice over loopback, as two machines would mount it): writers of different
// drawings, one on each mount, lose no change that was acknowledged.
#include "reliability/reliability.h"

#include "files/temp_names.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

extern char** environ;

using namespace kestrix::test;

namespace {

constexpr long kFuseMagic = 0x65735546;

// A program started with its output sent to log; Stop ends it with SIGTERM.
class Program {
public:
    // An empty Program owns no child: running() is false, Wait() gives -1 and Stop() does nothing.
    // TwoMounts relies on this for sshd_, which is destroyed even when the setup stopped before
    // any sshd was started.
    Program() = default;
    // The first of args must be a full path, since posix_spawn does not search PATH. args is taken
    // by value because argv points into its strings, which must be writable and stay alive until
    // the spawn has returned.
    Program(std::vector<std::string> args, const std::string& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened for appending because several programs may share one log: the writers and readers
        // of a test run at the same time and would overwrite each other's lines otherwise.
        // Descriptor 1 has to be opened before it is duplicated to 2.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        started_ = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // The source gives up its child, or its destructor would stop a program that now belongs to
    // the new object. mounts_ needs this when it grows for the second mount and moves the first.
    Program(Program&& other) noexcept : pid_(other.pid_), started_(other.started_) { other.started_ = false; }
    // Swapping hands the child held so far to the right-hand side. When that is a temporary, as in
    // SetUp, its destructor stops the old child at the end of the statement.
    Program& operator=(Program&& other) noexcept {
        std::swap(pid_, other.pid_);
        std::swap(started_, other.started_);
        return *this;
    }
    ~Program() { Stop(); }

    bool started() const { return started_; }
    bool running() {
        // waitpid gives 0 while the child runs, its pid once it has ended and -1 on an error; the
        // last two both count as not running. The exit status is dropped here, so a Wait() after
        // that gives -1.
        if (started_ && ::waitpid(pid_, nullptr, WNOHANG) != 0) started_ = false;  // ended, and reaped now
        return started_;
    }
    // The exit status, or -1 when it did not end by itself.
    int Wait() {
        if (!started_) return -1;
        // Cleared before the wait, so that the destructor never signals a pid that has been reaped
        // and may belong to another process by then.
        started_ = false;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    void Stop() {
        if (!started_) return;
        ::kill(pid_, SIGTERM);
        // Up to 200 polls of 10 ms, so about two seconds to end on SIGTERM before SIGKILL follows.
        // Each way out has reaped the child.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
                started_ = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        started_ = false;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// A file that is missing or empty gives an empty string, so a log that was never written adds
// nothing to a message.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only a completed connection shows that the server listens already; a process that merely runs
// may not have bound its port yet.
bool Accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return ok;
}

// The mount point exists as a plain folder before sshfs takes it over, so its presence proves
// nothing. The type of the file system behind the path tells whether the mount is up.
bool IsFuse(const std::string& path) {
    struct statfs fs{};
    return ::statfs(path.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
}

// An sshd of its own on 127.0.0.1 (its host key and the one authorized key in dir), and the
// folder dir/share mounted twice with sshfs, at dir/m1 and dir/m2. why() tells what is missing
// when it could not be set up; everything ends with the object.
class TwoMounts {
public:
    // SetUp runs in the body, when the members declared after ok_, such as why_, are initialized
    // too. dir is kept by reference and used again in the destructor, so it must outlive this
    // object; the tests declare it first.
    explicit TwoMounts(const TempDir& dir) : dir_(dir) { ok_ = SetUp(); }
    // The order matters: the mounts are detached while sshd still serves them, then the sshfs
    // processes are stopped, and sshd goes last. This also runs after a setup that failed halfway,
    // hence the check of each mount point.
    ~TwoMounts() {
        for (const char* m : {"m1", "m2"})
            if (IsFuse(dir_.path(m))) {
                Program umount({"/usr/bin/fusermount3", "-u", "-z", dir_.path(m)}, dir_.path("setup.log"));
                umount.Wait();
            }
        for (Program& p : mounts_) p.Stop();
        sshd_.Stop();
    }
    TwoMounts(const TwoMounts&) = delete;
    TwoMounts& operator=(const TwoMounts&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
private:
    // False, with why_ said, when something is missing.
    bool SetUp() {
        if (::geteuid() != 0) return Missing("sshd logs in only as root here; not running as root");
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return Missing("no /dev/fuse");
        for (const char* p : {"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh-keygen", "/usr/bin/fusermount3"})
            if (!Executable(p)) return Missing(std::string("no ") + p + " (packages openssh-server, sshfs)");
        for (const char* name : {"share", "m1", "m2"}) std::filesystem::create_directory(dir_.path(name));
        const std::string log = dir_.path("setup.log");
        for (const char* key : {"host_key", "user_key"}) {
            Program keygen({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_.path(key)}, log);
            if (keygen.Wait() != 0) return Missing("ssh-keygen failed: " + Slurp(log));
        }
        std::filesystem::copy_file(dir_.path("user_key.pub"), dir_.path("authorized_keys"));
        // sshd wants the folder of its privilege separation.
        std::filesystem::create_directories("/run/sshd");
        std::mt19937 random(std::random_device{}());
        // A port drawn at random may be taken, in which case sshd ends by itself and the next
        // attempt draws another, five at most.
        for (int attempt = 0; attempt < 5 && !sshd_.running(); ++attempt) {
            port_ = std::uniform_int_distribution<int>(20000, 59999)(random);
            std::ofstream config(dir_.path("sshd_config"), std::ios::trunc);
            config << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << dir_.path("host_key")
                   << "\nAuthorizedKeysFile " << dir_.path("authorized_keys")
                   << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no"
                      "\nPermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\n";
            // Closed before sshd starts, so that the whole configuration is on disk when it is
            // read.
            config.close();
            // With -D sshd stays in the foreground, so the pid held is the server's own and Stop()
            // reaches it; -e sends its messages to the log that is quoted when the start fails.
            sshd_ = Program({"/usr/sbin/sshd", "-D", "-e", "-f", dir_.path("sshd_config")}, dir_.path("sshd.log"));
            for (int i = 0; i < 200 && sshd_.running() && !Accepting(port_); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // An sshd that runs but does not answer within about two seconds is stopped, which
            // makes the loop condition try another port.
            if (!Accepting(port_)) sshd_.Stop();
        }
        if (!sshd_.running()) return Missing("sshd did not start: " + Slurp(dir_.path("sshd.log")));
        for (const char* m : {"m1", "m2"}) {
            // With -f sshfs stays in the foreground, so running() can tell a failed mount from a
            // slow one. Each mount is a process of its own with its own view of the same folder.
            mounts_.emplace_back(std::vector<std::string>{"/usr/bin/sshfs", "-f", "-p", std::to_string(port_), "-o",
                                                          "IdentityFile=" + dir_.path("user_key") +
                                                              ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                                              "BatchMode=yes",
                                                          "root@127.0.0.1:" + dir_.path("share"), dir_.path(m)},
                                 dir_.path("sshfs.log"));
            // Waits up to about five seconds, and less when sshfs has ended.
            for (int i = 0; i < 500 && mounts_.back().running() && !IsFuse(dir_.path(m)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!IsFuse(dir_.path(m))) return Missing("sshfs did not mount: " + Slurp(dir_.path("sshfs.log")));
        }
        return true;
    }
    // Returns false so that SetUp can record the reason and leave in one statement.
    bool Missing(const std::string& why) {
        why_ = why;
        return false;
    }

    const TempDir& dir_;
    Program sshd_;
    std::vector<Program> mounts_;
    int port_ = 0;
    bool ok_ = false;
    std::string why_;
};

BcStTtInfo ReadFolio(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    // A failed read is recorded but does not end the test, as a function that returns a value
    // cannot use ASSERT. Callers check the number of entries before they index them.
    EXPECT_EQ(f.GetDataFromFile(), 1);
    return f;
}

}  // namespace

TEST(NetworkShare, WritersOnTwoMountsOfOneFolderLoseNoAcknowledgedChange) {
    constexpr int kRounds = 300;
    TempDir dir;
    TwoMounts mounts(dir);
    if (!mounts.ok()) GTEST_SKIP() << mounts.why();

    const std::string one = dir.path("m1") + "/d.xml", two = dir.path("m2") + "/d.xml";
    ASSERT_EQ(FolioA(kestrix::FromUtf8(one), 2).WriteDataToFile(), 1);
    // Read from the folder behind both mounts, so that nothing sshfs caches can colour the counts.
    const BcStTtInfo before = ReadFolio(kestrix::FromUtf8(dir.path("share") + "/d.xml"));
    ASSERT_EQ(before.files.GetSize(), 2);

    // Half the rounds each, on a mount each.
    const std::string log = dir.path("writers.log");
    Program first({KESTRIX_SHARE_WRITER, "entry", one, kestrix::ToUtf8(before.files[0].fileGuid),
                   std::to_string(kRounds / 2)},
                  log);
    Program second({KESTRIX_SHARE_WRITER, "entry", two, kestrix::ToUtf8(before.files[1].fileGuid),
                    std::to_string(kRounds / 2)},
                   log);
    // A reader on each mount meanwhile: never a file said to be missing or unreadable.
    Program reader1({KESTRIX_SHARE_WRITER, "read", one, "100"}, log);
    Program reader2({KESTRIX_SHARE_WRITER, "read", two, "100"}, log);
    // All four programs have been started by now, so they overlap. A writer's exit status is taken
    // as its number of rounds answered 0; at most 150 here, which fits the 0 to 255 of an exit
    // status.
    const int failedFirst = first.Wait(), failedSecond = second.Wait();
    const int failedReads = reader1.Wait() + reader2.Wait();
    // -1 means that the writer did not start or was ended by a signal, and its count would then be
    // meaningless.
    ASSERT_GE(failedFirst, 0);
    ASSERT_GE(failedSecond, 0);

    const BcStTtInfo after = ReadFolio(kestrix::FromUtf8(dir.path("share") + "/d.xml"));
    ASSERT_EQ(after.files.GetSize(), 2);
    const int gotFirst = after.files[0].pieces - before.files[0].pieces;
    const int gotSecond = after.files[1].pieces - before.files[1].pieces;
    // Each acknowledged round should add one to pieces. With 150 rounds, 2 answered 0 and pieces
    // up by 147, the sum is 150 - 2 - 147 = 1 change acknowledged but lost.
    const int lost = (kRounds / 2 - failedFirst - gotFirst) + (kRounds / 2 - failedSecond - gotSecond);
    std::cout << "two sshfs mounts: " << kRounds << " rounds, " << lost << " acknowledged changes lost, "
              << failedFirst + failedSecond << " answered 0; reads meanwhile that answered 0: " << failedReads
              << " of 200\n"
              << Slurp(log);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failedFirst + failedSecond, 0);
    EXPECT_EQ(failedReads, 0);
}

// A lock file left beside the data file: one whose holder is gone is taken over, one held by a
// live holder makes the write wait and answer 0 with kLocked, naming the holder's machine.
TEST(NetworkShare, ALockFileIsTakenOverWhenItsHolderIsGoneAndWaitedForWhenNot) {
    TempDir dir;
    TwoMounts mounts(dir);
    if (!mounts.ok()) GTEST_SKIP() << mounts.why();
    constexpr int kWaitMs = 300;
    LockWait wait(kWaitMs);
    const kestrix::detail::TempOrigin me = kestrix::detail::ThisProcess();
    // Taken once, so that the time in the text and the file's modification time agree: now - 660
    // is eleven minutes ago in both.
    const long long now = static_cast<long long>(std::time(nullptr));
    auto text = [](const std::string& machine, std::uint64_t space, long long pid, long long time) {
        return "kestrix data-file lock\nmachine " + machine + "\nspace " + std::to_string(space) + "\nprocess " +
               std::to_string(pid) + "\ntime " + std::to_string(time) + "\ntoken 0123456789abcdef\n";
    };
    const struct {
        const char* name;
        std::string content;
        long long modifiedAgo;  // seconds
        bool takenOver;
        const char* named;  // what the refusal names
    } cases[] = {
        {"another machine's, just made", text("far-machine", 7, 4242, now), 0, false, "far-machine"},
        {"another machine's, eleven minutes old", text("far-machine", 7, 4242, now - 660), 660, true, ""},
        {"this machine's, of a process that is gone", text(me.host, me.space, DeadPid(), now), 0, true, ""},
        {"this machine's, of a live process", text(me.host, me.space, ::getpid(), now), 0, false, "process"},
        {"an empty one, just made", "", 0, false, "machine unknown"},
        {"an empty one, eleven minutes old", "", 660, true, ""},
    };
    // The lock file is put straight into the shared folder, while the write under test goes
    // through the mount m1 and meets it there.
    const std::string share = dir.path("share") + "/d.xml", lockFile =
        dir.path("share") + "/" + kestrix::detail::LockFileName("d.xml");
    const std::wstring mounted = kestrix::FromUtf8(dir.path("m1") + "/d.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that was taken over leaves the second folio behind, so each case starts from a
        // new file with the first. Removing a file that is not there is no error.
        std::filesystem::remove(share);
        ASSERT_EQ(FolioA(kestrix::FromUtf8(share), 2).WriteDataToFile(), 1);
        const std::string before = Slurp(share);
        {
            // The inner block closes the stream before the time is set below; a later flush would
            // make the file look new again.
            std::ofstream out(lockFile, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        // An empty lock file carries no time of its own, so only its modification time can tell
        // the two empty cases apart.
        if (c.modifiedAgo > 0) {
            struct utimbuf times{static_cast<std::time_t>(now - c.modifiedAgo), static_cast<std::time_t>(now - c.modifiedAgo)};
            ASSERT_EQ(::utime(lockFile.c_str(), &times), 0);
        }
        BcStTtInfo b = FolioB(mounted, 2);
        const int result = b.WriteDataToFile();
        if (c.takenOver) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(std::filesystem::exists(lockFile)) << "the lock file stays after the write";
            // The file held the first folio and the write brings the second, so changed bytes show
            // that the write really took place.
            EXPECT_NE(Slurp(share), before);
        } else {
            EXPECT_EQ(result, 0);
            const BcStLastError why = BcStGetLastError();
            EXPECT_EQ(why.failure, BcStFailure::kLocked);
            // The refusal must come after the full wait set by LockWait above, not at the first
            // sight of the lock file.
            EXPECT_GE(why.waitedMilliseconds, kWaitMs);
            EXPECT_NE(kestrix::ToUtf8(why.message).find(c.named), std::string::npos) << kestrix::ToUtf8(why.message);
            EXPECT_EQ(Slurp(lockFile), c.content) << "a live holder's lock file was touched";
            EXPECT_EQ(Slurp(share), before) << "the write changed a file another machine holds";
        }
        // A refused case leaves its lock file in place, which could hold up the write that
        // prepares the next case.
        std::filesystem::remove(lockFile);
    }
}
#endif
