// The document and node wrappers: what each operation does, which failures give 0 or
// none, which are raised, and what reaches the saved file.
#include "support/test_support.h"
#include "base/errors.h"
#include "dom/doc_state.h"
#include "dom/element.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using kestrix::test::MessageBoxRecorder;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;
using kestrix::test::ExpectRaises;

namespace {

// Children names of a node, in order.
std::vector<std::wstring> ChildNames(BcStDomXmlNode& parent, const std::wstring& name) {
    // The strings returned are the id attributes of the matches, not their element names: a root
    // from BuildRoot(doc, 3) gives "1", "2", "3". A match without an id adds an empty string, so
    // the length is still the number of matches.
    std::vector<std::wstring> out;
    // name has to be a well-formed path. For a malformed one SelectNodes gives no list, and asking
    // such a list for its length raises.
    BcStDomNodeList list = parent.SelectNodes(name);
    for (int i = 0; i < list.length(); ++i) out.push_back(BcStDomXmlNode(list.item(i), 1).GetAttribute(L"id"));
    return out;
}

// A document with root <r> holding children <c id="1"/> ... <c id="n"/>.
BcStDomXmlNode BuildRoot(BcStDomXmlDocument& doc, int n) {
    // The declaration goes in before the root because the document refuses to take one afterwards.
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
    // AppendChild hands back the node it attached, so creating, attaching and wrapping the root
    // fit in one line. With n = 0 the root stays without children.
    BcStDomXmlNode root(doc.AppendChild(doc.CreateElement(L"r")), 1);
    for (int i = 1; i <= n; ++i) {
        BcStDomXmlNode c(doc.CreateElement(L"c"), 1);
        c.SetAttribute(L"id", std::to_wstring(i));
        root.AppendChild(c.GetNode());
    }
    return root;
}

// A failed load is reported by the return value 0 and does not spoil the wrapper: the same object
// can then be filled and saved.
TEST(DomDocument, LoadOfMissingFileLeavesAUsableDocument) {
    TempDir dir;
    BcStDomXmlDocument doc;
    EXPECT_EQ(doc.Load(dir.wpath("missing.xml")), 0);
    BuildRoot(doc, 1);
    ASSERT_EQ(doc.Save(dir.wpath("new.xml")), 1);
    // The exact bytes fix the layout of a save: the declaration on its own line, one tab for each
    // level, a blank before "/>" and a line feed at the end.
    EXPECT_EQ(ReadFile(dir.path("new.xml")), "<?xml version=\"1.0\"?>\n<r>\n\t<c id=\"1\" />\n</r>\n");
}

TEST(DomDocument, SaveWithEmptyPathWritesBackToTheLoadedFile) {
    TempDir dir;
    WriteFile(dir.path("a.xml"), "<?xml version=\"1.0\"?><r><c id=\"1\"/></r>");
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("a.xml")), 1);
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    root.SetAttribute(L"x", L"y");
    // An empty path stands for the file the document was loaded from, so the load above is what
    // gives this save a target.
    ASSERT_EQ(doc.Save(L""), 1);
    // The root's start tag ends in ">" and not in "/>", since the root still holds its child c.
    EXPECT_NE(ReadFile(dir.path("a.xml")).find("<r x=\"y\">"), std::string::npos);
}

TEST(DomDocument, SaveWithoutAnyPathOrToAnUnwritablePlaceReturnsZeroAndShowsNothing) {
    TempDir dir;
    // Must exist before the saves, so that it is there to record a message box if one of them
    // opens it.
    MessageBoxRecorder shown;
    BcStDomXmlDocument doc;
    BuildRoot(doc, 1);
    // This document was built and never loaded, so there is no earlier path to fall back on.
    EXPECT_EQ(doc.Save(L""), 0);
    // Missing folders are not created for a save; it gives 0.
    EXPECT_EQ(doc.Save(dir.wpath("no/such/folder/x.xml")), 0);
    EXPECT_TRUE(shown.shown().empty());
}

// A document the loader would refuse for want of a root element is not saved: no empty
// file comes into being, and an existing file keeps its bytes.
TEST(DomDocument, SaveOfADocumentWithoutRootElementWritesNothing) {
    TempDir dir;
    WriteFile(dir.path("old.xml"), "<r/>");
    // The first round saves a document with nothing in it, the second one that holds just its
    // declaration. Neither has a root, and a declaration does not make up for that.
    for (bool declaration : {false, true}) {
        SCOPED_TRACE(declaration);
        BcStDomXmlDocument doc;
        if (declaration) doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
        // An element that was created but never appended does not count as the root either.
        BcStDomXmlNode detached(doc.CreateElement(L"never"), 1);
        EXPECT_EQ(doc.Save(dir.wpath("new.xml")), 0);
        EXPECT_FALSE(kestrix::test::FileExists(dir.path("new.xml")));
        EXPECT_EQ(doc.Save(dir.wpath("old.xml")), 0);
        EXPECT_EQ(ReadFile(dir.path("old.xml")), "<r/>");
    }
    // The listing also shows that no temporary file is left beside the old one after the refused
    // saves.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"old.xml"});
}

TEST(DomDocument, SavedDeclarationIsExactlyVersionOneAndUtf8) {
    TempDir dir;
    BcStDomXmlDocument doc;
    // The declaration names GB2312, but the file is written in UTF-8. If that encoding reached the
    // file, a reader would decode the Chinese name and value wrongly.
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"GB2312\""));
    BcStDomXmlNode root(doc.AppendChild(doc.CreateElement(L"r")), 1);
    root.SetAttribute(L"名", L"图框图戳1");
    ASSERT_EQ(doc.Save(dir.wpath("d.xml")), 1);
    std::string bytes = ReadFile(dir.path("d.xml"));
    // rfind with position 0 can match at the very start only, so this asks whether the file begins
    // with the declaration.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?>\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("<r 名=\"图框图戳1\" />"), std::string::npos) << bytes;
}

