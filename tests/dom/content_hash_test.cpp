// The hash a record keeps of the part it read: any change of what the part holds gives
// another hash; how the file spells the same content (quotes, blanks, references) does not.
#include "support/test_support.h"
#include "datafile/data_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

using kestrix::detail::DataDocument;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// The content hash of the section's first child, loaded from a file that holds part.
std::uint64_t HashOfPart(const TempDir& dir, const std::string& part) {
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS><SGT>" + part + "</SGT></SGTS></VORLA>");
    DataDocument d;
    EXPECT_EQ(d.Open(dir.wpath("d.xml"), L"", 0), 1);
    const kestrix::detail::Element e(*d.Sgt().Doc(), d.Sgt().Node().first_child());
    return e.ContentHash();
}

TEST(ContentHash, EveryChangeOfThePartCounts) {
    const char* const parts[] = {
        "<p a='1' bc='x'><row k='v'/>text<!--c--></p>",
        "<p a='2' bc='x'><row k='v'/>text<!--c--></p>",           // a value
        "<p a='1' b='cx'><row k='v'/>text<!--c--></p>",           // where a name ends and its value begins
        "<p ab='1' c='x'><row k='v'/>text<!--c--></p>",           // where a value ends and the next name begins
        "<p bc='x' a='1'><row k='v'/>text<!--c--></p>",           // the order of the attributes
        "<p a='1' bc='x'><row k='v'/>text<!--c--><row/></p>",     // a child more
        "<p a='1' bc='x'>text<!--c--></p>",                       // a child less
        "<p a='1' bc='x'><row k='v'><row/></row>text<!--c--></p>",  // one deeper
        "<p a='1' bc='x'><row k='v'/><row/>text<!--c--></p>",       // ... or beside it
        "<p a='1' bc='x'><row k='w'/>text<!--c--></p>",           // an attribute of a child
        "<p a='1' bc='x'><rows k='v'/>text<!--c--></p>",          // a child's name
        "<q a='1' bc='x'><row k='v'/>text<!--c--></q>",           // the part's own name
        "<p a='1' bc='x'><row k='v'/>texts<!--c--></p>",          // a text
        "<p a='1' bc='x'><row k='v'/>text<!--d--></p>",           // a comment
        "<p a='1' bc='x'><row k='v'/><!--text--><!--c--></p>",    // a text become a comment
        "<p a='1' bc='x'><row k='v'/>text<![CDATA[c]]></p>",      // a comment become CDATA
        "<p a='1' bc='x' d=''><row k='v'/>text<!--c--></p>",      // an empty attribute more
        "<p a='1' bc='x'><row k='v'/>text<!--c--><?pi x?></p>",  // a processing instruction
        "<p a='1' bc='x'><row k='v'/>text<!--c--><?pi y?></p>",
        "<p a='1' bc='图名第1层-0123456789abcdef'><row k='v'/>text<!--c--></p>",
        "<p a='1' bc='图名第1层-0123456789abcdeF'><row k='v'/>text<!--c--></p>",
    };
    TempDir dir;
    std::map<std::uint64_t, std::string> seen;
    for (const char* part : parts) {
        const auto [at, fresh] = seen.emplace(HashOfPart(dir, part), part);
        EXPECT_TRUE(fresh) << part << " hashes as " << at->second;
    }
}

TEST(ContentHash, TheSameContentSpelledOtherwiseHashesAlike) {
    TempDir dir;
    const std::uint64_t plain = HashOfPart(dir, "<p a=\"1\" bc=\"A&amp;B\"><row k=\"v\"></row></p>");
    for (const char* same : {"<p a='1' bc='A&amp;B'><row k='v'/></p>",
                             "<p  a = '1'\n\tbc='&#65;&#x26;B'><row k='v' /></p>",
                             "<p a='1' bc='A&#38;B'><row\nk='v'></row></p>"}) {
        EXPECT_EQ(HashOfPart(dir, same), plain) << same;
    }
}

}  // namespace
