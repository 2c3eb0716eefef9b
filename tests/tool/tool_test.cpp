// The kestrix tool as a user runs it: the built binary, its output, exit status and files.
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
// POSIX leaves this declaration to the program. Both spawn helpers hand environ to the child, so a
// variable a test sets with setenv, such as TMPDIR or SOURCE_DATE_EPOCH, reaches the tool and has
// to be put back once the run is over.
extern char** environ;
#endif

namespace kestrix::test {
namespace {

#ifdef KESTRIX_TOOL
// The path is defined in both builds, so that helpers and tests naming it compile even where the
// tool is not built. In that build SetUp skips each test before its body could use the value.
const char* const KESTRIX_TOOL_PATH = KESTRIX_TOOL;
#else
const char* const KESTRIX_TOOL_PATH = "";
#endif

// What one finished run left behind. The texts are copies read back after the process ended, so an
// earlier Outcome stays valid when the next run overwrites the capture files. On POSIX a status of
// -1 means that no process ran, since exit codes are 0 to 255 and a signal gives 128 plus its
// number.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps googletest from running the test body, so no test of this fixture has
    // to ask for itself whether the tool exists.
    void SetUp() override {
#ifndef KESTRIX_TOOL
        GTEST_SKIP() << "the kestrix tool is not built";
#endif
    }

    // Runs the tool with args, standard input empty.
    Outcome Run(const std::vector<std::string>& args) {
#ifdef KESTRIX_TOOL
        return RunProgram(KESTRIX_TOOL, args);
#else
        return RunProgram("", args);
#endif
    }

    // Runs any program and captures it through two fixed files in io_, which each run truncates.
    // Two calls at the same time would write into the same files, so the lock test, which runs the
    // tool from several threads, calls Spawn itself with numbered files. A start that fails is
    // recorded as a test failure.
    Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
        const std::string out = io_.path("stdout"), err = io_.path("stderr");
        Outcome o;
        // The failure is added without ending the test, because the fatal googletest macros only
        // work in functions that return void. The caller gets status -1 and empty texts, and its
        // own expectations then fail as well.
        if (!Spawn(program, args, out, err, o.status)) {
            ADD_FAILURE() << "cannot start " << program;
            return o;
        }
        o.out = ReadFile(out);
        o.err = ReadFile(err);
        return o;
    }

#ifdef _WIN32
    // One argument as the C runtime splits a command line again.
    static std::wstring Quoted(const std::string& arg) {
        // The whole argument is wrapped in quotes, needed or not. An empty argument thus becomes
        // "" and still counts as one argument, and a path with spaces is not split.
        std::wstring a = kestrix::FromUtf8(arg), q = L"\"";
        std::size_t slashes = 0;
        for (wchar_t c : a) {
            // Backslashes are counted here, not written, because their meaning depends on what
            // follows them: in front of a quote they are escapes, anywhere else they are plain
            // characters.
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            // In front of a quote, n backslashes become 2n+1: each is doubled and one more escapes
            // the quote. With a\"b one backslash is pending, so three are written and then the
            // quote. In front of any other character they go out unchanged, as in C:\dir.
            q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
            slashes = 0;
            q += c;
        }
        q.append(2 * slashes, L'\\');
        return q + L"\"";
    }

    // Starts the program, waits until it ends and puts its exit code into status. False means that
    // the process could not be created; status is then left as the caller set it.
    static bool Spawn(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                      const std::string& err, int& status) {
        // The TRUE makes each handle opened with these attributes inheritable. Without it the
        // child would receive handle values in STARTUPINFO that mean nothing in its own process.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // Files opened for writing are created anew, so nothing from an earlier run stays in them.
        // NUL as input gives the child an immediate end of file.
        auto open = [&](const std::string& path, bool write) {
            return ::CreateFileW(kestrix::FromUtf8(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE in = open("NUL", false), o = open(out, true), e = open(err, true);
        // The program's own name goes first, because the child's runtime takes the first word of
        // the command line as argv[0] and the real arguments start after it.
        std::wstring line = Quoted(tool);
        for (const std::string& a : args) line += L" " + Quoted(a);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // The three standard handles below are ignored unless this flag is set.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = o;
        si.hStdError = e;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line buffer, hence line.data() on a string
        // that is not const. The program is named separately in the first argument, so it is
        // neither searched for on PATH nor guessed from the command line. The TRUE lets the child
        // inherit the handles opened above.
        BOOL started = ::CreateProcessW(kestrix::FromUtf8(tool).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
        ::CloseHandle(in);
        ::CloseHandle(o);
        ::CloseHandle(e);
        // The test's own copies of the three handles are closed before this return, so they are
        // released on both ways out and the capture files are not held open by the test when they
        // are read back.
        if (!started) return false;
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        status = static_cast<int>(code);
        return true;
    }
#else
    // The POSIX twin of the Windows Spawn, with the same contract: it blocks until the program
    // ends, and false means it was not started. It touches nothing of the fixture, which lets
    // several threads use it at once with different output files.
    static bool Spawn(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                      const std::string& err, int& status) {
        // argv needs writable char pointers, so the arguments are copied into strings owned here.
        // The pointers are taken only after the last insert, because a growing vector would move
        // the strings and leave earlier pointers dangling.
        std::vector<std::string> all = {tool};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        // The exec family finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With /dev/null as input, a command that reads standard input meets the end of file at
        // once and does not wait on whatever terminal or pipe the test runner was started with.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // posix_spawn takes the path as given and does not search PATH, unlike posix_spawnp. The
        // program therefore has to be named by a path, as with /bin/sh and /usr/bin/setpriv in the
        // tests below.
        int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        int ws = 0;
        waitpid(pid, &ws, 0);
        // A program killed by a signal is reported the way a shell does it: signal 11 gives 139. A
        // crash therefore cannot be taken for the tool's own statuses 0, 1 and 2.
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        return true;
    }
#endif

    // The one error line a failure about file must give.
    static void ExpectOneErrorLine(const Outcome& o, const std::string& file, const std::string& what) {
        // Status 1 is what the commands give for trouble with a file. Usage errors exit with 2,
        // and so do refused values in set and trouble in diff, so the tests for those compare the
        // status and the text themselves.
        EXPECT_EQ(o.status, 1);
        // rfind with position 0 can only match at the very start, which makes it a test for the
        // prefix without searching the rest of the text.
        EXPECT_EQ(o.err.rfind("kestrix: " + file + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(what), std::string::npos) << o.err;
        // The first line end must also be the last character, so there is exactly one line. For an
        // empty text both sides are npos and this line alone would pass; the prefix check above is
        // what fails then.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }

    std::string Sample() const { return DataPath("tool/sample.xml"); }

    // An export without its first line, the version of the data file it was read from, so
    // that exports of two files with the same data compare equal.
    static std::string WithoutVersion(const std::string& json) {
        // The key is looked for with the line break and two spaces in front of it, which is how
        // the printed JSON indents a key of the top level. The same word inside a value or deeper
        // in the document does not match.
        const std::string key = "\n  \"dataFileVersion\": ";
        const std::size_t at = json.find(key);
        if (at == std::string::npos) return json;
        // Keeps the text up to the line break before the key and goes on from the one after it.
        // From "{", the version line and "  \"name\": ..." this leaves "{" directly followed by
        // the name line. The search starts at at + 1 because at itself is a line break.
        return json.substr(0, at) + json.substr(json.find('\n', at + 1));
    }

#ifndef _WIN32
    // How the tool's standard streams are connected for RunWith.
    struct Streams {
        // The bytes are written to a file that the tool opens as its input. Nothing has to be fed
        // to the tool while it runs, so long input cannot make the test and the tool wait for each
        // other.
        std::string input;           // standard input's bytes
        // Set at most one of outPipe and outTerminal. With both, RunWith would connect the tool to
        // the pipe but take the text of the Outcome from the terminal. With neither, standard
        // output is a file, as in Run.
        bool outPipe = false;        // standard output a pipe
        bool outTerminal = false;    // standard output a terminal
        bool errTerminal = false;    // standard error a terminal
    };

    // A terminal's two ends: the program gets the slave, the test reads the master.
    struct Terminal {
        // Stays -1 until Open succeeds in getting a master, and the destructor closes only a real
        // descriptor. The object owns that descriptor, so pass it by reference: a copy would close
        // it a second time.
        int master = -1;
        std::string slave;
        // The slave can be opened only after grantpt and unlockpt, so its name is asked for last.
        // ptsname returns a buffer that the next call overwrites, which is why the name is kept in
        // a string; RunWith may open two terminals in a row.
        bool Open() {
            master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
            slave = ::ptsname(master);
            return true;
        }
        // What the program wrote, line ends as the terminal made them ("\r\n").
        std::string Drain() {
            // Meant to be called once the program has ended. The master is switched to
            // non-blocking first, so when everything written has been read the next read returns
            // at once with an error or 0 and the loop ends, where a blocking read could hang.
            std::string out;
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            char buf[4096];
            for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
            return out;
        }
        ~Terminal() {
            if (master >= 0) ::close(master);
        }
    };

    // Runs the tool with its streams as how says; whileRunning, when given, is called with the
    // master of standard error's terminal while the tool runs.
    Outcome RunWith(const std::vector<std::string>& args, const Streams& how,
                    const std::function<void(Terminal&)>& whileRunning = {}) {
        // Does the same as RunProgram, but with a choice of streams and with a point in between at
        // which the test can act. The capture files are the ones Run uses, so it too must not run
        // beside another call.
        Outcome o;
        const std::string in = io_.path("stdin"), out = io_.path("stdout"), err = io_.path("stderr");
        WriteFile(in, how.input);
        // Both terminals live until the function returns. Their masters must stay open past the
        // end of the tool, because the text written to a terminal is read from them only after
        // waitpid.
        Terminal outTerm, errTerm;
        if ((how.outTerminal && !outTerm.Open()) || (how.errTerminal && !errTerm.Open())) {
            ADD_FAILURE() << "no terminal to be had";
            return o;
        }
        int pipeEnds[2] = {-1, -1};
        if (how.outPipe && ::pipe(pipeEnds) != 0) return o;
        std::vector<std::string> all = {KESTRIX_TOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        if (how.outPipe) {
            // The order of these three actions matters: the write end is first duplicated onto
            // descriptor 1, then both original descriptors are closed in the child, so it holds
            // the pipe only as its standard output.
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        } else if (how.outTerminal) {
            // O_NOCTTY keeps the slave from becoming the controlling terminal of the process that
            // opens it.
            posix_spawn_file_actions_addopen(&actions, 1, outTerm.slave.c_str(), O_RDWR | O_NOCTTY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (how.errTerminal) posix_spawn_file_actions_addopen(&actions, 2, errTerm.slave.c_str(), O_RDWR | O_NOCTTY, 0);
        else posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The test must give up its own write end before it reads. A pipe reports end of file only
        // when its last write end is closed, so with this one open the read loop below would not
        // end after the tool has exited.
        if (how.outPipe) ::close(pipeEnds[1]);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start the tool";
            return o;
        }
        // The callback runs on this thread while the tool is working, and nothing else goes on
        // until it returns. If the tool is waiting for something the test holds, the callback has
        // to let go of it, or waitpid below would wait without end.
        if (whileRunning) whileRunning(errTerm);
        if (how.outPipe) {
            char buf[65536];
            // The pipe is emptied before waitpid, not after it. A pipe holds a limited amount, and
            // a tool with more output than that blocks in write until someone reads; waiting for
            // its exit first would stop both sides.
            for (ssize_t n; (n = ::read(pipeEnds[0], buf, sizeof buf)) > 0;) o.out.append(buf, static_cast<std::size_t>(n));
            ::close(pipeEnds[0]);
        }
        int ws = 0;
        waitpid(pid, &ws, 0);
        o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        // Terminals are drained only now that the tool has ended and has written everything it
        // will write.
        if (how.outTerminal) o.out = outTerm.Drain();
        else if (!how.outPipe) o.out = ReadFile(out);
        // Text that whileRunning has already read from the terminal is gone from it, so err holds
        // only what came later. A test that needs the earlier part has to keep it, as the waiting
        // test does in seen.
        o.err = how.errTerminal ? errTerm.Drain() : ReadFile(err);
        return o;
    }
#endif

public:
#ifdef KESTRIX_UNZIP
    // Public, unlike the other helpers, because Workbook is a class outside the fixture and calls
    // it through a reference to the test.
    Outcome Unzip(const std::vector<std::string>& args) { return RunProgram(KESTRIX_UNZIP, args); }
#endif

protected:

    // Holds only what a test or the tool itself puts there. Several tests compare the complete
    // listing of this folder, which also shows that the tool leaves no temporary file behind.
    TempDir dir_;
    // Captured streams go into a folder of their own; in dir_ the files stdout and stderr would
    // turn up in those listings.
    TempDir io_;
};

TEST_F(ToolTest, SampleThenShowGivesTheSampleFixture) {
    // A file name in Chinese characters takes the path through the conversions between UTF-8 and
    // the system's names, on the command line, in the file calls and in the printed message.
    const std::string file = dir_.path("样例.xml");
    Outcome made = Run({"sample", file});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(Run({"check", file}).out, file + ": ok, a data file\n");

    Outcome shown = Run({"show", file});
    EXPECT_EQ(shown.status, 0);
    // The expected text comes from running the tool on the fixture, so this compares two data
    // files and not the layout of show, which the snapshot test covers.
    EXPECT_EQ(shown.out, Run({"show", Sample()}).out);
    EXPECT_EQ(Run({"export", file}).out, Run({"export", Sample()}).out);

    // Writing the sample again over its own data file replaces the folio, nothing else; only
    // when asked, for a folio another program wrote would go.
    ExpectOneErrorLine(Run({"sample", file}), file, "already holds the folio KX2024 (城南水厂加药间); left as it is (--force replaces it)");
    EXPECT_EQ(Run({"sample", file, "--force"}).status, 0);
    // Compared byte for byte: the sample built into the tool and tool/sample.xml have to be
    // changed together.
    EXPECT_EQ(ReadFile(file), ReadFile(Sample()));
}

TEST_F(ToolTest, OutputMatchesSnapshots) {
    // The snapshots are compared whole, so a change to the output or to sample.xml means updating
    // the expected files. The second case writes the drawing number in lower case and still has to
    // find KX2024-2-1.
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"show", Sample()}, "tool/show.txt"},
        {{"show", Sample(), "--drawing", "kx2024-2-1"}, "tool/show_drawing.txt"},
        {{"selection", DataPath("tool/selection.xml")}, "tool/selection.txt"},
        {{"selection", DataPath("tool/selection.xml"), "--json"}, "tool/selection.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, ReadFile(DataPath(c.expected)));
    }
}

TEST_F(ToolTest, DrawingIsFoundByItsNumberAsTheLibraryFindsIt) {
    // The bare number finds sheet 1 of a drawing on two sheets.
    Outcome o = Run({"show", Sample(), "--drawing", "KX2024-2"});
    EXPECT_EQ(o.status, 0);
    // The number KX2024-2 without a page shows sheet 1 only here, as KX2024-2-1, because show
    // prints one drawing in detail. With --json the same number chooses both sheets, which a later
    // test checks.
    EXPECT_EQ(o.out.rfind("Drawing KX2024-2-1 of folio KX2024", 0), 0u) << o.out;
    ExpectOneErrorLine(Run({"show", Sample(), "--drawing", "KX2024-9"}), Sample(), "holds no drawing numbered KX2024-9");
}

TEST_F(ToolTest, ExportImportExportGivesTheSameJson) {
    const std::string first = dir_.path("first.json"), copy = dir_.path("copy.xml");
    ASSERT_EQ(Run({"export", Sample(), "-o", first}).status, 0);
    Outcome imported = Run({"import", first, copy});
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.err, "");
    Outcome again = Run({"export", copy});
    EXPECT_EQ(again.status, 0);
    // The version line is part of this comparison. The copy must therefore carry the same data
    // file version as the fixture, which asks more of import than bringing back the same fields.
    EXPECT_EQ(again.out, ReadFile(first));
    // The column names come back too, though the library reads only the values.
    EXPECT_NE(again.out.find("\"设备名称\""), std::string::npos);
}

TEST_F(ToolTest, MinimalJsonTakesDefaultsAndKeepsABareFileNumber) {
    const std::string json = dir_.path("min.json"), file = dir_.path("min.xml"), copy = dir_.path("copy.xml");
    // Only the number and three fields of the drawing are given. Whatever else the export shows
    // for this folio is a default filled in on the way.
    WriteFile(json, R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "g", "docTitle": "t"}]})");
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    // Without a stamp page the drawing is stored as K-1, not as "K-1-", and reads back as page 1/1.
    EXPECT_NE(ReadFile(file).find("filenumber=\"K-1\" "), std::string::npos);
    Outcome first = Run({"export", file});
    EXPECT_NE(first.out.find("\"pageNumber\": \"1/1\""), std::string::npos);
    EXPECT_NE(first.out.find("\"writeStyle\": \"向上\""), std::string::npos);
    // The second round starts from the tool's own full export, so defaults that are now written
    // out have to give the same data as defaults that were left out.
    WriteFile(json, first.out);
    ASSERT_EQ(Run({"import", json, copy}).status, 0);
    EXPECT_EQ(Run({"export", copy}).out, first.out);
}

TEST_F(ToolTest, HostFileNumbersComeBackThroughExportAndImport) {
    const std::string host = DataPath("tool/host_numbers.xml");
    const std::string json = dir_.path("host.json"), copy = dir_.path("copy.xml");
    ASSERT_EQ(Run({"export", host, "-o", json}).status, 0);
    const std::string exported = ReadFile(json);
    struct Case {
        const char* drawing;  // fullFileNumber, the stored number
        // These raw strings hold real line breaks and the six spaces of indentation of the printed
        // JSON. Indenting them along with the code would change the expected text.
        const char* rest;     // what follows it up to the page
    } cases[] = {
        {"X-Y-1", R"("fileNumber": "X-Y-1",
      "fileGuid": "{A}",
      "pageNumber": "1/1")"},
        {"H-2-2", R"("fileNumber": "H-2",
      "fileGuid": "{B}",
      "pageNumber": "2")"},
        {"H-3-2", R"("fileNumber": "H-3",
      "fileGuid": "{C}",
      "pageNumber": "2")"},
        {"H-4-2", R"("fileNumber": "H-4",
      "fileGuid": "{D}",
      "pageNumber": "2/3")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        // The cases show how a stored number is taken apart. H-2-2 gives number H-2 and page 2,
        // while X-Y-1 keeps its last part and reads as page 1/1.
        const std::string head = std::string("\"fullFileNumber\": \"") + c.drawing + "\",";
        const std::size_t at = exported.find(head);
        ASSERT_NE(at, std::string::npos) << exported;
        const std::size_t rest = exported.find(c.rest, at);
        EXPECT_NE(rest, std::string::npos) << exported.substr(at, 300);
        // Makes sure that the fields found belong to this drawing. The next fullFileNumber after
        // the head must be the same one as the next after the fields; if the match lay in a later
        // drawing, another key would stand in between. For the last drawing both searches give
        // npos.
        EXPECT_EQ(exported.find("\"fullFileNumber\"", at + 1), exported.find("\"fullFileNumber\"", rest));
    }
    EXPECT_NE(exported.find("\"withTitleBlock\": 0"), std::string::npos);

    Outcome imported = Run({"import", json, copy});
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.err, "");
    // Versions are left out because this file was written by another program: the copy has to hold
    // the same data, not the same bytes.
    EXPECT_EQ(WithoutVersion(Run({"export", copy}).out), WithoutVersion(exported));
    // Every drawing is stored under its number as before; the one without title block gets none.
    const std::string written = ReadFile(copy);
    for (const Case& c : cases)
        EXPECT_NE(written.find(std::string("filenumber=\"") + c.drawing + "\""), std::string::npos) << c.drawing;
    const std::string guidA = "fil_guid=\"{A}\"";
    // The drawing's own element carries its GUID once. A second occurrence would be a title block
    // written for a drawing that has none.
    EXPECT_EQ(written.find(guidA, written.find(guidA) + 1), std::string::npos) << written;
    // The stamp that disagrees with its number is worth a warning, not an error.
    Outcome checked = Run({"check", copy});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, copy + ": drawing H-2-2: warning: the title stamp's 图名 \"b\" is not the drawing's docTitle "
                                  "\"no page item\": the register and the drawing disagree\n" +
                               copy + ": drawing H-3-2: warning: the title stamp's page \"3/3\" (item 页次) does not join to the "
                                  "stored file number; readers take page \"2\" from the number\n");
    EXPECT_EQ(Run({"show", host, "--drawing", "X-Y-1"}).out.rfind("Drawing X-Y-1 of folio H", 0), 0u);
}