TEST(DomDocument, ChineseTextRoundTripsByteForByte) {
    TempDir dir;
    // Written in the very form a save produces, with tabs, a blank before "/>", "&lt;" and
    // "&quot;" escaped and ">" left as it is. That is why the saved bytes can be compared with the
    // input directly.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT>\n"
        "\t\t\t<TKTC name=\"图框图戳1\" fil_guid=\"{A}\" note=\"a&amp;b &lt;c> &quot;d&quot; 镕\" />\n"
        "\t\t</SGT>\n\t</SGTS>\n</VORLA>\n";
    WriteFile(dir.path("a.xml"), text);
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("a.xml")), 1);
    BcStDomXmlNode tktc(doc.SelectSingleNode(L"VORLA/SGTS/SGT/TKTC"), 1);
    EXPECT_EQ(tktc.GetAttribute(L"name"), L"图框图戳1");
    EXPECT_EQ(tktc.GetAttribute(L"note"), L"a&b <c> \"d\" 镕");
    ASSERT_EQ(doc.Save(dir.wpath("b.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("b.xml")), text);
}

TEST(DomDocument, AttributeValuesKeepLineBreaksAndTabsThroughASaveAndLoad) {
    TempDir dir;
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 0);
    // A reader turns raw line breaks and tabs inside an attribute value into blanks. The value
    // comes back whole only if the save writes them as character references. It holds a lone line
    // feed as well as a carriage return with a line feed, as the two are easily merged into one.
    const std::wstring value = L"line 1\nline 2\r\n\tend";
    root.SetAttribute(L"v", value);
    ASSERT_EQ(doc.Save(dir.wpath("a.xml")), 1);
    BcStDomXmlDocument again;
    ASSERT_EQ(again.Load(dir.wpath("a.xml")), 1);
    EXPECT_EQ(BcStDomXmlNode(again.GetDocumentElement(), 1).GetAttribute(L"v"), value);
}

// The first step of a path on the document is the root itself: "r/c" finds a child while "c" finds
// nothing. A well-formed path without a match gives none, whereas a malformed one raises; the same
// mistake on a node gives none.
TEST(DomDocument, SelectSingleNodeStartsAtTheRootAndRaisesOnAMalformedPath) {
    BcStDomXmlDocument doc;
    BuildRoot(doc, 2);
    EXPECT_FALSE(doc.SelectSingleNode(L"r/c").IsNull());
    EXPECT_TRUE(doc.SelectSingleNode(L"c").IsNull());
    EXPECT_TRUE(doc.SelectSingleNode(L"r/x").IsNull());
    // What remains allowed is plain names joined by single slashes. Wildcards, predicates,
    // attributes, prefixes, parent steps and empty steps all count as malformed.
    for (const wchar_t* bad : {L"", L"/r", L"r/", L"r//c", L"r/*", L"r/c[1]", L"r/@id", L"..", L"r/a:b", L"r c"}) {
        SCOPED_TRACE(kestrix::ToUtf8(bad));
        ExpectRaises(BcStXmlError::kFail, [&] { doc.SelectSingleNode(bad); });
    }
}

TEST(DomDocument, OnlyOneRootAndTheDeclarationFirst) {
    BcStDomXmlDocument doc;
    BuildRoot(doc, 0);
    // BuildRoot has already attached both a declaration and a root, so each of these calls would
    // add a second one.
    ExpectRaises(BcStXmlError::kFail, [&] { doc.AppendChild(doc.CreateElement(L"second")); });
    ExpectRaises(BcStXmlError::kFail, [&] { doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\"")); });
}

