// The data file's envelope, section replacement, property lists and IsXMLFileValid.
#include "support/test_support.h"
#include "xml/envelope.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

using kestrix::detail::OpenDataDocument;
using kestrix::detail::ReadPropertyList;
using kestrix::detail::ReplaceOrAppendChild;
using kestrix::detail::WritePropertyList;
using kestrix::test::FileExists;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// Checks the data file layer against real files in temporary directories and against documents
// that live only in memory. OpenDataDocument yields a document and its SGT node, and the other
// helpers then work below that node. Opening with a last argument of 1 builds what is missing in
// memory, and a separate Save puts it on disk, so tests about file content save first and read
// back afterwards. The comparisons are exact, so this text's tabs, the blank before the closing
// slash and the final newline all count.
const char kEnvelope[] = "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n";

// Keeps the order and adds empty strings as real entries, so two calls with equally long lists
// give arrays that pair up by index.
BcStStringArray Strings(std::initializer_list<const wchar_t*> items) {
    BcStStringArray a;
    for (const wchar_t* s : items) a.Add(s);
    return a;
}

TEST(Envelope, FreshPathWithCreateBuildsTheEnvelopeAndSavesIt) {
    TempDir dir;
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    ASSERT_EQ(OpenDataDocument(doc, sgt, dir.wpath("d.xml"), L"", 1), 1);
    EXPECT_EQ(sgt.IsValid(), 1);
    // Must stay ahead of the Save: it shows that opening with create builds the envelope in memory
    // and leaves the disk alone.
    EXPECT_FALSE(FileExists(dir.path("d.xml")));
    ASSERT_EQ(doc.Save(dir.wpath("d.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), kEnvelope);
    EXPECT_EQ(IsXMLFileValid(dir.wpath("d.xml")), 1);
}

TEST(Envelope, OpeningTable) {
    // Each row is opened twice, first without create and then with it. In the "other root" row
    // both calls return 0, yet the loaded document stays in the wrapper, so the save still writes
    // the foreign root, only laid out anew: <R/> becomes <R /> and a newline.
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
            // The inner scope ends these two objects before the second open, which therefore
            // starts from the file and not from an already loaded document.
            BcStDomXmlDocument doc;
            BcStDomXmlNode sgt;
            EXPECT_EQ(OpenDataDocument(doc, sgt, dir.wpath("d.xml"), L"", 0), c.create0);
            // The return value doubles as the expected validity: the node is usable exactly when
            // the call gave 1.
            EXPECT_EQ(sgt.IsValid(), c.create0);
            // Without create the file must neither appear nor vanish, otherwise the second open
            // would meet a different starting state.
            EXPECT_EQ(FileExists(dir.path("d.xml")), c.content != nullptr);
        }
        BcStDomXmlDocument doc;
        BcStDomXmlNode sgt;
        EXPECT_EQ(OpenDataDocument(doc, sgt, dir.wpath("d.xml"), L"", 1), c.create1);
        EXPECT_EQ(sgt.IsValid(), c.create1);
        ASSERT_EQ(doc.Save(dir.wpath("d.xml")), 1);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), c.afterCreateSave);
    }
}

TEST(Envelope, MissingSgtIsCreatedOnceOnly) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS/></VORLA>");
    // Round one adds the SGT and saves it; round two must find that one. An open that appended
    // without looking would leave two, and the count below would fail.
    for (int round = 0; round < 2; ++round) {
        BcStDomXmlDocument doc;
        BcStDomXmlNode sgt;
        ASSERT_EQ(OpenDataDocument(doc, sgt, dir.wpath("d.xml"), L"", 1), 1);
        ASSERT_EQ(doc.Save(dir.wpath("d.xml")), 1);
    }
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
    EXPECT_EQ(BcStDomXmlNode(doc.SelectSingleNode(L"VORLA/SGTS"), 1).SelectNodes(L"SGT").length(), 1);
}

