// What import takes, at its edges, and set, which refuses only what import would refuse
// because of the change itself.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace kestrix::test {
namespace {

#if defined(KESTRIX_TOOL) && !defined(_WIN32)
struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunTool(const TempDir& dir, const std::vector<std::string>& args) {
    std::string line = std::string("'") + KESTRIX_TOOL + "'";
    for (const std::string& a : args) line += " '" + a + "'";
    line += " </dev/null >'" + dir.path("out") + "' 2>'" + dir.path("err") + "'";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir.path("out")), ReadFile(dir.path("err"))};
}

// The sample's text with the first from replaced by to (a test failure when it is not there).
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
    std::string s = text;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The largest 32-bit integer goes in and comes back; one more is refused and nothing is written.
TEST(ImportRules, IntegersUpToTheLargestOf32BitsAreTaken) {
    TempDir dir;
    Outcome exported = RunTool(dir, {"export", DataPath("tool/sample.xml")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const struct {
        const char* value;
        bool taken;
    } specs[] = {{"2147483647", true}, {"2147483648", false}, {"4294967296", false}};
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.value);
        const std::string json = dir.path("f.json"), target = dir.path(std::string("n") + spec.value + ".xml");
        WriteFile(json, Edited(exported.out, "\"pieces\": 1,", std::string("\"pieces\": ") + spec.value + ","));
        Outcome imported = RunTool(dir, {"import", json, target});
        EXPECT_EQ(imported.status == 0, spec.taken) << imported.err;
        EXPECT_EQ(FileExists(target), spec.taken);
        if (spec.taken) {
            EXPECT_NE(RunTool(dir, {"export", target}).out.find(std::string("\"pieces\": ") + spec.value + ","),
                      std::string::npos);
        } else {
            EXPECT_NE(imported.err.find("the integer does not fit in 32 bits"), std::string::npos) << imported.err;
        }
    }
}

// A file that holds what import refuses (a drawing without title): set mends it, and a change
// elsewhere is no reason to refuse, as it makes nothing worse.
TEST(ImportRules, SetOnAFileImportWouldRefuseTakesAChangeThatMakesNothingWorse) {
    const struct {
        std::vector<std::string> change;
        const char* out;
        const char* stored;
    } specs[] = {
        {{"--drawing", "KX2024-1", "docTitle=新标题"}, "drawing KX2024-1: docTitle: \"\" -> \"新标题\"\n",
         "<property key=\"dDocTitle\" value=\"新标题\" />"},
        {{"name=新图册"}, "folio: name: \"城南水厂加药间\" -> \"新图册\"\n", "<folio name=\"新图册\""},
    };
    const std::string untitled =
        Edited(ReadFile(DataPath("tool/sample.xml")), "value=\"加药间平面布置图\"", "value=\"\"");
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.out);
        TempDir dir;
        const std::string file = dir.path("d.xml");
        WriteFile(file, untitled);
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), spec.change.begin(), spec.change.end());
        Outcome set = RunTool(dir, args);
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, spec.out);
        EXPECT_NE(ReadFile(file).find(spec.stored), std::string::npos);
    }
}
#endif

}  // namespace
}  // namespace kestrix::test