TEST(DomDocument, WrapperWithoutDocument) {
    // A wrapper around no document splits its calls in two: loading and saving give 0, while calls
    // that would have to hand back or attach a node raise kInvalidPointer.
    BcStDomXmlDocument doc(nullptr);
    EXPECT_EQ(doc.IsValid(), 0);
    EXPECT_EQ(doc.Load(L"x.xml"), 0);
    EXPECT_EQ(doc.Save(L"x.xml"), 0);
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { doc.GetDocumentElement(); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { doc.CreateElement(L"a"); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { doc.SelectSingleNode(L"a"); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { doc.AppendChild(BcStDomNodeRef()); });
}

TEST(DomNode, EmptyWrapper) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode other = BuildRoot(doc, 1);
    // A node wrapper around nothing reads as empty text, zero or none. Removing and replacing
    // through it do nothing, while adding a child or setting an attribute raises, because the
    // caller's data would be lost unnoticed.
    BcStDomXmlNode empty;
    EXPECT_EQ(empty.IsValid(), 0);
    EXPECT_EQ(empty.GetAttribute(L"a"), L"");
    EXPECT_EQ(empty.GetAttributeCount(), 0);
    EXPECT_EQ(empty.GetAttributeName(0), L"");
    EXPECT_EQ(empty.GetAttributeValue(0), L"");
    EXPECT_TRUE(empty.SelectSingleNode(L"c").IsNull());
    EXPECT_TRUE(empty.SelectNodes(L"c").IsNull());
    EXPECT_TRUE(empty.GetNode().IsNull());
    BcStDomNodeRef child = other.SelectSingleNode(L"c");
    empty.RemoveChild(child);
    empty.ReplaceChild(child, doc.CreateElement(L"n"));
    empty.RemoveNodes(L"c");
    // The child passed to the calls above has another parent. They must not take it away from
    // there.
    EXPECT_EQ(ChildNames(other, L"c"), std::vector<std::wstring>{L"1"});
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { empty.AppendChild(doc.CreateElement(L"n")); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { empty.SetAttribute(L"a", L"b"); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { BcStDomNodeList().length(); });
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { BcStDomNodeList().item(0); });
}

TEST(DomNode, ReplaceChildKeepsThePositionInTheMiddleAndAtTheEnd) {
    struct Case {
        const wchar_t* replaced;
        // The ids expected after the swap, in order. They cover the first, middle and last of
        // three children, as a replacement at the end has no next sibling to be placed before.
        std::vector<std::wstring> expect;
    } cases[] = {
        {L"2", {L"1", L"new", L"3"}},
        {L"3", {L"1", L"2", L"new"}},
        {L"1", {L"new", L"2", L"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.replaced));
        BcStDomXmlDocument doc;
        BcStDomXmlNode root = BuildRoot(doc, 3);
        BcStDomNodeList list = root.SelectNodes(L"c");
        BcStDomNodeRef old;
        // Finds the child by its id and keeps the handle, so that the same node can be read again
        // once it is out of the tree.
        for (int i = 0; i < list.length(); ++i)
            if (BcStDomXmlNode(list.item(i), 1).GetAttribute(L"id") == c.replaced) old = list.item(i);
        BcStDomXmlNode fresh(doc.CreateElement(L"c"), 1);
        fresh.SetAttribute(L"id", L"new");
        root.ReplaceChild(old, fresh.GetNode());
        EXPECT_EQ(ChildNames(root, L"c"), c.expect);
        // The old child is out of the tree but still readable through its handle.
        EXPECT_EQ(BcStDomXmlNode(old, 1).GetAttribute(L"id"), c.replaced);
    }
}

TEST(DomNode, ReplaceChildWithItsOwnNextSibling) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 3);
    BcStDomNodeList list = root.SelectNodes(L"c");
    // The new child, "2", is also the node right after the old one, "1". It must leave its own
    // place and stand where "1" stood, giving "2", "3". Code that remembers the position by the
    // next sibling would be holding the node that is being moved.
    root.ReplaceChild(list.item(0), list.item(1));
    EXPECT_EQ(ChildNames(root, L"c"), (std::vector<std::wstring>{L"2", L"3"}));
}

TEST(DomNode, SetAttributeOverwritesWithoutASecondAttribute) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 0);
    root.SetAttribute(L"a", L"1");
    root.SetAttribute(L"b", L"2");
    // Setting "a" a second time changes its value in place: it keeps index 0 and the count stays
    // 2. Indexes below 0 or past the end read as empty text and do not raise.
    root.SetAttribute(L"a", L"3");
    EXPECT_EQ(root.GetAttributeCount(), 2);
    EXPECT_EQ(root.GetAttributeName(0), L"a");
    EXPECT_EQ(root.GetAttributeValue(0), L"3");
    EXPECT_EQ(root.GetAttributeName(1), L"b");
    EXPECT_EQ(root.GetAttributeName(2), L"");
    EXPECT_EQ(root.GetAttributeValue(2), L"");
    EXPECT_EQ(root.GetAttributeName(-1), L"");
    EXPECT_EQ(root.GetAttribute(L"absent"), L"");
}

TEST(DomNode, AttributesByIndexInAnyOrderAcrossElementsAndGrowth) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 2);
    BcStDomNodeList list = root.SelectNodes(L"c");
    // After the calls below, a has the attributes id, x and b has id, y, z; each id comes first
    // because BuildRoot set it.
    BcStDomXmlNode a(list.item(0), 1), b(list.item(1), 1);
    a.SetAttribute(L"x", L"ax");
    b.SetAttribute(L"y", L"by");
    b.SetAttribute(L"z", L"bz");
    // The order jumps forwards, backwards and between the two elements, and goes past the end
    // once. A position remembered from the last read must not be used for another element or for a
    // smaller index.
    const struct {
        BcStDomXmlNode* node;
        int index;
        const wchar_t* name;
        const wchar_t* value;
    } reads[] = {{&b, 2, L"z", L"bz"}, {&b, 0, L"id", L"2"}, {&a, 1, L"x", L"ax"}, {&b, 1, L"y", L"by"},
                 {&a, 0, L"id", L"1"}, {&b, 3, L"", L""},      {&b, 2, L"z", L"bz"}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(r.node->GetAttributeName(r.index), r.name);
        EXPECT_EQ(r.node->GetAttributeValue(r.index), r.value);
    }
    // An attribute appended after a read by index is found at the next index, also once
    // enough nodes came and went for the document to free the unreferenced ones.
    b.SetAttribute(L"w", L"bw");
    EXPECT_EQ(b.GetAttributeName(3), L"w");
    // Each round leaves one detached element that nobody holds, while a and b stay in the tree and
    // must keep their attributes.
    for (int i = 0; i < 500; ++i) root.RemoveChild(root.AppendChild(doc.CreateElement(L"t")));
    a.SetAttribute(L"v", L"av");
    EXPECT_EQ(a.GetAttributeValue(2), L"av");
    EXPECT_EQ(b.GetAttributeValue(3), L"bw");
}

