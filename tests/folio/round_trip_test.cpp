// A folio of the shapes hosts write, read and written back: the file's sections stay as they
// were, and a change reaches only what it changes. The files are compared as pugixml reads
// them, not through the library's own readers.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

using kestrix::test::MakeEntry;
using kestrix::test::TempDir;

namespace {

// One node and everything under it: names, attributes in order, texts; one line per node.
void Dump(const pugi::xml_node& node, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (node.type() == pugi::node_element) {
        out += node.name();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            out += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
    } else {
        out += "#" + std::to_string(static_cast<int>(node.type())) + " " + node.value();
    }
    out += "\n";
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) Dump(c, depth + 1, out);
}

// The root element's own line, then one dump per child of SGT, in order.
std::vector<std::string> Sections(const std::wstring& path) {
    pugi::xml_document doc;
    pugi::xml_parse_result loaded = doc.load_file(path.c_str());
    if (!loaded) return {std::string("not loaded: ") + loaded.description()};
    pugi::xml_node root = doc.document_element();
    std::string head;
    Dump(root, 0, head);
    std::vector<std::string> out{head.substr(0, head.find('\n'))};
    for (pugi::xml_node c = root.child("SGTS").child("SGT").first_child(); c; c = c.next_sibling()) {
        out.emplace_back();
        Dump(c, 0, out.back());
    }
    return out;
}

// The drawings hosts have: the first without title block (its frame category then lives only
// in "ZtSel"), sheet 2 of 4 with signers and both lists, a stamp without page item (and lists),
// and two drawings without title block that their host numbered with their sheet.
BcStTtInfo HostFolio(const std::wstring& path) {
    BcStTtInfo f;
    f.name = L"总图";
    f.number = L"KX";
    f.fileGuid = L"{FOLIO-KX}";
    f.withZtSel = 1;
    f.docType = L"图纸";
    f.author = L"张三";
    f.designerEn = L"Li Si";
    BcStFtInfo first = MakeEntry(L"KX", 1, false);
    first.withTitleBlock = 0;
    first.tkData.ztSel = 3;
    BcStFtInfo sheet = MakeEntry(L"KX", 2, true, L"2/4");
    BcStFtInfo noPage = MakeEntry(L"KX", 3, true);
    noPage.tc.RemoveAt(1);  // the "页次" item
    f.files.Add(first);
    f.files.Add(sheet);
    f.files.Add(noPage);
    for (int sheetNo : {1, 2}) {
        BcStFtInfo e = MakeEntry(L"KX", 3 + sheetNo, false);
        e.withTitleBlock = 0;
        e.fileNumber = L"KX-4-" + std::to_wstring(sheetNo);
        f.files.Add(e);
    }
    f.Init(path, L"ctx");
    return f;
}

BcStTtInfo Read(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    EXPECT_EQ(f.GetDataFromFile(), 1);
    return f;
}

TEST(RoundTrip, ReadingAndWritingBackLeavesEverySectionAsItWas) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo host = HostFolio(path);
    ASSERT_EQ(host.WriteDataToFile(), 1);
    const std::vector<std::string> written = Sections(path);
    ASSERT_EQ(written.size(), 6u) << written[0];  // root, folio, TKTCS, LISTS, PBSS, ITEMS
    // What the write put there, to be sure the comparison below sees it.
    EXPECT_NE(written[1].find("fil_guid=\"{FOLIO-KX}\""), std::string::npos);
    EXPECT_NE(written[1].find("key=\"ZtSel\" value=\"压容压管零件图\""), std::string::npos);
    for (const char* number : {"KX-1", "KX-2-2", "KX-3", "KX-4-1", "KX-4-2"})
        EXPECT_NE(written[1].find(std::string("filenumber=\"") + number + "\""), std::string::npos) << number;
    EXPECT_NE(written[3].find("EQP_LIST "), std::string::npos);
    EXPECT_NE(written[3].find("MAT_LIST "), std::string::npos);

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        BcStTtInfo back = Read(path);
        ASSERT_EQ(back.WriteDataToFile(), 1);
        std::vector<std::string> again = Sections(path);
        ASSERT_EQ(again.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(again[i], written[i]) << "section " << i;
    }
}

