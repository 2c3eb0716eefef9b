// The kestrix tool as a user runs it: the built binary, its output, exit status and files.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace kestrix::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KESTRIX_TOOL
        GTEST_SKIP() << "the kestrix tool is not built";
#endif
    }

    // Runs the tool with args, standard input empty.
    Outcome Run(const std::vector<std::string>& args) {
#ifdef KESTRIX_TOOL
        const std::string tool = KESTRIX_TOOL;
#else
        const std::string tool;
#endif
        const std::string out = io_.path("stdout"), err = io_.path("stderr");
        Outcome o;
        if (!Spawn(tool, args, out, err, o.status)) {
            ADD_FAILURE() << "cannot start " << tool;
            return o;
        }
        o.out = ReadFile(out);
        o.err = ReadFile(err);
        return o;
    }

#ifdef _WIN32
    // One argument as the C runtime splits a command line again.
    static std::wstring Quoted(const std::string& arg) {
        std::wstring a = kestrix::FromUtf8(arg), q = L"\"";
        std::size_t slashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
            slashes = 0;
            q += c;
        }
        q.append(2 * slashes, L'\\');
        return q + L"\"";
    }

    static bool Spawn(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                      const std::string& err, int& status) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        auto open = [&](const std::string& path, bool write) {
            return ::CreateFileW(kestrix::FromUtf8(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE in = open("NUL", false), o = open(out, true), e = open(err, true);
        std::wstring line = Quoted(tool);
        for (const std::string& a : args) line += L" " + Quoted(a);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = o;
        si.hStdError = e;
        PROCESS_INFORMATION pi{};
        BOOL started = ::CreateProcessW(kestrix::FromUtf8(tool).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
        ::CloseHandle(in);
        ::CloseHandle(o);
        ::CloseHandle(e);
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
    static bool Spawn(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                      const std::string& err, int& status) {
        std::vector<std::string> all = {tool};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        int ws = 0;
        waitpid(pid, &ws, 0);
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        return true;
    }
#endif

    // The one error line a failure about file must give.
    static void ExpectOneErrorLine(const Outcome& o, const std::string& file, const std::string& what) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.rfind("kestrix: " + file + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(what), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }

    std::string Sample() const { return DataPath("tool/sample.xml"); }

    TempDir dir_;
    TempDir io_;
};

TEST_F(ToolTest, SampleThenShowGivesTheSampleFixture) {
    const std::string file = dir_.path("样例.xml");
    Outcome made = Run({"sample", file});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(Run({"check", file}).out, file + ": ok, a data file\n");

    Outcome shown = Run({"show", file});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, Run({"show", Sample()}).out);
    EXPECT_EQ(Run({"export", file}).out, Run({"export", Sample()}).out);

    // Writing the sample again over its own data file replaces the folio, nothing else.
    EXPECT_EQ(Run({"sample", file}).status, 0);
    EXPECT_EQ(ReadFile(file), ReadFile(Sample()));
}

TEST_F(ToolTest, OutputMatchesSnapshots) {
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
    EXPECT_EQ(again.out, ReadFile(first));
    // The column names come back too, though the library reads only the values.
    EXPECT_NE(again.out.find("\"设备名称\""), std::string::npos);
}

TEST_F(ToolTest, MinimalJsonTakesDefaultsAndKeepsABareFileNumber) {
    const std::string json = dir_.path("min.json"), file = dir_.path("min.xml"), copy = dir_.path("copy.xml");
    WriteFile(json, R"({"number": "K", "files": [{"fileNumber": "K-1", "fileGuid": "g", "docTitle": "t"}]})");
    ASSERT_EQ(Run({"import", json, file}).status, 0);
    // Without a stamp page the drawing is stored as K-1, not as "K-1-", and reads back as page 1/1.
    EXPECT_NE(ReadFile(file).find("filenumber=\"K-1\" "), std::string::npos);
    Outcome first = Run({"export", file});
    EXPECT_NE(first.out.find("\"pageNumber\": \"1/1\""), std::string::npos);
    EXPECT_NE(first.out.find("\"writeStyle\": \"向上\""), std::string::npos);
    WriteFile(json, first.out);
    ASSERT_EQ(Run({"import", json, copy}).status, 0);
    EXPECT_EQ(Run({"export", copy}).out, first.out);
}

TEST_F(ToolTest, ImportIntoAnExistingDataFileKeepsItsOtherSections) {
    const std::string json = dir_.path("f.json"), target = dir_.path("target.xml");
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    WriteFile(target,
              "<?xml version=\"1.0\"?>\n<VORLA con_str=\"x\"><SGTS><SGT><folio name=\"old\" number=\"OLD\"/>"
              "<PBSS><PBS><PBSInfo keep=\"1\"/></PBS></PBSS></SGT></SGTS></VORLA>\n");
    ASSERT_EQ(Run({"import", json, target}).status, 0);
    const std::string after = ReadFile(target);
    EXPECT_NE(after.find("<PBSInfo keep=\"1\" />"), std::string::npos) << after;
    EXPECT_NE(after.find("con_str=\"x\""), std::string::npos);
    EXPECT_EQ(after.find("OLD"), std::string::npos);
    EXPECT_EQ(Run({"export", target}).out, ReadFile(json));
}

TEST_F(ToolTest, BadJsonLeavesTheDataFileAsItWas) {
    const std::string bad = dir_.path("bad.json"), target = dir_.path("target.xml"), absent = dir_.path("absent.xml");
    WriteFile(target, ReadFile(Sample()));
    const std::string entry = R"("fileNumber": "K-1", "fileGuid": "g1", "docTitle": "t")";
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
        {R"({"number": "K", "files": [{)" + entry + R"(, "pageNumber": "2/3"}]})", "$.files[0].pageNumber: \"2/3\" is not the page of the title stamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        WriteFile(bad, c.json);
        ExpectOneErrorLine(Run({"import", bad, target}), bad, c.message);
        EXPECT_EQ(ReadFile(target), ReadFile(Sample()));
        EXPECT_EQ(Run({"import", bad, absent}).status, 1);
        EXPECT_FALSE(FileExists(absent));
    }
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"bad.json", "target.xml"}));
}