TEST(DomDocument, SavesAllOfADocumentThatGrewOrShrankSinceItWasLoaded) {
    // A save prints into room for about the size last loaded or saved; the bytes must not
    // depend on whether the document outgrew it.
    TempDir dir;
    // Appends children numbered from "from" up to but not including "to". The Chinese text makes
    // the bytes written outnumber the characters, so a size estimated in characters would be too
    // small.
    auto fill = [](BcStDomXmlNode& root, BcStDomXmlDocument& doc, int from, int to) {
        for (int i = from; i < to; ++i) {
            BcStDomXmlNode c(root.AppendChild(doc.CreateElement(L"c")), 1);
            c.SetAttribute(L"id", std::to_wstring(i) + L" 离心泵");
        }
    };
    // Builds a document from nothing and returns its bytes. These serve as the reference for
    // documents that reach the same content after a load.
    auto fresh = [&](int count, const std::string& name) {
        BcStDomXmlDocument doc;
        BcStDomXmlNode root = BuildRoot(doc, 0);
        fill(root, doc, 0, count);
        EXPECT_EQ(doc.Save(dir.wpath(name)), 1);
        return ReadFile(dir.path(name));
    };
    const std::string small = fresh(10, "small.xml");
    const std::string large = fresh(20000, "large.xml");

    BcStDomXmlDocument grown;
    ASSERT_EQ(grown.Load(dir.wpath("small.xml")), 1);
    BcStDomXmlNode root(grown.GetDocumentElement(), 1);
    // The loaded file has ids 0 to 9 and this adds 10 to 19999, the same content as large.xml.
    fill(root, grown, 10, 20000);
    ASSERT_EQ(grown.Save(dir.wpath("grown.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("grown.xml")), large);
    // By now the document has been saved at its full size, so this save starts from a different
    // expectation of size than the one before, and must give the same bytes.
    ASSERT_EQ(grown.Save(dir.wpath("again.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("again.xml")), large);

    BcStDomXmlDocument shrunk;
    ASSERT_EQ(shrunk.Load(dir.wpath("large.xml")), 1);
    BcStDomXmlNode big(shrunk.GetDocumentElement(), 1);
    BcStDomNodeList children = big.SelectNodes(L"c");
    // The list is read once and keeps its items while children are being removed. Were it to
    // follow the tree, counting up would pass over every second child, and more than ten would be
    // left.
    for (int i = 10; i < children.length(); ++i) big.RemoveChild(children.item(i));
    ASSERT_EQ(shrunk.Save(dir.wpath("shrunk.xml")), 1);
    EXPECT_EQ(ReadFile(dir.path("shrunk.xml")), small);
}

TEST(DomDocument, LoadPlacesFaultsAfterTextTheParserRewrites) {
    // The document is parsed in the loaded text itself, which the parser changes (line
    // breaks, references, blanks in values); the place of a fault is that of the file.
    TempDir dir;
    const struct {
        const char* what;
        std::string bytes;
        int line, column;
    } cases[] = {
        {"an end tag that does not match", "<r a=\"x\r\ny\">&amp;&#x4E2D;\r\n<b>\r\n</c></r>", 4, 3},
        {"an attribute twice", "<r>\r\n<e a='&lt;\r\n'/>\r\n <e b='1' b='2'/></r>", 4, 2},
        {"text after the root, its last byte the file's last", "<r>&amp;\r\n</r>\r\n\r\n  x", 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrix::test::WriteFile(dir.path("bad.xml"), c.bytes);
        BcStDomXmlDocument doc;
        EXPECT_EQ(doc.Load(dir.wpath("bad.xml")), 0);
        // The load itself only says 0; the code and the place are asked for afterwards. Line and
        // column both count from 1.
        BcStXmlParseError e = doc.GetParseError();
        EXPECT_EQ(e.errorCode, 0x80004005u);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.linePos, c.column);
    }
    // A document whose last byte ends its root loads whole.
    kestrix::test::WriteFile(dir.path("good.xml"), "<r a='1'>x</r>");
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("good.xml")), 1);
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    EXPECT_EQ(root.GetAttribute(L"a"), L"1");
}

TEST(DomDocument, SaveRefusesNestingTheLoaderWouldRefuse) {
    TempDir dir;
    // Elements nested depth deep from the root; a detached chain as deep again beside them.
    auto build = [](BcStDomXmlDocument& doc, int depth) {
        // The root is depth 1, so the loop starts at 2 and the innermost element is at exactly
        // depth. Attach moves the wrapper on to the child just added.
        BcStDomXmlNode n(doc.AppendChild(doc.CreateElement(L"r")), 1);
        for (int d = 2; d <= depth; ++d) n.Attach(n.AppendChild(doc.CreateElement(L"e")));
        // For depth 256 this chain has 257 elements, one more than may be saved. The save still
        // has to succeed, which shows that it measures the tree below the document and leaves out
        // detached nodes.
        BcStDomXmlNode detached(doc.CreateElement(L"d"), 1);
        BcStDomXmlNode tail = detached;
        for (int d = 0; d < depth; ++d) tail.Attach(tail.AppendChild(doc.CreateElement(L"e")));
        return detached;
    };
    const struct {
        int depth;
        int saved;
    } cases[] = {{256, 1}, {257, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        BcStDomXmlDocument doc;
        // Holding the chain's top keeps the detached nodes in use while the save runs.
        BcStDomXmlNode held = build(doc, c.depth);
        std::string path = dir.path("deep" + std::to_string(c.depth) + ".xml");
        EXPECT_EQ(doc.Save(kestrix::FromUtf8(path)), c.saved);
        // A refused save must not create the file, not even an empty one.
        EXPECT_EQ(kestrix::test::FileExists(path), c.saved == 1);
    }
}

TEST(DomNode, GetAttributeOfAnInstructionRaises) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode pi(doc.CreateProcessingInstruction(L"app", L"data"), 1);
    EXPECT_EQ(pi.GetAttributeCount(), 0);
    // An instruction has no attributes to look up, so asking for one by name raises, although
    // counting them gives 0. An empty wrapper differs: there the same call gives empty text.
    ExpectRaises(BcStXmlError::kInvalidPointer, [&] { pi.GetAttribute(L"a"); });
}

TEST(DomNode, RemoveNodesRemovesEveryMatchAndNothingElse) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 3);
    BcStDomXmlNode keep(root.AppendChild(doc.CreateElement(L"k")), 1);
    // This c is a child of k and not of the root, so the path "c" taken from the root does not
    // match it. It must survive the removal.
    BcStDomXmlNode nested(keep.AppendChild(doc.CreateElement(L"c")), 1);
    MessageBoxRecorder shown;
    root.RemoveNodes(L"c");
    EXPECT_TRUE(root.SelectNodes(L"c").length() == 0);
    EXPECT_EQ(root.SelectNodes(L"k/c").length(), 1);
    EXPECT_TRUE(shown.shown().empty());
    // Unlike the two Select calls on a node, which give none for a malformed path, RemoveNodes
    // raises.
    ExpectRaises(BcStXmlError::kFail, [&] { root.RemoveNodes(L"c//d"); });
}

TEST(DomNode, MalformedPathOnANodeGivesNone) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 1);
    MessageBoxRecorder shown;
    for (const wchar_t* bad : {L"", L"c/", L"*", L"c[@id='1']", L"..", L"c|c"}) {
        SCOPED_TRACE(kestrix::ToUtf8(bad));
        EXPECT_TRUE(root.SelectSingleNode(bad).IsNull());
        EXPECT_TRUE(root.SelectNodes(bad).IsNull());
    }
    EXPECT_TRUE(shown.shown().empty());
}

