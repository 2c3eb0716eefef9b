// Strict loading: what pugixml would let through is refused, with a reason and a place.
#include "dom/load.h"

#include "files/hash.h"
#include "files/file_version.h"
#include "files/process_key.h"

#include "support/test_support.h"
#include "dom/refused.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using kestrix::detail::kMaxDepth;
using kestrix::detail::LoadResult;
using kestrix::detail::LoadXmlBytes;
using kestrix::detail::LoadXmlFile;
using kestrix::test::DataPath;
using kestrix::test::ExpectRefused;
using kestrix::test::FsPath;
using kestrix::test::ReadFile;
using kestrix::test::Refused;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

std::string Nested(int depth) {
    std::string s;
    s.reserve(static_cast<std::size_t>(depth) * 7);
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

std::string Attributes(int count, const char* extra = "") {
    std::string s = "<r";
    s.reserve(static_cast<std::size_t>(count) * 12);
    for (int i = 0; i < count; ++i) s += " a" + std::to_string(i) + "=\"\"";
    return s + extra + "/>";
}

// A comment after the root, long enough for the scan to take what comes before it in
// blocks of sixteen bytes.
const std::string kLongTail = "<!--" + std::string(40, ' ') + "-->";

std::string Saved(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace

TEST(LoadXmlBytes, OnlyXmlCharactersAreAccepted) {
    const Refused cases[] = {
        {"NUL byte", std::string("<r>a\0b</r>", 10), "not well-formed: character U+0000 is not allowed in XML", 1, 5},
        {"U+0001 in text", "<r>\x01</r>", "not well-formed: character U+0001 is not allowed in XML", 1, 4},
        {"U+001F in an attribute", "<r a=\"\x1F\"/>", "not well-formed: character U+001F is not allowed in XML", 1, 7},
        {"U+000B in a comment", "<r><!--\x0B--></r>", "not well-formed: character U+000B is not allowed in XML", 1, 8},
        {"U+FFFE", "<r>\xEF\xBF\xBE</r>", "not well-formed: character U+FFFE is not allowed in XML", 1, 4},
        {"U+FFFF after Chinese text", "<r>\xE4\xB8\xAD\xEF\xBF\xBF</r>",
         "not well-formed: character U+FFFF is not allowed in XML", 1, 5},
        {"&#0; cuts the text short in pugixml", "<r>a&#0;b</r>",
         "not well-formed: the character reference &#0; names a character XML does not allow", 1, 5},
        {"&#x1; in an attribute", "<r a='&#x1;'/>",
         "not well-formed: the character reference &#x1; names a character XML does not allow", 1, 7},
        {"&#xFFFE;", "<r>&#xFFFE;</r>",
         "not well-formed: the character reference &#xFFFE; names a character XML does not allow", 1, 4},
        {"&#xD800; (a lone surrogate)", "<r>&#xD800;</r>",
         "not well-formed: the character reference &#xD800; names a character XML does not allow", 1, 4},
        {"&#x110000;", "<r>&#x110000;</r>",
         "not well-formed: the character reference &#x110000; names a character XML does not allow", 1, 4},
        {"a decimal reference that wraps around 32 bits", "<r>&#4294967361;</r>",
         "not well-formed: the character reference &#4294967361; names a character XML does not allow", 1, 4},
        {"a long reference", "<r>&#x000000000000000000000;</r>",
         "not well-formed: the character reference names a character XML does not allow", 1, 4},
    };
    for (const Refused& c : cases) {
        ExpectRefused(c);
        // The scan takes long texts sixteen bytes at a time: the same faults at every place
        // in such a block, with enough text after them.
        for (int pad = 1; pad <= 16; ++pad) {
            SCOPED_TRACE(pad);
            ExpectRefused({c.name, std::string(static_cast<std::size_t>(pad), ' ') + c.bytes + kLongTail, c.reason,
                           c.line, c.column + pad});
        }
    }
}

TEST(LoadXmlBytes, AllowedCharactersAndLiteralReferenceLookalikesLoad) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string saved;  // the document written back without indentation
    } cases[] = {
        {"tab, line feed and carriage return (blanks in values become spaces)", "<r a=\"\t\">x\ty\r\nz</r>",
         "<r a=\" \">x\ty\nz</r>"},
        {"references to allowed characters", "<r>&#65;&#x4E2D;&#x9;&#x10FFFF;</r>", "<r>A\xE4\xB8\xAD\t\xF4\x8F\xBF\xBF</r>"},
        {"a reference in a comment is plain text", "<r><!-- &#0; --></r>", "<r><!-- &#0; --></r>"},
        {"a reference in CDATA is plain text", "<r><![CDATA[&#0;]]></r>", "<r><![CDATA[&#0;]]></r>"},
        {"a reference in a processing instruction", "<r><?pi &#1;?></r>", "<r><?pi &#1;?></r>"},
        {"a quote in text does not open a value", "<r>'&#65;'</r>", "<r>'A'</r>"},
        {"'>' inside an attribute value", "<r a=\"&gt;>&#66;\"/>", "<r a=\">>B\"/>"},
        {"the five predefined entities", "<r>&lt;&gt;&amp;&apos;&quot;</r>", "<r>&lt;&gt;&amp;'\"</r>"},
        {"U+FFFD and characters beyond the BMP", "<r>\xEF\xBF\xBD\xF0\x9F\x98\x80</r>", "<r>\xEF\xBF\xBD\xF0\x9F\x98\x80</r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        LoadResult r = LoadXmlBytes(c.bytes, doc);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.reason, "");
        EXPECT_EQ(Saved(doc), c.saved);
        for (int pad = 1; pad <= 16; ++pad) {
            SCOPED_TRACE(pad);
            r = LoadXmlBytes(std::string(static_cast<std::size_t>(pad), ' ') + c.bytes + kLongTail, doc);
            ASSERT_TRUE(r.ok) << r.reason;
            EXPECT_EQ(Saved(doc), c.saved + kLongTail);
        }
    }
}

TEST(LoadXmlBytes, TheTopLevelHoldsOneRootElementAndNoText) {
    const Refused cases[] = {
        {"empty", "", "not well-formed: no root element", 1, 1},
        {"only a declaration and a comment", "<?xml version=\"1.0\"?>\n<!-- c -->", "not well-formed: no root element", 2, 11},
        {"two root elements", "<r/>\n<s/>", "not well-formed: more than one root element", 2, 1},
        {"text after the root element", "<r/>\nabc", "not well-formed: text outside the root element", 2, 1},
        {"text before the root element", "abc<r/>", "not well-formed: text outside the root element", 1, 1},
        {"CDATA outside the root element", "<r/><![CDATA[x]]>", "not well-formed: text outside the root element", 1, 14},
        {"a document type declaration after the root", "<r/><!DOCTYPE r>",
         "not well-formed: a document type declaration after the root element", 1, 15},
        {"two document type declarations", "<!DOCTYPE r><!DOCTYPE r><r/>",
         "not well-formed: more than one document type declaration", 1, 23},
        {"the declaration after a comment", "<!-- c --><?xml version=\"1.0\"?><r/>",
         "not well-formed: the XML declaration is not at the start of the file", 1, 11},
        {"blanks before the declaration", "  <?xml version=\"1.0\"?><r/>",
         "not well-formed: the XML declaration is not at the start of the file", 1, 3},
        {"two declarations", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>",
         "not well-formed: the XML declaration is not at the start of the file", 1, 22},
    };
    for (const Refused& c : cases) ExpectRefused(c);
}

TEST(LoadXmlBytes, CommentsProcessingInstructionsAndTheDoctypeAreKept) {
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><!-- before --><?app go?><r><!-- in --><?pi data?>e</r>"
        "<!-- after -->";
    pugi::xml_document doc;
    LoadResult r = LoadXmlBytes(text, doc);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(Saved(doc),
              "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><!-- before --><?app go?><r><!-- in --><?pi data?>e</r>"
              "<!-- after -->");
    EXPECT_EQ(doc.first_child().type(), pugi::node_declaration);
}

TEST(LoadXmlBytes, NestingDepthIsLimited) {
    {
        pugi::xml_document doc;
        LoadResult r = LoadXmlBytes(Nested(kMaxDepth), doc);
        EXPECT_TRUE(r.ok) << r.reason;
    }
    ExpectRefused({"one level too deep", Nested(kMaxDepth + 1), "not well-formed: elements nested deeper than 256", 1,
                   3 * kMaxDepth + 1});
    ExpectRefused({"100,000 levels", Nested(100000), "not well-formed: elements nested deeper than 256", 1,
                   3 * kMaxDepth + 1});
    // Depth counts elements only, and siblings at the limit are fine.
    std::string wide = Nested(kMaxDepth - 1);
    wide.insert(3 * static_cast<std::size_t>(kMaxDepth - 1), "<b/>text<!--c--><b/>");
    pugi::xml_document doc;
    EXPECT_TRUE(LoadXmlBytes(wide, doc).ok);
}

TEST(LoadXmlBytes, AnAttributeNameTwiceOnOneElementIsRefused) {
    const Refused cases[] = {
        {"two attributes", "<r>\n <e a=\"1\" a=\"2\"/></r>",
         "not well-formed: attribute \"a\" appears twice on element \"e\"", 2, 2},
        {"eight attributes, first and last the same", "<r a='' b='' c='' d='' e='' f='' g='' a=''/>",
         "not well-formed: attribute \"a\" appears twice on element \"r\"", 1, 1},
        {"nine attributes, first and last the same", "<r a='' b='' c='' d='' e='' f='' g='' h='' a=''/>",
         "not well-formed: attribute \"a\" appears twice on element \"r\"", 1, 1},
        {"twelve attributes, two long names alike in their first bytes",
         "<r column_a='' column_b='' c='' d='' e='' f='' g='' h='' i='' j='' k='' column_b=''/>",
         "not well-formed: attribute \"column_b\" appears twice on element \"r\"", 1, 1},
        {"twelve attributes, two names twice: the first in order of names",
         "<r z='' b='' c='' d='' e='' f='' g='' h='' i='' j='' z='' b=''/>",
         "not well-formed: attribute \"b\" appears twice on element \"r\"", 1, 1},
        {"200,000 attributes and one name again", Attributes(200000, " a199999=\"\""),
         "not well-formed: attribute \"a199999\" appears twice on element \"r\"", 1, 1},
    };
    for (const Refused& c : cases) ExpectRefused(c);

    pugi::xml_document doc;
    LoadResult r = LoadXmlBytes(Attributes(200000), doc);
    ASSERT_TRUE(r.ok) << r.reason;
    std::size_t count = 0;
    for (pugi::xml_attribute a = doc.document_element().first_attribute(); a; a = a.next_attribute()) ++count;
    EXPECT_EQ(count, 200000u);
    // Names alike in their length and first bytes are different names.
    EXPECT_TRUE(LoadXmlBytes("<r column_a='' column_b='' c='' d='' e='' f='' g='' h='' i='' j=''/>", doc).ok);
    // Names that differ only in letter case are different names.
    EXPECT_TRUE(LoadXmlBytes("<r a='' A=''/>", doc).ok);
    // Each element's names are its own, also for elements with many.
    std::string names = Attributes(20).substr(2);  // " a0=\"\" ... a19=\"\"/>"
    std::string many = "<r><e" + names + "<e" + names + "</r>";
    r = LoadXmlBytes(many, doc);
    EXPECT_TRUE(r.ok) << many << ": " << r.reason;
}

TEST(LoadXmlBytes, ParserFaultsArePlacedByLineAndCharacterColumn) {
    const Refused cases[] = {
        {"end tag does not match", "<r>\n  <a>\n  </b>\n</r>",
         "not well-formed: an end tag does not match its start tag", 3, 5},
        {"unclosed root", "<r>\n<a/>", "not well-formed: an end tag does not match its start tag", 2, 5},
        {"unquoted attribute", "<r>\xE4\xB8\xAD\xE6\x96\x87<a b=c/></r>", "not well-formed: a bad attribute", 1, 11},
        {"CRLF counts as one line end", "<r>\r\n\r\n<a b=c/></r>", "not well-formed: a bad attribute", 3, 6},
        {"a lone CR ends a line too", "<r>\r\r<a b=c/></r>", "not well-formed: a bad attribute", 3, 6},
        {"unterminated comment", "<r><!-- x", "not well-formed: a bad comment", 1, 8},
        {"a tag of no known kind", "<r><1/></r>", "not well-formed: a tag of no known kind", 1, 5},
    };
    for (const Refused& c : cases) ExpectRefused(c);
}

// Declared entities are never expanded; using one refuses the file, placed at the first reference.
TEST(LoadXmlBytes, ABillionLaughsIsRefusedAtItsFirstReference) {
    ExpectRefused({"billion laughs", ReadFile(DataPath("dom/billion_laughs.xml")),
                   "refers to a declared entity: &lol9;", 14, 10});
}

TEST(LoadXmlFile, ExternalEntitiesAndDtdsAreNeverRead) {
    TempDir dir;
    const std::string secret = "TOP-SECRET-CONTENT";
    WriteFile(dir.path("secret.txt"), secret);
    std::string text = ReadFile(DataPath("dom/external_entity.xml"));
    text.replace(text.find("SECRET_PATH"), 11, dir.path("secret.txt"));
    WriteFile(dir.path("doc.xml"), text);

    pugi::xml_document doc;
    LoadResult r = LoadXmlFile(dir.path("doc.xml"), doc);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "not well-formed: a parameter entity reference in the internal subset");
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(r.column, 3);
    // Without the parameter entity, the first reference to a declared entity refuses it.
    text.erase(text.find("  %p;\n"), 6);
    WriteFile(dir.path("doc.xml"), text);
    r = LoadXmlFile(dir.path("doc.xml"), doc);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "refers to a declared entity: &x;");
    EXPECT_FALSE(doc.first_child());
}