TEST_F(ToolTest, ImportIntoAnExistingDataFileKeepsItsOtherSections) {
    const std::string json = dir_.path("f.json"), target = dir_.path("target.xml");
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    // The folio in this target has the number OLD and no drawings, and import takes its place
    // without --force. Compare the later test in which a folio with drawings of another project is
    // refused.
    WriteFile(target,
              "<?xml version=\"1.0\"?>\n<VORLA con_str=\"x\"><SGTS><SGT><folio name=\"old\" number=\"OLD\"/>"
              "<PBSS><PBS><PBSInfo keep=\"1\"/></PBS></PBSS></SGT></SGTS></VORLA>\n");
    ASSERT_EQ(Run({"import", json, target}).status, 0);
    const std::string after = ReadFile(target);
    // The space before the slash shows that the file is written out anew: the other sections keep
    // their elements and attributes, not their exact bytes.
    EXPECT_NE(after.find("<PBSInfo keep=\"1\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("con_str=\"x\""), std::string::npos);
    EXPECT_EQ(after.find("OLD"), std::string::npos);
    EXPECT_EQ(WithoutVersion(Run({"export", target}).out), WithoutVersion(ReadFile(json)));
}

TEST_F(ToolTest, BadJsonLeavesTheDataFileAsItWas) {
    const std::string bad = dir_.path("bad.json"), target = dir_.path("target.xml"), absent = dir_.path("absent.xml");
    WriteFile(target, ReadFile(Sample()));
    // A complete, valid drawing without its braces. Each case that uses it adds a single wrong
    // thing, so the message can only be about that.
    const std::string entry = R"("fileNumber": "K-1", "fileGuid": "g1", "docTitle": "t")";
    // The expected text is a part of the message and starts with the path of the field at fault.
    // In the page cases 2/3 has no place in the number K-1-2, which stores only the 2; the total
    // needs a page item in the title stamp, so without a matching one the import is refused and
    // not stored incompletely.
    struct Case {
        std::string json;
        std::string message;
    } cases[] = {
        {R"({"number": "K", "files": [{)" + entry + R"(,}]})", "$.files[0].docTitle: parse error at line 1, column"},
        {R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "g1"}]})", "$.files[0].docTitle: missing required field"},
        {R"({"files": []})", "$.number: missing required field"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "pieces": "2"}]})", "$.files[0].pieces: expected an integer, found a string"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "tkData": {"style": 3}}]})", "$.files[0].tkData.style: expected a layout code from 0 to 2"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "tc": [{"item": "x"}, {"persons": [{"name": 5}]}]}]})", "$.files[0].tc[1].persons[0].name: expected a string, found an integer"},
        {R"({"number": "K", "files": [{)" + entry + R"(}, {"fileNumber": "K-2", "fileGuid": "G1", "docTitle": "u"}]})", "$.files[1].fileGuid: the GUID G1 is already used"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "sbTable": {"columnNames": ["a"], "rows": [{"values": ["1", "2"]}]}}]})", "$.files[0].sbTable.rows[0].values: the row has 2 values but the list has 1 columns"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "clTable": {"columnNames": ["a", "a"], "rows": [{}]}}]})", "$.files[0].clTable.columnNames[1]: the column name appears twice"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "docTitel": "t"}]})", "$.files[0].docTitel: unknown field"},
        {R"({"number": "K\u0007", "files": []})", "$.number: holds U+0007"},
        {R"({"number": "K", "number": "L", "files": []})", "$.number: the key appears twice in one object"},
        {R"({"number": "K", "files": [{"fileNumber": "K-Y-1", "fileGuid": "g", "docTitle": "t"}]})", "$.files[0].fileNumber: \"K-Y-1\" is stored as \"K-Y-1\", which reads back as the number \"K-Y\""},
        {R"({"number": "K", "files": [{)" + entry + R"(, "pageNumber": "2/3"}]})", "$.files[0].pageNumber: \"2/3\" is stored in \"K-1-2\", which reads back with page \"2\"; the title stamp has no page item"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "pageNumber": "2/3", "tc": [{"item": "页次", "value": "1/3"}]}]})", "$.files[0].pageNumber: \"2/3\" is stored in \"K-1-2\", which reads back with page \"2\"; the title stamp's page is \"1/3\""},
        {R"({"number": "K", "files": [{)" + entry + R"(, "withTitleBlock": 0, "pageNumber": "2/3"}]})", "$.files[0].pageNumber: \"2/3\" is stored in \"K-1\", which reads back with page \"1/1\"; a drawing without title block is one sheet"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "withTitleBlock": 0, "tc": [{"item": "图名"}]}]})", "$.files[0].tc: a drawing with withTitleBlock 0 stores no title frame, title stamp or lists"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "withTitleBlock": 0, "tkData": {"fmSize": "A1"}}]})", "$.files[0].tkData.fmSize: a drawing with withTitleBlock 0 stores no title frame"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "withTitleBlock": 0, "clTable": {"columnNames": ["a"], "rows": [{}]}}]})", "$.files[0].clTable: a drawing with withTitleBlock 0 stores no title frame, title stamp or lists"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "withTitleBlock": 2}]})", "$.files[0].withTitleBlock: expected 0 or 1, found 2"},
        {R"({"number": "K", "files": [{)" + entry + R"(, "fullFileNumber": "K-1-2"}]})", "$.files[0].fullFileNumber: \"K-1-2\" is not the number that fileNumber and the page make (\"K-1\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        WriteFile(bad, c.json);
        ExpectOneErrorLine(Run({"import", bad, target}), bad, c.message);
        // Each bad JSON is tried twice: over an existing data file, which must keep its bytes, and
        // towards a name that does not exist, which must not come into being.
        EXPECT_EQ(ReadFile(target), ReadFile(Sample()));
        EXPECT_EQ(Run({"import", bad, absent}).status, 1);
        EXPECT_FALSE(FileExists(absent));
    }
    // The listing shows besides that none of these runs left a half-written or temporary file in
    // the target's folder.
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"bad.json", "target.xml"}));
}

TEST_F(ToolTest, JsonErrorsStayOneShortLine) {
    const std::string bad = dir_.path("bad.json"), target = dir_.path("target.xml");
    std::string deepObjects;
    // The objects are opened 100,000 times and not once closed. The nesting limit of 64 has to
    // stop the reading long before the end of the text is reached or the stack runs out.
    for (int i = 0; i < 100000; ++i) deepObjects += "{\"a\": ";
    std::string path64;
    // The path expected for the array case: one [0] for each of the 64 levels allowed. The case
    // with 63 brackets stays within the limit and is refused for its type only.
    for (int i = 0; i < 64; ++i) path64 += "[0]";
    // 1 << 20 is 1,048,576 characters. In the unclosed string case 12 characters stand before it,
    // from the brace to the opening quote, so the text ends at column 1,048,588 and the error is
    // reported one further, at 1,048,589.
    const std::string longText(1 << 20, 'x');
    struct Case {
        std::string json;
        std::string message;
    } cases[] = {
        {std::string(300000, '['), "$" + path64 + ": the values nest deeper than 64 levels"},
        {std::string(63, '[') + std::string(63, ']'), "$: expected an object, found an array"},
        {deepObjects, "$.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a: the values nest"},
        {R"({"number": ")" + longText, "$.number: parse error at line 1, column 1048589: syntax error while parsing value - invalid string: missing closing quote; last read: '\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {R"({"number": "K", ")" + longText + R"(": 1, "files": []})", "$[\"" + longText.substr(0, 64) + "\"...]: unknown field"},
    };
    for (const Case& c : cases) {
        // The trace is cut as well, since an expected message may itself carry a long path.
        SCOPED_TRACE(c.message.substr(0, 80));
        WriteFile(bad, c.json);
        Outcome o = Run({"import", bad, target});
        ExpectOneErrorLine(o, bad, c.message);
        // The longest path here, 64 times [0], takes 192 characters. The limit of 400 leaves room
        // for it, the file name and the message, but not for the input's long text.
        EXPECT_LT(o.err.size(), 400u);
        EXPECT_FALSE(FileExists(target));
    }
}

TEST_F(ToolTest, FailuresWriteNothing) {
    const std::string notData = DataPath("tool/not_xml.csv");
    const std::string json = dir_.path("f.json"), other = dir_.path("other.txt");
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    WriteFile(other, "keep me\n");
    // Two kinds of failure: the input cannot be used, so the file named with -o must not appear;
    // or the target is not a data file or has no folder, so it must stay as it is. The file in
    // each case is the one the message has to name, input or target.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string message;
    } cases[] = {
        {{"export", notData, "-o", dir_.path("out.json")}, notData, "not well-formed XML at line 1"},
        {{"export", Sample(), "--csv", "eqp", "--drawing", "nope", "-o", dir_.path("out.csv")}, Sample(), "holds no drawing numbered nope"},
        {{"import", json, other}, other, "; left as it is"},
        {{"sample", other}, other, "; left as it is"},
        {{"import", json, dir_.path("no/such/folder.xml")}, dir_.path("no/such/folder.xml"), "its folder does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.file);
        Outcome o = Run(c.args);
        ExpectOneErrorLine(o, c.file, c.message);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(ReadFile(other), "keep me\n");
    // Also shows that import did not create the missing folder no/such.
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"f.json", "other.txt"}));
}

TEST_F(ToolTest, CsvExportQuotesFieldsAndNamesTheDrawing) {
    const std::string bom = "\xEF\xBB\xBF";
    // The quoting rule by example: a field is quoted when it holds a comma or a quote, and quotes
    // inside it are doubled, so 电动葫芦 "CD1" becomes "电动葫芦 ""CD1""". Fields with spaces alone stay
    // bare, as CD1 0.5t does.
    const std::string eqp =
        "File number,序号,设备名称,型号规格,数量,备注\r\n"
        "KX2024-2-1,1,隔膜计量泵,\"JM-50/0.6, 0.37kW\",2,一用一备\r\n"
        "KX2024-2-1,2,溶液搅拌机,JBK-1.5,1,\r\n"
        "KX2024-2-1,3,\"电动葫芦 \"\"CD1\"\"\",CD1 0.5t,1,检修用\r\n";
    // With the one drawing chosen by --drawing the first column, File number, is left out. The
    // mark at the start is part of this text because the case asks for it with --bom.
    const std::string mat =
        "\xEF\xBB\xBF序号,名称,规格 DN,材质,单位,数量\r\n"
        "1,钢管,DN50,S30408,m,36.5\r\n"
        "2,球阀,DN50,PVC-U,个,4\r\n";
    // A drawing without an equipment list, KX2024-1, gives an empty header line and no rows, with
    // status 0. The second case names no mark and gets one, since standard output is a file here.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"export", Sample(), "--csv", "eqp", "--no-bom"}, eqp},
        {{"export", Sample(), "--csv", "eqp"}, bom + eqp},
        {{"export", Sample(), "--csv", "mat", "--drawing", "KX2024-3", "--bom"}, mat},
        {{"export", Sample(), "--csv", "eqp", "--drawing", "KX2024-1", "--no-bom"}, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.expected);
    }
    // Rows that name different columns are placed under the union of their names (a row of
    // one cell included).
    Outcome odd = Run({"export", DataPath("tool/odd_lists.xml"), "--csv", "eqp", "--no-bom"});
    EXPECT_EQ(odd.status, 0);
    // B comes before A, so the columns keep an order from the file and are not sorted. Each row
    // fills its own column and leaves the others empty, which keeps the number of fields equal in
    // all rows.
    EXPECT_EQ(odd.out, "File number,B,A,only\r\nO-2,b,,\r\nO-2,,a,\r\nO-2,,,one\r\n");

    const std::string out = dir_.path("eqp.csv");
    EXPECT_EQ(Run({"export", Sample(), "--csv", "eqp", "-o", out}).out, "");
    EXPECT_EQ(ReadFile(out), bom + eqp);
}

