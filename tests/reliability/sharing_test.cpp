// Several processes on one data file at once: writers of different drawings and of the
// folio lose nothing, a killed lock holder blocks nobody, and a folio read before another
// process changed the file does not overwrite that change.
#include "reliability/reliability.h"

#include "files/data_file_lock.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

using namespace kestrix::test;

namespace {

#if defined(_WIN32)
// A writer process (Windows has no namespaces of process ids: ownSpace is ignored).
class Process {
public:
    Process(const std::vector<std::string>& args, bool) {
        std::wstring line = L"\"" + kestrix::FromUtf8(KESTRIX_SHARE_WRITER) + L"\"";
        for (const std::string& a : args) line += L" \"" + kestrix::FromUtf8(a) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = ::CreateProcessW(kestrix::FromUtf8(KESTRIX_SHARE_WRITER).c_str(), line.data(), nullptr, nullptr,
                                    FALSE, 0, nullptr, nullptr, &si, &process_) != 0;
    }
    ~Process() {
        Kill();
        if (started_) {
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int Wait() {
        if (!started_ || waited_) return -1;
        waited_ = true;
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        if (!::GetExitCodeProcess(process_.hProcess, &code) || code == kKilled) return -1;
        return static_cast<int>(code);
    }
    void Kill() {
        if (!started_ || waited_) return;
        ::TerminateProcess(process_.hProcess, kKilled);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        waited_ = true;
    }
    bool started() const { return started_; }

private:
    static constexpr DWORD kKilled = 99;
    PROCESS_INFORMATION process_{};
    bool started_ = false, waited_ = false;
};

bool OwnSpacesWork() { return false; }
#else
// A writer process; in a namespace of process ids of its own when ownSpace is set.
class Process {
public:
    Process(std::vector<std::string> args, bool ownSpace) {
        args.insert(args.begin(), KESTRIX_SHARE_WRITER);
        if (ownSpace) args.insert(args.begin(), {"unshare", "-p", "-f", "--"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (ownSpace) {
            started_ = ::posix_spawnp(&pid_, "unshare", nullptr, nullptr, argv.data(), environ) == 0;
        } else {
            started_ = ::posix_spawn(&pid_, KESTRIX_SHARE_WRITER, nullptr, nullptr, argv.data(), environ) == 0;
        }
    }
    ~Process() {
        if (started_ && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status, or -1 when the process did not start or did not end by itself.
    int Wait() {
        if (!started_) return -1;
        int status = 0;
        waited_ = true;
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    void Kill() {
        if (!started_ || waited_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        waited_ = true;
    }
    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false, waited_ = false;
};

// True when processes can be started in namespaces of process ids of their own (as root).
bool OwnSpacesWork() {
    if (::geteuid() != 0) return false;
    Process probe({"hold", "", ""}, true);  // exits at once with a usage error or 1
    int code = probe.Wait();
    return code == 1 || code == 102;
}
#endif

BcStTtInfo ReadFolio(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    EXPECT_EQ(f.GetDataFromFile(), 1);
    return f;
}

// Entry writers and a folio writer at once. The folio writer either holds the lock across
// its read and write, or reads and writes without it and makes its change again whenever the
// write is refused because another process changed the file since the read.
void WritersAtOnce(const char* folioMode) {
#if defined(_WIN32)
    // The lock lives on the data file, and a save renames the new file over it while others
    // hold it open (with delete sharing). Windows 10 does that; wine refuses to replace a
    // file that any process has open, so there the waiting writers make saves fail.
    GTEST_SKIP() << "needs a rename over a file others hold open, which wine does not do";
#endif
    constexpr int kWriters = 8, kRounds = 25, kFolioRounds = 25;
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, kWriters).WriteDataToFile(), 1);
    const BcStTtInfo before = ReadFolio(path);
    ASSERT_EQ(before.files.GetSize(), kWriters);

    const bool spaces = OwnSpacesWork();
    if (!spaces) std::cout << "note: no namespaces of process ids here (needs Linux, root and unshare)\n";
    std::vector<std::unique_ptr<Process>> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.push_back(std::make_unique<Process>(
            std::vector<std::string>{"entry", dir.path("d.xml"), kestrix::ToUtf8(before.files[i].fileGuid),
                                     std::to_string(kRounds)},
            spaces && i % 2 == 1));
    Process folio({folioMode, dir.path("d.xml"), std::to_string(kFolioRounds)}, false);

    int failed = 0;
    for (auto& w : writers) {
        ASSERT_TRUE(w->started());
        int code = w->Wait();
        ASSERT_GE(code, 0) << "a writer did not end by itself";
        failed += code;
    }
    int folioFailed = folio.Wait();
    ASSERT_GE(folioFailed, 0) << "the folio writer did not end by itself";
    failed += folioFailed;

    const BcStTtInfo after = ReadFolio(path);
    ASSERT_EQ(after.files.GetSize(), kWriters);
    int lost = 0;
    for (int i = 0; i < kWriters; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.files[i].fileGuid, before.files[i].fileGuid);
        lost += before.files[i].pieces + kRounds - after.files[i].pieces;
    }
    EXPECT_EQ(after.projectName, L"round " + std::to_wstring(kFolioRounds));
    std::cout << folioMode << ": drawing updates lost: " << lost << " of " << kWriters * kRounds
              << "; writers' operations that gave up: " << failed << " of " << kWriters * kRounds * 2 + kFolioRounds
              << "\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(Temporaries(dir).empty());
}

}  // namespace

TEST(SharedDataFile, WritersOfDrawingsAndOfTheFolioAtOnceLoseNothing) { WritersAtOnce("folio"); }

TEST(SharedDataFile, AFolioWriterThatRereadsWhenItsReadIsStaleLosesNothingEither) { WritersAtOnce("retry"); }

TEST(SharedDataFile, AKilledLockHolderBlocksNobodyAndALiveOneMakesWritesAnswerZero) {
    LockWait wait(500);
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, 3).WriteDataToFile(), 1);
    const std::string bytes = ReadFile(dir.path("d.xml"));

    Process holder({"hold", dir.path("d.xml"), dir.path("ready")}, false);
    for (int i = 0; i < 1000 && !FileExists(dir.path("ready")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(FileExists(dir.path("ready")));

    // While it lives: every write waits, gives up and changes nothing; so does a read. (B holds
    // every drawing of A, so that its write, never read, replaces them all.)
    BcStTtInfo b = FolioB(path, 4);
    EXPECT_EQ(b.WriteDataToFile(), 0);
    BcStFtInfo entry = b.files[0];
    entry.Init(path, L"ctx");
    EXPECT_EQ(entry.WriteDataToFile(), 0);
    BcStTtInfo read;
    read.Init(path, L"ctx");
    EXPECT_EQ(read.GetDataFromFile(), 0);
    EXPECT_TRUE(ReadFile(dir.path("d.xml")) == bytes);

    // Killed, its lock is gone with it.
    holder.Kill();
    EXPECT_EQ(b.WriteDataToFile(), 1);
    EXPECT_EQ(ReadBackDump(path), FolioDump(b));
}

TEST(SharedDataFile, AFolioReadBeforeAnotherProcessChangedTheFileDoesNotOverwriteIt) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, 3).WriteDataToFile(), 1);

    BcStTtInfo mine = ReadFolio(path);
    EXPECT_EQ(mine.FileChangedSinceRead(), 0);
    // Changes of this process do not count: a drawing's own write, then a folio write.
    BcStFtInfo& first = mine.files[0];
    first.Init(path, L"ctx");
    first.docTitle = L"changed here";
    ASSERT_EQ(first.WriteDataToFile(), 1);
    EXPECT_EQ(mine.FileChangedSinceRead(), 0);
    mine.projectName = L"mine";
    ASSERT_EQ(mine.WriteDataToFile(), 1);
    EXPECT_EQ(mine.FileChangedSinceRead(), 0);

    // Another process changes a drawing.
    Process other({"entry", dir.path("d.xml"), kestrix::ToUtf8(mine.files[1].fileGuid), "1"}, false);
    ASSERT_EQ(other.Wait(), 0);
    const std::string theirs = ReadFile(dir.path("d.xml"));
    EXPECT_EQ(mine.FileChangedSinceRead(), 1);
    mine.projectName = L"mine again";
    EXPECT_EQ(mine.WriteDataToFile(), 0);
    EXPECT_TRUE(ReadFile(dir.path("d.xml")) == theirs) << "the stale write changed the file";

    // Read again, redo the change, write.
    mine = ReadFolio(path);
    EXPECT_EQ(mine.FileChangedSinceRead(), 0);
    const int theirPieces = mine.files[1].pieces;
    mine.projectName = L"mine again";
    EXPECT_EQ(mine.WriteDataToFile(), 1);
    BcStTtInfo now = ReadFolio(path);
    EXPECT_EQ(now.projectName, L"mine again");
    EXPECT_EQ(now.files[1].pieces, theirPieces);

    // A folio never read writes whatever the file holds.
    ASSERT_EQ(Process({"entry", dir.path("d.xml"), kestrix::ToUtf8(mine.files[1].fileGuid), "1"}, false).Wait(), 0);
    BcStTtInfo fresh = FolioB(path, 3);
    EXPECT_EQ(fresh.FileChangedSinceRead(), 0);
    EXPECT_EQ(fresh.WriteDataToFile(), 1);
}

TEST(SharedDataFile, ThreadsOfOneProcessExcludeEachOtherAndALockIsUsedAgainInsideIt) {
    LockWait wait(300);
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, 2).WriteDataToFile(), 1);
    {
        BcStDataFileLock lock(path);
        ASSERT_EQ(lock.IsLocked(), 1);
        EXPECT_EQ(lock.MadeFile(), 0);
        // This thread's operations go on inside the lock, also after a save moved it.
        BcStTtInfo f = ReadFolio(path);
        f.projectName = L"inside";
        EXPECT_EQ(f.WriteDataToFile(), 1);
        EXPECT_EQ(ReadFolio(path).projectName, L"inside");
        // Another thread waits, gives up and changes nothing.
        int answer = -1;
        std::thread([&] {
            BcStTtInfo b = FolioB(path, 2);
            answer = b.WriteDataToFile();
        }).join();
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(ReadFolio(path).projectName, L"inside");
    }
    int answer = -1;
    std::thread([&] { answer = FolioB(path, 2).WriteDataToFile(); }).join();
    EXPECT_EQ(answer, 1);
}

