// The data file's envelope, section replacement, property lists and IsXMLFileValid.
#include "support/test_support.h"
#include "datafile/data_document.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

using kestrix::detail::DataDocument;
using kestrix::detail::Element;
using kestrix::detail::ReadPropertyList;
using kestrix::detail::WritePropertyList;
using kestrix::test::FileExists;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// Compared byte for byte below, so it fixes the layout a save writes: one tab a level, a blank
// before />, a line break after the declaration and at the end.
const char kEnvelope[] = "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n";

BcStStringArray Strings(std::initializer_list<const wchar_t*> items) {
    BcStStringArray a;
    for (const wchar_t* s : items) a.Add(s);
    return a;
}

// With 1 as the last argument a missing file is no failure: the envelope is built in memory, and
// no file appears until Save.
TEST(Envelope, FreshPathWithCreateBuildsTheEnvelopeAndSavesIt) {
    TempDir dir;
    DataDocument d;
    ASSERT_EQ(d.Open(dir.wpath("d.xml"), L"", 1), 1);
    EXPECT_TRUE(d.Sgt());
    EXPECT_FALSE(FileExists(dir.path("d.xml")));
    ASSERT_EQ(d.Save(dir.wpath("d.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), kEnvelope);
    EXPECT_EQ(IsXMLFileValid(dir.wpath("d.xml")), 1);
}

// Each row is opened twice, first with 0 as the last argument, then with 1, and a section is there
// exactly when Open returns 1. The row with another root fails both times, yet its document can
// still be saved: <R/> comes back as <R />.
TEST(Envelope, OpeningTable) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int create0;
        int create1;
        const char* afterCreateSave;  // what the file holds after create 1 and a save
    } cases[] = {
        {"missing", nullptr, 0, 1, kEnvelope},
        {"not xml", "this is not xml", 0, 1, kEnvelope},
        {"other root", "<R/>", 0, 0, "<R />\n"},
        {"no SGTS", "<VORLA con_str=\"x\"/>", 0, 1,
         "<VORLA con_str=\"x\">\n\t<SGTS>\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n"},
        {"no SGT", "<VORLA><SGTS><other/></SGTS></VORLA>", 0, 1,
         "<VORLA>\n\t<SGTS>\n\t\t<other />\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n"},
        {"complete", kEnvelope, 1, 1, kEnvelope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content) WriteFile(dir.path("d.xml"), c.content);
        {
            DataDocument d;
            EXPECT_EQ(d.Open(dir.wpath("d.xml"), L"", 0), c.create0);
            EXPECT_EQ(static_cast<bool>(d.Sgt()), c.create0 == 1);
            EXPECT_EQ(FileExists(dir.path("d.xml")), c.content != nullptr);
        }
        DataDocument d;
        EXPECT_EQ(d.Open(dir.wpath("d.xml"), L"", 1), c.create1);
        EXPECT_EQ(static_cast<bool>(d.Sgt()), c.create1 == 1);
        ASSERT_EQ(d.Save(dir.wpath("d.xml")), 1);
        // What was already there survives the completion: con_str="x" stays in the row without
        // SGTS, and <other /> stays ahead of the added SGT.
        EXPECT_EQ(ReadFile(dir.path("d.xml")), c.afterCreateSave);
    }
}

TEST(Envelope, MissingSgtIsCreatedOnceOnly) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS/></VORLA>");
    // The first round adds the SGT and saves it; the second must find that one in the file. Adding
    // again would make the count below 2.
    for (int round = 0; round < 2; ++round) {
        DataDocument d;
        ASSERT_EQ(d.Open(dir.wpath("d.xml"), L"", 1), 1);
        ASSERT_EQ(d.Save(dir.wpath("d.xml")), 1);
    }
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
    EXPECT_EQ(BcStDomXmlNode(doc.SelectSingleNode(L"VORLA/SGTS"), 1).SelectNodes(L"SGT").length(), 1);
}