// Another program adds properties of its own to the folio and to a drawing: a host's
// read-change-write keeps them, and its change reaches only the field it changed.
TEST(RoundTrip, PropertiesOfAnotherProgramAreKept) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    BcStTtInfo host = HostFolio(path);
    ASSERT_EQ(host.WriteDataToFile(), 1);
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(path.c_str()));
        pugi::xml_node properties = doc.child("VORLA").child("SGTS").child("SGT").child("folio").child("properties");
        ASSERT_TRUE(properties);
        for (const char* key : {"sealNumber", "审定日期"}) {
            pugi::xml_node p = properties.append_child("property");
            p.append_attribute("key") = key;
            p.append_attribute("value") = "S-17";
        }
        pugi::xml_node sheet = doc.child("VORLA").child("SGTS").child("SGT").child("folio").child("files")
                                   .find_child_by_attribute("file", "filenumber", "KX-2-2");
        ASSERT_TRUE(sheet.child("properties"));
        pugi::xml_node p = sheet.child("properties").append_child("property");
        p.append_attribute("key") = "plotState";
        p.append_attribute("value") = "已出图";
        ASSERT_TRUE(doc.save_file(path.c_str()));
    }
    const std::vector<std::string> before = Sections(path);

    BcStTtInfo back = Read(path);
    ASSERT_EQ(back.WriteDataToFile(), 1);
    EXPECT_EQ(Sections(path), before);

    BcStTtInfo changed = Read(path);
    changed.author = L"王五";
    ASSERT_EQ(changed.WriteDataToFile(), 1);
    std::vector<std::string> after = Sections(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after[1].find("key=\"sealNumber\" value=\"S-17\""), std::string::npos) << after[1];
    EXPECT_NE(after[1].find("key=\"审定日期\" value=\"S-17\""), std::string::npos);
    EXPECT_NE(after[1].find("value=\"王五\""), std::string::npos);
    EXPECT_NE(after[1].find("key=\"plotState\" value=\"已出图\""), std::string::npos);
    for (std::size_t i = 2; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "section " << i;

    // Another data file: what the folio read of this one is forgotten.
    changed.Init(dir.wpath("other.xml"), L"ctx");
    ASSERT_EQ(changed.WriteDataToFile(), 1);
    EXPECT_EQ(Sections(dir.wpath("other.xml"))[1].find("sealNumber"), std::string::npos);
}

// Right after a read each drawing is found by the number it is stored under (with the page
// "1/1" for a number that itself splits, as always) and its fields say how it was written.
TEST(RoundTrip, AReadGivesBackNumbersPagesAndFlags) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(HostFolio(path).WriteDataToFile(), 1);
    BcStTtInfo back = Read(path);
    EXPECT_EQ(back.fileGuid, L"{FOLIO-KX}");
    EXPECT_EQ(back.withZtSel, 1);
    EXPECT_EQ(back.ztSelText, L"压容压管零件图");
    struct Case {
        const wchar_t* stored;
        const wchar_t* page;  // nullptr: found by the stored number alone
        const wchar_t* number;
        const wchar_t* pageNumber;
        int withTitleBlock;
    } cases[] = {
        {L"KX-1", nullptr, L"KX-1", L"1/1", 0},     {L"KX-2-2", nullptr, L"KX-2", L"2/4", 1},
        {L"KX-3", nullptr, L"KX-3", L"1/1", 1},     {L"KX-4-1", L"1/1", L"KX-4-1", L"1/1", 0},
        {L"KX-4-2", L"1/1", L"KX-4-2", L"1/1", 0},
    };
    ASSERT_EQ(back.files.GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(kestrix::ToUtf8(c.stored));
        BcStFtInfo* found = nullptr;
        EXPECT_EQ(c.page ? back.FindFt(found, c.stored, c.page) : back.FindFt(found, c.stored), 1);
        EXPECT_EQ(found, &back.files[i]);
        EXPECT_EQ(back.files[i].fileNumber, c.number);
        EXPECT_EQ(back.files[i].pageNumber, c.pageNumber);
        EXPECT_EQ(back.files[i].withTitleBlock, c.withTitleBlock);
    }
    // The first drawing's frame category came back from "ZtSel".
    EXPECT_EQ(back.files[0].tkData.ztSel, 3);
    // Found by its own number, so also deleted by it.
    EXPECT_EQ(back.DelFtByNumber(L"KX-3"), 1);
    EXPECT_EQ(back.files.GetSize(), 4);
    EXPECT_EQ(Read(path).files.GetSize(), 4);
}

// A drawing's lists written back after a read keep every cell; a changed cell changes only
// itself, and the lists keep their places before those of the next drawing, which are kept
// as they are in the file.
TEST(RoundTrip, ListsWrittenBackKeepTheirCells) {
    TempDir dir;
    const std::wstring path = dir.wpath("d.xml");
    ASSERT_EQ(HostFolio(path).WriteDataToFile(), 1);
    const std::vector<std::string> written = Sections(path);
    ASSERT_EQ(written.size(), 6u);

    BcStTtInfo back = Read(path);
    BcStFtInfo& sheet = back.files[1];
    const BcStStringArray& columns = sheet.sbTable.rows.columnNames;
    EXPECT_EQ(std::vector<std::wstring>(columns.begin(), columns.end()), (std::vector<std::wstring>{L"名称", L"规格(mm)"}));
    sheet.skipLists = 0;
    ASSERT_EQ(back.WriteDataToFile(), 1);
    EXPECT_EQ(Sections(path), written);

    back = Read(path);
    back.files[1].skipLists = 0;
    back.files[1].sbTable.rows[1].values[0] = L"阀 9";
    ASSERT_EQ(back.WriteDataToFile(), 1);
    std::vector<std::string> expected = written;
    std::string& lists = expected[3];
    std::size_t at = lists.find("名称=\"泵 1\"");  // the equipment list's second row comes first
    ASSERT_NE(at, std::string::npos);
    lists.replace(at, std::string("名称=\"泵 1\"").size(), "名称=\"阀 9\"");
    EXPECT_EQ(Sections(path), expected);
}

}  // namespace