TEST(SharedDataFile, ALockOnAMissingFileMakesItAndRemovesItWhenNothingWasSaved) {
    TempDir dir;
    {
        BcStDataFileLock lock(dir.wpath("new.xml"));
        EXPECT_EQ(lock.IsLocked(), 1);
        EXPECT_EQ(lock.MadeFile(), 1);
        EXPECT_TRUE(FileExists(dir.path("new.xml")));
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
    {
        BcStDataFileLock lock(dir.wpath("new.xml"));
        EXPECT_EQ(lock.MadeFile(), 1);
        EXPECT_EQ(FolioA(dir.wpath("new.xml"), 2).WriteDataToFile(), 1);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"new.xml"});
    EXPECT_EQ(ReadBackDump(dir.wpath("new.xml")), FolioDump(FolioA(dir.wpath("new.xml"), 2)));
}

#if !defined(_WIN32)
// Programs that lock without the library, each way such programs lock, against this library's
// operations: they keep its writes out (and, holding the whole file exclusively, its reads), it
// keeps them out while it holds the file, and its own operations inside its lock go on.
TEST(SharedDataFile, ProgramsThatLockWithFlockOrRecordLocksAndThisLibraryExcludeEachOther) {
    constexpr int kWaitMs = 200;
    LockWait wait(kWaitMs);
    const struct {
        const char* name;
        ForeignLock::Kind kind;
    } kinds[] = {
        {"flock", ForeignLock::Kind::kFlock},
        {"record lock", ForeignLock::Kind::kRecord},
        {"open-file lock", ForeignLock::Kind::kOpenFile},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const std::wstring path = dir.wpath("d.xml");
        ASSERT_EQ(FolioA(path, 2).WriteDataToFile(), 1);
        const std::string bytes = ReadFile(dir.path("d.xml"));
        for (bool exclusive : {true, false}) {
            SCOPED_TRACE(exclusive ? "holding it exclusively" : "holding it shared");
            ForeignLock holder(dir.path("d.xml"), k.kind, exclusive);
            ASSERT_TRUE(holder.ok());
            BcStTtInfo b = FolioB(path, 2);
            EXPECT_EQ(b.WriteDataToFile(), 0);
            BcStLastError e = BcStGetLastError();
            EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(BcStFailure::kLocked));
            EXPECT_GE(e.waitedMilliseconds, kWaitMs);
            EXPECT_EQ(e.path, path);
            // A reader waits for a writer only.
            BcStTtInfo read;
            read.Init(path, L"ctx");
            EXPECT_EQ(read.GetDataFromFile(), exclusive ? 0 : 1);
            EXPECT_EQ(static_cast<int>(BcStGetLastError().failure),
                      static_cast<int>(exclusive ? BcStFailure::kLocked : BcStFailure::kNone));
            EXPECT_TRUE(ReadFile(dir.path("d.xml")) == bytes) << "a write changed a file another program holds";
        }
        {
            BcStDataFileLock lock(path);
            ASSERT_EQ(lock.IsLocked(), 1);
            EXPECT_EQ(ForeignLockFree(dir.path("d.xml"), k.kind), 0);
            // This process's operations inside its lock go on, and the new file is held as well.
            BcStTtInfo b = FolioB(path, 2);
            EXPECT_EQ(b.WriteDataToFile(), 1);
            EXPECT_EQ(ForeignLockFree(dir.path("d.xml"), k.kind), 0);
            BcStFtInfo entry = b.files[0];
            entry.Init(path, L"ctx");
            entry.docTitle = L"inside";
            EXPECT_EQ(entry.WriteDataToFile(), 1);
            EXPECT_EQ(ReadFolio(path).files[0].docTitle, L"inside");
        }
        EXPECT_EQ(ForeignLockFree(dir.path("d.xml"), k.kind), 1);
    }
}

