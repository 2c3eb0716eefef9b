// What import takes, at its edges, and set, which refuses only what import would refuse
// because of the change itself.
#include "fields/field_table.h"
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
    } examples[] = {{"2147483647", true}, {"2147483648", false}, {"4294967296", false}};
    for (const auto& example : examples) {
        SCOPED_TRACE(example.value);
        const std::string json = dir.path("f.json"), target = dir.path(std::string("n") + example.value + ".xml");
        WriteFile(json, Edited(exported.out, "\"pieces\": 1,", std::string("\"pieces\": ") + example.value + ","));
        Outcome imported = RunTool(dir, {"import", json, target});
        EXPECT_EQ(imported.status == 0, example.taken) << imported.err;
        EXPECT_EQ(FileExists(target), example.taken);
        if (example.taken) {
            EXPECT_NE(RunTool(dir, {"export", target}).out.find(std::string("\"pieces\": ") + example.value + ","),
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
    } examples[] = {
        {{"--drawing", "KX2024-1", "docTitle=新标题"}, "drawing KX2024-1: docTitle: \"\" -> \"新标题\"\n",
         "<property key=\"dDocTitle\" value=\"新标题\" />"},
        {{"name=新图册"}, "folio: name: \"城南水厂加药间\" -> \"新图册\"\n", "<folio name=\"新图册\""},
    };
    const std::string untitled =
        Edited(ReadFile(DataPath("tool/sample.xml")), "value=\"加药间平面布置图\"", "value=\"\"");
    for (const auto& example : examples) {
        SCOPED_TRACE(example.out);
        TempDir dir;
        const std::string file = dir.path("d.xml");
        WriteFile(file, untitled);
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), example.change.begin(), example.change.end());
        Outcome set = RunTool(dir, args);
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, example.out);
        EXPECT_NE(ReadFile(file).find(example.stored), std::string::npos);
    }
}

// A change to a drawing without title would be lost (no such drawing is written): it is refused
// and the file stays as it was, unless the change gives the title too.
TEST(ImportRules, SetRefusesAChangeToADrawingWithoutTitleThatWouldBeLost) {
    const std::string untitled =
        Edited(ReadFile(DataPath("tool/sample.xml")), "value=\"加药间平面布置图\"", "value=\"\"");
    TempDir dir;
    const std::string file = dir.path("d.xml");
    WriteFile(file, untitled);
    Outcome set = RunTool(dir, {"set", file, "--drawing", "KX2024-1", "revLabel=Z"});
    EXPECT_EQ(set.status, 2);
    EXPECT_NE(set.err.find("has no title (docTitle), and a drawing without one is not written"), std::string::npos) << set.err;
    EXPECT_EQ(ReadFile(file), untitled);
    set = RunTool(dir, {"set", file, "--drawing", "KX2024-1", "revLabel=Z", "docTitle=新标题"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(ReadFile(file).find("<property key=\"dDocTitle\" value=\"新标题\" />"), std::string::npos);
}

// Gives the field a value no default has, told apart from the others by n.
template <class R>
void Unlike(const fields::Field<R>& f, R& r, int n) {
    switch (f.kind) {
    case fields::Kind::kText: *f.text(r) = L"值 " + FromUtf8(f.name) + L" " + FormatInt(n); break;
    case fields::Kind::kInteger: *f.integer(r) = 7 + n; break;
    case fields::Kind::kReal: *f.real(r) = 2.5 + n; break;
    case fields::Kind::kCode: *f.integer(r) = f.codes.count() - 1; break;
    }
}

// Every stored field of a record as the two folios hold it, and that the export names it.
template <class R>
void ExpectSameStoredFields(const R& expected, const R& got, const std::string& json) {
    for (const fields::Field<R>& f : fields::FieldsOf<R>()) {
        if (f.storage == fields::kNone) continue;
        SCOPED_TRACE(f.name);
        EXPECT_NE(json.find(std::string("\"") + f.name + "\": "), std::string::npos) << "not in the export";
        EXPECT_EQ(ToUtf8(fields::StoredText(f, got)), ToUtf8(fields::StoredText(f, expected)));
    }
}

// The export is made from the library's table of fields: each field a folio, a drawing or a
// title frame stores is exported and comes back through import. A field the tool missed would
// be dropped by export and reset to its default by the import.
TEST(ImportRules, EveryStoredFieldOfTheLibrarysTableComesBackThroughExportAndImport) {
    TempDir dir;
    BcStTtInfo folio;
    folio.Init(FromUtf8(DataPath("tool/sample.xml")), L"");
    ASSERT_EQ(folio.GetDataFromFile(), 1);
    int n = 0;
    for (const auto& f : fields::FieldsOf<BcStTtInfo>())
        // The write takes "ZtSel" from the title frame of drawing <number>-1.
        if (f.storage != fields::kNone && std::string(f.name) != "ztSelText") Unlike(f, folio, n++);
    for (BcStFtInfo& e : folio.files) {
        // The attributes name the drawing; the sample's are kept.
        for (const auto& f : fields::FieldsOf<BcStFtInfo>())
            if (f.storage == fields::kProp) Unlike(f, e, n++);
        if (e.withTitleBlock)
            for (const auto& f : fields::FieldsOf<BcStTkData>()) Unlike(f, e.tkData, n++);
    }
    folio.Init(dir.wpath("a.xml"), L"");
    ASSERT_EQ(folio.WriteDataToFile(), 1);
    BcStTtInfo expected;
    expected.Init(dir.wpath("a.xml"), L"");
    ASSERT_EQ(expected.GetDataFromFile(), 1);

    const Outcome exported = RunTool(dir, {"export", dir.path("a.xml")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    WriteFile(dir.path("a.json"), exported.out);
    const Outcome imported = RunTool(dir, {"import", dir.path("a.json"), dir.path("b.xml")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    BcStTtInfo got;
    got.Init(dir.wpath("b.xml"), L"");
    ASSERT_EQ(got.GetDataFromFile(), 1);

    ExpectSameStoredFields(expected, got, exported.out);
    ASSERT_EQ(got.files.GetSize(), expected.files.GetSize());
    ASSERT_GT(expected.files.GetSize(), 0);
    for (int i = 0; i < expected.files.GetSize(); ++i) {
        SCOPED_TRACE(ToUtf8(expected.files[i].fileNumber));
        ExpectSameStoredFields(expected.files[i], got.files[i], exported.out);
        ExpectSameStoredFields(expected.files[i].tkData, got.files[i].tkData, exported.out);
    }
}
#endif

}  // namespace
}  // namespace kestrix::test