TEST_F(ToolTest, CheckSaysWhyAFileIsNoDataFile) {
    const std::string missing = dir_.path("missing.xml"), notXml = DataPath("tool/not_xml.csv");
    struct Case {
        std::vector<std::string> files;
        int status;
        // Only the start of the output is compared, because the text after "column 1: " is the XML
        // reader's explanation. The last case shows that one missing file makes the status 1 while
        // the good file is still reported as ok.
        std::string out;
    } cases[] = {
        {{missing}, 1, missing + ": no such file\n"},
        {{notXml}, 1, notXml + ": not well-formed XML at line 1, column 1: "},
        {{Sample()}, 0, Sample() + ": ok, a data file\n"},
        {{Sample(), missing}, 1, Sample() + ": ok, a data file\n" + missing + ": no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        Outcome o = Run(args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out.substr(0, c.out.size()), c.out);
    }
}

TEST_F(ToolTest, CheckAuditsTheFolio) {
    const std::string audit = DataPath("tool/audit.xml");
    Outcome o = Run({"check", audit});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    const std::string at = audit + ": ";
    // The findings come in a fixed order: drawings, then title blocks and lists without a drawing,
    // then what a trial export and import would refuse. The path $.files[3] counts from 0, so it
    // is the fourth file element, K-4.
    EXPECT_EQ(o.out,
              at + "drawing K-2: error: has the GUID of drawing K-1 (letter case aside): readers see that drawing twice and import refuses it\n" +
              at + "drawing K-3: error: has no GUID, so its title block and lists cannot be found and import refuses it\n" +
              at + "drawing K-5-2: warning: the title stamp's page \"3/3\" (item 页次) does not join to the stored file number; readers take page \"2\" from the number\n" +
              at + "title block {GONE}: warning: belongs to no drawing of the folio; the next write of the folio drops it\n" +
              at + "material list {gone-too}: warning: belongs to no drawing of the folio; the next write of the folio drops it\n" +
              at + "drawing K-4: error: export then import would refuse it: $.files[3].docTitle: the title cannot be empty\n");

    // Only warnings: the file is still fine to use.
    const std::string stray = dir_.path("stray.xml");
    std::string sample = ReadFile(Sample());
    const std::string end = "</TKTCS>";
    // Puts a title block with a GUID that no drawing has in front of the closing tag, so the rest
    // of the sample stays as it was and the warning can have no other cause.
    sample.insert(sample.find(end), "<TKTC name=\"t\" fil_guid=\"{OLD}\"/>");
    WriteFile(stray, sample);
    Outcome warned = Run({"check", stray});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.out, stray + ": title block {OLD}: warning: belongs to no drawing of the folio; the next write of the folio drops it\n");

    // Only backslashes are doubled, as they appear in Windows paths. Other characters that JSON
    // escapes, such as quotes, are not handled, so the helper fits these file names only.
    auto quoted = [](const std::string& path) {  // as JSON writes it
        std::string q;
        for (char c : path) q += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return q;
    };
    Outcome json = Run({"check", "--json", stray, DataPath("tool/not_xml.csv")});
    EXPECT_EQ(json.status, 1);
    // The first file has a warning and is still ok, the second has an error, and that makes the
    // status of the whole run 1. A finding about a whole file has an empty subject and no guid
    // key.
    EXPECT_EQ(json.out, "[\n  {\n    \"file\": \"" + quoted(stray) + "\",\n    \"dataFile\": true,\n    \"ok\": true,\n    \"findings\": [\n"
                        "      {\n        \"severity\": \"warning\",\n        \"subject\": \"title block {OLD}\",\n"
                        "        \"guid\": \"{OLD}\",\n        \"message\": \"belongs to no drawing of the folio; the next "
                        "write of the folio drops it\"\n      }\n    ]\n  },\n  {\n    \"file\": \"" + quoted(DataPath("tool/not_xml.csv")) +
                        "\",\n    \"dataFile\": false,\n    \"ok\": false,\n    \"findings\": [\n      {\n"
                        "        \"severity\": \"error\",\n        \"subject\": \"\",\n        \"message\": \"not well-formed XML at "
                        "line 1, column 1: text outside the root element\"\n      }\n    ]\n  }\n]\n");

    // The sample and what import writes pass.
    const std::string json2 = dir_.path("s.json"), copy = dir_.path("copy.xml");
    ASSERT_EQ(Run({"export", Sample(), "-o", json2}).status, 0);
    ASSERT_EQ(Run({"import", json2, copy}).status, 0);
    EXPECT_EQ(Run({"check", Sample(), copy}).out, Sample() + ": ok, a data file\n" + copy + ": ok, a data file\n");
}

TEST_F(ToolTest, SelectionNeedsASelectionSection) {
    ExpectOneErrorLine(Run({"selection", Sample()}), Sample(), "holds none of the seven selection sections");
    ExpectOneErrorLine(Run({"selection", DataPath("tool/not_xml.csv")}), DataPath("tool/not_xml.csv"),
                       "not well-formed XML");
    ExpectOneErrorLine(Run({"selection", dir_.path("none.xml")}), dir_.path("none.xml"), "no such file");
}

TEST_F(ToolTest, UsageErrorsExitTwoAndHelpExitsZero) {
    // Status 2 stands for a command line that makes no sense, before it matters what the files
    // hold. --drawing and --bom on their own fall under it because plain JSON export takes
    // neither.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"show"}, 2},
        {{"show", Sample(), "--bogus"}, 2},
        {{"export", Sample(), "--csv", "xls"}, 2},
        {{"export", Sample(), "--drawing", "KX2024-1"}, 2},
        {{"export", Sample(), "--bom"}, 2},
        {{"import", Sample()}, 2},
        {{"--version"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        EXPECT_EQ(Run(c.args).status, c.status);
    }
    for (const char* command : {"check", "show", "export", "import", "selection", "sample", "diff", "set"}) {
        SCOPED_TRACE(command);
        Outcome o = Run({command, "--help"});
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find(std::string(" ") + command + " [OPTIONS]"), std::string::npos) << o.out;
    }
}

TEST_F(ToolTest, DrawingRegisterNamesEachSheetByItsFullNumber) {
    // The register starts with the full number, because the two sheets of KX2024-2 share number,
    // title and electronic file and could not be told apart otherwise.
    const std::string header = "File number,Page,Title,Pieces,A1 sheets,Revision,Electronic file,Local path,Author,Designer\r\n";
    const std::string sheet1 = "KX2024-2-1,1/2,加药泵安装图,1,1.5,A,KX2024-2.dwg,drawings/KX2024-2.dwg,张伟,李娜\r\n";
    Outcome all = Run({"export", Sample(), "--csv", "drawings", "--no-bom"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, header + "KX2024-1,1/1,加药间平面布置图,1,1,A,KX2024-1.dwg,drawings/KX2024-1.dwg,张伟,李娜\r\n" + sheet1 +
                           "KX2024-2-2,2/2,加药泵安装图,2,1,A,KX2024-2.dwg,drawings/KX2024-2.dwg,张伟,李娜\r\n"
                           "KX2024-3,1/1,Dosing pipework,1,0.5,A,KX2024-3.dwg,drawings/KX2024-3.dwg,张伟,李娜\r\n");
    EXPECT_EQ(Run({"export", Sample(), "--csv", "drawings", "--no-bom", "--drawing", "KX2024-2-1"}).out, header + sheet1);

    // The JSON names the two sheets apart too, and import takes back what export wrote.
    Outcome json = Run({"export", Sample()});
    // The match runs over the line break into the next key, so it also fixes the place of
    // fullFileNumber in the JSON.
    EXPECT_NE(json.out.find("\"fullFileNumber\": \"KX2024-2-1\",\n      \"localPath\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"fullFileNumber\": \"KX2024-2-2\""), std::string::npos);
}

// A data file with one drawing whose title and equipment values are the given texts.
std::string CellsJson(const std::string& title, const std::vector<std::string>& values) {
    // Title and values are pieces of JSON source, quotes included, and go in without escaping; a
    // caller passes "\"007\"" and not "007". The columns are named c0, c1 and so on, one for each
    // value, because import refuses a row with more values than columns.
    std::string names, cells;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) names += ", ", cells += ", ";
        names += "\"c" + std::to_string(i) + "\"";
        cells += values[i];
    }
    return R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "g", "docTitle": )" + title +
           R"(, "sbTable": {"columnNames": [)" + names + R"(], "rows": [{"values": [)" + cells + "]}]}}]}";
}

TEST_F(ToolTest, CsvCellsASpreadsheetWouldRunAsFormulasGetAnApostrophe) {
    // An apostrophe is put before a text that starts with =, +, -, @, a tab or a carriage return,
    // unless the whole text is a number or consists of one sign or of dashes. So -5 and -1.5e3
    // stay, while -1e is no number and becomes '-1e. A lone = gets the mark too. The guard comes
    // before the CSV quoting: the HYPERLINK case needs both. The raw strings with j hold the
    // characters )" themselves, which would end a plain one.
    struct Case {
        const char* json;  // the value as a JSON string
        const char* safe;  // its CSV field
    } cases[] = {
        {R"j("=HYPERLINK(\"http://x\",\"y\")")j", R"j("'=HYPERLINK(""http://x"",""y"")")j"},
        {R"j("+1+1")j", "'+1+1"},
        {R"("-A1")", "'-A1"},
        {R"j("@SUM(A1)")j", "'@SUM(A1)"},
        {R"("\tx")", "'\tx"},
        {R"("\r=1")", "\"'\r=1\""},
        // A lone dash (no revision yet) is text to a spreadsheet, and so are dashes alone.
        {R"("-")", "-"},
        {R"("--")", "--"},
        {R"("+")", "+"},
        {R"("-+")", "'-+"},
        {R"("=")", "'="},
        {R"("-5")", "-5"},
        {R"("+2.5")", "+2.5"},
        {R"("-1.5e3")", "-1.5e3"},
        {R"("-.5")", "-.5"},
        {R"("-1e")", "'-1e"},
        {R"("1=1")", "1=1"},
        {R"("007")", "007"},
        {R"("")", ""},
    };
    std::vector<std::string> values;
    std::string safe;
    for (const Case& c : cases) {
        values.push_back(c.json);
        // An empty safe is taken to mean the first field, so the first case must not have an empty
        // result. The empty cell stands last and gives the row its closing comma.
        if (!safe.empty()) safe += ',';
        safe += c.safe;
    }
    const std::string json = dir_.path("cells.json"), file = dir_.path("cells.xml");
    WriteFile(json, CellsJson(R"("=1+2")", values));
    ASSERT_EQ(Run({"import", json, file}).status, 0);

    Outcome o = Run({"export", file, "--csv", "eqp", "--drawing", "K-1", "--no-bom"});
    EXPECT_EQ(o.status, 0);
    // Skips the header line. What remains must be a single row, as all cases were put side by side
    // into one row of values.
    const std::string rows = o.out.substr(o.out.find("\r\n") + 2);
    EXPECT_EQ(rows, safe + "\r\n");
    Outcome register_ = Run({"export", file, "--csv", "drawings", "--no-bom"});
    EXPECT_NE(register_.out.find("\r\nK-1,1/1,'=1+2,1,1,"), std::string::npos) << register_.out;

    // --raw writes the cells as they are.
    Outcome asIs = Run({"export", file, "--csv", "eqp", "--drawing", "K-1", "--no-bom", "--raw"});
    EXPECT_EQ(asIs.out.find(",'"), std::string::npos) << asIs.out;
    // Two positions are compared: the unguarded row has to start at the first line end, directly
    // after the header. Quoting still happens with --raw; only the apostrophe goes.
    EXPECT_EQ(asIs.out.find("\r\n\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",+1+1,-A1,"), asIs.out.find("\r\n")) << asIs.out;
}

#if defined(KESTRIX_TOOL_XLSX) && defined(KESTRIX_UNZIP)
// One part of a zip archive, as unzip gives it.
class Workbook {
public:
    // Keeps a reference to the running test, so it must not outlive the test body. The file is
    // read anew for each part, so one Workbook also sees a workbook written later under the same
    // name.
    Workbook(ToolTest& test, std::string file) : test_(test), file_(std::move(file)) {}
    // unzip -p writes the part to standard output without unpacking anything to disk. A part that
    // is missing gives a status other than 0 and fails here with its name.
    std::string Part(const std::string& name) {
        Outcome o = test_.Unzip({"-p", file_, name});
        EXPECT_EQ(o.status, 0) << name << ": " << o.err;
        return o.out;
    }
    // Returns the texts in the order of the table, because a cell refers to its text by the index
    // in it. The texts stay as they stand in the XML, with & written as &amp;amp;.
    std::vector<std::string> SharedStrings() {
        std::vector<std::string> strings;
        const std::string xml = Part("xl/sharedStrings.xml");
        std::size_t at = 0;
        while ((at = xml.find("<si>", at)) != std::string::npos) {
            // Looks for "<t" and then for the end of that tag, so a text element with attributes
            // such as xml:space is read like a plain one.
            std::size_t open = xml.find('>', xml.find("<t", at)) + 1;
            strings.push_back(xml.substr(open, xml.find("</t>", open) - open));
            at = open;
        }
        return strings;
    }

private:
    ToolTest& test_;
    std::string file_;
};
#endif

#if defined(KESTRIX_TOOL_XLSX) && !defined(_WIN32)
// A workbook is made in a scratch folder of the system's temporary folder. A killed run leaves
// its folder; the next run removes it, but never the folder of a run that is still alive
// (it holds a lock) or one made a moment ago.
TEST_F(ToolTest, AWorkbookRunRemovesTheScratchFoldersOfKilledRuns) {
    namespace fs = std::filesystem;
    const fs::path temp = dir_.path("temp");
    fs::create_directory(temp);
    // Five minutes back is old enough for the tool to count the folder as left over. The folder
    // that keeps its present time stands for a run that has only just begun.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const char* name : {"kestrix-xlsx-dead0001", "kestrix-xlsx-held0001", "kestrix-xlsx-fresh001"}) {
        fs::create_directory(temp / name);
        WriteFile((temp / name / "book.xlsx").string(), "left by a killed run");
        // The time is set after book.xlsx has been written, as making a file in a folder changes
        // the folder's own time.
        if (std::string(name).find("fresh") == std::string::npos) fs::last_write_time(temp / name, old);
    }
    const int held = ::open((temp / "kestrix-xlsx-held0001").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // The lock belongs to the descriptor opened here, so the tool, which opens the folder for
    // itself in another process, finds it taken. It has to stay held until the run below is over.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const char* before = std::getenv("TMPDIR");
    // Copied into a string, as the pointer from getenv may become invalid with the next setenv.
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    Outcome o = Run({"export", Sample(), "--xlsx", "-o", dir_.path("book.xlsx")});
    if (before) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ::close(held);
    EXPECT_EQ(o.status, 0) << o.err;

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path().filename().string());
    // Directory entries come in no particular order, so they are sorted before the comparison.
    std::sort(left.begin(), left.end());
    // The abandoned folder is gone, the locked and the fresh one are left. The folder this run
    // made for itself is missing too, so it cleans up after success.
    EXPECT_EQ(left, (std::vector<std::string>{"kestrix-xlsx-fresh001", "kestrix-xlsx-held0001"}));
}
#endif

TEST_F(ToolTest, WorkbookHoldsTheRegisterAndBothListsWithTextsAsText) {
#ifndef KESTRIX_TOOL_XLSX
    // A build without workbooks takes the option and says why it cannot.
    const std::string book = dir_.path("book.xlsx");
    ExpectOneErrorLine(Run({"export", Sample(), "--xlsx", "-o", book}), book, "built without workbook export");
    EXPECT_FALSE(FileExists(book));
#elif !defined(KESTRIX_UNZIP)
    GTEST_SKIP() << "unzip, which reads the workbook back, was not found";
#else
    const std::string json = dir_.path("cells.json"), file = dir_.path("cells.xml"), book = dir_.path("book.xlsx");
    // These are texts a spreadsheet likes to change when it reads them: a fraction or a date, a
    // number with leading zeros, a formula. Each one must arrive as the text it was.
    WriteFile(json, CellsJson(R"("2024-1")", {R"("1/2")", R"("007")", R"("2024-1")", R"("=1+2")"}));
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    Outcome o = Run({"export", "--xlsx", "-o", book, file});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    Workbook w(*this, book);

    const std::string workbook = w.Part("xl/workbook.xml");
    for (const char* sheet : {"<sheet name=\"Drawings\" sheetId=\"1\"", "<sheet name=\"Equipment\" sheetId=\"2\"",
                              "<sheet name=\"Materials\" sheetId=\"3\""})
        EXPECT_NE(workbook.find(sheet), std::string::npos) << sheet << " in " << workbook;

    // Text cells hold shared strings (t="s"), pieces and A1 sheets plain numbers.
    std::vector<std::string> strings = w.SharedStrings();
    // Gives what a cell shows. A cell with t="s" holds an index into the shared strings; any other
    // cell is returned with "(number) " in front, so that the text 1 and the number 1 cannot be
    // confused. A cell holding <v>1</v> without that attribute gives "(number) 1".
    auto text = [&](const std::string& sheet, const std::string& cell) {
        // The closing quote belongs to the search text; without it A1 would also find A10.
        const std::string start = "<c r=\"" + cell + "\"";
        std::size_t at = sheet.find(start);
        if (at == std::string::npos) return std::string("(no cell)");
        const std::string c = sheet.substr(at, sheet.find("</c>", at) - at);
        const std::size_t v = c.find("<v>") + 3;
        const std::string value = c.substr(v, c.find("</v>") - v);
        if (c.find(" t=\"s\"") == std::string::npos) return "(number) " + value;
        // at() throws for an index outside the table, so a broken reference ends the test and does
        // not read past the end.
        return strings.at(std::stoul(value));
    };
    const std::string drawings = w.Part("xl/worksheets/sheet1.xml");
    struct Case {
        const char* cell;
        const char* expected;
    } register_[] = {{"A1", "File number"}, {"J1", "Designer"}, {"A2", "K-1"}, {"B2", "1/1"},
                     {"C2", "2024-1"},     {"D2", "(number) 1"}, {"E2", "(number) 1"}};
    for (const Case& c : register_) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(text(drawings, c.cell), c.expected);
    }
    const std::string equipment = w.Part("xl/worksheets/sheet2.xml");
    // Uses the Case type of the register above. File number takes column A, so the four values c0
    // to c3 stand in B to E.
    Case lists[] = {{"A1", "File number"}, {"B1", "c0"}, {"A2", "K-1"},   {"B2", "1/2"},
                    {"C2", "007"},         {"D2", "2024-1"}, {"E2", "=1+2"}};
    for (const Case& c : lists) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(text(equipment, c.cell), c.expected);
    }
    // A text that looks like a formula stays a text: no cell holds a formula.
    EXPECT_EQ(equipment.find("<f>"), std::string::npos);

    // The header row is bold and frozen; columns are as wide as their widest text.
    for (const std::string& sheet : {drawings, equipment, w.Part("xl/worksheets/sheet3.xml")}) {
        EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
                  std::string::npos) << sheet;
        EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\" t=\"s\">"), std::string::npos) << sheet;
    }
    EXPECT_NE(w.Part("xl/styles.xml").find("<b/>"), std::string::npos);
    // The width comes out two above the length of the widest text: File number has 11 characters
    // and gives 13, 2024-1 has 6 and gives 8. Only the whole part is compared.
    EXPECT_NE(drawings.find("<col min=\"1\" max=\"1\" width=\"13."), std::string::npos) << drawings;  // "File number"
    EXPECT_NE(drawings.find("<col min=\"3\" max=\"3\" width=\"8."), std::string::npos) << drawings;   // "2024-1"

    // Wide characters take two columns: the sample's longest title is eight of them.
    ASSERT_EQ(Run({"export", Sample(), "--xlsx", "-o", book}).status, 0);
    // The book was written again from the sample, so from here on the parts are those of the new
    // workbook, while the variables drawings and equipment still hold the old one.
    const std::string sample = w.Part("xl/worksheets/sheet1.xml");
    // Eight wide characters count as 16, and with the same two added this makes 18.
    EXPECT_NE(sample.find("<col min=\"3\" max=\"3\" width=\"18."), std::string::npos) << sample;
    strings = w.SharedStrings();
    EXPECT_EQ(text(sample, "A3"), "KX2024-2-1");
    EXPECT_EQ(text(sample, "B3"), "1/2");
    EXPECT_EQ(text(sample, "E3"), "(number) 1.5");
    EXPECT_EQ(text(w.Part("xl/worksheets/sheet2.xml"), "C2"), "隔膜计量泵");

    // Without -o the workbook goes to standard output (here a file), and never with CSV.
    Outcome piped = Run({"export", Sample(), "--xlsx"});
    EXPECT_EQ(piped.status, 0);
    // PK and the bytes 3 and 4 open a zip file, which is what a workbook is. As the text must
    // begin with them, no message got into standard output before it.
    EXPECT_EQ(piped.out.rfind("PK\x03\x04", 0), 0u);
    // This run is refused and must leave the book untouched: the checks that follow still read the
    // sample's workbook from it.
    EXPECT_EQ(Run({"export", Sample(), "--xlsx", "--csv", "eqp", "-o", book}).status, 2);

    // List values that are plain numbers are numbers, so that a sum adds them up; the
    // register prints landscape, one page wide, its header row on every page.
    EXPECT_EQ(text(w.Part("xl/worksheets/sheet3.xml"), "G2"), "(number) 36.5");
    EXPECT_EQ(text(w.Part("xl/worksheets/sheet2.xml"), "E2"), "(number) 2");
    EXPECT_EQ(text(w.Part("xl/worksheets/sheet2.xml"), "D2"), "JM-50/0.6, 0.37kW");
    EXPECT_NE(sample.find("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"), std::string::npos) << sample;
    EXPECT_NE(sample.find("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/>"), std::string::npos) << sample;
    EXPECT_NE(sample.find("<oddHeader>&amp;C城南水厂加药间  KX2024</oddHeader>"), std::string::npos) << sample;
    EXPECT_NE(w.Part("xl/workbook.xml").find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Drawings!$1:$1</definedName>"),
              std::string::npos);
    // The lists print so too.
    EXPECT_NE(w.Part("xl/worksheets/sheet2.xml").find("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/>"),
              std::string::npos);