TEST_F(ToolTest, FailuresWriteNothing) {
    const std::string notData = DataPath("tool/not_xml.csv");
    const std::string json = dir_.path("f.json"), other = dir_.path("other.txt");
    ASSERT_EQ(Run({"export", Sample(), "-o", json}).status, 0);
    WriteFile(other, "keep me\n");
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
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"f.json", "other.txt"}));
}

TEST_F(ToolTest, CsvExportQuotesFieldsAndNamesTheDrawing) {
    const std::string eqp =
        "File number,序号,设备名称,型号规格,数量,备注\r\n"
        "KX2024-2-1,1,隔膜计量泵,\"JM-50/0.6, 0.37kW\",2,一用一备\r\n"
        "KX2024-2-1,2,溶液搅拌机,JBK-1.5,1,\r\n"
        "KX2024-2-1,3,\"电动葫芦 \"\"CD1\"\"\",CD1 0.5t,1,检修用\r\n";
    const std::string mat =
        "\xEF\xBB\xBF序号,名称,规格 DN,材质,单位,数量\r\n"
        "1,钢管,DN50,S30408,m,36.5\r\n"
        "2,球阀,DN50,PVC-U,个,4\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"export", Sample(), "--csv", "eqp"}, eqp},
        {{"export", Sample(), "--csv", "mat", "--drawing", "KX2024-3", "--bom"}, mat},
        {{"export", Sample(), "--csv", "eqp", "--drawing", "KX2024-1"}, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.expected);
    }
    // Rows that name different columns are placed under the union of their names.
    Outcome odd = Run({"export", DataPath("tool/odd_lists.xml"), "--csv", "eqp"});
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.out, "File number,B,A\r\nO-2,b,\r\nO-2,,a\r\nO-2,,\r\n");

    const std::string out = dir_.path("eqp.csv");
    EXPECT_EQ(Run({"export", Sample(), "--csv", "eqp", "-o", out}).out, "");
    EXPECT_EQ(ReadFile(out), eqp);
}

TEST_F(ToolTest, CheckSaysWhyAFileIsNoDataFile) {
    const std::string missing = dir_.path("missing.xml"), notXml = DataPath("tool/not_xml.csv");
    struct Case {
        std::vector<std::string> files;
        int status;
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

TEST_F(ToolTest, SelectionNeedsASelectionSection) {
    ExpectOneErrorLine(Run({"selection", Sample()}), Sample(), "holds none of the seven selection sections");
    ExpectOneErrorLine(Run({"selection", DataPath("tool/not_xml.csv")}), DataPath("tool/not_xml.csv"),
                       "not well-formed XML");
    ExpectOneErrorLine(Run({"selection", dir_.path("none.xml")}), dir_.path("none.xml"), "no such file");
}

TEST_F(ToolTest, UsageErrorsExitTwoAndHelpExitsZero) {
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
    for (const char* command : {"check", "show", "export", "import", "selection", "sample"}) {
        SCOPED_TRACE(command);
        Outcome o = Run({command, "--help"});
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find(std::string(" ") + command + " [OPTIONS]"), std::string::npos) << o.out;
    }
}

}  // namespace
}  // namespace kestrix::test