TEST(DomNode, AppendingMovesAndRefusesCycles) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 2);
    BcStDomXmlNode first(root.SelectSingleNode(L"c"), 1);
    // Appending a node that is already a child moves it to the end, so the order becomes "2", "1"
    // and no copy appears.
    root.AppendChild(first.GetNode());
    EXPECT_EQ(ChildNames(root, L"c"), (std::vector<std::wstring>{L"2", L"1"}));
    // A node cannot go below itself or below one of its descendants, as that would cut a loop out
    // of the tree. A node of another document is refused with a different error.
    ExpectRaises(BcStXmlError::kFail, [&] { first.AppendChild(root.GetNode()); });
    ExpectRaises(BcStXmlError::kFail, [&] { first.AppendChild(first.GetNode()); });
    BcStDomXmlDocument other;
    ExpectRaises(BcStXmlError::kInvalidArgument, [&] { root.AppendChild(other.CreateElement(L"x")); });
}

TEST(DomNode, DetachedNodesAreNeverSavedNorSeenAndOutliveTheirDocumentWrapper) {
    TempDir dir;
    // Declared outside the block so that the handle lives on after the document wrapper is gone.
    BcStDomNodeRef removed;
    {
        BcStDomXmlDocument doc;
        BcStDomXmlNode root = BuildRoot(doc, 2);
        BcStDomXmlNode unattached(doc.CreateElement(L"floating"), 1);
        unattached.SetAttribute(L"a", L"b");
        removed = root.SelectSingleNode(L"c");
        root.RemoveChild(removed);
        EXPECT_TRUE(doc.SelectSingleNode(L"floating").IsNull());
        // The root r has no id, so the empty text shows that the document element is still r, and
        // not the removed child, which has the id "1".
        EXPECT_EQ(BcStDomXmlNode(doc.GetDocumentElement(), 1).GetAttribute(L"id"), L"");
        ASSERT_EQ(doc.Save(dir.wpath("a.xml")), 1);
        std::string bytes = ReadFile(dir.path("a.xml"));
        EXPECT_EQ(bytes.find("floating"), std::string::npos);
        EXPECT_EQ(bytes.find("id=\"1\""), std::string::npos);
        // Nothing carrying the library's own name may reach the user's file.
        EXPECT_EQ(bytes.find("kestrix"), std::string::npos);
    }
    // The handle alone keeps the node usable, for writing as well as for reading.
    BcStDomXmlNode still(removed, 1);
    EXPECT_EQ(still.GetAttribute(L"id"), L"1");
    still.SetAttribute(L"id", L"9");
    EXPECT_EQ(still.GetAttribute(L"id"), L"9");
}

TEST(DomNode, ManyCreatedAndRemovedNodesStayValidWhileHeld) {
    // Enough churn to make the document free unreferenced detached nodes several times.
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 0);
    std::vector<BcStDomNodeRef> held;
    for (int i = 0; i < 2000; ++i) {
        BcStDomXmlNode e(doc.CreateElement(L"e"), 1);
        e.SetAttribute(L"i", std::to_wstring(i));
        root.AppendChild(e.GetNode());
        // Even numbers are taken out again and odd ones stay, which leaves 1000 of the 2000 in the
        // tree. Of those removed every fifth is held, 200 in all, so held[k] is the element whose
        // i is 10 * k; the others may be freed.
        if (i % 2 == 0) {
            root.RemoveChild(e.GetNode());
            if (i % 10 == 0) held.push_back(e.GetNode());
        }
    }
    EXPECT_EQ(root.SelectNodes(L"e").length(), 1000);
    for (std::size_t k = 0; k < held.size(); ++k)
        EXPECT_EQ(BcStDomXmlNode(held[k], 1).GetAttribute(L"i"), std::to_wstring(k * 10));
}