// A program that takes no lock and renames its temporary over the file, racing this library's
// writes of a drawing: none of its changes is undone by a write that answered 1 (the write
// loads the file again and makes its change again), and the drawing's changes all count.
TEST(SharedDataFile, AProgramThatTakesNoLockHasNoneOfItsChangesUndone) {
    constexpr int kRounds = 300;
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, 2).WriteDataToFile(), 1);
    const BcStTtInfo before = ReadFolio(path);

    Process editor({"unlocked", dir.path("d.xml"), std::to_string(kRounds)}, false);
    ASSERT_TRUE(editor.started());
    int acknowledged = 0, refused = 0;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            BcStFtInfo e;
            e.fileGuid = before.files[0].fileGuid;
            e.Init(path, L"ctx");
            if (!e.GetDataFromFile()) break;
            e.Init(path, L"ctx");
            e.pieces += 1;
            if (e.WriteDataToFile() == 1) {
                ++acknowledged;
            } else {
                ++refused;
                const BcStLastError why = BcStGetLastError();
                EXPECT_EQ(static_cast<int>(why.failure), static_cast<int>(BcStFailure::kChangedSinceRead))
                    << kestrix::ToUtf8(why.message);
            }
        }
    });
    const int undone = editor.Wait();
    done = true;
    writer.join();
    ASSERT_GE(undone, 0) << "the editor did not end by itself";
    const std::string bytes = ReadFile(dir.path("d.xml"));
    EXPECT_NE(bytes.find(" tick=\"" + std::to_string(kRounds) + "\""), std::string::npos) << "its last change is gone";
    std::cout << "unlocked editor: " << kRounds << " rounds, " << undone << " of its changes undone; library writes: "
              << acknowledged << " answered 1, " << refused << " answered 0\n";
    EXPECT_EQ(undone, 0);
    EXPECT_GT(acknowledged, 0);
    BcStTtInfo after = ReadFolio(path);
    EXPECT_LE(after.files[0].pieces, before.files[0].pieces + acknowledged);
}