#endif
}

TEST_F(ToolTest, UsageErrorsNameTheProgramAndSuggestTheCommand) {
#ifdef KESTRIX_TOOL
    // The path the tool was started by is needed only at the end of the test, to show that it does
    // not appear in any help text.
    const std::string tool = KESTRIX_TOOL;
#else
    const std::string tool = "kestrix";
#endif
    // The whole text of standard error is compared. A word close to a command gets one suggestion:
    // letters swapped, a beginning such as exp, or another letter case. A word close to none gets
    // the full list, so a new command or option changes the expected texts here.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "kestrix: a command is required (see 'kestrix help')\n"},
        {{"chek", "x"}, "kestrix: unknown command 'chek'; did you mean 'check'? (see 'kestrix help')\n"},
        {{"exp"}, "kestrix: unknown command 'exp'; did you mean 'export'? (see 'kestrix help')\n"},
        {{"Import"}, "kestrix: unknown command 'Import'; did you mean 'import'? (see 'kestrix help')\n"},
        {{"zzzzzz"},
         "kestrix: unknown command 'zzzzzz'; the commands are check, show, export, import, selection, sample, diff, set, "
         "help "
         "(see 'kestrix help')\n"},
        {{"help", "shwo"}, "kestrix: unknown command 'shwo'; did you mean 'show'? (see 'kestrix help')\n"},
        {{"show"}, "kestrix: FILE is required (see 'kestrix help show')\n"},
        {{"export", Sample(), "--drawing", "KX2024-1"}, "kestrix: --drawing: needs --csv, --xlsx or --html (see 'kestrix help export')\n"},
        // Options are named in the tool's words, with the one probably meant.
        {{"--foo"}, "kestrix: unknown option '--foo'; the options are --help, -h, --version, --wait (see 'kestrix help')\n"},
        {{"--versoin"}, "kestrix: unknown option '--versoin'; did you mean '--version'? (see 'kestrix help')\n"},
        {{"-V"}, "kestrix: unknown option '-V'; did you mean '--version'? (see 'kestrix help')\n"},
        {{"show", Sample(), "--drawin", "KX2024-1"}, "kestrix: unknown option '--drawin'; did you mean '--drawing'? (see 'kestrix help show')\n"},
        {{"show", Sample(), "--bogus=1"}, "kestrix: unknown option '--bogus'; the options are --help, -h, --drawing, --json, --wait (see 'kestrix help show')\n"},
        {{"show", Sample(), "--drawing"}, "kestrix: --drawing needs a value (see 'kestrix help show')\n"},
        {{"show", Sample(), "extra"}, "kestrix: 'extra' is one argument too many for show (see 'kestrix help show')\n"},
        {{"export", Sample(), "--csv", "xls"}, "kestrix: --csv takes drawings, eqp or mat, not 'xls' (see 'kestrix help export')\n"},
        {{"export", Sample(), "--csv", "eqp", "--delimiter", ":"}, "kestrix: --delimiter takes ',', ';' or tab, not ':' (see 'kestrix help export')\n"},
        {{"export", Sample(), "--xlsx", "--html"}, "kestrix: --xlsx and --html cannot go together (see 'kestrix help export')\n"},
        {{"export", Sample(), "--no-bom"}, "kestrix: --no-bom needs --csv (see 'kestrix help export')\n"},
        {{"set", Sample(), "revLabel"}, "kestrix: 'revLabel' is no FIELD=VALUE (see 'kestrix help set')\n"},
        {{"diff", "-", "-"}, "kestrix: standard input (-) can be only one of OLD and NEW (see 'kestrix help diff')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }

    // Help names the program as users call it, never by the path it was started by.
    Outcome all = Run({"help"});
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("Usage: kestrix [OPTIONS] SUBCOMMAND"), std::string::npos) << all.out;
    for (const char* command : {"check", "show", "export", "import", "selection", "sample", "diff", "set", "help"})
        EXPECT_NE(all.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    EXPECT_EQ(Run({"--help"}).out, all.out);
    Outcome one = Run({"help", "export"});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("Usage: kestrix export [OPTIONS] FILE"), std::string::npos) << one.out;
    EXPECT_EQ(Run({"export", "--help"}).out, one.out);
    // The help texts were made by running the tool through its full path, which is why that path
    // could have slipped into the usage line.
    for (const Outcome& o : {all, one, Run({"show", "--help"})}) EXPECT_EQ(o.out.find(tool), std::string::npos);
}