TEST(LoadXmlFile, ReadsTheFileAndSaysWhetherItWasThere) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        bool ok, fileExisted;
        std::string reason;
    };
    WriteFile(dir.path("good.xml"), "<r>x</r>");
    WriteFile(dir.path("broken.xml"), "<VORLA><broken>");
    ASSERT_TRUE(std::filesystem::create_directory(FsPath(dir.path("folder.xml"))));
    std::vector<Case> cases = {
        {"a good file", dir.path("good.xml"), true, true, ""},
        {"GBK fixture", DataPath("dom/gbk.xml"), true, true, ""},
        {"a file that does not parse", dir.path("broken.xml"), false, true,
         "not well-formed: an end tag does not match its start tag"},
        {"no such file", dir.path("missing.xml"), false, false, "file not found"},
        {"no such folder", dir.path("missing/x.xml"), false, false, "file not found"},
        {"a path through a file", dir.path("good.xml/x.xml"), false, false, "file not found"},
        {"empty path", "", false, false, "file not found"},
        {"a folder", dir.path("folder.xml"), false, false, "not a regular file"},
    };
#if defined(_WIN32)
    cases.push_back({"a device", "NUL", false, false, "not a regular file"});
#else
    ASSERT_EQ(::mkfifo(dir.path("fifo.xml").c_str(), 0644), 0);
    cases.push_back({"a FIFO (must not block)", dir.path("fifo.xml"), false, false, "not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        doc.append_child("stale");
        LoadResult r = LoadXmlFile(c.path, doc);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.fileExisted, c.fileExisted);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.code, c.ok ? 0u : 0x80004005u);
        EXPECT_EQ(bool(doc.child("stale")), false) << "the document is reset first";
        EXPECT_EQ(bool(doc.document_element()), c.ok);
    }
}