// The question whether the file changed does not wait for a lock it cannot get, answers 0 for
// a file that did not change whoever holds it, and -1 with the cause when it cannot tell.
TEST(SharedDataFile, FileChangedSinceReadAnswersWithoutTheLockWaitAndSaysWhenItCannotTell) {
    LockWait wait(10000);  // a question that waited for the lock would take this long
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(FolioA(path, 2).WriteDataToFile(), 1);
    BcStTtInfo mine = ReadFolio(path);
    {
        ForeignLock holder(dir.path("d.xml"), ForeignLock::Kind::kOpenFile);
        ASSERT_TRUE(holder.ok());
        EXPECT_EQ(mine.FileChangedSinceRead(), 0);
        EXPECT_EQ(static_cast<int>(BcStGetLastError().failure), static_cast<int>(BcStFailure::kNone));
    }
    // A program that does not lock puts a changed copy in place; then one holds the new file.
    std::string bytes = ReadFile(dir.path("d.xml"));
    bytes.insert(bytes.rfind("</VORLA>"), "<!-- edited -->");
    WriteFile(dir.path("d.xml.new"), bytes);
    std::filesystem::rename(FsPath(dir.path("d.xml.new")), FsPath(dir.path("d.xml")));
    {
        ForeignLock holder(dir.path("d.xml"), ForeignLock::Kind::kFlock);
        ASSERT_TRUE(holder.ok());
        EXPECT_EQ(mine.FileChangedSinceRead(), -1);
        BcStLastError e = BcStGetLastError();
        EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(BcStFailure::kLocked));
        EXPECT_LT(e.waitedMilliseconds, 10000);
    }
    EXPECT_EQ(mine.FileChangedSinceRead(), 1);
    EXPECT_EQ(static_cast<int>(BcStGetLastError().failure), static_cast<int>(BcStFailure::kNone));

    // A file that cannot be read: -1 and why.
    mine = ReadFolio(path);
    std::filesystem::remove(FsPath(dir.path("d.xml")));
    std::filesystem::create_directory(FsPath(dir.path("d.xml")));
    EXPECT_EQ(mine.FileChangedSinceRead(), -1);
    BcStLastError e = BcStGetLastError();
    EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(BcStFailure::kNotReadable));
    EXPECT_EQ(e.systemError, EISDIR);
    // A file that is gone changed.
    std::filesystem::remove(FsPath(dir.path("d.xml")));
    EXPECT_EQ(mine.FileChangedSinceRead(), 1);
}
#endif