TEST(DomNode, NamesAndTextsThatXmlCannotCarryAreRefused) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root = BuildRoot(doc, 0);
    struct Case {
        std::wstring name;
        std::wstring value;
    } cases[] = {
        {L"", L"v"},          {L"1a", L"v"},       {L"a b", L"v"},      {L"a:b", L"v"},
        {L"xmlns", L"v"},     {L"a<", L"v"},       {L"-a", L"v"},       {L"ok", std::wstring(1, L'\x01')},
        {L"ok", L"a\x0B"},    {L"ok", L"\xFFFE"},  {L"ok", L"\xFFFF"},  {L"ok", std::wstring(1, wchar_t(0xD800))},
        {L"ok", std::wstring(1, wchar_t(0x110000))}, {std::wstring(1, wchar_t(0xDC00)), L"v"},
    };
    for (const Case& c : cases) {
        // The index is shown in place of the name, as several names and values hold characters
        // that cannot be printed.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ExpectRaises(BcStXmlError::kInvalidArgument, [&] { root.SetAttribute(c.name, c.value); });
    }
    // Several cases have the good name "ok" and a bad value. The count shows that the value is
    // checked before the attribute is made, so a refused call leaves no empty attribute behind.
    EXPECT_EQ(root.GetAttributeCount(), 0);
    for (const wchar_t* bad : {L"", L"1x", L"a:b", L"a/b", L"xmlns"}) {
        SCOPED_TRACE(kestrix::ToUtf8(bad));
        ExpectRaises(BcStXmlError::kInvalidArgument, [&] { doc.CreateElement(bad); });
    }
    // The "?>" inside the data would end the instruction early and turn the rest into text.
    ExpectRaises(BcStXmlError::kInvalidArgument, [&] { doc.CreateProcessingInstruction(L"app", L"a?>b"); });
    // The target xml is reserved in any mix of upper and lower case.
    ExpectRaises(BcStXmlError::kInvalidArgument, [&] { doc.CreateProcessingInstruction(L"XmL", L"x"); });
    // A declaration the loader would refuse is refused when it is made, never saved.
    for (const wchar_t* bad : {L"garbage", L"version=\"2.0\"", L"version=\"1.0\" lang=\"en\"",
                               L"encoding=\"UTF-8\" version=\"1.0\"", L"version=\"1.0\" standalone=\"YES\""}) {
        SCOPED_TRACE(kestrix::ToUtf8(bad));
        ExpectRaises(BcStXmlError::kInvalidArgument, [&] { doc.CreateProcessingInstruction(L"xml", bad); });
    }
    // Names that are fine: non-ASCII letters, dots, dashes, digits after the first.
    for (const wchar_t* good : {L"图框", L"a.b-c_1", L"_x0020_", L"xmlnsx"}) {
        SCOPED_TRACE(kestrix::ToUtf8(good));
        // A tab and a line feed are allowed in a value, unlike the other control characters
        // refused above.
        EXPECT_NO_THROW(root.SetAttribute(good, L"\t\n ok"));
    }
}

TEST(DomErrors, ErrorTextOfAFailedRemoval) {
    // Codes from 0x80040201 to 0x8004FFFF are numbered from 0x80040200: the last gives 0xFFFF -
    // 0x0200 = 65023. The base itself has no number and falls to the general text, which prints
    // the code in hexadecimal without leading zeros.
    struct Case {
        std::uint32_t code;
        const wchar_t* text;
    } cases[] = {
        {0x80004003u, L"Invalid pointer"},
        {0x80070057u, L"The parameter is incorrect."},
        {0x80040201u, L"IDispatch error #1"},
        {0x8004FFFFu, L"IDispatch error #65023"},
        {0x80040200u, L"Unknown error 0x80040200"},
        {0x12345u, L"Unknown error 0x12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(kestrix::detail::ErrorText(c.code), c.text);
    }
}

}  // namespace

// Deep nesting saves with its indentation capped: a save is never more than a few times
// larger than its content, whatever the depth, and it loads back to the same tree, which
// saves to the same bytes again.
TEST(DomDocument, DeepNestingSavesWithIndentationOfCappedDepth) {
    struct Case {
        const char* name;
        // The root adds one level to depth, so 250 makes 251, still under the 256 that can be
        // saved.
        int depth, repeats;
        const char* open;   // one level's start tag
        const char* close;  // and its end tag
        const char* text;   // put in the innermost element
    } cases[] = {
        {"250 bare levels, 200 times", 250, 200, "<x>", "</x>", ""},
        {"250 levels with attributes and text, 20 times", 250, 20, "<level n=\"1\">", "</level>", "t&amp;u"},
        {"40 levels with text beside elements", 40, 50, "<m>a", "b</m>", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chain;
        for (int i = 0; i < c.depth; ++i) chain += c.open;
        chain += c.text;
        for (int i = 0; i < c.depth; ++i) chain += c.close;
        std::string raw = "<r>";
        for (int k = 0; k < c.repeats; ++k) raw += chain;
        raw += "</r>";
        TempDir dir;
        WriteFile(dir.path("in.xml"), raw);
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("in.xml")), 1);
        ASSERT_EQ(doc.Save(dir.wpath("out.xml")), 1);
        const std::string saved = ReadFile(dir.path("out.xml"));
        // Indented in full, a tag 250 levels down would need some 250 tabs for its three or four
        // bytes. With 16 tabs and a line break for every tag, "<x>" and "</x>" take 20 and 21
        // bytes, or 41 for 7, which stays just below six times.
        EXPECT_LE(saved.size(), 6 * raw.size()) << "saved " << saved.size() << " bytes of " << raw.size();
        // No line holds more than the capped indentation.
        std::size_t longest = 0;
        // Goes from line start to line start; the first character that is not a tab, less the
        // start, gives the line's indentation.
        for (std::size_t at = 0; at < saved.size();) {
            std::size_t tabs = saved.find_first_not_of('\t', at) - at;
            longest = std::max(longest, tabs);
            std::size_t next = saved.find('\n', at);
            at = next == std::string::npos ? saved.size() : next + 1;
        }
        EXPECT_LE(longest, 16u);
        BcStDomXmlDocument again;
        ASSERT_EQ(again.Load(dir.wpath("out.xml")), 1);
        ASSERT_EQ(again.Save(dir.wpath("again.xml")), 1);
        // The layout must be stable: a file saved once and loaded again gives the same bytes, so
        // repeated saves do not let it grow.
        EXPECT_TRUE(ReadFile(dir.path("again.xml")) == saved) << "a second save differs";
    }
}