TEST_F(ToolTest, ManualPageAndCompletionKnowEveryCommandAndOption) {
#ifdef _WIN32
    GTEST_SKIP() << "the manual page and the bash completion are for POSIX systems";
#elif !defined(KESTRIX_GROFF) || !defined(KESTRIX_BASH) || !defined(KESTRIX_TOOL)
    GTEST_SKIP() << "groff or bash, which render the manual page and run the completion, was not found";
#else
    // -ww turns on every groff warning, so the empty standard error below means something. The
    // options after -P go to the terminal driver and turn off colours, overstriking and
    // underlining; otherwise bold words would hold extra characters and the searches in the page
    // would miss them.
    Outcome man = RunProgram(KESTRIX_GROFF, {"-man", "-Tascii", "-ww", "-P-cbou", KESTRIX_MAN_PAGE});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");  // groff warns about nothing
    // The page names the version it describes, the one the tool reports.
    const std::string version = Run({"--version"}).out.substr(std::string("kestrix ").size());
    ASSERT_FALSE(version.empty());
    EXPECT_NE(man.out.find("This page describes kestrix " + version.substr(0, version.size() - 1) + "."), std::string::npos)
        << man.out;
    EXPECT_EQ(man.out.find("@PROJECT_VERSION@"), std::string::npos);
    // What bash offers when the cursor ends the words.
    auto complete = [&](std::vector<std::string> words) {
        // Does what the shell does when Tab is pressed. Parameter 1 is the completion script and 2
        // the path of the built tool, which replaces the first word; the words follow from 3 on.
        // The cursor counts as being at the end of the last word, so an empty last word asks for
        // everything possible there. With no offers printf still writes one line end, hence the
        // "\n" expected in one case.
        std::vector<std::string> args = {"-c",
                                         "source \"$1\"; COMP_WORDS=(\"${@:3}\"); COMP_WORDS[0]=$2; "
                                         "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kestrix; "
                                         "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                         "_", KESTRIX_COMPLETION, KESTRIX_TOOL};
        args.insert(args.end(), words.begin(), words.end());
        Outcome o = RunProgram(KESTRIX_BASH, args);
        EXPECT_EQ(o.err, "");
        return o.out;
    };
    // A copy with a short name in the test's own folder, where no other file starts the same way.
    // Taking off the last three characters leaves s., which must complete to this one file.
    const std::string sample = dir_.path("s.xml");
    WriteFile(sample, ReadFile(Sample()));
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    } cases[] = {
        {{"kestrix", "ex"}, "export\n"},
        {{"kestrix", "s"}, "show\nselection\nsample\nset\n"},
        {{"kestrix", "help", "im"}, "import\n"},
        {{"kestrix", "export", sample, "--csv", ""}, "drawings\neqp\nmat\n"},
        {{"kestrix", "export", "-o", "x.csv", sample, "--drawing", "KX2024-2"}, "KX2024-2-1\nKX2024-2-2\n"},
        {{"kestrix", "show", "--drawing", ""}, "\n"},
        {{"kestrix", "check", sample.substr(0, sample.size() - 3)}, sample + "\n"},
        // The program's own option may come first, with its value.
        {{"kestrix", "--wa"}, "--wait\n"},
        {{"kestrix", "--wait", "5", "ex"}, "export\n"},
        {{"kestrix", "--wait", "5", "export", "-o", "x.csv", sample, "--drawing", "KX2024-2-"}, "KX2024-2-1\nKX2024-2-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(complete(c.words), c.offered);
    }

    // The program's option is in the manual page and offered after any command.
    EXPECT_NE(man.out.find("--wait SECONDS"), std::string::npos);
    EXPECT_NE(complete({"kestrix", "show", "--w"}).find("--wait\n"), std::string::npos);
    // Every command and every option its help lists is completed and in the manual page.
    for (const char* command : {"check", "show", "export", "import", "selection", "sample", "diff", "set", "help"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(man.out.find(std::string("\n       kestrix ") + command), std::string::npos);
        EXPECT_NE(complete({"kestrix", command}).find(command), std::string::npos);
        // Starts with a line end so that each option can be searched for with a line end on both
        // sides. Without that --csv would also be found inside a longer option.
        std::string offered = "\n";
        offered += complete({"kestrix", command, "-"});
        const std::string help = Run({command, "--help"}).out;
        std::size_t at = 0;
        while ((at = help.find("\n  -", at)) != std::string::npos) {
            // An option line of the help starts with two spaces and a dash. at + 3 is the dash,
            // and the names reach to the next space or line end, so "\n  -h,--help  ..." gives
            // "-h,--help".
            const std::string names = help.substr(at + 3, help.find_first_of(" \n", at + 3) - at - 3);
            at += 3;
            std::size_t start = 0;
            while (start < names.size()) {
                // Splits names at the commas. After the last name start is set to the length,
                // which ends the loop.
                std::size_t comma = names.find(',', start);
                const std::string option = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                start = comma == std::string::npos ? names.size() : comma + 1;
                EXPECT_NE(offered.find("\n" + option + "\n"), std::string::npos) << option;
                EXPECT_NE(man.out.find(option), std::string::npos) << option;
            }
        }
    }
#endif
}


using OrderedJson = nlohmann::ordered_json;

// Two issues of the sample folio: the second with a changed folio field, a drawing whose
// title, revision, title frame and signer changed, list rows changed, added and removed, a
// sheet renumbered, a drawing removed and one added.
TEST_F(ToolTest, DiffNamesEveryChangeBetweenTwoIssues) {
    const std::string a = dir_.path("issue-A.xml"), b = dir_.path("issue-B.xml"), json = dir_.path("b.json");
    WriteFile(a, ReadFile(Sample()));
    ASSERT_EQ(Run({"export", a, "-o", json}).status, 0);
    // The ordered type keeps the keys in the order in which they were read. The changed JSON is
    // therefore written with its keys in place, and the dump() texts compared below have a fixed
    // order of fields.
    OrderedJson j = OrderedJson::parse(ReadFile(json));
    j["projectName"] = "城南水厂改造二期";
    OrderedJson& files = j["files"];
    files[0]["docTitle"] = "加药间平面图";
    files[0]["revLabel"] = "B";
    files[0]["tkData"]["tfSel"] = "A0";
    files[0]["tc"][2]["value"] = "王强";
    files[0]["tc"][2]["authorNo"] = "C2001";
    files[0]["tc"][2]["persons"][0] = {{"code", "C2001"}, {"name", "王强"}, {"profession", "工艺"}};
    OrderedJson& rows = files[1]["sbTable"]["rows"];
    rows[1]["values"][3] = "2";
    // The changed row keeps its itemGuid and is reported as changed. The row taken out and the one
    // put in have GUIDs of their own, {E3} and {E4}, and are reported as removed and added, not as
    // one changed row.
    rows.erase(2);
    rows.push_back({{"itemGuid", "{E4}"}, {"pbsGuid", "{P-03}"}, {"values", {"4", "溶液箱", "PE 1m3", "1", ""}}});
    // The number is stored in several places, and all of them have to change together: import
    // refuses a fullFileNumber that does not follow from fileNumber and page. The drawing's GUID
    // stays, and that is how diff knows it as renumbered and not as one drawing removed and
    // another added.
    files[2]["fullFileNumber"] = "KX2024-4";
    files[2]["fileNumber"] = "KX2024-4";
    files[2]["pageNumber"] = "1/1";
    files[2]["tc"][4]["value"] = "1/1";
    // Done after the edits above, because erasing moves the later elements and with them the
    // indexes.
    files.erase(3);
    files.push_back({{"fileNumber", "KX2024-5"}, {"fileGuid", "{NEW-5}"}, {"docTitle", "药库平面图"}});
    WriteFile(json, j.dump(2));
    ASSERT_EQ(Run({"import", json, b}).status, 0);

    Outcome d = Run({"diff", a, b});
    // As with the diff program, 1 means that there are differences. It is no error, and standard
    // error stays empty.
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "");
    EXPECT_EQ(d.out,
              "folio: projectName: \"城南水厂改造\" -> \"城南水厂改造二期\"\n"
              "drawing KX2024-1: docTitle: \"加药间平面布置图\" -> \"加药间平面图\"\n"
              "drawing KX2024-1: revLabel: \"A\" -> \"B\"\n"
              "drawing KX2024-1: frame.tfSel: \"A1\" -> \"A0\"\n"
              "drawing KX2024-1: stamp.设计: \"李娜\" -> \"王强\"\n"
              "drawing KX2024-1: stamp.设计.authorNo: \"D1002\" -> \"C2001\"\n"
              "drawing KX2024-1: stamp.设计.persons: \"李娜 (D1002, 工艺)\" -> \"王强 (C2001, 工艺)\"\n"
              "drawing KX2024-2-1: equipment row {E2}: 数量: \"1\" -> \"2\"\n"
              "drawing KX2024-2-1: equipment row {E4}: added: {\"序号\":\"4\",\"设备名称\":\"溶液箱\",\"型号规格\":\"PE 1m3\",\"数量\":\"1\",\"备注\":\"\"}\n"
              "drawing KX2024-2-1: equipment row {E3}: removed: {\"序号\":\"3\",\"设备名称\":\"电动葫芦 \\\"CD1\\\"\",\"型号规格\":\"CD1 0.5t\",\"数量\":\"1\",\"备注\":\"检修用\"}\n"
              "drawing KX2024-4: renumbered from \"KX2024-2-2\"\n"
              "drawing KX2024-4: fileNumber: \"KX2024-2\" -> \"KX2024-4\"\n"
              "drawing KX2024-4: pageNumber: \"2/2\" -> \"1/1\"\n"
              "drawing KX2024-4: stamp.页次: \"2/2\" -> \"1/1\"\n"
              "drawing KX2024-5: added: \"药库平面图\"\n"
              "drawing KX2024-3: removed: \"Dosing pipework\"\n");

    // The same as one JSON document.
    Outcome dj = Run({"diff", a, b, "--json"});
    EXPECT_EQ(dj.status, 1);
    const OrderedJson report = OrderedJson::parse(dj.out);
    EXPECT_EQ(report["same"], false);
    // One folio field, six changes in KX2024-1, three rows in KX2024-2-1, four changes in the
    // renumbered sheet, one drawing added and one removed make 16. The indexes used below follow
    // the order of the text report: 7 is row {E2}, 10 the renumbering.
    EXPECT_EQ(report["changes"].size(), 16u);
    EXPECT_EQ(report["changes"][0].dump(), R"({"field":"projectName","change":"changed","old":"城南水厂改造","new":"城南水厂改造二期"})");
    EXPECT_EQ(report["changes"][7].dump(),
              R"({"drawing":"KX2024-2-1","guid":"{3F2A9C10-5B7D-4E21-9A0C-000000000002}","list":"equipment","row":"{E2}","field":"数量","change":"changed","old":"1","new":"2"})");
    EXPECT_EQ(report["changes"][10].dump(),
              R"({"drawing":"KX2024-4","guid":"{3F2A9C10-5B7D-4E21-9A0C-000000000003}","change":"renumbered","old":"KX2024-2-2","new":"KX2024-4"})");

    // The same data: nothing to say, exit 0; trouble: exit 2, as diff does.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"diff", a, Sample()}, 0, "", ""},
        {{"diff", a, Sample(), "--json"}, 0, "{\n  \"old\": " + OrderedJson(a).dump() + ",\n  \"new\": " + OrderedJson(Sample()).dump() + ",\n  \"same\": true,\n  \"changes\": []\n}\n", ""},
        {{"diff", a, dir_.path("none.xml")}, 2, "", "kestrix: " + dir_.path("none.xml") + ": no such file\n"},
        {{"diff", DataPath("tool/not_xml.csv"), a}, 2, "", "kestrix: " + DataPath("tool/not_xml.csv") + ": not well-formed XML at line 1, column 1: text outside the root element\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST_F(ToolTest, SetChangesFieldsInPlaceAndSaysWhatChanged) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    // Several fields of one drawing are set in one command, and its number is given in lower case.
    // The report names the drawing by the number as it is stored.
    Outcome o = Run({"set", file, "--drawing", "kx2024-2-1", "revLabel=B", "pieces=3", "stamp.设计=王强", "frame.zheHe=2"});
    EXPECT_EQ(o.status, 0);
    // The register's designer follows the stamp; the person signing is not guessed from a name.
    EXPECT_EQ(o.err, "kestrix: " + file + ": warning: drawing KX2024-2-1: stamp.设计 is now \"王强\", its person still "
                     "李娜 (D1002, 工艺): give stamp.设计.persons=\"王强 (CODE)\" too\n");
    // Kept apart from the other lines because set and diff print it differently: set adds why the
    // field changed, diff knows only the two files and shows the bare change.
    const std::string follows = "drawing KX2024-2-1: drawDesigner: \"李娜\" -> \"王强\"";
    const std::string rest =
        "drawing KX2024-2-1: pieces: 1 -> 3\n"
        "drawing KX2024-2-1: revLabel: \"A\" -> \"B\"\n"
        "drawing KX2024-2-1: frame.zheHe: 1.5 -> 2\n"
        "drawing KX2024-2-1: stamp.设计: \"李娜\" -> \"王强\"\n";
    const std::string changed = follows + "\n" + rest;
    EXPECT_EQ(o.out, follows + " (follows stamp.设计)\n" + rest);
    Outcome folio = Run({"set", file, "designer=王强"});
    EXPECT_EQ(folio.status, 0);
    EXPECT_EQ(folio.out, "folio: designer: \"李娜\" -> \"王强\"\n");
    // Nothing else in the file changed.
    EXPECT_EQ(Run({"diff", Sample(), file}).out, "folio: designer: \"李娜\" -> \"王强\"\n" + changed);
    // The bytes that the file must keep through all that follows, starting with setting a value it
    // already has.
    const std::string after = ReadFile(file);
    Outcome again = Run({"set", file, "--drawing", "KX2024-2-1", "revLabel=B"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "nothing to change: every field already has its value\n");
    EXPECT_EQ(ReadFile(file), after);

    // What cannot be set is said with the name probably meant, and the file stays as it is.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--drawing", "KX2024-1", "revLable=C"}, 2, "unknown field 'revLable'; did you mean 'revLabel'? (nothing changed)"},
        {{"--drawing", "KX2024-9", "revLabel=C"}, 2, "holds no drawing numbered KX2024-9; did you mean 'KX2024-1'? (nothing changed)"},
        {{"--drawing", "KX2024-1", "stamp.设继=王强"}, 2, "the title stamp of drawing KX2024-1 has no item '设继'; did you mean 'stamp.设计'? (nothing changed)"},
        {{"--drawing", "KX2024-1", "frame.tfsel=A2"}, 2, "unknown field 'frame.tfsel'; did you mean 'frame.tfSel'? (nothing changed)"},
        {{"stamp.设计=王强"}, 2, "unknown field 'stamp.设计' of the folio; a drawing's field needs --drawing NUMBER (nothing changed)"},
        {{"nmae=x"}, 2, "unknown field 'nmae'; did you mean 'name'? (nothing changed)"},
        {{"--drawing", "KX2024-1", "pieces=x"}, 2, "pieces: expected an integer, found \"x\" (nothing changed)"},
        {{"--drawing", "KX2024-1", "pieces=99999999999"}, 2, "pieces: the integer does not fit in 32 bits (nothing changed)"},
        {{"--drawing", "KX2024-1", "a1Sheets=1,5"}, 2, "a1Sheets: expected a number, found \"1,5\" (nothing changed)"},
        {{"--drawing", "KX2024-1", "docTitle="}, 2, "docTitle: the title cannot be empty (nothing changed)"},
        {{"--drawing", "KX2024-1", "frame.style=7"}, 2, "frame.style: expected a layout code from 0 to 2, found 7 (nothing changed)"},
        {{"--drawing", "KX2024-1", "revLabel=\x07"}, 2, "revLabel: holds U+0007, which a data file cannot carry (nothing changed)"},
        {{"--drawing", "KX2024-1", "fileGuid={3F2A9C10-5B7D-4E21-9A0C-000000000002}"}, 2,
         "fileGuid: the GUID {3F2A9C10-5B7D-4E21-9A0C-000000000002} is already used by drawing KX2024-2-1 (nothing changed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = Run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kestrix: " + file + ": " + c.message + "\n");
        EXPECT_EQ(ReadFile(file), after);
    }
    Outcome missing = Run({"set", dir_.path("none.xml"), "name=x"});
    // A file that cannot be found gives 1, while a value or a name that cannot be taken gives 2,
    // as wrong usage does.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kestrix: " + dir_.path("none.xml") + ": no such file\n");
    Outcome stdinFile = Run({"set", "-", "name=x"});
    EXPECT_EQ(stdinFile.status, 2);
    EXPECT_EQ(stdinFile.err, "kestrix: -: set changes a data file in place; standard input cannot be: give the file's name\n");
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"folio.xml"}));

    // A folio with drawings the library does not take as its own (no GUID, a GUID twice, no
    // title): a change to one drawing keeps every other file element as it was.
    const std::string audit = dir_.path("audit.xml");
    WriteFile(audit, ReadFile(DataPath("tool/audit.xml")));
    Outcome auditSet = Run({"set", audit, "--drawing", "K-5-2", "revLabel=B"});
    EXPECT_EQ(auditSet.status, 0) << auditSet.err;
    const std::string audited = ReadFile(audit);
    // These three elements would not survive if the folio were built again from the drawings the
    // library accepts. Finding them with their attributes unchanged shows that only the chosen
    // element was rewritten.
    for (const char* kept : {"filenumber=\"K-2\" fil_guid=\"{a1}\"", "filenumber=\"K-3\"", "filenumber=\"K-4\" fil_guid=\"{D4}\""})
        EXPECT_NE(audited.find(kept), std::string::npos) << kept;
}

TEST_F(ToolTest, ImportRefusesAJsonExportedBeforeAColleaguesChange) {
    const std::string file = dir_.path("folio.xml"), json = dir_.path("folio.json"), other = dir_.path("other.xml");
    WriteFile(file, ReadFile(Sample()));
    ASSERT_EQ(Run({"export", file, "-o", json}).status, 0);
    const std::string exported = ReadFile(json);
    // The version is the first key of an export. WithoutVersion and the check in import rely on it
    // being there, and the test before the last one shows what happens when it is lost.
    EXPECT_EQ(exported.rfind("{\n  \"dataFileVersion\": \"", 0), 0u) << exported.substr(0, 80);

    // Unchanged since the export: the import goes ahead.
    EXPECT_EQ(Run({"import", json, file}).status, 0);
    // A colleague changes the file; importing the old export would undo that.
    ASSERT_EQ(Run({"set", file, "--drawing", "KX2024-3", "revLabel=C"}).status, 0);
    const std::string colleagues = ReadFile(file);
    ExpectOneErrorLine(Run({"import", json, file}), file,
                       "changed since the export that made this JSON (someone else wrote it meanwhile); left as it is: "
                       "export it again and make the change there, or import with --force to write this JSON over that change");
    // A refusal must leave the colleague's version byte for byte, not only its visible fields.
    EXPECT_EQ(ReadFile(file), colleagues);
    // Into a new file, or into one that holds another folio, the version does not matter.
    EXPECT_EQ(Run({"import", json, other}).status, 0);
    // The second import finds the folio that the first one wrote. It succeeds, so importing the
    // same JSON twice is not taken for someone else's change.
    EXPECT_EQ(Run({"import", json, other}).status, 0);
    // --force writes all the same.
    Outcome forced = Run({"import", "--force", json, file});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, "");
    // No difference from the sample: the forced import has overwritten revision C, which is
    // exactly what the refusal warned about.
    EXPECT_EQ(Run({"diff", Sample(), file}).out, "");
    // The version must be a text, as any field.
    WriteFile(json, "{\"dataFileVersion\": 5, \"number\": \"K\", \"files\": []}");
    ExpectOneErrorLine(Run({"import", json, other}), json, "$.dataFileVersion: expected a string, found an integer");
}

TEST_F(ToolTest, HtmlRegisterIsOnePrintablePage) {
    const std::string json = dir_.path("folio.json"), file = dir_.path("folio.xml");
    // The name, number and title hold characters with a meaning in HTML, and the second drawing
    // leaves out most fields. It is stored as K-2-1 because its page is 1/2 and the stamp carries
    // the same page.
    WriteFile(json, R"({"name": "A&B <泵房>", "number": "K\"1", "files": [
        {"fileNumber": "K-1", "fileGuid": "g1", "docTitle": "<script>x</script>", "revLabel": "B", "pieces": 2, "a1Sheets": 0.25, "drawDesigner": "李娜", "drawAuthor": "张伟"},
        {"fileNumber": "K-2", "fileGuid": "g2", "docTitle": "二", "a1Sheets": 0.5, "pageNumber": "1/2", "tc": [{"item": "页次", "value": "1/2"}]}]})");
    ASSERT_EQ(Run({"import", json, file}).status, 0);
#ifdef _WIN32
    ::_putenv_s("SOURCE_DATE_EPOCH", "1700000000");
    Outcome o = Run({"export", file, "--html"});
    ::_putenv_s("SOURCE_DATE_EPOCH", "");
#else
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // The date on the page would change from day to day. The variable fixes it: 1,700,000,000
    // seconds after the start of 1970 fall on 2023-11-14 in UTC. It is set for this single run and
    // then removed.
    Outcome o = Run({"export", file, "--html"});
    ::unsetenv("SOURCE_DATE_EPOCH");
#endif
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    const std::string& page = o.out;
    // The same texts need different escapes in two places. In HTML < becomes &lt;, but in the
    // style sheet's strings it is a backslash with the hexadecimal code, \3C, and the space after
    // it ends the code and is not shown; where a real space follows, two are written. The totals
    // add the default of one piece for K-2 to the two given: 3 pieces, and 0.25 + 0.5 = 0.75
    // sheets.
    struct Case {
        const char* what;
        std::string text;
    } present[] = {
        {"heading", "<h1>A&amp;B &lt;泵房&gt; &middot; K&quot;1</h1>"},
        {"folio, count and date", "<p class=\"about\">Drawing register of folio K&quot;1, 2 drawings, 2023-11-14</p>"},
        {"landscape pages", "@page { size: A4 landscape;"},
        // Each printed page names the folio and its number from its own margin boxes; the
        // name cannot end the string or the style.
        {"folio on every page", "  @top-left { content: \"A\\26 B \\3C 泵房\\3E  · K\\22 1\"; font-size: 9pt; }\n"},
        {"page N of M", "  @bottom-right { content: \"page \" counter(page) \" of \" counter(pages); font-size: 9pt; }\n"},
        {"header cells on one line", "th { background: #e6e6e6; white-space: nowrap;"},
        {"fonts with Chinese characters", "font-family: \"Noto Sans CJK SC\", \"Source Han Sans SC\", \"WenQuanYi Micro Hei\""},
        {"header row on every page", "thead { display: table-header-group; }"},
        {"no row split", "tr { break-inside: avoid; page-break-inside: avoid; }"},
        {"header row", "<tr><th>File number</th><th>Page</th><th>Title</th><th>Revision</th><th>Pieces</th><th>A1 sheets</th><th>Designer</th><th>Author</th></tr>"},
        {"first row", "<tr><td class=\"code\">K-1</td><td class=\"code\">1/1</td><td>&lt;script&gt;x&lt;/script&gt;</td><td>B</td><td class=\"number\">2</td><td class=\"number\">0.25</td><td>李娜</td><td>张伟</td></tr>"},
        {"sheet number", "<tr><td class=\"code\">K-2-1</td><td class=\"code\">1/2</td><td>二</td>"},
        {"totals", "<p class=\"total\">Total: 3 pieces, 0.75 A1 sheets</p>"},
    };
    for (const Case& c : present) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(page.find(c.text), std::string::npos) << page;
    }
    // Self-contained: no script, nothing loaded from elsewhere.
    for (const char* absent : {"<script", "src=", "href=", "http", "@import", "url("}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(page.find(absent), std::string::npos);
    }
    // One drawing, and into a file.
    const std::string out = dir_.path("register.html");
    EXPECT_EQ(Run({"export", file, "--html", "--drawing", "K-2-1", "-o", out}).status, 0);
    const std::string one = ReadFile(out);
    // The count is that of the chosen drawings, not of the folio, and it is in the singular.
    EXPECT_NE(one.find(", 1 drawing, "), std::string::npos);
    EXPECT_EQ(one.find("<td class=\"code\">K-1</td>"), std::string::npos);
}