TEST(Envelope, UnreadableFileIsKeptBesideTheNewOne) {
    TempDir dir;
    // Neither element is closed, so the file cannot be parsed. Open still returns 1 with a new
    // envelope, and the old bytes must survive under another name.
    WriteFile(dir.path("d.xml"), "<VORLA><broken>");
    DataDocument d;
    ASSERT_EQ(d.Open(dir.wpath("d.xml"), L"", 1), 1);
    ASSERT_EQ(d.Save(dir.wpath("d.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), kEnvelope);
    std::vector<std::string> names = dir.list();
    ASSERT_EQ(names.size(), 2u);
    // The kept name begins with d.xml, so in name order it comes second. What follows its hyphen
    // is left open: rfind from position 0 giving 0 means "starts with".
    EXPECT_EQ(names[0], "d.xml");
    EXPECT_EQ(names[1].rfind("d.xml.unreadable-", 0), 0u) << names[1];
    EXPECT_EQ(ReadFile(dir.path(names[1])), "<VORLA><broken>");
}

// The first SGT the path VORLA/SGTS/SGT finds, as the host's look-up finds it: an SGTS
// without one is passed over.
TEST(Envelope, TheSectionIsTheOneThePathFinds) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS/><SGTS><SGT n='1'/><SGT n='2'/></SGTS></VORLA>");
    DataDocument d;
    ASSERT_EQ(d.Open(dir.wpath("d.xml"), L"", 0), 1);
    EXPECT_STREQ(d.Sgt().Value("n"), "1");
}

TEST(Envelope, ReplaceOrAppend) {
    DataDocument d;
    ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
    Element sgt = d.Sgt();
    for (const wchar_t* id : {L"1", L"2"}) {
        Element s = sgt.Append("sec");
        s.Set("id", id);
        s.Append("content");
    }
    sgt.Append("after");
    // Replaces the first sec by an empty one in the same place: id 1 and its content go, while the
    // sec with id 2 stays second.
    Element out = sgt.ReplaceOrAppend("sec");
    std::vector<Element> secs;
    sgt.ForEachChild("sec", [&](Element e) { secs.push_back(e); });
    ASSERT_EQ(secs.size(), 2u);
    EXPECT_TRUE(secs[0] == out);
    EXPECT_FALSE(out.Node().first_attribute());
    EXPECT_FALSE(out.Child("content"));
    EXPECT_EQ(secs[1].Get("id"), L"2");
    Element fresh = sgt.ReplaceOrAppend("new");
    EXPECT_TRUE(sgt.Child("new") == fresh);
    EXPECT_TRUE(fresh.Node().previous_sibling() == sgt.Child("after").Node());
}

TEST(PropertyList, WriteAndReadBack) {
    DataDocument d;
    ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
    // Keys and values pair up by index. The empty value of c must come back as an empty string and
    // not drop the pair.
    ASSERT_EQ(WritePropertyList(d.Sgt(), Strings({L"a", L"名称", L"c"}), Strings({L"1", L"值", L""})), 1);
    // The old key must be gone afterwards: reading replaces what the arrays held, giving three
    // keys and not four.
    BcStStringArray keys = Strings({L"old"}), values;
    ASSERT_EQ(ReadPropertyList(keys, values, d.Sgt()), 1);
    ASSERT_EQ(keys.GetSize(), 3);
    EXPECT_EQ(keys[1], L"名称");
    EXPECT_EQ(values[1], L"值");
    EXPECT_EQ(values[2], L"");
}

TEST(PropertyList, UnequalOrEmptyArraysWriteNothing) {
    DataDocument d;
    ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
    // Three keys against two values, two empty arrays, and an empty element: each gives 0, and no
    // properties element is left behind.
    EXPECT_EQ(WritePropertyList(d.Sgt(), Strings({L"a", L"b", L"c"}), Strings({L"1", L"2"})), 0);
    EXPECT_EQ(WritePropertyList(d.Sgt(), Strings({}), Strings({})), 0);
    EXPECT_EQ(WritePropertyList(Element(), Strings({L"a"}), Strings({L"1"})), 0);
    EXPECT_FALSE(d.Sgt().Child("properties"));
}

TEST(PropertyList, ReadingEdgeCases) {
    TempDir dir;
    WriteFile(dir.path("p.xml"),
              "<r><none/><empty><properties/></empty>"
              "<some><properties><property key=\"k\"/><property value=\"v\"/></properties></some></r>");
    DataDocument d;
    ASSERT_EQ(d.Load(dir.wpath("p.xml")), 1);
    // Filled beforehand, so that clearing shows: even the read that returns 0 must leave both
    // arrays empty.
    BcStStringArray keys = Strings({L"x"}), values = Strings({L"y"});
    EXPECT_EQ(ReadPropertyList(keys, values, d.Root().Child("none")), 0);
    EXPECT_TRUE(keys.IsEmpty() && values.IsEmpty());
    // A properties element without entries is an empty list and gives 1; the 0 above means there
    // was no properties element at all.
    EXPECT_EQ(ReadPropertyList(keys, values, d.Root().Child("empty")), 1);
    EXPECT_TRUE(keys.IsEmpty() && values.IsEmpty());
    EXPECT_EQ(ReadPropertyList(keys, values, d.Root().Child("some")), 1);
    // A property lacking its key or value still takes a slot in both arrays, with an empty string
    // for the missing half, so that keys[i] and values[i] stay a pair.
    ASSERT_EQ(keys.GetSize(), 2);
    EXPECT_EQ(keys[0], L"k");
    EXPECT_EQ(values[0], L"");
    EXPECT_EQ(keys[1], L"");
    EXPECT_EQ(values[1], L"v");
}

TEST(IsXMLFileValid, Cases) {
    TempDir dir;
    WriteFile(dir.path("text.txt"), "hello");
    WriteFile(dir.path("other.xml"), "<VORLA><SGTS/></VORLA>");
    WriteFile(dir.path("good.xml"), kEnvelope);
    struct Case {
        std::wstring path;
        int expect;
    } cases[] = {
        {L"", 0}, {dir.wpath("missing.xml"), 0}, {dir.wpath("text.txt"), 0},
        {dir.wpath("other.xml"), 0}, {dir.wpath(""), 0}, {dir.wpath("good.xml"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.path));
        EXPECT_EQ(IsXMLFileValid(c.path), c.expect);
    }
    EXPECT_EQ(ReadFile(dir.path("good.xml")), kEnvelope);
}

}  // namespace

// The check finds the section without a tree, as a path from the root would: any SGTS child
// of the root VORLA that holds an SGT, whatever else is around it, and only there.
TEST(IsXMLFileValid, TheSectionIsFoundWhereAPathFromTheRootFindsIt) {
    TempDir dir;
    struct Case {
        const char* text;
        int expect;
    } cases[] = {
        {"<VORLA><SGTS><SGT/></SGTS></VORLA>", 1},
        {"<VORLA><x/><SGTS/><SGTS a='1'><y><SGT/></y><SGT>t</SGT></SGTS></VORLA>", 1},
        {"<VORLA><SGTS><x><SGT/></x></SGTS></VORLA>", 0},
        {"<VORLA><x><SGTS><SGT/></SGTS></x></VORLA>", 0},
        {"<R><SGTS><SGT/></SGTS></R>", 0},
        {"<VORLA><SGTS/><SGT/></VORLA>", 0},
        {"<vorla><SGTS><SGT/></SGTS></vorla>", 0},
        {"<VORLA><SGTS><SGT/></SGTS></VORLA><!-- after -->", 1},
        {"<VORLA><SGTS><SGT/></SGTS></VORLA><x/>", 0},  // found, but the file is not well-formed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(dir.path("d.xml"), c.text);
        EXPECT_EQ(IsXMLFileValid(dir.wpath("d.xml")), c.expect);
        // The same question put to the full loader and the path look-up, so that the two ways
        // cannot drift apart. Load has to succeed first, which the second root in the last row
        // prevents.
        BcStDomXmlDocument doc;
        const bool found = doc.Load(dir.wpath("d.xml")) == 1 && !doc.SelectSingleNode(L"VORLA/SGTS/SGT").IsNull();
        EXPECT_EQ(found ? 1 : 0, c.expect) << "the document the loader builds says the same";
    }
}

// Moving a loaded document into memory of its own changes nothing in what it saves, and SGT
// is the same section afterwards (also when an earlier SGTS has none, and after a removal).
TEST(Envelope, CompactKeepsTheDocumentAndItsSection) {
    TempDir dir;
    WriteFile(dir.path("d.xml"),
              "<?xml version=\"1.0\"?>\n<!-- made elsewhere -->\n<VORLA con_str=\"c\" other=\"&amp;x\">"
              "<SGTS/><SGTS><x/><SGT n=\"2\"><TKTCS><TKTC fil_guid=\"g\">文字</TKTC></TKTCS><gone/></SGT></SGTS>"
              "</VORLA>\n<!-- after -->\n");
    DataDocument d;
    ASSERT_EQ(d.Open(dir.wpath("d.xml"), L"", 0), 1);
    // Removed before compacting, so the moved document has to reflect the changed tree and not the
    // file as loaded.
    d.Sgt().Remove(d.Sgt().Child("gone"));
    ASSERT_EQ(d.Save(dir.wpath("before.xml")), 1);
    d.Compact();
    ASSERT_TRUE(d.Sgt());
    EXPECT_STREQ(d.Sgt().Value("n"), "2");
    // The stored GUID is g; the look-up ignores case and must reach the element in its new memory.
    EXPECT_TRUE(d.FindByGuid(d.Sgt().Child("TKTCS"), "TKTC", L"G"));
    d.Sgt().Append("added");
    ASSERT_EQ(d.Save(dir.wpath("after.xml")), 1);
    std::string before = ReadFile(dir.path("before.xml"));
    // The expected file is the earlier save plus one line: added is SGT's last child, three tabs
    // deep, ahead of the closing tag that stands two tabs deep.
    before.insert(before.find("\t\t</SGT>"), "\t\t\t<added />\n");
    EXPECT_EQ(ReadFile(dir.path("after.xml")), before);
}
