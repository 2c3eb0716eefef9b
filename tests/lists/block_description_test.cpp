// The block-description table and its small file of its own.
#include "lists/helpers.h"

#include <kestrix/lists.h>

#include <gtest/gtest.h>

using namespace kestrix::test;

namespace {

const std::string kDecl = "<?xml version=\"1.0\"?>\n";

BcStDlTable Bound(const std::wstring& path, const wchar_t* blockDesc) {
    BcStDlTable table;
    table.Init(path);
    table.blockDesc = blockDesc;
    return table;
}

TEST(DlTable, WritingCreatesOrRewritesTheFile) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const wchar_t* blockDesc;
        std::string after;
        int readResult;
    } cases[] = {
        {"no file", nullptr, L"块 1", kDecl + "<TtInfo>\n\t<DlTable BlockDesc=\"块 1\" />\n</TtInfo>\n", 1},
        {"empty description", nullptr, L"", kDecl + "<TtInfo>\n\t<DlTable BlockDesc=\"\" />\n</TtInfo>\n", 1},
        {"rewritten in place",
         "<?xml version=\"1.0\"?>\n<TtInfo>\n\t<A />\n\t<DlTable BlockDesc=\"old\" />\n\t<B />\n</TtInfo>\n", L"new",
         kDecl + "<TtInfo>\n\t<A />\n\t<DlTable BlockDesc=\"new\" />\n\t<B />\n</TtInfo>\n", 1},
        {"first of two replaced",
         "<TtInfo><DlTable BlockDesc=\"one\"/><DlTable BlockDesc=\"two\"/></TtInfo>", L"new",
         "<TtInfo>\n\t<DlTable BlockDesc=\"new\" />\n\t<DlTable BlockDesc=\"two\" />\n</TtInfo>\n", 1},
        {"old content goes", "<TtInfo><DlTable BlockDesc=\"old\" extra=\"1\"><c/>text</DlTable></TtInfo>", L"new",
         "<TtInfo>\n\t<DlTable BlockDesc=\"new\" />\n</TtInfo>\n", 1},
        {"any document element", "<Other><x/></Other>", L"new",
         "<Other>\n\t<x />\n\t<DlTable BlockDesc=\"new\" />\n</Other>\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.before != nullptr) WriteFile(dir.path("dl.xml"), c.before);
        BcStDlTable table = Bound(dir.wpath("dl.xml"), c.blockDesc);
        ASSERT_EQ(table.WriteDataToFile(), 1);
        EXPECT_EQ(ReadFile(dir.path("dl.xml")), c.after);
        BcStDlTable back = Bound(dir.wpath("dl.xml"), L"unchanged");
        EXPECT_EQ(back.GetDataFromFile(), c.readResult);
        EXPECT_EQ(back.blockDesc, c.readResult ? c.blockDesc : L"unchanged");
    }
}

// Bound to a data file, the table writes beside SGTS and reads itself back from there.
TEST(DlTable, BoundToTheDataFile) {
    TempDir dir;
    std::wstring path = CopyListFixture(dir, "lists.xml");
    const std::string fixture = ReadFile(dir.path("d.xml"));
    const std::size_t end = fixture.rfind("</VORLA>");
    ASSERT_NE(end, std::string::npos);

    for (const wchar_t* text : {L"first", L"second"}) {
        SCOPED_TRACE(kestrix::ToUtf8(text));
        BcStDlTable table = Bound(path, text);
        ASSERT_EQ(table.WriteDataToFile(), 1);
        std::string expected = fixture;
        expected.insert(end, "\t<DlTable BlockDesc=\"" + kestrix::ToUtf8(text) + "\" />\n");
        EXPECT_EQ(ReadFile(dir.path("d.xml")), expected);
        EXPECT_EQ(IsXMLFileValid(path), 1);
        BcStDlTable back = Bound(path, L"unchanged");
        EXPECT_EQ(back.GetDataFromFile(), 1);
        EXPECT_EQ(back.blockDesc, text);
    }
}

// An unreadable file is replaced, but its bytes are kept beside it first.
TEST(DlTable, AnUnreadableFileIsReplacedAndKept) {
    TempDir dir;
    WriteFile(dir.path("dl.xml"), "<TtInfo><DlTable BlockDesc=\"cut off");
    BcStDlTable table = Bound(dir.wpath("dl.xml"), L"new");
    ASSERT_EQ(table.WriteDataToFile(), 1);
    EXPECT_EQ(ReadFile(dir.path("dl.xml")), kDecl + "<TtInfo>\n\t<DlTable BlockDesc=\"new\" />\n</TtInfo>\n");
    std::vector<std::string> names = dir.list();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("dl.xml.unreadable-", 0), 0u) << names[1];
    EXPECT_EQ(ReadFile(dir.path(names[1])), "<TtInfo><DlTable BlockDesc=\"cut off");
}

TEST(DlTable, FailuresChangeNothing) {
    TempDir dir;
    WriteFile(dir.path("nodl.xml"), "<TtInfo><Other BlockDesc=\"x\"/></TtInfo>");
    struct Case {
        const char* name;
        std::wstring path;
        int write;
        int read;
    } cases[] = {
        {"empty path", L"", 0, 0},
        {"folder missing", dir.wpath("missing/dl.xml"), 0, 0},
        {"no DlTable", dir.wpath("nodl.xml"), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStDlTable table = Bound(c.path, L"mine");
        if (c.write >= 0) {
            EXPECT_EQ(table.WriteDataToFile(), c.write);
        }
        EXPECT_EQ(table.GetDataFromFile(), c.read);
        EXPECT_EQ(table.blockDesc, L"mine");
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"nodl.xml"});
}

TEST(DlTable, RowsAreNeverStoredAndExportDownward) {
    TempDir dir;
    BcStDlTable table = Bound(dir.wpath("dl.xml"), L"desc");
    table.rows.columnNames = Strings({L"COLUMN"});
    for (const wchar_t* v : {L"ROW-A", L"ROW-B"}) {
        BcStRowData row;
        row.itemGuid = L"ITEM";
        row.values = Strings({v});
        table.rows.Add(row);
    }
    ASSERT_EQ(table.WriteDataToFile(), 1);
    ASSERT_EQ(table.GetDataFromFile(), 1);
    const std::string text = ReadFile(dir.path("dl.xml"));
    for (const char* absent : {"COLUMN", "ROW-", "ITEM"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    ASSERT_EQ(table.rows.GetSize(), 2);

    BcStDlTable copy(table);
    BcStDlTable assigned;
    assigned = table;
    for (BcStDlTable* t : {&copy, &assigned}) {
        EXPECT_EQ(t->blockDesc, L"desc");
        EXPECT_EQ(t->filePath, table.filePath);
        BcNuvoC3 out;
        MessageBoxRecorder box;
        EXPECT_EQ(t->ConvertValuesToTable(out), 2);
        EXPECT_EQ(box.shown(), std::vector<std::wstring>{L"个数：2"});
        ASSERT_EQ(out.GetRowCount(), 2);
        EXPECT_EQ(out.GetRow(0)[0], L"ROW-A");
        EXPECT_EQ(out.GetRow(1)[0], L"ROW-B");
    }
}

}  // namespace