TEST(Envelope, UnreadableFileIsKeptBesideTheNewOne) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<VORLA><broken>");
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    ASSERT_EQ(OpenDataDocument(doc, sgt, dir.wpath("d.xml"), L"", 1), 1);
    ASSERT_EQ(doc.Save(dir.wpath("d.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), kEnvelope);
    std::vector<std::string> names = dir.list();
    // Has to be an ASSERT because names[1] is read next. The indexes also rely on the list being
    // in name order, where "d.xml" comes before the longer name it begins.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "d.xml");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; whatever follows the hyphen is left open.
    EXPECT_EQ(names[1].rfind("d.xml.unreadable-", 0), 0u) << names[1];
    EXPECT_EQ(ReadFile(dir.path(names[1])), "<VORLA><broken>");
}

TEST(Envelope, WrapperWithoutDocumentWithCreateRaises) {
    BcStDomXmlDocument doc(nullptr);
    BcStDomXmlNode sgt;
    EXPECT_EQ(OpenDataDocument(doc, sgt, L"/nonexistent/x.xml", L"", 0), 0);
    try {
        // Without create the missing document is an ordinary 0, but creating needs a document to
        // build in, so the same wrapper raises here. An exception of another type would pass the
        // catch and fail the test.
        OpenDataDocument(doc, sgt, L"/nonexistent/x.xml", L"", 1);
        ADD_FAILURE() << "nothing raised";
    } catch (const BcStXmlError& e) {
        EXPECT_EQ(e.code(), BcStXmlError::kInvalidPointer);
    }
}

TEST(Envelope, ReplaceOrAppendChild) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    // The path does not exist, so the envelope is built in memory; nothing is saved in this test.
    ASSERT_EQ(OpenDataDocument(doc, sgt, L"/nonexistent/x.xml", L"", 1), 1);
    for (const wchar_t* id : {L"1", L"2"}) {
        BcStDomXmlNode s(sgt.AppendChild(doc.CreateElement(L"sec")), 1);
        s.SetAttribute(L"id", id);
        s.AppendChild(doc.CreateElement(L"content"));
    }
    sgt.AppendChild(doc.CreateElement(L"after"));
    BcStDomXmlNode out;
    // The children are now sec 1, sec 2 and after. The first sec gives way to a bare element in
    // the same place, while sec 2 stays, so the count remains 2. Had the new one been appended
    // instead, item 0 would still be the old sec 1.
    ASSERT_EQ(ReplaceOrAppendChild(out, doc, sgt, L"sec"), 1);
    BcStDomNodeList secs = sgt.SelectNodes(L"sec");
    ASSERT_EQ(secs.length(), 2);
    EXPECT_TRUE(secs.item(0) == out.GetNode());
    EXPECT_EQ(out.GetAttributeCount(), 0);
    EXPECT_TRUE(out.SelectSingleNode(L"content").IsNull());
    EXPECT_EQ(BcStDomXmlNode(secs.item(1), 1).GetAttribute(L"id"), L"2");
    BcStDomXmlNode fresh;
    // No child has this name yet, so this call takes the appending path.
    ASSERT_EQ(ReplaceOrAppendChild(fresh, doc, sgt, L"new"), 1);
    BcStDomNodeList all = sgt.SelectNodes(L"new");
    EXPECT_TRUE(all.item(0) == fresh.GetNode());
}

TEST(PropertyList, WriteAndReadBack) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    ASSERT_EQ(OpenDataDocument(doc, sgt, L"/nonexistent/x.xml", L"", 1), 1);
    ASSERT_EQ(WritePropertyList(doc, sgt, Strings({L"a", L"名称", L"c"}), Strings({L"1", L"值", L""})), 1);
    // The stale key shows that reading replaces the content: if it were kept, the size would be 4
    // instead of 3.
    BcStStringArray keys = Strings({L"old"}), values;
    ASSERT_EQ(ReadPropertyList(keys, values, doc, sgt), 1);
    ASSERT_EQ(keys.GetSize(), 3);
    EXPECT_EQ(keys[1], L"名称");
    EXPECT_EQ(values[1], L"值");
    EXPECT_EQ(values[2], L"");
}

TEST(PropertyList, UnequalOrEmptyArraysWriteNothing) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    ASSERT_EQ(OpenDataDocument(doc, sgt, L"/nonexistent/x.xml", L"", 1), 1);
    // Three keys against two values are refused as a whole; the pairs that would match are not
    // written either, as the last check shows.
    EXPECT_EQ(WritePropertyList(doc, sgt, Strings({L"a", L"b", L"c"}), Strings({L"1", L"2"})), 0);
    EXPECT_EQ(WritePropertyList(doc, sgt, Strings({}), Strings({})), 0);
    BcStDomXmlNode empty;
    EXPECT_EQ(WritePropertyList(doc, empty, Strings({L"a"}), Strings({L"1"})), 0);
    EXPECT_TRUE(sgt.SelectSingleNode(L"properties").IsNull());
}

TEST(PropertyList, ReadingEdgeCases) {
    TempDir dir;
    WriteFile(dir.path("p.xml"),
              "<r><none/><empty><properties/></empty>"
              "<some><properties><property key=\"k\"/><property value=\"v\"/></properties></some></r>");
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("p.xml")), 1);
    // Filled beforehand so that the empty arrays after the first read prove that they are cleared
    // even when it returns 0.
    BcStStringArray keys = Strings({L"x"}), values = Strings({L"y"});
    BcStDomXmlNode none(doc.SelectSingleNode(L"r/none"), 1);
    EXPECT_EQ(ReadPropertyList(keys, values, doc, none), 0);
    EXPECT_TRUE(keys.IsEmpty() && values.IsEmpty());
    BcStDomXmlNode empty(doc.SelectSingleNode(L"r/empty"), 1);
    // A list without entries counts as found and gives 1, whereas a parent without a properties
    // element gives 0.
    EXPECT_EQ(ReadPropertyList(keys, values, doc, empty), 1);
    EXPECT_TRUE(keys.IsEmpty() && values.IsEmpty());
    BcStDomXmlNode some(doc.SelectSingleNode(L"r/some"), 1);
    // A missing key or value attribute reads as an empty string, so both arrays grow together and
    // index 1 still pairs "" with "v".
    EXPECT_EQ(ReadPropertyList(keys, values, doc, some), 1);
    ASSERT_EQ(keys.GetSize(), 2);
    EXPECT_EQ(keys[0], L"k");
    EXPECT_EQ(values[0], L"");
    EXPECT_EQ(keys[1], L"");
    EXPECT_EQ(values[1], L"v");
}

TEST(IsXMLFileValid, Cases) {
    TempDir dir;
    WriteFile(dir.path("text.txt"), "hello");
    // Well-formed with the right root, but without an SGT, which is enough for a 0.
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
    // The check only reads: the accepted file keeps its exact text.
    EXPECT_EQ(ReadFile(dir.path("good.xml")), kEnvelope);
}

}  // namespace
