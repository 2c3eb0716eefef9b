// The writer of many same-shaped elements gives what the setters give, element by element:
// checked against CreateElement + SetAttribute + AppendChild on a second document.
#include "support/test_support.h"
#include "xml/row_writer.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrix::detail::RowWriter;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;

namespace {

// Compares RowWriter with the plain setters by building the same rows in two documents and
// comparing the saved text. Each Doc owns a document with one root element r, and doc must be
// declared before root because root's initializer already uses it. BySetters produces the
// reference and ByWriter the result under test, both appending to that root. The refusal test uses
// the same saved text to show that a failed Append changes nothing.
struct Doc {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root;
    Doc() : root(doc.AppendChild(doc.CreateElement(L"r")), 1) {}
    std::string Saved(const TempDir& dir, const std::string& name) {
        EXPECT_EQ(doc.Save(dir.wpath(name)), 1);
        return ReadFile(dir.path(name));
    }
};

// What the setters make of the same rows.
void BySetters(Doc& d, const std::vector<std::wstring>& names, const std::vector<std::vector<std::wstring>>& rows) {
    for (const auto& values : rows) {
        BcStDomXmlNode e(d.doc.CreateElement(L"row"), 1);
        // Stops at the shorter list: names a, b, c with the single value 1 give only a="1", a
        // fourth value is ignored, and no values give a bare row. For names a, b, a with 1, 2, 3
        // the second a overwrites the first in place, giving a="3" b="2".
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
            if (!names[i].empty()) e.SetAttribute(names[i], values[i]);
        d.root.AppendChild(e.GetNode());
    }
}

void ByWriter(Doc& d, const std::vector<std::wstring>& names, const std::vector<std::vector<std::wstring>>& rows) {
    // One writer serves all the rows, so anything it keeps from one row to the next is tested too.
    RowWriter writer(L"row", names);
    for (const auto& values : rows) {
        std::vector<const std::wstring*> pointers;
        // The loop variable must be a reference: the address of a copy would dangle by the time
        // Append reads it.
        for (const std::wstring& v : values) pointers.push_back(&v);
        writer.Append(d.doc, d.root, pointers);
    }
}

}  // namespace

TEST(RowWriter, GivesWhatTheSettersGive) {
    TempDir dir;
    const struct {
        const char* what;
        std::vector<std::wstring> names;
        std::vector<std::vector<std::wstring>> rows;
    } cases[] = {
        {"plain rows", {L"a", L"名称"}, {{L"1", L"离心泵"}, {L"2", L"阀门 & <管>"}}},
        {"an empty name is left out", {L"a", L"", L"b"}, {{L"1", L"2", L"3"}}},
        {"a name twice keeps its place and the later value", {L"a", L"b", L"a"}, {{L"1", L"2", L"3"}}},
        {"fewer values than names, and more", {L"a", L"b", L"c"}, {{L"1"}, {L"1", L"2", L"3", L"4"}, {}}},
        {"no rows", {L"a"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc expected, actual;
        BySetters(expected, c.names, c.rows);
        ByWriter(actual, c.names, c.rows);
        EXPECT_EQ(actual.Saved(dir, "actual.xml"), expected.Saved(dir, "expected.xml"));
    }
}

TEST(RowWriter, RefusesAsTheSettersDoAndLeavesTheDocumentAsItWas) {
    TempDir dir;
    // U+0001 is a control character that XML 1.0 does not allow, not even as a character
    // reference.
    const std::wstring bad = std::wstring(L"x") + L'\x01';
    const struct {
        const char* what;
        std::vector<std::wstring> names;
        std::vector<std::wstring> values;
        std::string message;
    } cases[] = {
        {"a text XML cannot carry", {L"a", L"b"}, {L"1", bad}, "attribute value holds a character that XML cannot carry (0x80070057)"},
        {"a bad name", {L"a", L"1b"}, {L"1", L"2"}, "attribute name is not an XML name without a colon: \"1b\" (0x80070057)"},
        // The setters meet the bad value of the first column before the bad name of the second.
        {"a bad value before a bad name", {L"a", L"1b"}, {bad, L"2"}, "attribute value holds a character that XML cannot carry (0x80070057)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        // A row that is already there lets the later comparison catch both a lost row and a
        // half-built one left behind.
        ByWriter(d, {L"a"}, {{L"kept"}});
        std::string before = d.Saved(dir, "before.xml");
        // Built outside the try, so a bad name must not raise here. It is reported by Append,
        // which is what lets a bad value in an earlier column come first.
        RowWriter writer(L"row", c.names);
        std::vector<const std::wstring*> pointers;
        for (const std::wstring& v : c.values) pointers.push_back(&v);
        try {
            writer.Append(d.doc, d.root, pointers);
            ADD_FAILURE() << "nothing raised";
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // In the first case column a is valid before b fails, so this also shows that no row
        // holding only a="1" was attached.
        EXPECT_EQ(d.Saved(dir, "after.xml"), before);
    }

    // A parent of another document, and a parent that is no element.
    Doc a, b;
    RowWriter writer(L"row", {L"a"});
    std::wstring one = L"1";
    kestrix::test::ExpectRaises(BcStXmlError::kInvalidArgument, [&] { writer.Append(a.doc, b.root, {&one}); });
    // The instruction comes from the same document as the call, so the refusal is about the kind
    // of node and carries a different code than the foreign parent above.
    BcStDomXmlNode pi(a.doc.CreateProcessingInstruction(L"pi", L"data"), 1);
    kestrix::test::ExpectRaises(BcStXmlError::kFail, [&] { writer.Append(a.doc, pi, {&one}); });
}
