// Names and encodings as a namespace-aware reader takes them: each case of the table was
// judged by libxml2 (xmllint) and by expat with namespaces (Python's xml.parsers.expat), and
// the table holds their verdicts beside the library's. What the library accepts, both of them
// accept, but for names that only the fifth edition of XML 1.0 allows (libxml2 reads those,
// expat does not); the library refuses some that both accept: a byte order mark that the
// declaration contradicts, and UTF-16 without one.
#include "dom/load.h"

#include <gtest/gtest.h>

#include <string>

using kestrix::detail::LoadResult;
using kestrix::detail::LoadXmlBytes;

namespace {

// One row of the table: a text as raw bytes, what two other readers make of it, and what the
// library must say. Rows are filled by position, so the order of the fields is part of the table:
// libxml2 and expat are both bool and stand side by side, and swapping them still compiles.
struct Judged {
    // Shown in the trace of a failure, but also read by the test: a name that holds the words
    // "fifth edition" excuses the row from the demand that expat reads it. Renaming a row can
    // therefore change whether it passes.
    const char* name;
    // Built from a literal and an explicit byte count, because the UTF-16 and UTF-32 texts hold
    // zero bytes, and a string made from the pointer alone would end at the first one. The count
    // must match the literal: the UTF-16LE text declared UTF-16 has 43 characters, so 2 bytes of
    // mark and 43 * 2 of text make 88. A smaller count cuts the text short, a larger one takes in
    // bytes that do not belong to it. Outside ASCII count bytes, not characters: \xC8\xA1 is one
    // character and two bytes.
    std::string bytes;
    // A recorded verdict: the test does not run xmllint. It must be true in each row that the
    // library reads; in a row that the library refuses it is a record only, and may be true as
    // well, as for the UTF-8 mark with ISO-8859-1 declared.
    bool libxml2;        // xmllint reads it without an error
    // Recorded like the one before it. False beside an empty reason is accepted just for the rows
    // whose name speaks of the fifth edition.
    bool expat;          // expat with namespaces reads it
    // It decides the expected outcome as well as the words: empty means that the load must
    // succeed. Write "" in such a row rather than leaving the field out, since an omitted pointer
    // would be null and the test makes a std::string from it.
    const char* reason;  // the library's, without "not well-formed: "; empty when it reads the file
};

// Literals are split where a letter from a to f or a digit follows \x00, because a hex escape
// takes in every hex digit after it: "\x00" "e" is a zero byte and an e, while "\x00e" would be
// the single byte 0x0E. Several rows work as pairs. With p and q both bound to "u", p:x and q:x
// are one attribute given twice, and the next row writes the second binding as &#117;, which is
// also u, so names must be compared after references are resolved. A plain x beside p:x is no
// duplicate, since a default namespace never applies to attributes.
const Judged kJudged[] = {
    {"unbound element prefix", std::string("<p:a/>", 6), false, false, "the prefix \"p\" is not bound to a namespace"},
    {"unbound attribute prefix", std::string("<a p:x=\"1\"/>", 12), false, false, "the prefix \"p\" is not bound to a namespace"},
    {"two colons in an element name", std::string("<a:b:c xmlns:a=\"u\"/>", 20), false, false, "the name \"a:b:c\" is not a qualified name (one colon at most, between a prefix and a local name)"},
    {"two colons in an attribute name", std::string("<a xmlns:a=\"u\" a:b:c=\"1\"/>", 26), false, false, "the name \"a:b:c\" is not a qualified name (one colon at most, between a prefix and a local name)"},
    {"prefix bound to the empty name", std::string("<a xmlns:p=\"\"/>", 15), false, false, "the prefix \"p\" is bound to an empty namespace name"},
    {"xml prefix bound elsewhere", std::string("<a xmlns:xml=\"http://example.com/\"/>", 36), false, false, "the prefix \"xml\" is bound to another namespace name than its own"},
    {"xml prefix bound to its own name", std::string("<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>", 53), true, true, ""},
    {"another prefix bound to the xml name", std::string("<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", 51), false, false, "the prefix \"p\" is bound to the namespace name of \"xml\""},
    {"xmlns prefix declared", std::string("<a xmlns:xmlns=\"u\"/>", 20), false, false, "the prefix \"xmlns\" is declared"},
    {"a prefix bound to the xmlns name", std::string("<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", 44), false, false, "the prefix \"p\" is bound to the namespace name of \"xmlns\""},
    {"default namespace is the xml name", std::string("<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>", 49), false, false, "the default namespace is bound to the namespace name of \"xml\""},
    {"default namespace is the xmlns name", std::string("<a xmlns=\"http://www.w3.org/2000/xmlns/\"/>", 42), false, false, "the default namespace is bound to the namespace name of \"xmlns\""},
    {"two attributes one after binding", std::string("<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", 44), false, false, "attribute \"x\" of namespace \"u\" appears twice on element \"a\""},
    {"two attributes one after binding, by reference", std::string("<a xmlns:p=\"u\" xmlns:q=\"&#117;\" p:x=\"1\" q:x=\"2\"/>", 49), false, false, "attribute \"x\" of namespace \"u\" appears twice on element \"a\""},
    {"prefixed and plain attribute of one local name", std::string("<a xmlns:p=\"u\" p:x=\"1\" x=\"2\"/>", 30), true, true, ""},
    {"bound prefixes", std::string("<p:a xmlns:p=\"u\"><p:b p:c=\"1\"/></p:a>", 37), true, true, ""},
    {"xml prefix used unbound", std::string("<a xml:lang=\"en\" xml:space=\"preserve\"/>", 39), true, true, ""},
    {"empty prefix", std::string("<:a/>", 5), false, false, "the name \":a\" is not a qualified name (one colon at most, between a prefix and a local name)"},
    {"empty local name", std::string("<a: xmlns:a=\"u\"/>", 17), false, false, "the name \"a:\" is not a qualified name (one colon at most, between a prefix and a local name)"},
    {"element with the xmlns prefix", std::string("<xmlns:a/>", 10), false, false, "the prefix \"xmlns\" is not bound to a namespace"},
    {"prefix out of scope", std::string("<a><p:b xmlns:p=\"u\"/><p:c/></a>", 31), false, false, "the prefix \"p\" is not bound to a namespace"},
    {"prefix bound again below", std::string("<a xmlns:p=\"u\"><b xmlns:p=\"v\" p:x=\"1\"/></a>", 43), true, true, ""},
    {"default namespace undeclared", std::string("<a xmlns=\"u\"><b xmlns=\"\"/></a>", 30), true, true, ""},
    {"processing instruction target with a colon", std::string("<?a:b x?><a/>", 13), false, false, "the processing instruction target \"a:b\" holds a colon"},
    {"entity declared with a colon", std::string("<!DOCTYPE a [<!ENTITY a:b \"x\">]><a/>", 36), false, false, "the entity name \"a:b\" holds a colon"},
    {"doctype naming a prefixed root", std::string("<!DOCTYPE p:a><p:a xmlns:p=\"u\"/>", 32), true, true, ""},
    {"element named xmlns", std::string("<xmlns/>", 8), true, true, ""},
    {"prefix case differs", std::string("<a xmlns:P=\"u\"><p:b/></a>", 25), false, false, "the prefix \"p\" is not bound to a namespace"},
    {"end tag with a prefix", std::string("<p:a xmlns:p=\"u\"></p:a>", 23), true, true, ""},
    {"binding to a relative name", std::string("<a xmlns:p=\"rel\"/>", 18), true, true, ""},
    {"element declared with two colons", std::string("<!DOCTYPE a [<!ELEMENT a:b:c EMPTY>]><a/>", 41), true, false, "the name \"a:b:c\" is not a qualified name (one colon at most, between a prefix and a local name)"},
    {"attribute-list of a prefixed attribute", std::string("<!DOCTYPE a [<!ATTLIST a p:x CDATA #IMPLIED>]><a xmlns:p=\"u\" p:x=\"1\"/>", 70), true, true, ""},
    {"notation with a colon", std::string("<!DOCTYPE a [<!NOTATION n:m SYSTEM \"x\">]><a/>", 45), false, false, "the notation name \"n:m\" holds a colon"},
    {"name only the fifth edition allows", std::string("<a\xC8\xA1/>", 6), true, false, ""},
    {"prefix only the fifth edition allows", std::string("<\xC8\xA1:a xmlns:\xC8\xA1=\"u\"/>", 20), true, false, ""},
    {"UTF-8 mark, declared UTF-8", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 45), true, true, ""},
    {"UTF-8 mark, declared utf-8", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", 45), true, true, ""},
    {"UTF-8 mark, declared GBK", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", 43), true, false, "the byte order mark (UTF-8) contradicts the declared encoding \"GBK\""},
    {"UTF-8 mark, declared ISO-8859-1", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 50), true, true, "the byte order mark (UTF-8) contradicts the declared encoding \"ISO-8859-1\""},
    {"UTF-8 mark, declared US-ASCII", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>", 48), true, true, "the byte order mark (UTF-8) contradicts the declared encoding \"US-ASCII\""},
    {"UTF-8 mark, declared UTF-16", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 46), false, false, "the byte order mark (UTF-8) contradicts the declared encoding \"UTF-16\""},
    {"UTF-8 mark, an encoding nobody knows", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"x-nothing\"?><a/>", 49), false, false, "the byte order mark (UTF-8) contradicts the declared encoding \"x-nothing\""},
    {"UTF-16LE mark, declared UTF-16", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "1\x00" "6\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 88), true, true, ""},
    {"UTF-16BE mark, declared UTF-16", std::string("\xFE\xFF\x00<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "1\x00" "6\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>", 88), true, true, ""},
    {"UTF-16LE mark, no encoding declared", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 52), true, true, ""},
    {"UTF-16LE mark, declared UTF-16LE", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "1\x00" "6\x00L\x00" "E\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 92), true, true, ""},
    {"UTF-16LE mark, declared UTF-8", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "8\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 86), true, false, "the byte order mark (UTF-16LE) contradicts the declared encoding \"UTF-8\""},
    {"UTF-16LE mark, declared ISO-8859-1", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00I\x00S\x00O\x00-\x00" "8\x00" "8\x00" "5\x00" "9\x00-\x00" "1\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 96), false, false, "the byte order mark (UTF-16LE) contradicts the declared encoding \"ISO-8859-1\""},
    {"UTF-16LE mark, an encoding nobody knows", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00x\x00-\x00n\x00o\x00t\x00h\x00i\x00n\x00g\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 94), false, false, "the byte order mark (UTF-16LE) contradicts the declared encoding \"x-nothing\""},
    {"UTF-16LE mark, declared UTF-16BE", std::string("\xFF\xFE<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "1\x00" "6\x00" "B\x00" "E\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 92), true, false, "the byte order mark (UTF-16LE) contradicts the declared encoding \"UTF-16BE\""},
    {"UTF-32LE mark", std::string("\xFF\xFE\x00\x00<\x00\x00\x00?\x00\x00\x00x\x00\x00\x00m\x00\x00\x00l\x00\x00\x00 \x00\x00\x00v\x00\x00\x00" "e\x00\x00\x00r\x00\x00\x00s\x00\x00\x00i\x00\x00\x00o\x00\x00\x00n\x00\x00\x00=\x00\x00\x00\"\x00\x00\x00" "1\x00\x00\x00.\x00\x00\x00" "0\x00\x00\x00\"\x00\x00\x00?\x00\x00\x00>\x00\x00\x00<\x00\x00\x00" "a\x00\x00\x00/\x00\x00\x00>\x00\x00\x00", 104), false, false, "UTF-32, which other XML readers do not read, is not read"},
    {"UTF-32BE mark", std::string("\x00\x00\xFE\xFF\x00\x00\x00<\x00\x00\x00?\x00\x00\x00x\x00\x00\x00m\x00\x00\x00l\x00\x00\x00 \x00\x00\x00v\x00\x00\x00" "e\x00\x00\x00r\x00\x00\x00s\x00\x00\x00i\x00\x00\x00o\x00\x00\x00n\x00\x00\x00=\x00\x00\x00\"\x00\x00\x00" "1\x00\x00\x00.\x00\x00\x00" "0\x00\x00\x00\"\x00\x00\x00?\x00\x00\x00>\x00\x00\x00<\x00\x00\x00" "a\x00\x00\x00/\x00\x00\x00>", 104), false, false, "UTF-32, which other XML readers do not read, is not read"},
    {"UTF-32BE without a mark", std::string("\x00\x00\x00<\x00\x00\x00?\x00\x00\x00x\x00\x00\x00m\x00\x00\x00l\x00\x00\x00 \x00\x00\x00v\x00\x00\x00" "e\x00\x00\x00r\x00\x00\x00s\x00\x00\x00i\x00\x00\x00o\x00\x00\x00n\x00\x00\x00=\x00\x00\x00\"\x00\x00\x00" "1\x00\x00\x00.\x00\x00\x00" "0\x00\x00\x00\"\x00\x00\x00?\x00\x00\x00>\x00\x00\x00<\x00\x00\x00" "a\x00\x00\x00/\x00\x00\x00>", 100), true, false, "UTF-32, which other XML readers do not read, is not read"},
    {"UTF-32LE without a mark", std::string("<\x00\x00\x00?\x00\x00\x00x\x00\x00\x00m\x00\x00\x00l\x00\x00\x00 \x00\x00\x00v\x00\x00\x00" "e\x00\x00\x00r\x00\x00\x00s\x00\x00\x00i\x00\x00\x00o\x00\x00\x00n\x00\x00\x00=\x00\x00\x00\"\x00\x00\x00" "1\x00\x00\x00.\x00\x00\x00" "0\x00\x00\x00\"\x00\x00\x00?\x00\x00\x00>\x00\x00\x00<\x00\x00\x00" "a\x00\x00\x00/\x00\x00\x00>\x00\x00\x00", 100), false, false, "UTF-32, which other XML readers do not read, is not read"},
    {"declared UTF-32, ASCII bytes", std::string("<?xml version=\"1.0\" encoding=\"UTF-32\"?><a/>", 43), false, false, "UTF-32, which other XML readers do not read, is not read"},
    {"UTF-16LE without a mark, declared UTF-16LE", std::string("<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00" "0\x00\"\x00 \x00" "e\x00n\x00" "c\x00o\x00" "d\x00i\x00n\x00g\x00=\x00\"\x00U\x00T\x00" "F\x00-\x00" "1\x00" "6\x00L\x00" "E\x00\"\x00?\x00>\x00<\x00" "a\x00/\x00>\x00", 90), true, true, "UTF-16 without a byte order mark"},
};

}  // namespace