TEST(LoadXmlFile, GbkFileGivesUtf8TextAndPlacesFaultsInCharacters) {
    pugi::xml_document doc;
    LoadResult r = LoadXmlFile(DataPath("dom/gbk.xml"), doc);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_STREQ(doc.child("r").child_value(), "\xE4\xB8\xAD\xE6\x96\x87\xE9\x95\x95");
    EXPECT_STREQ(doc.child("r").attribute("name").value(), "\xE4\xB8\xAD\xE6\x96\x87\xE9\x95\x95");

    TempDir dir;
    WriteFile(dir.path("bad.xml"), "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r>\xD6\xD0\xCE\xC4\x01</r>");
    r = LoadXmlFile(dir.path("bad.xml"), doc);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.fileExisted);
    EXPECT_EQ(r.reason, "not well-formed: character U+0001 is not allowed in XML");
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.column, 6);
}

// With a text to keep, the document is parsed in it: the UTF-8 of the file without its
// byte-order mark, as many bytes as the load says. Faults are placed all the same.
TEST(LoadXmlFile, TheKeptTextIsTheFileAsUtf8) {
    TempDir dir;
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    struct Case {
        const char* name;
        std::string bytes, text;
    } cases[] = {
        {"UTF-8", "<r a='" + chinese + "'>x</r>", "<r a='" + chinese + "'>x</r>"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<r a='" + chinese + "'>x</r>", "<r a='" + chinese + "'>x</r>"},
        {"GBK", "<?xml version='1.0' encoding='GBK'?><r a='\xD6\xD0\xCE\xC4'>x</r>",
         "<?xml version='1.0' encoding='GBK'?><r a='" + chinese + "'>x</r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.path("d.xml"), c.bytes);
        pugi::xml_document doc;
        std::string keep;
        LoadResult r = LoadXmlFile(dir.path("d.xml"), doc, &keep);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.textSize, c.text.size());
        EXPECT_EQ(keep.size(), c.text.size());
        EXPECT_EQ(keep.compare(0, 2, c.text, 0, 2), 0) << "parsed where it is, from its first byte";
        EXPECT_STREQ(doc.child("r").attribute("a").value(), chinese.c_str());
        EXPECT_STREQ(doc.child("r").child_value(), "x");
    }

    WriteFile(dir.path("bad.xml"), "\xEF\xBB\xBF<r>\n" + chinese + "\xFF</r>");
    pugi::xml_document doc;
    std::string keep;
    LoadResult r = LoadXmlFile(dir.path("bad.xml"), doc, &keep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "not well-formed: bytes not valid in UTF-8");
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.column, 3);
    EXPECT_TRUE(keep.empty());
}