namespace {

// The longest run of tabs that starts a line.
std::size_t LongestIndent(const std::string& text) {
    // For "<r>\n\t\t<x/>" the answer is 2, and for an empty text 0. Tabs that end the text without
    // anything after them would give a huge number, so a caller's upper bound would fail rather
    // than pass.
    std::size_t longest = 0;
    for (std::size_t at = 0; at < text.size();) {
        longest = std::max(longest, text.find_first_not_of('\t', at) - at);
        const std::size_t next = text.find('\n', at);
        at = next == std::string::npos ? text.size() : next + 1;
    }
    return longest;
}

// Elements nested in one another, the innermost empty: depth 2 gives "<x><x></x></x>", and 0 gives
// an empty text.
std::string Chain(int depth) {
    std::string chain;
    for (int i = 0; i < depth; ++i) chain += "<x>";
    for (int i = 0; i < depth; ++i) chain += "</x>";
    return chain;
}

}  // namespace

// A save that knows the document to be shallow does not walk it for its depth: what it
// knows must be right, or a deep tree would be printed with its whole indentation. Elements
// the element layer adds beside and below loaded ones, across the depth where indentation
// stops, save as a save that walks the tree saves them.
TEST(DomDocument, ASaveKnowsHowDeepTheElementLayerNests) {
    // Depths count the root as 1, so an element at depth d is indented by d - 1 tabs. With the cap
    // of 16 tabs, depth 17 is the last to be indented in full. The cases with 10 + 7 and 10 + 8
    // lie on either side of that edge.
    struct Case {
        const char* name;
        int loaded;  // depth of the loaded chain of "x" (the root "r" above it)
        int at;      // depth of the element that gets children
        int added;   // levels added below it
        int below;   // levels added, after those, below the first child it got
    } cases[] = {
        {"shallow stays shallow", 4, 3, 2, 1},
        {"up to the last indented depth", 10, 10, 7, 0},
        {"one past it", 10, 10, 8, 0},
        {"added below a loaded chain that reaches it", 17, 17, 1, 0},
        {"beside a deep chain", 30, 3, 1, 0},
        {"far below it", 3, 2, 40, 0},
        {"one past it below an earlier child", 15, 15, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // One level less than loaded, because the root around the chain is the first.
        WriteFile(dir.path("in.xml"), "<r>" + Chain(c.loaded - 1) + "</r>");
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("in.xml")), 1);
        kestrix::detail::Element e = kestrix::detail::HostElement(BcStDomXmlNode(doc.GetDocumentElement(), 1));
        // Walks down the loaded chain from the root at depth 1, so c.at - 1 steps reach the wanted
        // element.
        for (int d = 1; d < c.at; ++d) e = e.Child("x");
        ASSERT_TRUE(e);
        // Kept apart from e, which moves down with the loop. The levels of "below" hang from this
        // earlier child, so the deepest element need not be the one added last.
        kestrix::detail::Element beside = e.Append("beside");
        for (int d = 0; d < c.added; ++d) e = e.Append("y");
        for (int d = 0; d < c.below; ++d) beside = beside.Append("z");
        // The largest of three depths: the loaded chain, the new chain, and the one below the
        // first child. In the last case they are 15, 16 and 15 + 1 + 2 = 18.
        const int deepest = std::max({c.loaded, c.at + c.added, c.at + 1 + c.below});
        const kestrix::detail::DocState& state = *e.Doc();
        // The bound may be too large, which costs a walk at most, but never too small: a tree
        // believed to be shallow would be printed without the cap.
        EXPECT_TRUE(state.DepthBound() < 0 || state.DepthBound() >= deepest) << state.DepthBound();  // < 0: unknown
        // This save has to come first, since the next call throws away what the document knows
        // about its depth. The save after that call walks the tree and gives the bytes to compare
        // with.
        ASSERT_EQ(doc.Save(dir.wpath("known.xml")), 1);
        e.Doc()->ShapeUnknown();
        ASSERT_EQ(doc.Save(dir.wpath("walked.xml")), 1);
        const std::string known = ReadFile(dir.path("known.xml"));
        EXPECT_TRUE(known == ReadFile(dir.path("walked.xml")));
        EXPECT_LE(LongestIndent(known), 16u);
    }
}

