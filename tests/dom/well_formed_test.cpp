// What a standard XML parser refuses is refused here too, and what is accepted here a
// standard parser accepts. The tables follow XML 1.0's productions one by one; where the
// machine has them, libxml2's xmllint and Python's expat judge every case as well.
#include "dom/load.h"
#include "dom/vector_paths.h"
#include "dom/well_formed.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using kestrix::detail::LoadResult;
using kestrix::detail::LoadXmlBytes;

namespace {

// Both tables and three tests share this type. name is the label put on a failure and, for refused
// cases, the line printed when an outside parser takes the document. In kAccepted the reason stays
// empty and no test reads it, because a load that succeeds is checked through ok alone.
struct Case {
    const char* name;
    // Held as a std::string built from a literal, so a document ends at the first NUL byte of that
    // literal. A case that needs a NUL inside the file would have to be built with an explicit
    // length.
    std::string bytes;
    std::string reason;  // without the leading "not well-formed: "
};

// The tail of the reason given for a reference to an entity that is not read. It must stand above
// kRefused: the table's initialiser joins it to other text, and objects in one source file are
// initialised from top to bottom. The last test uses it again for its undeclared entity.
const std::string kDeclared = " (only the five predefined ones are read)";

// Each case is well-formed but for the one fault it is named after.
const Case kRefused[] = {
    // Markup in an entity value is only text: what follows the declaration is checked as ever.
    {"\"<!--\" in an entity value, then a reference to U+0001", "<!DOCTYPE r [<!ENTITY e \"<!--\">]><r>&#1;</r>",
     "the character reference &#1; names a character XML does not allow"},
    {"\"<![CDATA[\" in an entity value, then &#0;", "<!DOCTYPE r [<!ENTITY e '<![CDATA['>]><r>a&#0;b</r>",
     "the character reference &#0; names a character XML does not allow"},
    {"\"<?\" in an entity value, then a surrogate", "<!DOCTYPE r [<!ENTITY e \"<?\">]><r a='&#xD800;'/>",
     "the character reference &#xD800; names a character XML does not allow"},
    {"\"]>\" in an entity value", "<!DOCTYPE r [<!ENTITY e \"]>\">]><r>&#x1F;</r>",
     "the character reference &#x1F; names a character XML does not allow"},
    // Entities: only the five predefined ones are read, declared or not.
    {"a declared internal entity beside a fault", "<!DOCTYPE r [<!ENTITY co \"x\">]><r NAME=\"&co;\"><a></r>",
     "an end tag does not match its start tag"},
    {"an undefined entity in text", "<r>&nbsp;</r>", "a reference to the entity \"nbsp\"" + kDeclared},
    {"a parameter entity reference", "<!DOCTYPE r [<!ENTITY % p \"\"> %p;]><r/>",
     "a parameter entity reference in the internal subset"},
    {"a parameter entity reference in an entity value", "<!DOCTYPE r [<!ENTITY e \"%p;\">]><r/>",
     "a parameter entity reference in the internal subset"},
    // References.
    {"a bare \"&\"", "<r>a & b</r>", "\"&\" that starts no reference"},
    {"an entity reference without \";\"", "<r>&amp</r>", "an entity reference without its \";\""},
    {"&#X41; (upper-case X)", "<r>&#X41;</r>", "a malformed character reference"},
    {"&#;", "<r>&#;</r>", "a malformed character reference"},
    {"&#x;", "<r>&#x;</r>", "a malformed character reference"},
    {"&#65 without \";\"", "<r>&#65</r>", "a malformed character reference"},
    {"&#123:", "<r>&#123:</r>", "a malformed character reference"},
    {"a hexadecimal digit in a decimal reference", "<r>&#6A;</r>", "a malformed character reference"},
    {"a reference beyond U+10FFFF", "<r>&#x110000;</r>",
     "the character reference &#x110000; names a character XML does not allow"},
    {"a reference to U+FFFE in an entity value", "<!DOCTYPE r [<!ENTITY e \"&#xFFFE;\">]><r/>",
     "the character reference &#xFFFE; names a character XML does not allow"},
    {"a bare \"&\" in an attribute value", "<r a=\"x&y\"/>", "an entity reference without its \";\""},
    // Text, comments, CDATA sections, processing instructions.
    {"\"]]>\" in text", "<r>a]]>b</r>", "\"]]>\" in text"},
    {"a CDATA section opened inside another", "<r><![CDATA[ <![CDATA[ x ]]> ]]></r>", "\"]]>\" in text"},
    {"an unterminated CDATA section", "<r><![CDATA[x]]</r>", "a bad CDATA section"},
    {"\"--\" inside a comment", "<r><!-- a -- b --></r>", "\"--\" inside a comment"},
    {"a comment ending in \"--->\"", "<r><!-- a ---></r>", "\"--\" inside a comment"},
    {"a comment \"<!-->\"", "<r><!--></r>", "a bad comment"},
    {"a processing instruction without a target", "<r><? x?></r>", "a processing instruction without a target"},
    {"a processing instruction target \"XmL\"", "<r><?XmL x?></r>", "the processing instruction target \"XmL\" is reserved"},
    {"a declaration inside the root", "<r><?xml version=\"1.0\"?></r>", "the XML declaration is not at the start of the file"},
    {"a processing instruction target followed by no blank", "<r><?pi+x?></r>", "a bad declaration or processing instruction"},
    {"an unterminated processing instruction", "<r><?pi x</r>", "a bad declaration or processing instruction"},
    // Tags and attributes.
    {"\"<\" in an attribute value", "<r a=\"<\"/>", "\"<\" in an attribute value"},
    {"no blank between attributes", "<r a=\"1\"b=\"2\"/>", "a bad attribute"},
    {"an attribute without a value", "<r a/>", "a bad attribute"},
    {"an unterminated attribute value", "<r a=\"x/>", "a bad attribute"},
    {"a name starting with a combining character", "<r><\xCC\x80" "a/></r>", "a tag of no known kind"},
    {"a name starting with \"\xC2\xB7\"", "<r><\xC2\xB7" "a/></r>", "a tag of no known kind"},
    {"a name starting with a digit", "<r><1a/></r>", "a tag of no known kind"},
    {"an attribute name starting with \"-\"", "<r -a=\"\"/>", "a bad attribute"},
    {"a name holding \"\xC3\x97\"", "<r\xC3\x97 a=\"\"/>", "a bad attribute"},
    {"\"/\" not closing the tag", "<r / >x</r>", "a bad start tag"},
    {"a blank after \"<\"", "<r>< a/></r>", "a tag of no known kind"},
    {"an end tag holding an attribute", "<r></r a=\"\">", "a bad end tag"},
    {"an end tag of another case", "<r></R>", "an end tag does not match its start tag"},
    {"\"<!\" of no known kind", "<r><!foo></r>", "a tag of no known kind"},
    {"an end tag before the root", "</r><r/>", "an end tag does not match its start tag"},
    // The XML declaration.
    {"encoding before version", "<?xml encoding=\"UTF-8\" version=\"1.0\"?><r/>",
     "a bad XML declaration (version, then encoding, then standalone, each once)"},
    {"VERSION in capitals", "<?xml VERSION=\"1.0\"?><r/>", "a bad XML declaration"},
    {"a blank inside the version", "<?xml version=\"1.0 \"?><r/>", "a bad XML declaration (the value of \"version\")"},
    {"version 2.0", "<?xml version=\"2.0\"?><r/>", "a bad XML declaration (the value of \"version\")"},
    {"version 1. without its minor number", "<?xml version=\"1.\"?><r/>", "a bad XML declaration (the value of \"version\")"},
    {"version 1", "<?xml version=\"1\"?><r/>", "a bad XML declaration (the value of \"version\")"},
    {"version 1.x", "<?xml version=\"1.x\"?><r/>", "a bad XML declaration (the value of \"version\")"},
    {"standalone=\"YES\"", "<?xml version=\"1.0\" standalone=\"YES\"?><r/>",
     "a bad XML declaration (the value of \"standalone\")"},
    {"an unknown pseudo-attribute", "<?xml version=\"1.0\" lang=\"en\"?><r/>", "a bad XML declaration"},
    {"a declaration without version", "<?xml standalone=\"yes\"?><r/>",
     "a bad XML declaration (version, then encoding, then standalone, each once)"},
    {"an empty declaration", "<?xml?><r/>", "the XML declaration has no version"},
    {"version given twice", "<?xml version=\"1.0\" version=\"1.0\"?><r/>",
     "a bad XML declaration (version, then encoding, then standalone, each once)"},
    {"no blank between pseudo-attributes", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>", "a bad XML declaration"},
    {"mismatched quotes", "<?xml version=\"1.0'?><r/>", "a bad XML declaration"},
    {"the declaration target in capitals", "<?XML version=\"1.0\"?><r/>",
     "the processing instruction target \"XML\" is reserved"},
    // The document type declaration.
    {"a conditional section in the internal subset", "<!DOCTYPE r [<![INCLUDE[ ]]>]><r/>",
     "a bad document type declaration"},
    {"text in the internal subset", "<!DOCTYPE r [ x ]><r/>", "a bad document type declaration"},
    {"an unterminated internal subset", "<!DOCTYPE r [<!ELEMENT r ANY>", "a bad document type declaration"},
    {"a doctype without a name", "<!DOCTYPE><r/>", "a bad document type declaration"},
    {"SYSTEM without a literal", "<!DOCTYPE r SYSTEM><r/>", "a bad document type declaration"},
    {"a public identifier holding \"{\"", "<!DOCTYPE r PUBLIC \"a{b\" \"r.dtd\"><r/>", "a bad public identifier"},
    {"PUBLIC without a system literal", "<!DOCTYPE r PUBLIC \"p\"><r/>", "a bad document type declaration"},
    {"mixed \"|\" and \",\" in a content model", "<!DOCTYPE r [<!ELEMENT r (a|b,c)>]><r/>", "a bad element declaration"},
    {"#PCDATA with names but no \"*\"", "<!DOCTYPE r [<!ELEMENT r (#PCDATA|a)>]><r/>", "a bad element declaration"},
    {"#PCDATA not first", "<!DOCTYPE r [<!ELEMENT r (a|#PCDATA)*>]><r/>", "a bad element declaration"},
    {"an empty content model", "<!DOCTYPE r [<!ELEMENT r ()>]><r/>", "a bad element declaration"},
    {"a content model keyword in lower case", "<!DOCTYPE r [<!ELEMENT r empty>]><r/>", "a bad element declaration"},
    {"an entity declaration without a value", "<!DOCTYPE r [<!ENTITY e>]><r/>", "a bad entity declaration"},
    {"NDATA on a parameter entity", "<!DOCTYPE r [<!ENTITY % e SYSTEM \"x\" NDATA n>]><r/>", "a bad markup declaration"},
    {"an unterminated entity value", "<!DOCTYPE r [<!ENTITY e \"x>]><r/>", "a bad entity declaration"},
    {"a notation without an identifier", "<!DOCTYPE r [<!NOTATION n>]><r/>", "a bad notation declaration"},
    {"an attribute type that does not exist", "<!DOCTYPE r [<!ATTLIST r a STRING #IMPLIED>]><r/>",
     "a bad attribute-list declaration"},
    {"an attribute default of no known kind", "<!DOCTYPE r [<!ATTLIST r a CDATA #DEFAULT>]><r/>",
     "a bad attribute-list declaration"},
    // Declarations that are well-formed but that other readers would apply to what they read.
    {"an attribute default", "<!DOCTYPE r [<!ATTLIST r a CDATA \"d\">]><r/>",
     "an attribute-list declaration with a default value (other readers would add it)"},
    {"a fixed attribute", "<!DOCTYPE r [<!ATTLIST r a CDATA #FIXED \"d\">]><r/>",
     "an attribute-list declaration with a default value (other readers would add it)"},
    {"an attribute that values are normalised for", "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a=\" x  y \"/>",
     "an attribute-list declaration with a type other than CDATA (other readers would change the values)"},
    {"an enumerated attribute", "<!DOCTYPE r [<!ATTLIST r a (x|y) #IMPLIED>]><r/>",
     "an attribute-list declaration with a type other than CDATA (other readers would change the values)"},
    // A tag like the one before it (rows repeat their attribute names) is read as closely.
    {"a row repeating an attribute the row before has once", "<r><e a=\"1\" b=\"2\"/><e a=\"1\" a=\"2\"/></r>",
     "attribute \"a\" appears twice on element \"e\""},
    {"a row with the names of the row before and one of them again",
     "<r><e ab=\"1\" b=\"2\"/><e ab=\"1\" b=\"2\" ab=\"3\"/></r>", "attribute \"ab\" appears twice on element \"e\""},
    {"a row whose first name goes on where the one before ended", "<r><e ab=\"1\"/><e abc=\"1\" abc=\"2\"/></r>",
     "attribute \"abc\" appears twice on element \"e\""},
    {"a long name the row before has, twice",
     "<r><e abcdefghijklmnopqrstu=\"1\" b=\"\"/><e abcdefghijklmnopqrstu=\"2\" abcdefghijklmnopqrstu=\"3\"/></r>",
     "attribute \"abcdefghijklmnopqrstu\" appears twice on element \"e\""},
    {"a prefix the row before bound for itself only", "<r><e xmlns:p=\"u\" p:a=\"1\"/><e p:a=\"1\"/></r>",
     "the prefix \"p\" is not bound to a namespace"},
    {"a row naming one attribute twice through two prefixes",
     "<r xmlns:p=\"u\" xmlns:q=\"u\"><e p:a=\"1\" q:b=\"1\"/><e p:a=\"1\" q:a=\"2\"/></r>",
     "attribute \"a\" of namespace \"u\" appears twice on element \"e\""},
    {"a declaration like the row before's with an empty name", "<r><e xmlns:p=\"u\"/><e xmlns:p=\"\"/></r>",
     "the prefix \"p\" is bound to an empty namespace name"},
    // Characters.
    {"a control character in a comment", "<r><!-- \x01 --></r>", "character U+0001 is not allowed in XML"},
    {"a control character in the internal subset", "<!DOCTYPE r [<!ENTITY e \"\x02\">]><r/>",
     "character U+0002 is not allowed in XML"},
    {"U+FFFF in a processing instruction", "<r><?pi \xEF\xBF\xBF?></r>", "character U+FFFF is not allowed in XML"},
};

// Lookalikes of the faults above that are well-formed.
const Case kAccepted[] = {
    {"an internal subset of every kind of declaration",
     "<!DOCTYPE r SYSTEM \"r.dtd\" [\n <!ENTITY e \"<!-- &#60; &amp; &e2; ]]> <?\">\n <!ENTITY % p 'x'>\n"
     " <!ENTITY u SYSTEM \"u.bin\" NDATA n>\n <!NOTATION n PUBLIC \"-//x//n\">\n <!NOTATION m SYSTEM \"m\">\n"
     " <!ELEMENT r (#PCDATA|a|b)*>\n <!ELEMENT a ((b,c?)|d+)*>\n <!ELEMENT b EMPTY>\n <!ELEMENT c ANY>\n"
     " <!ATTLIST r a CDATA #IMPLIED b CDATA #REQUIRED>\n <!ATTLIST a>\n <!-- ]> -->\n <?pi ]>?>\n]>\n<r b=\"\">x</r>",
     ""},
    {"markup openers and closers in entity values",
     "<!DOCTYPE r [<!ENTITY a \"<!--\"><!ENTITY b '<![CDATA['><!ENTITY c \"<?\"><!ENTITY d \"]>\"><!ENTITY e \"'>\">"
     "<!ENTITY f '\"]]>'><!ENTITY g SYSTEM \"]>\"><!ENTITY h PUBLIC \"x\" '<!--'>]><r/>",
     ""},
    {"a public identifier with every allowed character",
     "<!DOCTYPE r PUBLIC \"-'()+,./:=?;!*#@$_% aZ09\" 'r.dtd'><r/>", ""},
    {"\"]]\" and \"]>\" in text, \"]]>\" in an attribute value", "<r a=\"]]>\">]] ]> ]</r>", ""},
    {"an empty comment and a comment of dashes apart", "<r><!----><!-- - - --></r>", ""},
    {"a processing instruction target starting with xml", "<r><?xml-stylesheet href=\"a\"?><?xmlfoo?></r>", ""},
    // (Names only the fifth edition allows load too, as files written before hold them, but
    // parsers of the older rules refuse them: the translation of column names avoids them.)
    {"names with colons, dots, dashes, ideographs and combining characters",
     "<a:b.c-d xmlns:a=\"urn:a\" \xE6\x95\xB0\xE9\x87\x8F=\"1\" _\xC2\xB7\xCC\x80=\"2\"/>", ""},
    {"a full declaration in single quotes", "<?xml version='1.0' encoding='UTF-8' standalone='no' ?><r/>", ""},
    {"version 1.1 under the 1.0 rules", "<?xml version=\"1.1\"?><r/>", ""},
    {"references of every allowed form", "<r a='&#x4e2D;&#9;&lt;'>&#65;&#x10FFFF;&quot;&apos;&gt;&amp;</r>", ""},
    {"an end tag with blanks", "<r></r \n>", ""},
    {"rows with the names of the one before, then fewer, more, others and the same again",
     "<r><e a=\"1\" b=\"2\"/><e a=\"3\" b=\"4\"/><e a=\"5\"/><e a=\"6\" b=\"7\" c=\"8\"/><e b=\"1\" a=\"2\"/>"
     "<e ab=\"1\"/><e abc=\"1\"/><e ab=\"2\"/><e abcdefghijklmnopqrstu=\"1\"/><e abcdefghijklmnopqrstu=\"2\" "
     "abcdefghijklmnopqrstv=\"3\"/></r>",
     ""},
    {"rows that declare and use a prefix each", "<r><e xmlns:p=\"u\" p:a=\"1\"/><e xmlns:p=\"v\" p:a=\"2\"/></r>", ""},
};

// The verdicts of xmllint and of Python's expat on each file (1 accepted, 0 refused), or an
// empty text when the program is not there.
#if !defined(_WIN32)
std::string Verdicts(const char* tool, const std::vector<std::string>& paths, const std::string& out) {
    // Builds one shell command that judges all paths in a single run and prints one digit for
    // each, in the order given. Three files of which the second is refused give "101". Every path
    // is put in single quotes, so a blank in the temporary folder's name does not split it into
    // two arguments.
    std::string command;
    // The name is turned into a string so that the texts are compared and not two pointers. Any
    // other name takes the Python branch, which is how "expat" gets there although no program of
    // that name is started.
    if (std::string(tool) == "xmllint") {
        // A missing program ends the shell with status 3, which is read below as "no verdicts" and
        // not as a row of refusals.
        command = "command -v xmllint >/dev/null || exit 3; for f in";
        for (const std::string& p : paths) command += " '" + p + "'";
        // The if turns xmllint's exit status into a digit, so a refused file does not become the
        // status of the whole command: the loop ends with the status of its last printf. --noout
        // keeps the parsed document out of the output, where it would mix with the digits, and
        // --nonet stops the parser from fetching anything over the network.
        command += "; do if xmllint --noout --nonet \"$f\" 2>/dev/null; then printf 1; else printf 0; fi; done";
    } else {
        // The script travels in single quotes, so it may use double quotes only. Its line breaks
        // and leading blanks are Python's own block structure and must survive any reformatting of
        // these literals. The namespace separator turns on expat's namespace processing, without
        // which an unbound prefix would be taken. The True passed to Parse marks the end of the
        // input; without it a document cut short would raise no error.
        command = "command -v python3 >/dev/null || exit 3; python3 -c 'import sys, xml.parsers.expat as e\n"
                  "def ok(f):\n try:\n  e.ParserCreate(namespace_separator=\" \").Parse(open(f, \"rb\").read(), True); return \"1\"\n"
                  " except Exception: return \"0\"\n"
                  "sys.stdout.write(\"\".join(ok(f) for f in sys.argv[1:]))'";
        // These become sys.argv[1:], as sys.argv[0] is "-c" when the script comes from the command
        // line.
        for (const std::string& p : paths) command += " '" + p + "'";
    }
    // The redirection truncates the file on each run, so one output path can serve several calls
    // as long as each result is read before the next call starts.
    command += " >'" + out + "'";
    // Any status but 0 means there is nothing to rely on: the program is missing, or the run broke
    // off.
    if (std::system(command.c_str()) != 0) return {};
    std::string v = kestrix::test::ReadFile(out);
    // Callers use the position of a digit as an index into the case table, so a text with too few
    // or too many digits is worth nothing and is turned into the empty answer too.
    return v.size() == paths.size() ? v : std::string();
}
#endif

}  // namespace

// Runs the table inside OnEveryVectorPath, so both the verdict and the exact wording must come out
// alike on each run of the lambda. A path that finds the right fault but names it differently
// fails here as well.
TEST(WellFormed, WhatAStandardParserRefusesIsRefused) {
    kestrix::test::OnEveryVectorPath([] {
        for (const Case& c : kRefused) {
            SCOPED_TRACE(c.name);
            // A new document for each case, so that the check for an empty tree below speaks of
            // this load and not of one before it.
            pugi::xml_document doc;
            LoadResult r = LoadXmlBytes(c.bytes, doc);
            EXPECT_FALSE(r.ok);
            // The whole text is compared, so rewording a message in the loader means changing the
            // table with it. For "<r>&#;</r>" the loader must say "not well-formed: a malformed
            // character reference".
            EXPECT_EQ(r.reason, "not well-formed: " + c.reason);
            // A refused load must leave no nodes at all, not the part of the tree that came before
            // the fault.
            EXPECT_FALSE(doc.first_child());
        }
    });
}

// Guards against a check that is too strict, which the table of faults cannot show. Each document
// comes close to something refused: "]]>" is a fault in text, for example, but allowed in an
// attribute value.
TEST(WellFormed, LookalikesOfTheFaultsLoad) {
    kestrix::test::OnEveryVectorPath([] {
        for (const Case& c : kAccepted) {
            SCOPED_TRACE(c.name);
            pugi::xml_document doc;
            LoadResult r = LoadXmlBytes(c.bytes, doc);
            // The reason is printed when the load fails, which tells at once which rule wrongly
            // caught the lookalike.
            EXPECT_TRUE(r.ok) << r.reason;
        }
    });
}

// Everything accepted here the standard parsers accept; of what is refused here they refuse
// all but what they read differently from us (listed).
TEST(WellFormed, StandardParsersAgree) {
#if defined(_WIN32)
    // Verdicts is not compiled on this platform, so the rest of the test has to be left out by the
    // preprocessor as well; a skip at run time would still need the function to exist.
    GTEST_SKIP() << "xmllint and python3 are looked for on POSIX only";
#else
    // Must live as long as the loops over the tools, which read the files in it and write their
    // output there.
    kestrix::test::TempDir dir;
    std::vector<std::string> accepted, refused;
    for (const Case& c : kAccepted) {
        // The name is made from the size before the new entry goes in, so the files are a0.xml,
        // a1.xml and so on. Entry k of the list, file k, case k of the table and digit k of a
        // verdict therefore belong together; skipping a case here would shift every name after it.
        accepted.push_back(dir.path("a" + std::to_string(accepted.size()) + ".xml"));
        kestrix::test::WriteFile(accepted.back(), c.bytes);
    }
    for (const Case& c : kRefused) {
        // The letter r keeps these files apart from the accepted ones, as both sets lie in one
        // folder.
        refused.push_back(dir.path("r" + std::to_string(refused.size()) + ".xml"));
        kestrix::test::WriteFile(refused.back(), c.bytes);
    }
    // Becomes true once one of the tools has judged the accepted documents. It separates a test
    // that compared something from one that had nothing to compare with.
    bool any = false;
    for (const char* tool : {"xmllint", "expat"}) {
        SCOPED_TRACE(tool);
        const std::string yes = Verdicts(tool, accepted, dir.path("out"));
        // The list of accepted documents is never empty, so an empty text can only mean that the
        // tool gave no usable answer. The other tool is still tried.
        if (yes.empty()) continue;
        any = true;
        // The strict half of the comparison: one '0' here means that this loader takes a file
        // another parser would refuse.
        for (std::size_t k = 0; k < yes.size(); ++k) EXPECT_EQ(yes[k], '1') << kAccepted[k].name;
        // The other half is reported and not asserted, since some documents are refused here
        // although they are well-formed. The attribute default in "<!ATTLIST r a CDATA \"d\">" is
        // one: a standard parser takes it and adds the attribute.
        const std::string no = Verdicts(tool, refused, dir.path("out"));
        // Each '0' is one refusal, so counting them gives the total. std::count returns a signed
        // type, while %zu needs a std::size_t, hence the cast.
        std::printf("%s refuses %zu of the %zu documents refused here; it takes:\n", tool,
                    static_cast<std::size_t>(std::count(no.begin(), no.end(), '0')), refused.size());
        for (std::size_t k = 0; k < no.size(); ++k)
            if (no[k] == '1') std::printf("  %s\n", kRefused[k].name);
    }
    // Without any tool the loops assert nothing, and the test would pass as if the parsers had
    // agreed. A skip keeps that visible in the results.
    if (!any) GTEST_SKIP() << "neither xmllint nor python3 is here";
#endif
}

// Files written before column names were kept to what every parser takes hold names only the
// fifth edition allows ("数量（台）"): they still load.
TEST(WellFormed, NamesOnlyTheFifthEditionAllowsStillLoad) {
    // The names are spelled as UTF-8 bytes in escapes, so the test does not depend on how the
    // compiler reads non-ASCII characters in this source file.
    pugi::xml_document doc;
    LoadResult r = LoadXmlBytes("<r \xE6\x95\xB0\xE9\x87\x8F\xEF\xBC\x88\xE5\x8F\xB0\xEF\xBC\x89=\"5\" \xE3\x90\x80=\"\"/>", doc);
    // An ASSERT, because the next line looks into the tree, which is empty after a refused load.
    ASSERT_TRUE(r.ok) << r.reason;
    // The name must come back byte for byte: taking the file but changing the name would lose the
    // column it stands for.
    EXPECT_STREQ(doc.document_element().first_attribute().name(), "\xE6\x95\xB0\xE9\x87\x8F\xEF\xBC\x88\xE5\x8F\xB0\xEF\xBC\x89");
}

// A text well-formed but for its references to entities its document type declaration
// declares is told apart from a broken one, at its first such reference, by both passes;
// a fault anywhere else makes it a broken one still.
TEST(WellFormed, ReferencesToDeclaredEntitiesAreACauseOfTheirOwn) {
    using kestrix::detail::CheckWellFormed;
    using kestrix::detail::CheckWellFormedByBytes;
    // Filler for the case "far into the root". The 300 rows have 17 fixed bytes each and 790
    // digits between them, which puts 5890 bytes between the root's start tag and the first
    // reference.
    std::string rows;
    for (int i = 0; i < 300; ++i) rows += "<row a=\"" + std::to_string(i) + "\" b=\"x\"/>";
    // Declares one internal entity, co, and one external, ext, so that both kinds can be referred
    // to. The value of co is two characters of three bytes each, which makes the expected columns
    // show whether characters or bytes are counted.
    const std::string doctype = "<!DOCTYPE r [<!ENTITY co \"\xE8\xAE\xBE\xE8\xAE\xA1\"><!ENTITY ext SYSTEM \"e.txt\">]>";
    // Here reason is the full text, unlike in the tables above, because a reference to a declared
    // entity is reported without the "not well-formed: " in front.
    struct Entity {
        const char* name;
        std::string bytes;
        std::string reason;
        // Both count from 1, and columns count characters. The doctype has 60 of them in 64 bytes
        // and "<r owner=\"" has 10, so the "&" of the first case is at column 71; counted in bytes
        // it would be 75. A 0 means that the place is not checked for that case.
        int line, column;
    } cases[] = {
        {"in an attribute", doctype + "<r owner=\"&co;\"/>", "refers to a declared entity: &co;", 1, 71},
        {"in text, after a line", doctype + "\n<r>a &co; b</r>", "refers to a declared entity: &co;", 2, 6},
        {"an external parsed one", doctype + "<r>&ext;</r>", "refers to a declared entity: &ext;", 1, 64},
        {"the first of two, far into the root", doctype + "<r>" + rows + "<s v=\"&ext;\">&co;</s></r>",
         "refers to a declared entity: &ext;", 1, 0},
        {"and a fault after it", doctype + "<r owner=\"&co;\"><a></r>",
         "not well-formed: an end tag does not match its start tag", 0, 0},
        {"an undeclared one beside it", doctype + "<r owner=\"&co;\">&nbsp;</r>",
         "not well-formed: a reference to the entity \"nbsp\"" + kDeclared, 0, 0},
    };
    for (const Entity& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        const LoadResult r = LoadXmlBytes(c.bytes, doc);
        EXPECT_FALSE(r.ok);
        // This cause of refusal leaves the document as empty as any other fault does.
        EXPECT_FALSE(doc.first_child());
        // The last two cases also hold a reference to the declared co, and it comes first in the
        // file. The later fault must win all the same, so the reference may not be reported until
        // the rest has been read.
        EXPECT_EQ(r.reason, c.reason);
        if (c.line > 0) {
            EXPECT_EQ(r.line, c.line);
        }
        if (c.column > 0) {
            EXPECT_EQ(r.column, c.column);
        }
        // Receive the reasons of the two passes. Both must agree on the return value and on the
        // text, so a change to one pass has to be made in the other too.
        std::string masked, bytes;
        EXPECT_EQ(CheckWellFormed(c.bytes, 256, masked), CheckWellFormedByBytes(c.bytes, 256, bytes));
        EXPECT_EQ(masked, bytes);
    }
}