// Loads each row and compares the outcome and the exact words of the reason, so rewording a
// message in the library means changing the table too. The place of the fault and the state of the
// document are not compared here; ExpectRefused in refused.h does that for its own cases. The
// checks are EXPECT and not ASSERT, so one failing row does not keep the later ones from being
// tried.
TEST(NamespacesAndEncodings, TheLibraryRefusesWhatANamespaceAwareReaderRefuses) {
    for (const Judged& c : kJudged) {
        // All rows run inside one test, so without the name in the trace a failure would not tell
        // which text caused it.
        SCOPED_TRACE(c.name);
        // A new document for each row, so that nothing loaded from one text can affect the next.
        pugi::xml_document doc;
        // The bytes go in as they stand, byte order mark included: finding the encoding is part of
        // what is tested. The UTF-32LE mark FF FE 00 00, for instance, begins with the two bytes
        // of the UTF-16LE mark, and that row expects the answer about UTF-32.
        const LoadResult r = LoadXmlBytes(c.bytes, doc);
        // A std::string, because a literal and a const char* cannot be joined with + further down.
        const std::string reason = c.reason;
        // Holds in both directions: a row with a reason must be refused, and a row without one
        // must be read.
        EXPECT_EQ(r.ok, reason.empty());
        // The table leaves out the prefix that all its refusals share, so it is put back here: the
        // row "prefix case differs" expects: not well-formed: the prefix "p" is not bound to a
        // namespace. A text that was read must leave the reason empty.
        EXPECT_EQ(r.reason, reason.empty() ? "" : "not well-formed: " + reason);
        // This asks what the library did, not what the row expects. If it began to read a text
        // that it should refuse, the check of r.ok above would fail, and the ones below would add
        // whether the other readers refuse that text too. The comparison goes one way: a refusal
        // by the library is not held against the verdicts of the others.
        if (r.ok) {
            // No row is excused from this one: the fifth edition names are marked as read by
            // libxml2 as well.
            EXPECT_TRUE(c.libxml2) << "read here, refused by libxml2";
            // The bytes C8 A1 in those two rows are U+0221 (0x08 * 64 + 0x21), a letter that the
            // fifth edition allows in names and the earlier ones do not. The words are searched
            // for exactly as written, at any place in the name.
            const bool fifthEditionOnly = std::string(c.name).find("fifth edition") != std::string::npos;
            // For "name only the fifth edition allows" expat is false and the words are found, so
            // the row passes; any other text that is read here needs expat to be true.
            EXPECT_TRUE(c.expat || fifthEditionOnly) << "read here, refused by expat";
        }
    }
}
