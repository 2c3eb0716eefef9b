// The drawing entry's own rules: the file number a read gives back, and copies and moves
// that carry every field, the ones a host cannot see included.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using kestrix::test::MakeFolio;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

TEST(FileNumber, ReadBackGivesWhatJoinsBackToTheStoredNumber) {
    struct Case {
        const char* name;
        const wchar_t* stored;
        int withTitleBlock;
        const wchar_t* stampPage;  // nullptr: the stamp has no page item
        const wchar_t* number;
        const wchar_t* page;
    } cases[] = {
        {"one sheet", L"ABC-1", 1, nullptr, L"ABC-1", L"1/1"},
        {"sheet 2 of 3", L"ABC-1-2", 1, L"2/3", L"ABC-1", L"2/3"},
        {"sheet 2, no page item", L"ABC-1-2", 1, nullptr, L"ABC-1", L"2"},
        {"a number holding a dash", L"X-Y-1", 1, L"1/1", L"X-Y-1", L"1/1"},
        {"a base without a dash", L"ABC-2", 1, L"2/3", L"ABC", L"2/3"},
        {"a stamp page the number lacks", L"ABC-1-2", 1, L"第2页", L"ABC-1", L"2"},
        {"an empty page", L"ABC-1-", 1, L"", L"ABC-1", L""},
        {"a page no write stores", L"A-B-2/3", 1, nullptr, L"A-B-2/3", L"1/1"},
        {"no title block", L"ABC-1-2", 0, nullptr, L"ABC-1-2", L"1/1"},
        {"no title block, a page item", L"ABC-1-2", 0, L"2/3", L"ABC-1-2", L"2/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStTc stamp;
        BcStTcValue title;
        title.item = L"图名";
        title.value = L"平面图";
        stamp.Add(title);
        if (c.stampPage) {
            BcStTcValue page;
            page.item = L"页次";
            page.value = c.stampPage;
            stamp.Add(page);
        }
        std::wstring number = L"old", page = L"old";
        ReadBackFileNumber(number, page, c.stored, c.withTitleBlock, stamp);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(page, c.page);
        // The number given in place of the stored one, as a read does.
        std::wstring same = c.stored;
        ReadBackFileNumber(same, page, same, c.withTitleBlock, stamp);
        EXPECT_EQ(same, c.number);
    }
}

// Every field a host sees, as text; the records are compared through what they write.
std::vector<std::pair<std::string, std::wstring>> Fields(const BcStFtInfo& e) {
    return {{"withTitleBlock", std::to_wstring(e.withTitleBlock)},
            {"skipLists", std::to_wstring(e.skipLists)},
            {"localPath", e.localPath},
            {"fileNumber", e.fileNumber},
            {"fileGuid", e.fileGuid},
            {"pageNumber", e.pageNumber},
            {"docTitle", e.docTitle},
            {"drawAuthorNo", e.drawAuthorNo},
            {"drawAuthor", e.drawAuthor},
            {"drawAuthorEn", e.drawAuthorEn},
            {"drawDesignerNo", e.drawDesignerNo},
            {"drawDesigner", e.drawDesigner},
            {"drawDesignerEn", e.drawDesignerEn},
            {"pieces", std::to_wstring(e.pieces)},
            {"a1Sheets", std::to_wstring(e.a1Sheets)},
            {"revLabel", e.revLabel},
            {"electronicFileName", e.electronicFileName},
            {"dataFilePath", e.dataFilePath},
            {"nameTransContext", e.nameTransContext}};
}

// f on the file element of the drawing guid in the data file at path, saved after.
template <class F>
void EditFileElement(const std::wstring& path, const std::wstring& guid, F&& f) {
    using namespace kestrix::detail;
    DataDocument d;
    ASSERT_EQ(d.Open(path, L"", 0), 1);
    Element file = d.FindByGuid(d.Sgt().Find({"folio", "files"}), "file", guid);
    ASSERT_TRUE(file);
    f(file);
    ASSERT_EQ(d.Save(path), 1);
}

// The entry's copy and move name each field by hand: a field left out is lost. Every field has
// a value of its own here: those a write stores from a read of a file that gives each of the
// entry's properties its own value (so that a field added with its property needs nothing
// here), then the flags, the path and the context. What a host cannot see is compared through
// what it does: another program's property kept by the read is stored again by a write into a
// file that lacks it, and what the read saw refuses a write over another program's change.
TEST(Entry, CopiesAndMovesCarryEveryField) {
    TempDir dir;
    const std::wstring source = dir.wpath("source.xml"), target = dir.wpath("target.xml");
    BcStTtInfo f = MakeFolio(source, L"ABC", 1);
    f.files[0].pageNumber = L"2/3";
    f.files[0].tc[1].value = L"2/3";
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const std::wstring guid = f.files[0].fileGuid;
    EditFileElement(source, guid, [](kestrix::detail::Element file) {
        int n = 2;  // texts and numbers both, none a field's default
        kestrix::detail::Element properties = file.Child("properties");
        properties.ForEachChild("property", [&](kestrix::detail::Element p) { p.Set("value", std::to_wstring(n++)); });
        properties.Append("property").Add("key", L"otherProgram").Add("value", L"kept");
    });

    BcStFtInfo e;
    e.fileGuid = guid;
    e.Init(source, L"ctx");
    ASSERT_EQ(e.GetDataFromFile(), 1);
    e.withTitleBlock = 2;
    e.skipLists = 0;
    const std::vector<std::pair<std::string, std::wstring>> fields = Fields(e), defaults = Fields(BcStFtInfo());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_NE(fields[i], defaults[i]) << "left at its default";
    // The records hold something of their own (the fixture's folio was built by copies too).
    ASSERT_FALSE(e.tkData.fmSize.empty());
    ASSERT_GT(e.tc.GetSize(), 0);
    ASSERT_GT(e.sbTable.rows.GetSize(), 0);
    ASSERT_GT(e.clTable.rows.GetSize(), 0);

    EditFileElement(source, guid, [](kestrix::detail::Element file) { file.Set("note", L"another program's"); });
    const std::string changed = ReadFile(dir.path("source.xml"));
    ASSERT_EQ(MakeFolio(target, L"ABC", 0).WriteDataToFile(), 1);
    const std::string empty = ReadFile(dir.path("target.xml"));

    BcStFtInfo copied(e);
    BcStFtInfo assigned;
    assigned = e;
    BcStFtInfo movedFrom(e);
    BcStFtInfo moved(std::move(movedFrom));
    BcStFtInfo moveAssigned;
    moveAssigned = BcStFtInfo(e);
    struct Variant {
        const char* name;
        BcStFtInfo* entry;
    } variants[] = {{"the original", &e},
                    {"copy-constructed", &copied},
                    {"copy-assigned", &assigned},
                    {"move-constructed", &moved},
                    {"move-assigned", &moveAssigned}};
    std::string written;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        BcStFtInfo& x = *v.entry;
        EXPECT_EQ(Fields(x), fields);
        EXPECT_EQ(x.tc.owner, &x);
        EXPECT_EQ(x.sbTable.owner, &x);
        EXPECT_EQ(x.clTable.owner, &x);

        WriteFile(dir.path("source.xml"), changed);
        EXPECT_EQ(x.WriteDataToFile(), 0);
        EXPECT_EQ(ReadFile(dir.path("source.xml")), changed);

        WriteFile(dir.path("target.xml"), empty);
        x.Init(target, x.nameTransContext);
        ASSERT_EQ(x.WriteDataToFile(), 1);
        const std::string bytes = ReadFile(dir.path("target.xml"));
        if (written.empty()) {
            written = bytes;
            EXPECT_NE(written.find("otherProgram"), std::string::npos);
            EXPECT_NE(written.find("<EQP "), std::string::npos);
        }
        EXPECT_EQ(bytes, written);
    }
}

}  // namespace