TEST_F(ToolTest, ExportNeverWritesOntoTheDataFileItReads) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    // The output is given as the file's own name and, on POSIX, as a symbolic and a hard link to
    // it. A hard link has a different path that resolves to nothing else, so comparing paths would
    // not notice it; the tool has to recognise the file itself.
    std::vector<std::string> names = {file};
#ifndef _WIN32
    ASSERT_EQ(::symlink("folio.xml", dir_.path("link.xml").c_str()), 0);
    ASSERT_EQ(::link(file.c_str(), dir_.path("second-name.xml").c_str()), 0);
    names.push_back(dir_.path("link.xml"));
    names.push_back(dir_.path("second-name.xml"));
#endif
    // The empty entry stands for the JSON export, which needs no option. All kinds have to refuse,
    // since each of them would otherwise replace its own input.
    std::vector<std::vector<std::string>> kinds = {{}, {"--csv", "drawings"}, {"--html"}};
#ifdef KESTRIX_TOOL_XLSX
    kinds.push_back({"--xlsx"});
#endif
    for (const std::string& name : names) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(name + (kind.empty() ? "" : " " + kind[0]));
            std::vector<std::string> args = {"export", file, "-o", name};
            args.insert(args.end(), kind.begin(), kind.end());
            Outcome o = Run(args);
            // The message starts with the name the user gave as output and mentions the exported
            // file inside the brackets.
            ExpectOneErrorLine(o, name, "is the data file being exported (" + file +
                                            "); writing there would replace it: give another output; nothing written");
            EXPECT_EQ(ReadFile(file), ReadFile(Sample()));
        }
    }
}

#ifndef _WIN32
// Another program's lock: POSIX record locks are what the library's locks meet.
class HeldLock {
public:
    // The lock is taken without waiting; if that fails, held() is false and the test stops there.
    // The structure is zeroed, so start and length are 0, and a length of 0 means the whole file.
    // A record lock belongs to the process, so it hinders the tool, a process of its own, but no
    // thread of the test.
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) {
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &fl) == 0;
    }
    ~HeldLock() { Release(); }
    // Says whether the lock was obtained at the start. The answer does not change with Release.
    bool held() const { return held_; }
    void Release() {
        // Closing the descriptor gives the lock back. POSIX drops a process's record locks when it
        // closes any descriptor of the file, so a test must not read the locked file itself while
        // the lock has to hold. With fd_ at -1 a second call, such as the destructor's, does
        // nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

TEST_F(ToolTest, ALockedDataFileIsSaidToBeLockedAndWaitedFor) {
    const std::string file = dir_.path("folio.xml"), json = dir_.path("folio.json");
    WriteFile(file, ReadFile(Sample()));
    // The export for the import case is made before the lock is taken, as it would wait for the
    // lock too.
    ASSERT_EQ(Run({"export", file, "-o", json}).status, 0);
    HeldLock lock(file);
    ASSERT_TRUE(lock.held());

    // Every command that meets the lock waits for it as long as --wait says (before or after
    // the command), then says so; run side by side.
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"--wait", "2", "check", file}, file + ": locked by another program (waited 2 s for it)\n", ""},
        {{"show", "--wait=2", file}, "", "kestrix: " + file + ": locked by another program (waited 2 s for it)\n"},
        {{"export", file, "--wait", "2"}, "", "kestrix: " + file + ": locked by another program (waited 2 s for it)\n"},
        {{"--wait", "2", "import", json, file}, "", "kestrix: " + file + ": locked by another program (waited 2 s for it); left as it is, try again when it is done\n"},
        {{"set", file, "name=x", "--wait", "2"}, "", "kestrix: " + file + ": locked by another program (waited 2 s for it); nothing changed, try again when it is done\n"},
        {{"--wait", "0", "show", file}, "", "kestrix: " + file + ": locked by another program (not waited for)\n"},
    };
    // Sized before the threads start. Each thread writes to its own element and the vector does
    // not grow, so no mutex is needed.
    std::vector<Outcome> outcomes(std::size(cases));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        runs.emplace_back([&, i] {
            // Run would have all the threads write into the same stdout and stderr files, so each
            // gets its own pair by index. Side by side the five cases that wait 2 s take about as
            // long as one.
            const std::string out = io_.path("out" + std::to_string(i)), err = io_.path("err" + std::to_string(i));
            if (Spawn(KESTRIX_TOOL_PATH, cases[i].args, out, err, outcomes[i].status)) {
                outcomes[i].out = ReadFile(out);
                outcomes[i].err = ReadFile(err);
            }
        });
    // All runs must be over before the results are read, and before the file is read at the end,
    // because closing it after that read gives up the lock.
    for (std::thread& t : runs) t.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].args[0]);
        EXPECT_EQ(outcomes[i].status, 1);
        EXPECT_EQ(outcomes[i].out, cases[i].out);
        EXPECT_EQ(outcomes[i].err, cases[i].err);
    }
    EXPECT_EQ(ReadFile(file), ReadFile(Sample()));
}

TEST_F(ToolTest, ATerminalIsToldWhileTheToolWaitsForALock) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    HeldLock lock(file);
    ASSERT_TRUE(lock.held());
    const std::string notice = "kestrix: waiting for " + file + " (locked by another program)";
    std::string seen;
    Streams how;
    // Only standard error is a terminal, as the notice is for someone watching. Standard output
    // stays a file and must hold nothing but the folio.
    how.errTerminal = true;
    // Once the tool says it waits, the other program lets go, and the tool goes on.
    Outcome o = RunWith({"show", file}, how, [&](Terminal& err) {
        // A limit on how long the loop goes on looking, so that a tool that prints something else
        // does not keep the test here for good.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
        char buf[512];
        while (seen.find(notice) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = ::read(err.master, buf, sizeof buf);
            // The notice may arrive in pieces, so the parts are collected and the search goes over
            // all of them. What is read here is missing from o.err later.
            if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        }
        // The lock is released whether or not the notice came. RunWith waits for the tool next,
        // and the tool waits for this lock.
        lock.Release();
    });
    EXPECT_NE(seen.find(notice), std::string::npos) << seen;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("Folio\n", 0), 0u);
    // Without a terminal nothing is said while the tool waits; here it does not wait at all.
    Outcome quiet = Run({"show", file});
    EXPECT_EQ(quiet.err, "");
}

TEST_F(ToolTest, CausesAreNamedInTheToolsOwnWords) {
    // As root (CI) the tool runs as nobody, for whom permission bits hold.
    std::vector<std::string> asUser;
    // Permission bits do not stop root, so the cases below would succeed and show nothing. The
    // tool is therefore run under another user, and that user needs access to everything the cases
    // are meant to reach.
    if (::geteuid() == 0) {
        if (!FileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to act as another user";
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        // The build folder may be closed to others (a fresh clone in a private folder): nobody
        // runs a copy of the tool, with its libraries beside it.
        namespace fs = std::filesystem;
        const fs::path built(KESTRIX_TOOL_PATH), libs = built.parent_path().parent_path() / "lib";
        const fs::path own = fs::path(dir_.path()) / "tool";
        fs::create_directories(own);
        fs::copy_file(built, own / "kestrix");
        for (const char* lib : {"libkestrix.so.0", "libbcnuvo.so.0"})
            if (fs::exists(libs / lib)) fs::copy_file(libs / lib, own / lib);
        // Owner everything, all others read and enter: nobody must be able to start the copy, but
        // not to change it.
        fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        // A prefix for the command line: setpriv changes user and group and drops the extra
        // groups, then env sets the library path to the copied folder and starts the copied tool.
        // The arguments of the case follow behind it.
        asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/env",
                  "LD_LIBRARY_PATH=" + own.string(), (own / "kestrix").string()};
    }
    const std::string secret = dir_.path("secret.xml"), closed = dir_.path("closed"), json = dir_.path("folio.json");
    // A readable sample in the test's own folder (the source tree may be closed to others).
    const std::string sample = dir_.path("sample.xml");
    WriteFile(sample, ReadFile(Sample()));
    // The mode is set outright, because the umask of whoever runs the tests may have taken the
    // others' right to read. Otherwise the last case would fail on its input and not on the closed
    // folder.
    ASSERT_EQ(::chmod(sample.c_str(), 0644), 0);
    WriteFile(secret, ReadFile(Sample()));
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    ASSERT_EQ(::chmod(json.c_str(), 0644), 0);
    // A folder that can be entered and listed but not written to, so making the new file in it is
    // what has to fail.
    ASSERT_EQ(::mkdir(closed.c_str(), 0555), 0);
    const std::string target = closed + "/new.xml";
    // Runs the tool as the current user, or through setpriv when there is a prefix, so that the
    // cases read the same in both situations.
    auto run = [&](std::vector<std::string> args) {
        if (asUser.empty()) return Run(args);
        args.insert(args.begin(), asUser.begin(), asUser.end());
        return RunProgram("/usr/bin/setpriv", args);
    };
    if (::geteuid() != 0) {
        // Mode 0600 already keeps nobody out of root's file. An ordinary user owns the file and
        // could still read it, so here the owner's right is taken away as well.
        ASSERT_EQ(::chmod(secret.c_str(), 0000), 0);
    }
    struct Case {
        std::vector<std::string> args;
        std::string file, message;
    } cases[] = {
        {{"show", secret}, secret, "cannot be read: Permission denied"},
        {{"export", secret}, secret, "cannot be read: Permission denied"},
        {{"import", json, target}, target, "cannot make a file in its folder: Permission denied; nothing written"},
        {{"sample", target}, target, "cannot make a file in its folder: Permission denied; nothing written"},
        {{"export", sample, "-o", target}, target, "cannot make a file in its folder: Permission denied; nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.file);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1);
        // The message gives the system's reason, and for the closed folder it speaks of the folder
        // and not of the file, which does not exist yet.
        EXPECT_EQ(o.err, "kestrix: " + c.file + ": " + c.message + "\n");
    }
    Outcome checked = run({"check", secret});
    EXPECT_EQ(checked.out, secret + ": cannot be read: Permission denied\n");
    EXPECT_FALSE(FileExists(target));
    ::chmod(closed.c_str(), 0755);
}

TEST_F(ToolTest, DashIsStandardInputOrOutputWhereverAFileIsReadOrWritten) {
    const std::string sample = ReadFile(Sample()), json = dir_.path("folio.json"), file = dir_.path("copy.xml");
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    // Three inputs with names of their own: the cases hold references to them, so they have to
    // live as long as the loop.
    Streams fromSample;
    fromSample.input = sample;
    Streams fromJson;
    fromJson.input = ReadFile(json);
    Streams fromSelection;
    fromSelection.input = ReadFile(DataPath("tool/selection.xml"));
    // The expected texts are mostly what the same command prints for a named file, so a dash must
    // change nothing but where the bytes come from. import takes the dash in both places at once,
    // as input and as output.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const Streams& how;
        std::string out;
    } cases[] = {
        {"show", {"show", "-"}, fromSample, Run({"show", Sample()}).out},
        {"show a drawing", {"show", "-", "--drawing", "KX2024-3"}, fromSample, Run({"show", Sample(), "--drawing", "KX2024-3"}).out},
        {"check", {"check", "-"}, fromSample, "-: ok, a data file\n"},
        {"export", {"export", "-", "--csv", "drawings", "--no-bom"}, fromSample, Run({"export", Sample(), "--csv", "drawings", "--no-bom"}).out},
        {"selection", {"selection", "-"}, fromSelection, ReadFile(DataPath("tool/selection.txt"))},
        {"import into standard output", {"import", json, "-"}, fromSample, ReadFile(file)},
        {"import from standard input", {"import", "-", "-"}, fromJson, ReadFile(file)},
        {"sample", {"sample", "-"}, fromSample, sample},
        {"diff", {"diff", "-", Sample()}, fromSample, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = RunWith(c.args, c.how);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, c.out);
    }
    // The version line is left out of this comparison; the data has to be the same.
    EXPECT_EQ(WithoutVersion(RunWith({"export", "-"}, fromSample).out), WithoutVersion(Run({"export", Sample()}).out));
    // A dash treated as an ordinary name would leave a file called - in the folder the tests run
    // in, which the listing of dir_ would not show.
    EXPECT_FALSE(FileExists("-"));
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"copy.xml", "folio.json"}));

#ifdef KESTRIX_TOOL_XLSX
    // A workbook goes into a pipe, never onto a terminal.
    Streams pipe;
    // A real pipe: in Run standard output is a file, where the tool could go back and write again,
    // which a pipe does not allow.
    pipe.outPipe = true;
    Outcome piped = RunWith({"export", Sample(), "--xlsx", "-o", "-"}, pipe);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.rfind("PK\x03\x04", 0), 0u);
    Streams terminal;
    terminal.outTerminal = true;
    Outcome shown = RunWith({"export", Sample(), "--xlsx"}, terminal);
    // Bytes of a zip file would upset a terminal, so the tool refuses before it writes anything.
    // It counts as wrong usage, status 2, since the same command works with a file or a pipe.
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "kestrix: -: a workbook is no text for a terminal: give a file with -o, or send it into a pipe\n");
#endif
}

TEST_F(ToolTest, TheDrawingLimitIsNamedWhereItIsMet) {
    // One more than the limit. The constant comes from the library, but the messages below hold
    // 50,000 and 50001 as text, so a new limit has to be entered there too.
    const int over = kestrix::kMaxFolioEntries + 1;
    std::string xml = "<?xml version=\"1.0\"?>\n<VORLA><SGTS><SGT><folio name=\"n\" number=\"N\"><files>";
    // The elements carry a GUID and nothing else. Their number has to be noticed before anything
    // in them is looked at.
    for (int i = 0; i < over; ++i) xml += "<file fil_guid=\"g" + std::to_string(i) + "\"/>";
    xml += "</files></folio></SGT></SGTS></VORLA>\n";
    const std::string big = dir_.path("big.xml");
    WriteFile(big, xml);
    const std::string limit = "holds more than 50,000 drawings, the most the library reads or writes";
    ExpectOneErrorLine(Run({"show", big}), big, limit);
    // show cannot go on and prints an error, while check reports the same thing as a finding about
    // the folio on standard output.
    EXPECT_EQ(Run({"check", big}).out, big + ": folio: error: " + limit + "\n");

    std::string json = R"({"number": "N", "files": [)";
    for (int i = 0; i < over; ++i)
        json += std::string(i ? "," : "") + R"({"fileNumber": "N-)" + std::to_string(i) + R"(", "fileGuid": "g)" +
                std::to_string(i) + R"(", "docTitle": "t"})";
    json += "]}";
    const std::string source = dir_.path("big.json"), target = dir_.path("new.xml");
    WriteFile(source, json);
    // The JSON itself is in order and has 50,001 drawings; it is the data file that cannot hold
    // them. So the message names the target and not the source.
    ExpectOneErrorLine(Run({"import", source, target}), target,
                       "the folio has 50001 drawings, more than the 50,000 a data file holds; left as it is");
    EXPECT_FALSE(FileExists(target));
}

