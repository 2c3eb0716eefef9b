// Rows and row sets on a document in memory: the row elements, the calls of the column-name
// translation, lenient reading and the table export.
#include "lists/helpers.h"

#include <kestrix/lists.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

using namespace kestrix::test;

namespace {

const std::wstring kWrite = L"VORLA_NAMETRANS_WRITE";
const std::wstring kRead = L"VORLA_NAMETRANS_READ";

using Dictionary = std::map<std::wstring, std::wstring>;

// A translation by dictionary that records its calls; names not listed map to themselves.
class RecordingTranslation {
public:
    explicit RecordingTranslation(Dictionary written = {})
        : written_(std::move(written)),
          scoped_([this](const std::wstring& key, const std::wstring& name, const std::wstring& name2,
                         const std::wstring& context) {
              calls.push_back({key, name, name2, context});
              if (onCall) onCall();
              auto it = written_.find(name);
              return key == kWrite && it != written_.end() ? it->second : name;
          }) {}

    std::vector<DrkCall> calls;
    std::function<void()> onCall;

private:
    Dictionary written_;
    ScopedTranslation scoped_;
};

BcStRowData MakeRow(const wchar_t* item, const wchar_t* pbs, std::initializer_list<const wchar_t*> values) {
    BcStRowData row;
    row.itemGuid = item;
    row.pbsGuid = pbs;
    row.values = Strings(values);
    return row;
}

// A row element under root with the given attributes, in order.
BcStDomXmlNode AddElement(MemoryDoc& m, const wchar_t* name, const Attrs& attrs) {
    BcStDomXmlNode e(m.doc.CreateElement(name), 1);
    for (const auto& [n, v] : attrs) e.SetAttribute(n, v);
    return BcStDomXmlNode(m.root.AppendChild(e.GetNode()), 1);
}

TEST(RowSet, AColumnTranslatedToEmptyIsLeftOutAndReadsBackShifted) {
    RecordingTranslation translation(Dictionary{{L"hidden", L""}});
    MemoryDoc m;
    BcStRowDataS rows;
    rows.columnNames = Strings({L"hidden", L"shown"});
    rows.Add(MakeRow(L"i1", L"p1", {L"h1", L"s1"}));
    rows.Add(MakeRow(L"i2", L"p2", {L"h2", L"s2"}));
    ASSERT_EQ(rows.WriteDataToFile(L"ctx", m.doc, m.root, L"EQP"), 1);

    std::vector<BcStDomXmlNode> elements = Children(m.root, L"EQP");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(AttrsOf(elements[0]), (Attrs{{L"itm_guid", L"i1"}, {L"pbs_guid", L"p1"}, {L"shown", L"s1"}}));
    EXPECT_EQ(AttrsOf(elements[1]), (Attrs{{L"itm_guid", L"i2"}, {L"pbs_guid", L"p2"}, {L"shown", L"s2"}}));

    BcStRowDataS back;
    ASSERT_EQ(back.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(ToVector(back[0].values), std::vector<std::wstring>{L"s1"});
    EXPECT_EQ(back[1].itemGuid, L"i2");
    EXPECT_EQ(back[1].pbsGuid, L"p2");
}

TEST(RowSet, ValuesBeyondTheColumnNamesAreNotWritten) {
    MemoryDoc m;
    BcStRowDataS rows;
    rows.columnNames = Strings({L"A", L"B"});
    rows.Add(MakeRow(L"i", L"p", {L"a", L"b", L"lost"}));
    rows.Add(MakeRow(L"j", L"q", {L"only a"}));
    ASSERT_EQ(rows.WriteDataToFile(L"", m.doc, m.root, L"MAT"), 1);
    std::vector<BcStDomXmlNode> elements = Children(m.root, L"MAT");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(AttrsOf(elements[0]), (Attrs{{L"itm_guid", L"i"}, {L"pbs_guid", L"p"}, {L"A", L"a"}, {L"B", L"b"}}));
    EXPECT_EQ(AttrsOf(elements[1]), (Attrs{{L"itm_guid", L"j"}, {L"pbs_guid", L"q"}, {L"A", L"only a"}}));
}

TEST(RowSet, WriteTranslatesEveryColumnOnceFirstAndReplacesOnlyItsRows) {
    RecordingTranslation translation;
    for (int rowCount : {0, 3}) {
        SCOPED_TRACE(rowCount);
        MemoryDoc m;
        AddElement(m, L"EQP", {{L"itm_guid", L"old"}, {L"pbs_guid", L""}});
        AddElement(m, L"MAT", {{L"itm_guid", L"other kind"}, {L"pbs_guid", L""}});
        AddElement(m, L"EQP", {{L"itm_guid", L"old 2"}, {L"pbs_guid", L""}});
        std::vector<std::size_t> oldRowsSeen;
        translation.onCall = [&] { oldRowsSeen.push_back(Children(m.root, L"EQP").size()); };
        translation.calls.clear();
        BcStRowDataS rows;
        rows.columnNames = Strings({L"c1", L"", L"c3"});
        // Values only in the first column: a value under the empty name would be refused.
        for (int r = 0; r < rowCount; ++r) rows.Add(MakeRow(L"i", L"p", {L"1"}));
        EXPECT_EQ(rows.WriteDataToFile(L"the context", m.doc, m.root, L"EQP"), 1);
        const std::vector<DrkCall> expected{{kWrite, L"c1", L"", L"the context"},
                                            {kWrite, L"", L"", L"the context"},
                                            {kWrite, L"c3", L"", L"the context"}};
        EXPECT_EQ(translation.calls, expected);
        // Each call happened while the old rows were still there.
        EXPECT_EQ(oldRowsSeen, std::vector<std::size_t>(3, 2u));
        EXPECT_EQ(Children(m.root, L"EQP").size(), static_cast<std::size_t>(rowCount));
        EXPECT_EQ(Children(m.root, L"MAT").size(), 1u);
        translation.onCall = nullptr;
    }
}

// A row of one attribute is read with what it holds (a row keeps its identifier or its one cell
// through a read and a write), and its column is translated as every other.
TEST(RowSet, ReadTranslatesEachColumnAttributeAndTakesRowsOfOneAttribute) {
    RecordingTranslation translation;
    MemoryDoc m;
    AddElement(m, L"EQP", {{L"A", L"1"}, {L"itm_guid", L"i"}, {L"B", L"2"}});
    AddElement(m, L"EQP", {{L"C", L"lonely"}});
    AddElement(m, L"EQP", {{L"itm_guid", L"j"}, {L"pbs_guid", L"q"}});
    AddElement(m, L"EQP", {{L"ITM_GUID", L"only"}});
    BcStRowDataS rows;
    rows.columnNames = Strings({L"kept", L"as", L"they", L"were"});
    rows.Add(MakeRow(L"gone", L"gone", {L"gone"}));
    ASSERT_EQ(rows.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);

    const std::vector<DrkCall> expected{
        {kRead, L"A", L"A", L"ctx"}, {kRead, L"B", L"B", L"ctx"}, {kRead, L"C", L"C", L"ctx"}};
    EXPECT_EQ(translation.calls, expected);
    EXPECT_EQ(ToVector(rows.columnNames), (std::vector<std::wstring>{L"kept", L"as", L"they", L"were"}));
    ASSERT_EQ(rows.GetSize(), 4);
    EXPECT_EQ(ToVector(rows[0].values), (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(rows[0].itemGuid, L"i");
    EXPECT_EQ(rows[0].pbsGuid, L"");
    EXPECT_EQ(ToVector(rows[1].values), (std::vector<std::wstring>{L"lonely"}));
    EXPECT_EQ(rows[1].itemGuid, L"");
    EXPECT_TRUE(rows[2].values.IsEmpty());
    EXPECT_EQ(rows[2].pbsGuid, L"q");
    EXPECT_TRUE(rows[3].values.IsEmpty());
    EXPECT_EQ(rows[3].itemGuid, L"only");
}

// A row's prefixed attributes and namespace declarations are another program's: no read
// takes them for columns, and a write, unchanged or not, leaves them as they are, also where
// they stand among the columns.
TEST(RowSet, PrefixedAttributesAndNamespaceDeclarationsAreNoColumns) {
    // (The host's setters take no prefixed names: the file is loaded.)
    TempDir dir;
    WriteFile(dir.path("rows.xml"), "<R><EQP itm_guid=\"i\" xmlns:erp=\"urn:erp\" A=\"1\" erp:code=\"E-7\" B=\"2\" "
                                    "xmlns=\"urn:x\"/><EQP itm_guid=\"j\" A=\"3\" xml:lang=\"zh\"/></R>");
    struct {
        BcStDomXmlDocument doc;
        BcStDomXmlNode root;
    } m;
    ASSERT_EQ(m.doc.Load(dir.wpath("rows.xml")), 1);
    m.root.Attach(m.doc.GetDocumentElement());
    BcStRowDataS rows;
    ASSERT_EQ(rows.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
    EXPECT_EQ(ToVector(rows.columnNames), (std::vector<std::wstring>{L"A", L"B"}));
    ASSERT_EQ(rows.GetSize(), 2);
    EXPECT_EQ(ToVector(rows[0].values), (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(ToVector(rows[1].values), (std::vector<std::wstring>{L"3"}));
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        if (changed) {
            rows[0].values[1] = L"20";
            rows[1].values.Add(L"4");  // the columns of the second row change: its cells are written anew
        }
        ASSERT_EQ(rows.WriteDataToFile(L"ctx", m.doc, m.root, L"EQP"), 1);
        const auto written = Children(m.root, L"EQP");
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].GetAttribute(L"xmlns:erp"), L"urn:erp");
        EXPECT_EQ(written[0].GetAttribute(L"erp:code"), L"E-7");
        EXPECT_EQ(written[0].GetAttribute(L"xmlns"), L"urn:x");
        EXPECT_EQ(written[0].GetAttribute(L"B"), changed ? L"20" : L"2");
        EXPECT_EQ(written[1].GetAttribute(L"xml:lang"), L"zh");
        EXPECT_EQ(written[1].GetAttribute(L"B"), changed ? L"4" : L"");
        EXPECT_EQ(written[0].GetAttribute(L"xmlns_x003A_erp"), L"");
    }
}

// Rows of one cell each, read without the host's names: the cell's column is named all the
// same, so that writing the rows back keeps every cell.
TEST(RowSet, RowsOfOneCellNameTheirColumnAndKeepItThroughAWrite) {
    MemoryDoc m;
    AddElement(m, L"EQP", {{L"C", L"first"}});
    AddElement(m, L"EQP", {{L"C", L"second"}});
    BcStRowDataS rows;
    ASSERT_EQ(rows.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
    EXPECT_EQ(ToVector(rows.columnNames), (std::vector<std::wstring>{L"C"}));
    ASSERT_EQ(rows.GetSize(), 2);
    EXPECT_EQ(ToVector(rows[1].values), (std::vector<std::wstring>{L"second"}));

    ASSERT_EQ(rows.WriteDataToFile(L"ctx", m.doc, m.root, L"EQP"), 1);
    const auto written = Children(m.root, L"EQP");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].GetAttribute(L"C"), L"first");
    EXPECT_EQ(written[1].GetAttribute(L"C"), L"second");
}

// A row stored without an identifier takes the one the host sets on it, whether its cells
// are rewritten in place or again.
TEST(RowSet, AnIdentifierSetOnAStoredRowWithoutItIsWritten) {
    const struct {
        const char* what;
        Attrs stored;
        std::vector<const wchar_t*> values;
    } cases[] = {
        {"no pbs_guid, same cells", {{L"itm_guid", L"i"}, {L"A", L"a"}}, {L"a"}},
        {"no pbs_guid, other cells", {{L"itm_guid", L"i"}, {L"A", L"a"}}, {L"a", L"b"}},
        {"no itm_guid, same cells", {{L"pbs_guid", L"p0"}, {L"A", L"a"}}, {L"a"}},
        {"neither, other cells", {{L"A", L"a"}}, {L"x", L"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDoc m;
        AddElement(m, L"EQP", c.stored);
        BcStRowDataS rows;
        rows.columnNames = Strings({L"A", L"B"});
        ASSERT_EQ(rows.GetDataFromFile(L"", m.doc, m.root, L"EQP"), 1);
        ASSERT_EQ(rows.GetSize(), 1);
        rows[0].itemGuid = L"{ITEM}";
        rows[0].pbsGuid = L"{PBS}";
        rows[0].values.RemoveAll();
        for (const wchar_t* v : c.values) rows[0].values.Add(v);
        ASSERT_EQ(rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"), 1);
        const auto written = Children(m.root, L"EQP");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].GetAttribute(L"itm_guid"), L"{ITEM}");
        EXPECT_EQ(written[0].GetAttribute(L"pbs_guid"), L"{PBS}");
        BcStRowDataS back;
        back.columnNames = Strings({L"A", L"B"});
        ASSERT_EQ(back.GetDataFromFile(L"", m.doc, m.root, L"EQP"), 1);
        ASSERT_EQ(back.GetSize(), 1);
        EXPECT_EQ(back[0].itemGuid, L"{ITEM}");
        EXPECT_EQ(back[0].pbsGuid, L"{PBS}");
        EXPECT_EQ(back[0].values[0], c.values[0]);
    }
}

TEST(Row, ReadCases) {
    struct Case {
        const char* name;
        Attrs attrs;
        int result;
        const wchar_t* itemGuid;
        const wchar_t* pbsGuid;
        std::vector<std::wstring> values;
        std::vector<std::wstring> names;
    } cases[] = {
        {"identifiers in capitals", {{L"ITM_GUID", L"I"}, {L"Pbs_Guid", L"P"}, {L"X", L"x"}}, 1, L"I", L"P",
         {L"x"}, {L"X"}},
        {"only the identifiers", {{L"itm_guid", L"i"}, {L"pbs_guid", L"p"}}, 1, L"i", L"p", {}, {}},
        {"one attribute keeps the row", {{L"itm_guid", L"new"}}, 0, L"prev item", L"prev pbs", {L"prev"}, {}},
        {"no attribute keeps the row", {}, 0, L"prev item", L"prev pbs", {L"prev"}, {}},
        {"values in attribute order", {{L"A", L"a"}, {L"itm_guid", L"i"}, {L"B", L"b"}}, 1, L"i", L"prev pbs",
         {L"a", L"b"}, {L"A", L"B"}},
        {"no identifiers", {{L"A", L"a"}, {L"B_x0020_C", L"b"}}, 1, L"prev item", L"prev pbs", {L"a", L"b"},
         {L"A", L"B C"}},
        // U+017F (long s) folds to "s": the name is the identifier ignoring case.
        {"an identifier with a letter that folds to ASCII", {{L"pb\u017F_GUID", L"P"}, {L"X", L"x"}}, 1,
         L"prev item", L"P", {L"x"}, {L"X"}},
        {"names that only begin or end like an identifier",
         {{L"itm_gui", L"a"}, {L"itm_guidx", L"b"}, {L"xpbs_guid", L"c"}, {L"Gr\u00F6\u00DFe", L"d"}}, 1,
         L"prev item", L"prev pbs", {L"a", L"b", L"c", L"d"}, {L"itm_gui", L"itm_guidx", L"xpbs_guid", L"Gr\u00F6\u00DFe"}},
        {"names beyond ASCII", {{L"\u540D\u79F0", L"n"}, {L"\U00020000x", L"s"}, {L"\u212Ap", L"k"}}, 1, L"prev item",
         L"prev pbs", {L"n", L"s", L"k"}, {L"\u540D\u79F0", L"\U00020000x", L"\u212Ap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoc m;
        BcStDomXmlNode element = AddElement(m, L"EQP", c.attrs);
        BcStRowData row = MakeRow(L"prev item", L"prev pbs", {L"prev"});
        BcStStringArray names = Strings({L"stale"});
        EXPECT_EQ(row.GetDataFromFile(names, L"", m.doc, element), c.result);
        EXPECT_EQ(row.itemGuid, c.itemGuid);
        EXPECT_EQ(row.pbsGuid, c.pbsGuid);
        EXPECT_EQ(ToVector(row.values), c.values);
        EXPECT_EQ(ToVector(names), c.names);
    }
}

TEST(Rows, InvalidArgumentsReturnZeroAndChangeNothing) {
    MemoryDoc m;
    AddElement(m, L"EQP", {{L"itm_guid", L"i"}, {L"pbs_guid", L"p"}});
    BadTargets bad(m);
    struct Case {
        const char* name;
        BcStDomXmlDocument* doc;
        BcStDomXmlNode* node;
        std::wstring element;
    };
    std::vector<Case> cases;
    for (const BadTargets::Target& t : bad.targets) cases.push_back({t.name, t.doc, t.node, L"EQP"});
    cases.push_back({"empty element name", &m.doc, &m.root, L""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTranslation translation;
        BcStRowDataS rows;
        rows.columnNames = Strings({L"A"});
        rows.Add(MakeRow(L"x", L"y", {L"z"}));
        EXPECT_EQ(rows.WriteDataToFile(L"", *c.doc, *c.node, c.element), 0);
        EXPECT_EQ(rows.GetDataFromFile(L"", *c.doc, *c.node, c.element), 0);
        EXPECT_EQ(rows[0].WriteDataToFile(rows.columnNames, *c.doc, *c.node, c.element), 0);
        EXPECT_TRUE(translation.calls.empty());
        ASSERT_EQ(rows.GetSize(), 1);
        EXPECT_EQ(rows[0].itemGuid, L"x");
        std::vector<BcStDomXmlNode> left = Children(m.root, L"EQP");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].GetAttribute(L"itm_guid"), L"i");
    }
    // The single-row read empties the caller's names even when it cannot read.
    BcStRowData row;
    BcStStringArray names = Strings({L"stale"});
    EXPECT_EQ(row.GetDataFromFile(names, L"", bad.noDoc, m.root), 0);
    EXPECT_TRUE(names.IsEmpty());
}

TEST(RowSet, ATranslatedNameXmlCannotCarryRaisesAndEarlierRowsStay) {
    RecordingTranslation translation(Dictionary{{L"bad", L"not a name"}});
    MemoryDoc m;
    BcStRowDataS rows;
    rows.columnNames = Strings({L"good", L"bad"});
    rows.Add(MakeRow(L"first", L"", {L"g"}));  // never reaches the bad column
    rows.Add(MakeRow(L"second", L"", {L"g", L"b"}));
    ExpectRaises(0x80070057u, [&] { rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"); });
    std::vector<BcStDomXmlNode> written = Children(m.root, L"EQP");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].GetAttribute(L"itm_guid"), L"first");
}

// Column names under which a cell would be lost or read back in another column are refused
// before anything changes; where no row has a value in such a column, nothing is lost and the
// rows are written. A named column that the translation leaves out stays left out.
TEST(RowSet, ColumnNamesThatWouldDropOrMoveACellAreRefused) {
    struct Case {
        const char* name;
        std::initializer_list<const wchar_t*> columns;
        Dictionary translated;
        std::initializer_list<const wchar_t*> values;
        bool refused;
    } cases[] = {
        {"two columns of one name", {L"A", L"A"}, {}, {L"1", L"2"}, true},
        {"two names, one attribute name", {L"A", L"B"}, {{L"B", L"A"}}, {L"1", L"2"}, true},
        {"a value under an empty name", {L"", L"B"}, {}, {L"1", L"2"}, true},
        {"a last value under an empty name", {L"A", L""}, {}, {L"1", L"2"}, true},
        {"a column named as an identifier", {L"Id"}, {{L"Id", L"ITM_GUID"}}, {L"1"}, true},
        {"a column named as a namespace declaration", {L"ns"}, {{L"ns", L"xmlns"}}, {L"1"}, true},
        {"a column under a prefixed name", {L"A", L"erp"}, {{L"erp", L"erp:code"}}, {L"1", L"2"}, true},
        {"a column named as one that starts so", {L"xmlnsX"}, {}, {L"1"}, false},
        {"the twin column without values", {L"A", L"A"}, {}, {L"1"}, false},
        {"the empty name without values", {L"A", L""}, {}, {L"1"}, false},
        {"a column the translation leaves out", {L"hidden", L"B"}, {{L"hidden", L""}}, {L"1", L"2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTranslation translation(c.translated);
        MemoryDoc m;
        AddElement(m, L"EQP", {{L"itm_guid", L"old"}, {L"pbs_guid", L""}});
        BcStRowDataS rows;
        rows.columnNames = Strings(c.columns);
        rows.Add(MakeRow(L"i", L"p", {L"only"}));
        rows.Add(MakeRow(L"j", L"q", c.values));
        if (c.refused) {
            ExpectRaises(0x80070057u, [&] { rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"); });
            std::vector<BcStDomXmlNode> left = Children(m.root, L"EQP");
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].GetAttribute(L"itm_guid"), L"old");
            // The row's own write with the translated names refuses the same, except the empty name.
            BcStStringArray names;
            for (const wchar_t* col : c.columns) {
                auto it = c.translated.find(col);
                names.Add(it == c.translated.end() ? col : it->second.c_str());
            }
            bool emptyName = false;
            for (int i = 0; i < rows[1].values.GetSize(); ++i) emptyName = emptyName || names[i].empty();
            if (!emptyName) {
                ExpectRaises(0x80070057u, [&] { rows[1].WriteDataToFile(names, m.doc, m.root, L"EQP"); });
                EXPECT_EQ(Children(m.root, L"EQP").size(), 1u);
            }
        } else {
            EXPECT_EQ(rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"), 1);
            EXPECT_EQ(Children(m.root, L"EQP").size(), 2u);
        }
    }
}

// A read names the columns a host has not named: the names on the row with the most columns,
// translated back, so that writing the rows again keeps every cell in its column. Names the
// host gave are kept.
// A long list of columns is checked as a short one: a name twice far apart is refused too.
TEST(RowSet, ALongListOfColumnsRefusesANameTwiceAndTakesDistinctOnes) {
    for (const bool twice : {true, false}) {
        SCOPED_TRACE(twice ? "a name twice" : "distinct names");
        MemoryDoc m;
        BcStRowDataS rows;
        BcStRowData row = MakeRow(L"i", L"p", {});
        for (int i = 0; i < 40; ++i) {
            rows.columnNames.Add(L"C" + std::to_wstring(twice && i == 35 ? 3 : i));
            row.values.Add(std::to_wstring(i));
        }
        rows.Add(row);
        if (twice) {
            ExpectRaises(0x80070057u, [&] { rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"); });
            EXPECT_TRUE(Children(m.root, L"EQP").empty());
        } else {
            ASSERT_EQ(rows.WriteDataToFile(L"", m.doc, m.root, L"EQP"), 1);
            const auto written = Children(m.root, L"EQP");
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0].GetAttribute(L"C39"), L"39");
        }
    }
}

TEST(RowSet, AReadNamesTheColumnsWhenTheHostHasNot) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed translation" : "built-in translation");
        // An installed translation that counts its calls and does what the built-in one does.
        int reads = 0;
        std::unique_ptr<ScopedTranslation> translation;
        if (installed)
            translation = std::make_unique<ScopedTranslation>(
                [&](const std::wstring& key, const std::wstring& name, const std::wstring&, const std::wstring&) {
                    if (key == kRead) ++reads;
                    return BcNuvoC4::DefaultTranslation(key, name);
                });
        MemoryDoc m;
        BcStRowDataS rows;
        rows.columnNames = Strings({L"Name", L"Length 2", L"1st"});
        rows.Add(MakeRow(L"i", L"p", {L"a"}));
        rows.Add(MakeRow(L"j", L"q", {L"b", L"2", L"x"}));
        rows.Add(MakeRow(L"k", L"r", {L"c", L"3"}));
        ASSERT_EQ(rows.WriteDataToFile(L"ctx", m.doc, m.root, L"EQP"), 1);

        BcStRowDataS back;
        ASSERT_EQ(back.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
        EXPECT_EQ(reads, installed ? 6 : 0);  // one call per column attribute of every row, none more
        EXPECT_EQ(ToVector(back.columnNames), (std::vector<std::wstring>{L"Name", L"Length 2", L"1st"}));
        ASSERT_EQ(back.GetSize(), 3);
        EXPECT_EQ(ToVector(back[1].values), (std::vector<std::wstring>{L"b", L"2", L"x"}));

        BcStRowDataS kept;
        kept.columnNames = Strings({L"mine"});
        ASSERT_EQ(kept.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
        EXPECT_EQ(ToVector(kept.columnNames), std::vector<std::wstring>{L"mine"});

        MemoryDoc again;
        ASSERT_EQ(back.WriteDataToFile(L"ctx", again.doc, again.root, L"EQP"), 1);
        std::vector<BcStDomXmlNode> first = Children(m.root, L"EQP"), second = Children(again.root, L"EQP");
        ASSERT_EQ(second.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(AttrsOf(second[i]), AttrsOf(first[i])) << i;
    }
}

// Other programs write lists whose rows name different columns. Read by position and named
// after the longest row, such a cell would sit under another column's name and a write-back
// would store it there; the read places every value under its own column instead. Rows that
// each name a leading part of one list (as written here) keep their values where they are.
TEST(RowSet, RowsThatNameDifferentColumnsKeepEachCellUnderItsName) {
    using Values = std::vector<std::wstring>;
    struct Case {
        const char* name;
        std::vector<Attrs> rows;
        Values columns;
        std::vector<Values> values;
    } cases[] = {
        {"leading parts of one list",
         {{{L"itm_guid", L"1"}, {L"pbs_guid", L""}, {L"A", L"a"}, {L"B", L"b"}},
          {{L"itm_guid", L"2"}, {L"pbs_guid", L""}, {L"A", L"c"}}},
         {L"A", L"B"},
         {{L"a", L"b"}, {L"c"}}},
        {"different columns",
         {{{L"itm_guid", L"1"}, {L"pbs_guid", L""}, {L"A", L"a"}},
          {{L"itm_guid", L"2"}, {L"pbs_guid", L""}, {L"B", L"b"}, {L"C", L"c"}},
          {{L"itm_guid", L"3"}, {L"pbs_guid", L""}, {L"C", L"z"}, {L"A", L"y"}}},
         {L"A", L"B", L"C"},
         {{L"a"}, {L"", L"b", L"c"}, {L"y", L"", L"z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoc m;
        for (const Attrs& row : c.rows) AddElement(m, L"EQP", row);
        BcStRowDataS rows;
        ASSERT_EQ(rows.GetDataFromFile(L"ctx", m.doc, m.root, L"EQP"), 1);
        EXPECT_EQ(ToVector(rows.columnNames), c.columns);
        ASSERT_EQ(rows.GetSize(), static_cast<int>(c.values.size()));
        for (int i = 0; i < rows.GetSize(); ++i) EXPECT_EQ(ToVector(rows[i].values), c.values[static_cast<std::size_t>(i)]) << i;

        // Written back and read again, every value is under the name it had in the file.
        MemoryDoc again;
        ASSERT_EQ(rows.WriteDataToFile(L"ctx", again.doc, again.root, L"EQP"), 1);
        std::vector<BcStDomXmlNode> written = Children(again.root, L"EQP");
        ASSERT_EQ(written.size(), c.rows.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            BcStDomXmlNode& row = written[i];
            for (const auto& [name, value] : c.rows[i]) EXPECT_EQ(row.GetAttribute(name), value) << i;
        }
    }
}

TEST(RowSet, CopiesCarryColumnsAndRows) {
    BcStRowDataS rows;
    rows.columnNames = Strings({L"A", L"B"});
    rows.Add(MakeRow(L"i", L"p", {L"1", L"2"}));
    BcStRowDataS copy(rows);
    BcStRowDataS assigned;
    assigned.Add(MakeRow(L"x", L"x", {}));
    assigned.Add(MakeRow(L"y", L"y", {}));
    assigned = rows;
    assigned = assigned;
    for (const BcStRowDataS* r : {&copy, &assigned}) {
        EXPECT_EQ(ToVector(r->columnNames), (std::vector<std::wstring>{L"A", L"B"}));
        ASSERT_EQ(r->GetSize(), 1);
        EXPECT_EQ((*r)[0].itemGuid, L"i");
        EXPECT_EQ(ToVector((*r)[0].values), (std::vector<std::wstring>{L"1", L"2"}));
    }
}

TEST(RowSet, ExportHandsOverOnlyTheValues) {
    struct Case {
        const char* name;
        int rowCount;
        int upward;
        std::vector<std::wstring> firstCells;
    } cases[] = {
        {"empty", 0, 0, {}},
        {"empty upward", 0, 1, {}},
        {"downward", 3, 0, {L"r0", L"r1", L"r2"}},
        {"upward", 3, 1, {L"r2", L"r1", L"r0"}},
        {"any non-zero is upward", 2, -7, {L"r1", L"r0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStRowDataS rows;
        rows.columnNames = Strings({L"never handed over"});
        for (int r = 0; r < c.rowCount; ++r) {
            std::wstring cell = L"r" + kestrix::FormatInt(r);
            rows.Add(MakeRow(L"item", L"pbs", {cell.c_str(), L"second"}));
        }
        BcNuvoC3 table;
        BcStStringArray stale = Strings({L"stale"});
        table.JZR(stale);
        MessageBoxRecorder box;
        EXPECT_EQ(rows.ConvertValuesToTable(table, c.upward), static_cast<int>(c.firstCells.size()));
        EXPECT_EQ(box.shown(), std::vector<std::wstring>{L"个数：" + kestrix::FormatInt(c.rowCount)});
        ASSERT_EQ(table.GetRowCount(), static_cast<int>(c.firstCells.size()));
        for (int i = 0; i < table.GetRowCount(); ++i) {
            EXPECT_EQ(ToVector(table.GetRow(i)), (std::vector<std::wstring>{c.firstCells[static_cast<std::size_t>(i)], L"second"}));
        }
    }
}

}  // namespace

namespace {

std::string SavedText(BcStDomXmlDocument& doc, const TempDir& dir, const std::string& name) {
    EXPECT_EQ(doc.Save(dir.wpath(name)), 1);
    return ReadFile(dir.path(name));
}

// What the host's setters make of the same rows: identifiers first, then a value per named column.
void BySetters(MemoryDoc& m, const std::vector<std::wstring>& names, const BcStRowDataS& rows) {
    for (const BcStRowData& row : rows) {
        BcStDomXmlNode e(m.doc.CreateElement(L"EQP"), 1);
        e.SetAttribute(L"itm_guid", row.itemGuid);
        e.SetAttribute(L"pbs_guid", row.pbsGuid);
        for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(row.values.GetSize()); ++i)
            if (!names[i].empty()) e.SetAttribute(names[i], row.values[static_cast<int>(i)]);
        m.root.AppendChild(e.GetNode());
    }
}

}  // namespace

// The rows' write builds what CreateElement, SetAttribute and AppendChild would, row by row.
TEST(RowSet, WriteGivesWhatTheSettersGive) {
    TempDir dir;
    const struct {
        const char* what;
        std::vector<std::wstring> names;
        std::vector<std::vector<const wchar_t*>> rows;
    } cases[] = {
        {"plain rows", {L"a", L"名称"}, {{L"1", L"离心泵"}, {L"2", L"阀门 & <管>"}}},
        {"fewer values than names, and more", {L"a", L"b", L"c"}, {{L"1"}, {L"1", L"2", L"3"}, {}}},
        {"no rows", {L"a"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BcStRowDataS rows;
        for (const std::wstring& n : c.names) rows.columnNames.Add(n);
        for (const auto& values : c.rows) {
            BcStRowData row = MakeRow(L"i", L"p", {});
            for (const wchar_t* v : values) row.values.Add(v);
            rows.Add(row);
        }
        MemoryDoc expected, actual;
        BySetters(expected, c.names, rows);
        ASSERT_EQ(rows.WriteDataToFile(L"", actual.doc, actual.root, L"EQP"), 1);
        EXPECT_EQ(SavedText(actual.doc, dir, "actual.xml"), SavedText(expected.doc, dir, "expected.xml"));
    }
}

// A single row that cannot be written raises as the setters would, in the order they would
// meet the fault, and leaves the document as it was.
TEST(Row, ARaisingWriteLeavesTheDocumentAsItWas) {
    TempDir dir;
    const std::wstring bad = std::wstring(L"x") + L'\x01';
    const struct {
        const char* what;
        std::vector<const wchar_t*> names;
        std::vector<std::wstring> values;
        std::string message;
    } cases[] = {
        {"a text XML cannot carry", {L"a", L"b"}, {L"1", bad}, "the value of attribute \"b\" holds U+0001 at character 2, a character that XML cannot carry (0x80070057)"},
        {"a bad name", {L"a", L"1b"}, {L"1", L"2"}, "attribute name is not an XML name without a colon: \"1b\" (0x80070057)"},
        // The setters meet the bad value of the first column before the bad name of the second.
        {"a bad value before a bad name", {L"a", L"1b"}, {bad, L"2"}, "the value of attribute \"a\" holds U+0001 at character 2, a character that XML cannot carry (0x80070057)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDoc m;
        ASSERT_EQ(MakeRow(L"kept", L"p", {L"v"}).WriteDataToFile(Strings({L"a"}), m.doc, m.root, L"EQP"), 1);
        const std::string before = SavedText(m.doc, dir, "before.xml");
        BcStRowData row = MakeRow(L"i", L"p", {});
        for (const std::wstring& v : c.values) row.values.Add(v);
        BcStStringArray names;
        for (const wchar_t* n : c.names) names.Add(n);
        try {
            row.WriteDataToFile(names, m.doc, m.root, L"EQP");
            ADD_FAILURE() << "nothing raised";
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(SavedText(m.doc, dir, "after.xml"), before);
    }

    // A parent of another document, and a parent that is no element.
    MemoryDoc a, b;
    BcStRowData row = MakeRow(L"i", L"p", {L"1"});
    ExpectRaises(BcStXmlError::kInvalidArgument, [&] { row.WriteDataToFile(Strings({L"a"}), a.doc, b.root, L"EQP"); });
    BcStDomXmlNode pi(a.doc.CreateProcessingInstruction(L"pi", L"data"), 1);
    ExpectRaises(BcStXmlError::kFail, [&] { row.WriteDataToFile(Strings({L"a"}), a.doc, pi, L"EQP"); });
}

// The row read tells identifiers from columns by the first byte of a name: that holds only
// while no character beyond ASCII folds to the first letter of one.
TEST(Row, NoCharacterBeyondAsciiFoldsToTheFirstLetterOfAnIdentifier) {
    for (std::uint32_t c = 0x80; c <= (sizeof(wchar_t) == 2 ? 0xFFFFu : 0x10FFFFu); ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const wchar_t folded = kestrix::FoldCase(static_cast<wchar_t>(c));
        ASSERT_NE(folded, L'i') << std::hex << c;
        ASSERT_NE(folded, L'p') << std::hex << c;
    }
}

// A row element's name that is no XML name (a path among them) is refused before anything
// changes: the write as CreateElement refuses such a name, the read as its empty node list.
TEST(RowSet, AnElementNameThatIsNoXmlNameIsRefused) {
    for (const wchar_t* name : {L"1EQP", L"EQP/X", L"E Q"}) {
        SCOPED_TRACE(kestrix::ToUtf8(name));
        MemoryDoc m;
        AddElement(m, L"EQP", {{L"itm_guid", L"i"}, {L"pbs_guid", L"p"}});
        BcStRowDataS rows;
        rows.columnNames = Strings({L"A"});
        rows.Add(MakeRow(L"x", L"y", {L"z"}));
        ExpectRaises(0x80070057u, [&] { rows.WriteDataToFile(L"", m.doc, m.root, name); });
        ExpectRaises(0x80070057u, [&] { rows[0].WriteDataToFile(rows.columnNames, m.doc, m.root, name); });
        ExpectRaises(0x80004003u, [&] { rows.GetDataFromFile(L"", m.doc, m.root, name); });
        ASSERT_EQ(rows.GetSize(), 1);
        EXPECT_EQ(rows[0].itemGuid, L"x");
        std::vector<BcStDomXmlNode> left = Children(m.root, L"EQP");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].GetAttribute(L"itm_guid"), L"i");
        EXPECT_EQ(m.root.SelectNodes(L"EQP/X").length(), 0);
    }
}