// Nodes the host moves into the tree may nest to any depth: the save then walks the tree.
TEST(DomDocument, ASaveWalksATreeTheHostNestedDeeper) {
    TempDir dir;
    WriteFile(dir.path("in.xml"), "<r><a/></r>");
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("in.xml")), 1);
    // The chain is built while detached and is 31 elements deep, 32 with the root. The tree then
    // receives it in a single append, which from the outside looks like one more child.
    BcStDomXmlNode top(doc.CreateElement(L"c"), 1);
    BcStDomXmlNode at = top;
    for (int d = 0; d < 30; ++d) {
        BcStDomXmlNode child(doc.CreateElement(L"c"), 1);
        at.AppendChild(child.GetNode());
        at = child;
    }
    BcStDomXmlNode(doc.GetDocumentElement(), 1).AppendChild(top.GetNode());
    ASSERT_EQ(doc.Save(dir.wpath("out.xml")), 1);
    EXPECT_LE(LongestIndent(ReadFile(dir.path("out.xml"))), 16u);
}

// A load of bytes found well-formed before (the check is not run again) knows their depth too.
TEST(DomDocument, ALoadOfBytesCheckedBeforeKnowsTheirDepth) {
    TempDir dir;
    // Each chain is 30 levels in 210 bytes, so the loop below stops after 976 of them.
    std::string raw = "<r>";
    while (raw.size() < 200 * 1024) raw += Chain(30);  // large enough for the check's verdict to be kept
    raw += "</r>";
    WriteFile(dir.path("in.xml"), raw);
    // The first round has the bytes checked and the second finds them known. A depth that was not
    // kept with the verdict would show in the second round, as lines with up to 30 tabs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("in.xml")), 1);
        ASSERT_EQ(doc.Save(dir.wpath("out.xml")), 1);
        EXPECT_LE(LongestIndent(ReadFile(dir.path("out.xml"))), 16u);
    }
}

namespace {

// Elements nested levels deep below the root, holding inner.
std::string Deep(const std::string& inner, int levels = 20) {
    // With the default of 20 levels inner lies well below the last indented depth. With 15 an
    // element given as inner is at depth 17, which is that last depth itself.
    std::string s = "<r>";
    for (int i = 0; i < levels; ++i) s += "<e>";
    s += inner;
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s + "</r>";
}

}  // namespace

// Text is saved as it was loaded: beside other content (mixed content), white space that is
// all an element holds, and carriage returns written as references, which a reader would
// otherwise take for line feeds. Elements holding only elements take the save's layout; a
// second save changes nothing.
TEST(DomDocument, SavedTextIsTheTextLoaded) {
    std::string many;  // more than one piece of the printer's output, so that a reference is cut
    // Gives 36,000 bytes with a reference in every six.
    for (int i = 0; i < 6000; ++i) many += "x&#13;";
    // The expected texts show two styles side by side: elements in the save's layout are written
    // "<c />", while those beside text keep the compact "<f/>", since no blank or line break may
    // be added there. Cases with an empty out rely on part instead.
    const struct {
        const char* name;
        std::string in, out;  // out empty: the saved text holds in's last part
        const char* part = "";
    } cases[] = {
        {"mixed content", "<r><d>Pump <b>P-1</b> <i>new</i><!--a--><!--b--></d></r>",
         "<r>\n\t<d>Pump <b>P-1</b> <i>new</i><!--a--><!--b--></d>\n</r>\n"},
        {"white space alone", "<r><n>   </n><m>\n</m></r>", "<r>\n\t<n>   </n>\n\t<m>\n</m>\n</r>\n"},
        {"layout between elements", "<r>\n  <a/>\n  <b>t</b>\n</r>", "<r>\n\t<a />\n\t<b>t</b>\n</r>\n"},
        {"a carriage return in text", "<r><a>x&#13;\ny&#13;</a><b c=\"1&#13;2\"/></r>",
         "<r>\n\t<a>x&#13;\ny&#13;</a>\n\t<b c=\"1&#13;2\" />\n</r>\n"},
        {"many of them", "<r><a>" + many + "</a></r>", "<r>\n\t<a>" + many + "</a>\n</r>\n"},
        {"references alike, kept as they are", "<r><a>x&#13;&amp;#14;<!--&#14;--><?p &#15;?></a><b>&#38;#14;</b></r>",
         "<r>\n\t<a>x&#13;&amp;#14;<!--&#14;--><?p &#15;?></a>\n\t<b>&amp;#14;</b>\n</r>\n"},
        {"a '>' in a value, and text after its tag", "<r a=\"x>y\" b='>'><c/>\n<d e=\"1\">t<f/></d></r>",
         "<r a=\"x>y\" b=\">\">\n\t<c />\n\t<d e=\"1\">t<f/></d>\n</r>\n"},
        {"deep in a deep file", Deep("a&#13;<f/>"), "", "a&#13;<f/>"},
        {"at the depth where layout stops", Deep("<x>t<!--a--><!--b--></x>", 15), "", "<x>t<!--a--><!--b--></x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path("a.xml"), c.in);
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("a.xml")), 1);
        ASSERT_EQ(doc.Save(dir.wpath("b.xml")), 1);
        const std::string saved = ReadFile(dir.path("b.xml"));
        // The deep cases do not spell out the indentation around them; it is enough that the part
        // in question appears unchanged.
        if (!c.out.empty()) {
            EXPECT_TRUE(saved == c.out) << saved;
        } else {
            EXPECT_NE(saved.find(c.part), std::string::npos) << saved;
        }
        // Loads the saved file and saves it again. A carriage return written raw the first time
        // would come back as a line feed and show up here as a difference.
        BcStDomXmlDocument again;
        ASSERT_EQ(again.Load(dir.wpath("b.xml")), 1);
        ASSERT_EQ(again.Save(dir.wpath("c.xml")), 1);
        EXPECT_TRUE(ReadFile(dir.path("c.xml")) == saved);
    }
}