TEST_F(ToolTest, CsvMarkAndDelimiterSuitWhereTheCsvGoes) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = "序号,名称,规格 DN,材质,单位,数量\r\n";
    const std::string out = dir_.path("mat.csv");
    // The first one keeps the defaults, where standard output is a file.
    Streams file, pipe, terminal;
    pipe.outPipe = true;
    terminal.outTerminal = true;
    const std::vector<std::string> mat = {"export", Sample(), "--csv", "mat", "--drawing", "KX2024-3"};
    // Appends to a copy of the base command, so that each case states only what is special about
    // it.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = mat;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Without an option the byte order mark depends on the destination: a file gets it, a pipe and
    // a terminal do not. --bom and --no-bom override that. The \r\r\n in the terminal case is the
    // terminal's doing, which puts a \r before each \n. A semicolon brings the decimal comma with
    // it, 36.5 becoming 36,5; between commas such a number has to be quoted.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const Streams& how;
        std::string start;  // how the output starts
    } cases[] = {
        {"into a file", mat, file, bom + header},
        {"into a pipe", mat, pipe, header},
        {"onto a terminal", mat, terminal, "序号,名称,规格 DN,材质,单位,数量\r\r\n"},
        {"into a pipe, asked for", with({"--bom"}), pipe, bom + header},
        {"into a file, refused", with({"--no-bom"}), file, header},
        // Semicolons are for spreadsheets that read numbers with a decimal comma.
        {"semicolons", with({"--delimiter", ";", "--no-bom"}), file, "序号;名称;规格 DN;材质;单位;数量\r\n1;钢管;DN50;S30408;m;36,5\r\n"},
        {"tabs", with({"--delimiter", "tab", "--no-bom"}), file, "序号\t名称\t规格 DN\t材质\t单位\t数量\r\n1\t钢管\tDN50\tS30408\tm\t36.5\r\n"},
        {"tabs, decimal comma", with({"--delimiter", "tab", "--decimal-comma", "--no-bom"}), file,
         "序号\t名称\t规格 DN\t材质\t单位\t数量\r\n1\t钢管\tDN50\tS30408\tm\t36,5\r\n"},
        {"commas, decimal comma", with({"--decimal-comma", "--no-bom"}), file, header + "1,钢管,DN50,S30408,m,\"36,5\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = RunWith(c.args, c.how);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.substr(0, c.start.size()), c.start);
    }
    // Only numbers take the comma; texts keep their points.
    Outcome register_ = Run({"export", Sample(), "--csv", "drawings", "--delimiter", ";", "--no-bom"});
    // 1.5 becomes 1,5 while the file name KX2024-2.dwg keeps its point.
    EXPECT_NE(register_.out.find("\r\nKX2024-2-1;1/2;加药泵安装图;1;1,5;A;KX2024-2.dwg;"), std::string::npos) << register_.out;
    // A field holding the delimiter is quoted; with semicolons a comma is plain text.
    Outcome eqp = Run({"export", Sample(), "--csv", "eqp", "--delimiter", ";", "--no-bom"});
    EXPECT_NE(eqp.out.find("\r\nKX2024-2-1;1;隔膜计量泵;JM-50/0.6, 0.37kW;2;一用一备\r\n"), std::string::npos) << eqp.out;
    // The tab may be given as the character itself as well as by the word tab used above.
    Outcome tabbed = Run({"export", Sample(), "--csv", "eqp", "--delimiter", "\t", "--no-bom"});
    EXPECT_NE(tabbed.out.find("\r\nKX2024-2-1\t1\t隔膜计量泵\tJM-50/0.6, 0.37kW\t2\t一用一备\r\n"), std::string::npos);
    EXPECT_EQ(Run({"export", Sample(), "--csv", "mat", "-o", out}).status, 0);
    EXPECT_EQ(ReadFile(out).substr(0, 3), bom);
}
#endif

TEST_F(ToolTest, NoImportOrExportReplacesAnotherFilesDataUnlessForced) {
    const std::string file = dir_.path("folio.xml"), json = dir_.path("folio.json"), other = dir_.path("other.json");
    const std::string bare = dir_.path("bare.json"), register_ = dir_.path("register.xml");
    WriteFile(file, ReadFile(Sample()));
    WriteFile(register_, ReadFile(Sample()));
    ASSERT_EQ(Run({"export", file, "-o", json}).status, 0);
    // A folio with another number and GUID, so nothing in it can be taken for the one in the
    // target.
    WriteFile(other, R"({"name": "泵房", "number": "KX2023", "fileGuid": "{OTHER}", "files": [
        {"fileNumber": "KX2023-1", "fileGuid": "{O-1}", "docTitle": "泵房平面图"}]})");

    // Another project's folio is not replaced without a word.
    ExpectOneErrorLine(Run({"import", other, file}), file,
                       "holds another folio, KX2024 (城南水厂加药间), not KX2023 (泵房) of this JSON; left as it is "
                       "(import --force replaces it)");
    EXPECT_EQ(ReadFile(file), ReadFile(Sample()));

    // A JSON that lost its version (a jq filter dropped it) cannot tell whether a colleague
    // changed the file since; it is refused over the folio it came from.
    OrderedJson stripped = OrderedJson::parse(ReadFile(json));
    // Only the version is taken out. Number, GUID and drawings still match, so import knows that
    // it is the same folio but not whether the file has moved on.
    stripped.erase("dataFileVersion");
    WriteFile(bare, stripped.dump(2));
    ASSERT_EQ(Run({"set", file, "--drawing", "KX2024-3", "revLabel=C"}).status, 0);
    const std::string colleagues = ReadFile(file);
    ExpectOneErrorLine(Run({"import", bare, file}), file,
                       "holds this folio, and the JSON has no dataFileVersion, so whether the file changed since the "
                       "export cannot be told; left as it is: export it again (and keep that key), or import with "
                       "--force to write it all the same");
    EXPECT_EQ(ReadFile(file), colleagues);

    // An export never lands on a data file, whichever kind it writes.
    std::vector<std::vector<std::string>> kinds = {{}, {"--csv", "drawings"}, {"--html"}};
#ifdef KESTRIX_TOOL_XLSX
    kinds.push_back({"--xlsx"});
#endif
    for (const std::vector<std::string>& kind : kinds) {
        std::vector<std::string> args = {"export", file, "-o", register_};
        args.insert(args.end(), kind.begin(), kind.end());
        SCOPED_TRACE(kind.empty() ? "json" : kind[0]);
        ExpectOneErrorLine(Run(args), register_,
                           "is a data file; the export would replace it: give another output, or --force to write "
                           "over it; nothing written");
        EXPECT_EQ(ReadFile(register_), ReadFile(Sample()));
    }

    // Forced, each goes ahead.
    EXPECT_EQ(Run({"import", "--force", bare, file}).status, 0);
    // The JSON without a version holds the data of the first export, so the forced import takes
    // revision C back and the file equals the sample again.
    EXPECT_EQ(Run({"diff", Sample(), file}).out, "");
    EXPECT_EQ(Run({"import", "--force", other, file}).status, 0);
    EXPECT_NE(Run({"show", file}).out.find("KX2023-1"), std::string::npos);
    EXPECT_EQ(Run({"show", file}).out.find("KX2024-1"), std::string::npos);
    EXPECT_EQ(Run({"export", file, "--csv", "drawings", "-o", register_, "--force"}).status, 0);
    // After the forced export the file is a CSV, whatever its name says.
    EXPECT_EQ(ReadFile(register_).find("<VORLA"), std::string::npos);
}

TEST_F(ToolTest, ANumberOfSeveralSheetsNamesEverySheetInEveryCommand) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    // Which sheets each way of naming drawings chooses, the same for show, export and set.
    struct Case {
        std::vector<std::string> choose;
        std::vector<std::string> sheets;
    } cases[] = {
        {{"--drawing", "KX2024-2"}, {"KX2024-2-1", "KX2024-2-2"}},
        {{"--drawing", "kx2024-2-2"}, {"KX2024-2-2"}},
        {{"--drawing", "KX2024-3", "--drawing", "KX2024-1"}, {"KX2024-1", "KX2024-3"}},
        {{"--drawing", "KX2024-?"}, {"KX2024-1", "KX2024-3"}},
        {{"--drawing", "*-2-*", "--drawing", "KX2024-2-1"}, {"KX2024-2-1", "KX2024-2-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose[1]);
        std::vector<std::string> show = {"show", file, "--json"}, csv = {"export", file, "--csv", "drawings", "--raw"},
                                 html = {"export", file, "--html"}, set = {"set", file, "electronicFileName=x.dwg"};
        // Pointers, so that the choice is appended to the four command lines themselves and not to
        // copies.
        for (auto* args : {&show, &csv, &html, &set}) args->insert(args->end(), c.choose.begin(), c.choose.end());
        std::string shown, listed, changed;
        for (const OrderedJson& e : OrderedJson::parse(Run(show).out)) shown += e["fullFileNumber"].get<std::string>() + " ";
        const std::string rows = Run(csv).out;
        // Collects the first column. The loop starts at the end of the header line, takes the text
        // from there to the next comma, and stops at the last line end, behind which nothing
        // follows.
        for (std::size_t at = rows.find("\r\n"); at + 2 < rows.size(); at = rows.find("\r\n", at + 2))
            listed += rows.substr(at + 2, rows.find(',', at) - at - 2) + " ";
        std::string expected;
        for (const std::string& s : c.sheets) expected += s + " ";
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(listed, expected);
        EXPECT_NE(Run(html).out.find(std::to_string(c.sheets.size()) + (c.sheets.size() == 1 ? " drawing," : " drawings,")),
                  std::string::npos);
        Outcome o = Run(set);
        EXPECT_EQ(o.status, 0) << o.err;
        // The character at position 7 is the digit after "KX2024-", so KX2024-2-1 gives 2 and the
        // old name KX2024-2.dwg, which both sheets share.
        for (const std::string& s : c.sheets) changed += "drawing " + s + ": electronicFileName: \"KX2024-" + s.substr(7, 1) + ".dwg\" -> \"x.dwg\"\n";
        EXPECT_EQ(o.out, changed);
        // set has changed the file, and the next case expects the old names again.
        WriteFile(file, ReadFile(Sample()));
    }
    Outcome all = Run({"set", file, "--all", "revLabel=B"});
    EXPECT_EQ(all.out, "drawing KX2024-1: revLabel: \"A\" -> \"B\"\ndrawing KX2024-2-1: revLabel: \"A\" -> \"B\"\n"
                       "drawing KX2024-2-2: revLabel: \"A\" -> \"B\"\ndrawing KX2024-3: revLabel: \"A\" -> \"B\"\n");
    // What tells sheets apart is not set on several at once; nothing changes.
    const std::string before = ReadFile(file);
    Outcome page = Run({"set", file, "--drawing", "KX2024-2", "pageNumber=1/1"});
    // A page number given to two sheets would make their full numbers equal. The command is
    // refused as a whole, so not even the first of the sheets is changed.
    EXPECT_EQ(page.status, 2);
    EXPECT_EQ(page.err, "kestrix: " + file + ": pageNumber: tells one sheet from another, and 2 drawings are chosen; "
                        "give one sheet's full number with --drawing (nothing changed)\n");
    Outcome none = Run({"show", file, "--drawing", "KX9-*"});
    ExpectOneErrorLine(none, file, "holds no drawing whose number matches KX9-*");
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ToolTest, SetKeepsTheStampInStepWithTheRegisterAndCheckReportsWhereTheyDrifted) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    // The cases run one after another on the same file, so their order matters: the second
    // a1Sheets case relies on the 1.235 the first has stored, and the third starts from it. That
    // 0.0001 is kept shows that numbers are not simply cut to three decimals.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        // The stamp item that showed the field follows it, and says so.
        {{"--drawing", "KX2024-1", "docTitle=加药间平面图"},
         "drawing KX2024-1: docTitle: \"加药间平面布置图\" -> \"加药间平面图\"\n"
         "drawing KX2024-1: stamp.图名: \"加药间平面布置图\" -> \"加药间平面图\" (follows docTitle)\n"},
        {{"--drawing", "KX2024-3", "fileNumber=KX2024-7"},
         "drawing KX2024-7: renumbered from \"KX2024-3\"\n"
         "drawing KX2024-7: fileNumber: \"KX2024-3\" -> \"KX2024-7\"\n"
         "drawing KX2024-7: stamp.图号: \"KX2024-3\" -> \"KX2024-7\" (follows fileNumber)\n"},
        // Another person signs: the item's value and author number follow the person, and the
        // register's designer and number follow the item.
        {{"--drawing", "KX2024-1", "stamp.设计.persons=王强 (C2001, 工艺)"},
         "drawing KX2024-1: drawDesignerNo: \"D1002\" -> \"C2001\" (follows stamp.设计.authorNo)\n"
         "drawing KX2024-1: drawDesigner: \"李娜\" -> \"王强\" (follows stamp.设计)\n"
         "drawing KX2024-1: stamp.设计: \"李娜\" -> \"王强\" (follows stamp.设计.persons)\n"
         "drawing KX2024-1: stamp.设计.authorNo: \"D1002\" -> \"C2001\" (follows stamp.设计.persons)\n"
         "drawing KX2024-1: stamp.设计.persons: \"李娜 (D1002, 工艺)\" -> \"王强 (C2001, 工艺)\"\n"},
        // What the command sets itself does not follow anything.
        {{"--drawing", "KX2024-2-2", "docTitle=泵", "stamp.图名=加药泵"},
         "drawing KX2024-2-2: docTitle: \"加药泵安装图\" -> \"泵\"\n"
         "drawing KX2024-2-2: stamp.图名: \"加药泵安装图\" -> \"加药泵\"\n"},
        // A real is reported as stored, with what it was rounded from; the same again is no change.
        {{"--drawing", "KX2024-1", "a1Sheets=1.23456789"}, "drawing KX2024-1: a1Sheets: 1 -> 1.235 (rounded from 1.23456789)\n"},
        {{"--drawing", "KX2024-1", "a1Sheets=1.23456789"}, "nothing to change: every field already has its value\n"},
        {{"--drawing", "KX2024-1", "a1Sheets=0.0001"}, "drawing KX2024-1: a1Sheets: 1.235 -> 0.0001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = Run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // Only the sheet whose stamp the command set apart is out of step.
    EXPECT_EQ(Run({"check", file}).out, file + ": drawing KX2024-2-2: warning: the title stamp's 图名 \"加药泵\" is not the "
                                               "drawing's docTitle \"泵\": the register and the drawing disagree\n");
    EXPECT_NE(Run({"show", file}).out.find("  0.0001     "), std::string::npos);

    // Negative counts would take drawings off the register's totals: refused by set and
    // import, and reported by check in a file another program wrote.
    const std::string before = ReadFile(file);
    for (const char* value : {"pieces=-1000000", "a1Sheets=-0.5"}) {
        SCOPED_TRACE(value);
        Outcome o = Run({"set", file, "--drawing", "KX2024-1", value});
        EXPECT_EQ(o.status, 2);
        // The part before the equals sign is the field, which decides what the message calls the
        // thing that is counted.
        const std::string field = std::string(value).substr(0, std::string(value).find('='));
        EXPECT_EQ(o.err, "kestrix: " + file + ": " + field + ": the number of " +
                             (field == "pieces" ? "pieces" : "A1 sheets") + " cannot be negative (nothing changed)\n");
    }
    EXPECT_EQ(ReadFile(file), before);
    const std::string json = dir_.path("negative.json");
    WriteFile(json, R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "{1}", "docTitle": "t", "pieces": -2}]})");
    ExpectOneErrorLine(Run({"import", json, dir_.path("new.xml")}), json,
                       "$.files[0].pieces: the number of pieces cannot be negative");
    std::string planted = ReadFile(Sample());
    const std::string pieces = "cuxFolioPcs\" value=\"1\"";
    // Replaces the first match in the file, which the message below shows to be that of KX2024-1.
    // This goes around set and import, which both refuse a negative number.
    planted.replace(planted.find(pieces), pieces.size(), "cuxFolioPcs\" value=\"-1000000\"");
    WriteFile(file, planted);
    Outcome checked = Run({"check", file});
    // Negative pieces count as an error and make the status 1, because an export of this file
    // could not be imported again.
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, file + ": drawing KX2024-1: error: export then import would refuse it: $.files[0].pieces: the "
                                  "number of pieces cannot be negative\n");
}

TEST_F(ToolTest, CheckReportsEveryDrawingWhoseRegisterAndStampDisagree) {
    // A host that wrote the register and the stamp apart.
    const std::string json = dir_.path("drift.json"), file = dir_.path("drift.xml");
    // One drawing with a difference of each kind: title, number, the designer's name and number,
    // and a signer whose author number is not that of the person. Page 1/1 fits and must not be
    // mentioned.
    WriteFile(json, R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "{1}", "docTitle": "泵房平面图",
        "drawDesigner": "李娜", "drawDesignerNo": "D1002", "tc": [
        {"item": "图名", "value": "泵房剖面图"}, {"item": "图号", "value": "K-9"},
        {"item": "设计", "value": "王强", "isPersonInfo": 1, "authorNo": "C2001",
         "persons": [{"code": "C2001", "name": "王强"}]},
        {"item": "校核", "value": "赵敏", "isPersonInfo": 1, "authorNo": "S3001",
         "persons": [{"code": "C2001", "name": "赵敏"}]},
        {"item": "页次", "value": "1/1"}]}]})");
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    Outcome o = Run({"check", file});
    // Disagreements are warnings: import has accepted the data and the file can be used, so the
    // status stays 0.
    EXPECT_EQ(o.status, 0);
    const std::string d = file + ": drawing K-1: warning: the title stamp's ";
    EXPECT_EQ(o.out, d + "图名 \"泵房剖面图\" is not the drawing's docTitle \"泵房平面图\": the register and the drawing disagree\n" +
                         d + "图号 \"K-9\" is not the drawing's fileNumber \"K-1\": the register and the drawing disagree\n" +
                         d + "设计 \"王强\" is not the drawing's drawDesigner \"李娜\": the register and the drawing disagree\n" +
                         d + "设计 author number \"C2001\" is not the drawing's drawDesignerNo \"D1002\": the register and the drawing disagree\n" +
                         d + "校核 author number \"S3001\" is not its person's code \"C2001\"\n");
    // Set to one side, the other side is left alone (it did not equal it before), and check
    // still says so.
    Outcome set = Run({"set", file, "--drawing", "K-1", "docTitle=泵房剖面图"});
    // Only one line, without the stamp following: a stamp item goes along with its field only if
    // the two were equal before. Here the new title happens to be the stamp's, so the disagreement
    // about 图名 is over.
    EXPECT_EQ(set.out, "drawing K-1: docTitle: \"泵房平面图\" -> \"泵房剖面图\"\n");
    EXPECT_EQ(Run({"check", file}).out.find("图名"), std::string::npos);
}