// A large text is checked beside its parse: the same verdicts, placed the same, whether the
// fault is near its start, in its middle or at its end, and a good one loads whole.
TEST(LoadXmlFile, ALargeTextGivesTheVerdictsOfASmallOne) {
    TempDir dir;
    std::string rows;
    for (int i = 0; i < 20000; ++i) rows += "\t<row itm_guid=\"{" + std::to_string(i) + "}\" 名称=\"泵\"/>\n";
    ASSERT_GT(rows.size(), 600u * 1024u);
    const std::string good = "<r>\n" + rows + "</r>\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // nullptr: loads
        int line, column;
    } cases[] = {
        {"well-formed", good, nullptr, 0, 0},
        {"a fault near the start", "<r>\n<a b=c/>\n" + rows + "</r>\n", "not well-formed: a bad attribute", 2, 6},
        {"a fault in the middle", "<r>\n" + rows + "<a b=c/>\n" + rows + "</r>\n", "not well-formed: a bad attribute",
         20002, 6},
        {"a fault at the end", "<r>\n" + rows + "</x>\n", "not well-formed: an end tag does not match its start tag",
         20002, 3},
        {"bytes not UTF-8 after a fault", "<r>\n<a b=c/>\n" + rows + "\xFF</r>\n", "not well-formed: bytes not valid in UTF-8",
         20003, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.path("d.xml"), c.bytes);
        for (bool keeping : {false, true}) {
            SCOPED_TRACE(keeping ? "kept text" : "own copy");
            pugi::xml_document doc;
            std::string keep;
            LoadResult r = LoadXmlFile(dir.path("d.xml"), doc, keeping ? &keep : nullptr);
            if (!c.reason) {
                ASSERT_TRUE(r.ok) << r.reason;
                EXPECT_EQ(r.textSize, c.bytes.size());
                std::size_t n = 0;
                for (pugi::xml_node row : doc.child("r").children("row")) n += row.attribute("名称") ? 1u : 0u;
                EXPECT_EQ(n, 20000u);
                continue;
            }
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.reason, c.reason);
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.column, c.column);
            EXPECT_FALSE(doc.first_child());
        }
    }
}