#if defined(KESTRIX_TOOL_XLSX) && defined(KESTRIX_OPENPYXL)
// What a real reader (openpyxl) sees of a workbook: per sheet its print setup, filter,
// footer and the cells named, as JSON.
constexpr const char* kReadWorkbook = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {}
for ws in book.worksheets:
    cells = {}
    for name in sys.argv[2:]:
        sheet, ref = name.split("!")
        if sheet == ws.title:
            cells[ref] = [ws[ref].value, values[ws.title][ref].value, type(ws[ref].value).__name__]
    out[ws.title] = {"paper": ws.page_setup.paperSize, "orientation": ws.page_setup.orientation,
                     "fitToPage": ws.sheet_properties.pageSetUpPr.fitToPage,
                     "fitWidth": 1 if ws.page_setup.fitToWidth is None else ws.page_setup.fitToWidth,  # absent: 1
                     "fitHeight": ws.page_setup.fitToHeight,
                     "filter": ws.auto_filter.ref, "footer": ws.oddFooter.center.text,
                     "titles": ws.print_title_rows, "frozen": ws.freeze_panes, "rows": ws.max_row, "cells": cells}
print(json.dumps(out, ensure_ascii=False))
)";

TEST_F(ToolTest, WorkbookPrintsEverySheetWithFiltersTotalsAndPageNumbersAsAReaderSeesIt) {
    const std::string book = dir_.path("book.xlsx");
    ASSERT_EQ(Run({"export", Sample(), "--xlsx", "-o", book}).status, 0);
    // The script gets the workbook and then the cells to report, each as sheet!cell. For every
    // cell it returns the content, the stored result and the type, in this order, so index 0 is a
    // formula and index 1 its value.
    Outcome read = RunProgram(KESTRIX_OPENPYXL, {"-c", kReadWorkbook, book, "Drawings!A6", "Drawings!D6", "Drawings!E6",
                                                 "Drawings!E3", "Drawings!B3", "Materials!G2"});
    ASSERT_EQ(read.status, 0) << read.err;
    const OrderedJson w = OrderedJson::parse(read.out);
    for (const char* sheet : {"Drawings", "Equipment", "Materials"}) {
        SCOPED_TRACE(sheet);
        const OrderedJson& s = w[sheet];
        EXPECT_EQ(s["paper"], 9);  // A4
        EXPECT_EQ(s["fitToPage"], true);
        EXPECT_EQ(s["orientation"], "landscape");
        EXPECT_EQ(s["fitWidth"], 1);
        // 0 means any number of pages in height. Together with a width of 1 the sheet is scaled to
        // its columns only, and long lists run on over more pages.
        EXPECT_EQ(s["fitHeight"], 0);
        EXPECT_EQ(s["footer"], "Page &P of &N");
        EXPECT_EQ(s["titles"], "$1:$1");
        EXPECT_EQ(s["frozen"], "A2");
    }
    // The header row and the four sheets in ten columns. The totals are in row 6, outside the
    // range, so filtering and sorting leave them alone.
    EXPECT_EQ(w["Drawings"]["filter"], "A1:J5");
    EXPECT_EQ(w["Equipment"]["filter"], "A1:F4");
    EXPECT_EQ(w["Materials"]["filter"], "A1:G3");
    // The register's totals add up what the filter shows; the stored result is the whole sum.
    const OrderedJson& c = w["Drawings"]["cells"];
    EXPECT_EQ(c["A6"][0], "Total");
    // Function 109 adds up the visible rows only, so the total follows the filter. The stored
    // result is what a reader sees before it calculates: 1 + 1 + 2 + 1 = 5 pieces, and 1 + 1.5 + 1
    // + 0.5 = 4 sheets in E6.
    EXPECT_EQ(c["D6"][0], "=SUBTOTAL(109,D2:D5)");
    EXPECT_EQ(c["D6"][1], 5);
    EXPECT_EQ(c["E6"][0], "=SUBTOTAL(109,E2:E5)");
    EXPECT_EQ(c["E6"][1], 4);
    EXPECT_EQ(c["E3"][1], 1.5);
    EXPECT_EQ(c["B3"][1], "1/2");
    EXPECT_EQ(w["Materials"]["cells"]["G2"][1], 36.5);
    EXPECT_EQ(w["Equipment"]["rows"], 4);  // no totals row under the lists

    // A wide list prints on A3; a title longer than a cell holds is cut with a mark and a
    // warning naming the drawing, and the workbook is written all the same.
    std::string columns, row;
    // 24 columns with long names and values, too many for a readable page on A4.
    for (int i = 1; i <= 24; ++i) {
        columns += std::string(i > 1 ? "," : "") + "\"规格型号及技术参数 " + std::to_string(i) + "\"";
        row += std::string(i > 1 ? "," : "") + "\"DN50 PN16 S30408 法兰连接 " + std::to_string(i) + "\"";
    }
    const std::string json = dir_.path("wide.json"), file = dir_.path("wide.xml"), wide = dir_.path("wide.xlsx");
    WriteFile(json, R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "{1}", "docTitle": ")" +
                        std::string(40000, 'x') + R"(", "sbTable": {"columnNames": [)" + columns +
                        R"(], "rows": [{"values": [)" + row + "]}]}}]}");
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    Outcome o = Run({"export", file, "--xlsx", "-o", wide});
    // Cutting a title is worth a warning and no failure: the status is 0 and the workbook exists.
    // The data file keeps the full title.
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "kestrix: " + wide + ": warning: sheet Drawings, drawing K-1: Title has 40,000 characters, more than a "
                                          "workbook cell holds (32,767); cut, ending with …\n");
    const std::string cut =
        R"(import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1]); t = b["Drawings"]["C2"].value
print(len(t), t[-1] == "\u2026", t[:3], b["Equipment"].page_setup.paperSize, b["Drawings"].page_setup.paperSize))";
    Outcome back = RunProgram(KESTRIX_OPENPYXL, {"-c", cut, wide});
    // The length is the limit itself, 32,767, with the mark included, so 32,766 characters of the
    // title are left. Paper size 8 is A3, for the sheet with the wide list and for the one with
    // the long title.
    EXPECT_EQ(back.out, "32767 True xxx 8 8\n") << back.err;
}
#endif

TEST_F(ToolTest, MistakesAreAnsweredWithWhatWasMeantAndWhatIsTaken) {
    const std::string file = dir_.path("folio.xml");
    WriteFile(file, ReadFile(Sample()));
    const std::string head = "kestrix: " + file + ": ";
    // A suggestion may come from the label that show prints, such as Revision for revLabel, or
    // from a small slip. For 审定 nothing is near enough, so the items the stamp does have are
    // listed; 设汁 differs from 设计 in one character and gets a suggestion.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // What show calls a field, a word of its name, or a slip in it.
        {{"--drawing", "KX2024-1", "designer=王强"}, "unknown field 'designer'; did you mean 'drawDesigner'?"},
        {{"--drawing", "KX2024-1", "title=x"}, "unknown field 'title'; did you mean 'docTitle'?"},
        {{"--drawing", "KX2024-1", "revision=B"}, "unknown field 'revision'; did you mean 'revLabel'?"},
        {{"--drawing", "KX2024-1", "sheets=2"}, "unknown field 'sheets'; did you mean 'a1Sheets'?"},
        {{"--drawing", "KX2024-1", "frame.layout=1"}, "unknown field 'frame.layout'; did you mean 'frame.style'?"},
        {{"--drawing", "KX2024-1", "revLable=B"}, "unknown field 'revLable'; did you mean 'revLabel'?"},
        {{"designr=x"}, "unknown field 'designr'; did you mean 'designer'?"},
        // A stamp item is not guessed from a shared "stamp." alone.
        {{"--drawing", "KX2024-1", "stamp.审定=x"},
         "the title stamp of drawing KX2024-1 has no item '审定'; its items are stamp.图名, stamp.图号, stamp.设计, "
         "stamp.校核, stamp.页次"},
        {{"--drawing", "KX2024-1", "stamp.设汁=x"}, "the title stamp of drawing KX2024-1 has no item '设汁'; did you mean 'stamp.设计'?"},
        {{"--drawing", "KX2024-1", "stamp.设计.persons=(C2001)"},
         "stamp.设计.persons: each person needs a name, as in \"王强 (C2001, 工艺); 李娜 (D1002)\""},
        {{"--drawing", "KX2024-1", "stamp.设计.isPersonInfo=2"}, "stamp.设计.isPersonInfo: expected 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = Run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, head + c.err + " (nothing changed)\n");
    }
    EXPECT_EQ(ReadFile(file), ReadFile(Sample()));

    // One help lists every field set takes, with what show calls it.
    Outcome fields = Run({"help", "fields"});
    EXPECT_EQ(fields.status, 0);
    // The line breaks and spaces belong to the layout: they find a field at the start of its line,
    // and Revision at the end of one.
    for (const char* line : {"\n  revLabel  ", "  Revision\n", "\n  frame.zheHe  ", "\n  stamp.ITEM.persons  ", "\n  designer  "})
        EXPECT_NE(fields.out.find(line), std::string::npos) << line;
    EXPECT_NE(Run({"set", "--help"}).out.find("'kestrix help fields'"), std::string::npos);

    // What import was given instead of JSON is named, and what it takes.
    const std::string csv = dir_.path("register.csv"), empty = dir_.path("empty.json"), target = dir_.path("new.xml");
    ASSERT_EQ(Run({"export", file, "--csv", "drawings", "-o", csv}).status, 0);
    // A file with nothing but a line end counts as empty, which is a clearer answer than a parse
    // error.
    WriteFile(empty, "\n");
    const std::string takes = ": import takes the JSON that 'kestrix export DATAFILE' writes";
    // The message quotes the first 24 characters of the file, enough to see that it is a CSV.
    ExpectOneErrorLine(Run({"import", csv, target}), csv, "is not JSON (it starts \"File number,Page,Title,P\"; CSV?)" + takes);
    ExpectOneErrorLine(Run({"import", file, target}), file, "is XML (a data file?), not JSON" + takes);
    ExpectOneErrorLine(Run({"import", empty, target}), empty, "is empty, not JSON" + takes);
    EXPECT_FALSE(FileExists(target));

    // Repeated options are taken, not answered with a missing value.
    EXPECT_EQ(Run({"show", file, "--drawing", "KX2024-1", "--drawing", "KX2024-3"}).status, 0);

    // A value too long for a line is cut in the report of the change (the file holds it whole).
    // Long, yet within the 32,767 characters a Windows command line holds.
    const std::string title(20000, 'x');
    Outcome longer = Run({"set", file, "--drawing", "KX2024-3", "docTitle=" + title});
    EXPECT_EQ(longer.status, 0);
    // The old title is short and shown whole; of the new one 79 characters are left, followed by
    // dots and the true length.
    EXPECT_EQ(longer.out.substr(0, longer.out.find('\n')),
              "drawing KX2024-3: docTitle: \"Dosing pipework\" -> \"" + std::string(79, 'x') + "...\" (20000 characters)");
    // Holds for the whole report, so any further line that repeats the title has to be cut as
    // well.
    EXPECT_LT(longer.out.size(), 500u);
    EXPECT_NE(Run({"export", file}).out.find(title), std::string::npos);
}

#ifndef _WIN32
TEST_F(ToolTest, AnArgumentInAnotherEncodingIsNamedWithTheLocale) {
    // "标题" as GBK, as a terminal of that locale passes it.
    const std::string gbk = "docTitle=\xB1\xEA\xCC\xE2";
    Outcome o = Run({"set", Sample(), "--drawing", "KX2024-1", gbk});
    EXPECT_EQ(o.status, 2);
    // Arguments are counted from the command: set is 1, the file 2, --drawing 3, its value 4 and
    // this one 5.
    EXPECT_EQ(o.err.rfind("kestrix: argument 5 ('docTitle=\\xB1\\xEA\\xCC\\xE2') is not UTF-8 text, which the tool takes", 0), 0u)
        << o.err;
    EXPECT_NE(o.err.find(": use a UTF-8 locale such as C.UTF-8 or zh_CN.UTF-8"), std::string::npos);
    EXPECT_EQ(o.err.find("0x8007"), std::string::npos);

    // A full device is named with its reason, also as standard output.
    if (FileExists("/dev/full")) {
        // The shell does the redirection. With -c the first argument after the script is $0, here
        // the tool, and the next is $1, the sample. Writing to /dev/full fails with the error of a
        // full disk.
        Outcome full = RunProgram("/bin/sh", {"-c", std::string("\"$0\" show \"$1\" > /dev/full"), KESTRIX_TOOL_PATH, Sample()});
        EXPECT_EQ(full.status, 1);
        // Standard output is named by the dash that also stands for it on the command line. A run
        // whose output was lost must not end with 0.
        EXPECT_EQ(full.err, "kestrix: -: cannot write standard output: No space left on device\n");
    }
}
#endif

TEST_F(ToolTest, DiffComparesAFileWithItsExportAndQuietSaysItByTheExitStatusAlone) {
    const std::string file = dir_.path("folio.xml"), json = dir_.path("folio.json");
    WriteFile(file, ReadFile(Sample()));
    ASSERT_EQ(Run({"export", file, "-o", json}).status, 0);
    EXPECT_EQ(Run({"diff", json, file}).status, 0);
    ASSERT_EQ(Run({"set", file, "--drawing", "KX2024-3", "revLabel=C"}).status, 0);
    // What changed in the file since my export, either way round.
    Outcome since = Run({"diff", json, file});
    EXPECT_EQ(since.status, 1);
    EXPECT_EQ(since.out, "drawing KX2024-3: revLabel: \"A\" -> \"C\"\n");
    EXPECT_EQ(Run({"diff", file, json}).out, "drawing KX2024-3: revLabel: \"C\" -> \"A\"\n");
    // With --quiet the three statuses keep their meaning and standard output stays empty, so a
    // script can ask without reading anything.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"diff", "--quiet", json, file}, 1},
        {{"diff", "-q", Sample(), Sample()}, 0},
        {{"diff", "-q", json, dir_.path("absent.xml")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
    }
    // A JSON that is no folio's is named with its path, as import names it.
    WriteFile(json, R"({"number": "K"})");
    Outcome bad = Run({"diff", json, file});
    // A JSON that cannot be read is trouble, not a difference, so it gives 2.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "kestrix: " + json + ": $.files: missing required field\n");
}

TEST_F(ToolTest, SampleWritesALargeFolioWhenAsked) {
    const std::string file = dir_.path("large.xml");
    Outcome o = Run({"sample", "--drawings", "1000", file});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Run({"check", file}).out, file + ": ok, a data file\n");
    const std::string shown = Run({"show", file}).out;
    EXPECT_NE(shown.find("\nDrawings: 1000\n"), std::string::npos);
    // 1000 sheets end at number 999, because KX2024-2 has two sheets and the numbers are one
    // behind from there on.
    EXPECT_NE(shown.find("\n  KX2024-999   1/1   设备基础图 999"), std::string::npos) << shown.substr(shown.size() - 300);
    // The sample's own four sheets come first, unchanged.
    OrderedJson large = OrderedJson::parse(Run({"export", file}).out), sample = OrderedJson::parse(Run({"export", Sample()}).out);
    // The drawings are compared as parsed JSON, with all their fields, and not by their numbers
    // alone.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(large["files"][i], sample["files"][i]);
    Outcome few = Run({"sample", "--drawings", "3", dir_.path("few.xml")});
    // The sample has four sheets of its own, so four is the least that can be asked for, and 3 is
    // refused as wrong usage.
    EXPECT_EQ(few.status, 2);
    EXPECT_EQ(few.err, "kestrix: --drawings takes a number from 4 to 50,000, not '3' (see 'kestrix help sample')\n");
}

}  // namespace
}  // namespace kestrix::test