// A large text found well-formed is not checked again, so its verdict must come from its bytes
// alone: the same bytes load again, and a text of the same size that differs in one byte is
// checked anew and refused where it is not well-formed; a refused text is refused every time.
TEST(LoadXmlFile, ALargeTextsVerdictIsRememberedForItsBytesOnly) {
    TempDir dir;
    std::string rows;
    for (int i = 0; i < 5000; ++i) rows += "\t<row a=\"" + std::to_string(1000000 + i) + "\"/>\n";
    const std::string good = "<r>\n" + rows + "</r>\n";
    ASSERT_GT(good.size(), 64u * 1024u);
    std::string bad = good;
    bad.replace(bad.find("a=\"1002500\""), 11, "a=1002500  ");  // same size, an attribute without quotes
    ASSERT_EQ(bad.size(), good.size());
    kestrix::detail::ForgetWellFormedTexts();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const std::string* bytes : {&good, static_cast<const std::string*>(&bad), &good}) {
            WriteFile(dir.path("d.xml"), *bytes);
            pugi::xml_document doc;
            std::string keep;
            LoadResult r = LoadXmlFile(dir.path("d.xml"), doc, &keep);
            if (bytes == &good) {
                EXPECT_TRUE(r.ok) << r.reason;
            } else {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.reason, "not well-formed: a bad attribute");
                EXPECT_EQ(r.line, 2502);
            }
        }
    }
}

// Two texts of one size and one version under a known key, one well-formed, one not: the
// forger's state before a block is known, so a block whose first word cancels it makes the
// product zero, and the second word (which differs) is lost. The block's bytes stay
// printable ASCII without '-' inside a comment.
struct ForgedPair {
    std::string good, bad;
};
ForgedPair ForgeWith(const kestrix::detail::HashKey& key) {
    using kestrix::detail::HashStep;
    auto word = [](const std::string& s, std::size_t at) {
        std::uint64_t w = 0;
        for (int k = 7; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
        return w;
    };
    std::string head = "<r><!--" + std::string(70000, 'f');
    head.resize((head.size() + 15) / 16 * 16, 'f');
    std::uint64_t h = key.start;
    for (std::size_t at = 0; at < head.size(); at += 16) h = HashStep(h, word(head, at), word(head, at + 8), key.secret0, key.secret1);
    for (std::uint64_t n = 0;; ++n) {
        std::string nonce(16, 'a');
        for (std::size_t k = 0; k < 16; ++k) nonce[k] = static_cast<char>('a' + (n >> (4 * k)) % 16);
        const std::uint64_t state = HashStep(h, word(nonce, 0), word(nonce, 8), key.secret0, key.secret1);
        const std::uint64_t cancel = key.secret0 ^ ((state << 32) | (state >> 32));
        std::string first(8, ' ');
        bool printable = true;
        for (int k = 0; k < 8; ++k) {
            const unsigned char c = static_cast<unsigned char>(cancel >> (8 * k));
            printable = printable && c >= 0x20 && c < 0x7F && c != '-' && c != '<' && c != '&';
            first[static_cast<std::size_t>(k)] = static_cast<char>(c);
        }
        if (!printable) continue;
        // The bad one ends the comment and the root early and holds a second root, which
        // the parser after the check would take.
        const std::string before = head + nonce + first, after = "r>--></r>\n";
        return {before + "12345678" + after, before + "--></r><" + after};
    }
}

// The verdict a large text's check leaves stands in for the next check of the same bytes, so
// only a hash nobody outside this process can make collide may tell the same bytes: a pair
// forged for the stable key (which works: the same size and version) is told apart here, and
// the bad one of it is checked and refused after the good one loaded.
TEST(LoadXmlFile, AVerdictCannotBeForgedByAPairOfOneSizeAndVersion) {
    using kestrix::detail::VersionOf;
    const ForgedPair forged = ForgeWith(kestrix::detail::kStableHashKey);
    ASSERT_EQ(forged.good.size(), forged.bad.size());
    ASSERT_EQ(VersionOf(forged.good), VersionOf(forged.bad)) << "the forgery of the stable key works";
    ASSERT_NE(forged.good, forged.bad);
    const kestrix::detail::HashKey* key = kestrix::detail::ProcessHashKey();
    ASSERT_NE(key, nullptr);
    EXPECT_NE(VersionOf(forged.good, *key), VersionOf(forged.bad, *key));
    TempDir dir;
    kestrix::detail::ForgetWellFormedTexts();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const std::string* bytes : {&forged.good, &forged.bad}) {
            const bool good = bytes == &forged.good;
            WriteFile(dir.path("d.xml"), *bytes);
            for (bool kept : {true, false}) {
                pugi::xml_document doc;
                std::string keep;
                LoadResult r = LoadXmlFile(dir.path("d.xml"), doc, kept ? &keep : nullptr);
                EXPECT_EQ(r.ok, good) << r.reason;
                pugi::xml_document fromBytes;
                EXPECT_EQ(LoadXmlBytes(*bytes, fromBytes).ok, good);
            }
        }
    }
}

// Such a file must not be replaced as if it were missing: its bytes could not be kept.
// Root reads every file, so the load runs in a child that gives root up. On Windows the
// file is held open by another handle that shares nothing, as a program that locks it.
TEST(LoadXmlFile, AFileThatCannotBeReadStillCountsAsThere) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), "<r/>");
#if defined(_WIN32)
    HANDLE lock = ::CreateFileW(FsPath(dir.path("d.xml")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    pugi::xml_document doc;
    LoadResult r = LoadXmlFile(dir.path("d.xml"), doc);
    ::CloseHandle(lock);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.fileExisted);
    EXPECT_EQ(r.reason, "permission denied");
    EXPECT_EQ(r.code, 0x80004005u);
#else
    ASSERT_EQ(::chmod(dir.path("d.xml").c_str(), 0200), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        pugi::xml_document doc;
        LoadResult r = LoadXmlFile(dir.path("d.xml"), doc);
        ::_exit(!r.ok && r.fileExisted && r.reason == "permission denied" && r.code == 0x80004005u ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong result, 2: could not give root up";
#endif
}
