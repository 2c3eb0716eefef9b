// Encodings of XML files: what the bytes of a file turn into before parsing.
#include "dom/encoding.h"
#include "dom/load.h"
#include "dom/transcode.h"
#include "dom/refused.h"

#include <gtest/gtest.h>

#include <string>

using kestrix::detail::DecodesAllOfGb18030;
using kestrix::detail::DecodeToUtf8;
using kestrix::detail::LoadResult;
using kestrix::detail::LoadXmlBytes;
using kestrix::test::ExpectRefused;
using kestrix::test::Refused;

namespace {

// Writes each code unit of s as two bytes behind a byte order mark. A character beyond U+FFFF is
// already a surrogate pair in s, so it comes out as two units, four bytes. Nothing is checked
// here: the tests append lone surrogates and odd bytes to the result themselves.
std::string Utf16(std::u16string_view s, bool bigEndian) {
    // Neither mark holds a zero byte, so plain literals are enough here; the UTF-32 marks below
    // need an explicit length.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : s) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two chars, so a zero byte is kept: '<' (U+003C)
        // becomes 3C 00 in little-endian order and 00 3C in big-endian order.
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// The UTF-32 counterpart of Utf16, four bytes to a character. The mark is always written; a case
// that wants the text without it cuts it off with substr(4).
std::string Utf32(std::u32string_view s, bool bigEndian) {
    // The length 4 is needed because the marks contain zero bytes. Built from the bare literal,
    // the big-endian mark would be an empty string and the little-endian one only FF FE, which is
    // the UTF-16LE mark.
    std::string out = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    for (char32_t u : s) {
        // b holds the most significant byte first, so big-endian output takes it as it stands and
        // little-endian output takes it backwards: U+4E2D is 00 00 4E 2D or 2D 4E 00 00.
        char b[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>(u & 0xFF)};
        out += bigEndian ? std::string{b[0], b[1], b[2], b[3]} : std::string{b[3], b[2], b[1], b[0]};
    }
    return out;
}

// "中文镕": 镕 is in GBK but not in GB2312, as real "GB2312" files have such characters.
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87\xE9\x95\x95";
// Three characters of two bytes each. The last trail byte, 0x46, is also the ASCII letter F, so a
// decoder that does not take the bytes in pairs gets this text wrong.
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4\xE9\x46";
// 𠀀 (U+20000) takes four bytes in GB18030.
const std::string kExtB = "\xF0\xA0\x80\x80";
// The second and fourth bytes of a four-byte character lie in the range of the ASCII digits (0x32
// and 0x36 here), which GBK does not allow as trail bytes.
const std::string kExtBGb18030 = "\x95\x32\x82\x36";
const std::string kEuro = "\xE2\x82\xAC";

// The reason is the same whether UTF-32 is recognised by its mark, by its zero bytes without a
// mark or by the declared name, and also when the text holds a value that is not a character.
const std::string kNoUtf32 = "not well-formed: UTF-32, which other XML readers do not read, is not read";

std::string Declared(const std::string& encoding, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><r>" + body + "</r>";
}

}  // namespace

// A byte order mark is dropped from the output, but a declaration is kept exactly as written: the
// text of a GBK file comes out as UTF-8 and still says encoding="GBK". That is why the expected
// values repeat the declared name in its original spelling.
TEST(DecodeToUtf8, EveryEncodingGivesTheSameUtf8) {
    const std::string plain = "<r>" + kChinese + "</r>";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expect;
        bool fourByteGb18030 = false;  // needs more of GB18030 than GBK
    } cases[] = {
        {"UTF-8 without BOM or declaration", plain, plain},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + plain, plain},
        {"UTF-8 declared", Declared("UTF-8", kChinese), Declared("UTF-8", kChinese)},
        {"utf8 declared", Declared("utf8", kChinese), Declared("utf8", kChinese)},
        {"declaration without encoding", "<?xml version='1.0'?>" + plain, "<?xml version='1.0'?>" + plain},
        {"UTF-16LE with BOM", Utf16(u"<r>中文镕</r>", false), plain},
        {"UTF-16BE with BOM", Utf16(u"<r>中文镕</r>", true), plain},
        {"UTF-16LE with BOM, a surrogate pair", Utf16(u"<r>\U00020000</r>", false), "<r>" + kExtB + "</r>"},
        {"UTF-8 BOM, UTF-8 declared", "\xEF\xBB\xBF" + Declared("utf-8", kChinese), Declared("utf-8", kChinese)},
        {"UTF-16LE BOM, UTF-16 declared", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", false),
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"},
        {"UTF-16BE BOM, UTF-16BE declared", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r/>", true),
         "<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r/>"},
        {"GB2312 declared", Declared("GB2312", kChineseGbk), Declared("GB2312", kChinese)},
        {"gb2312 declared", Declared("gb2312", kChineseGbk), Declared("gb2312", kChinese)},
        {"GBK declared", Declared("GBK", kChineseGbk), Declared("GBK", kChinese)},
        {"CP936 declared", Declared("CP936", kChineseGbk), Declared("CP936", kChinese)},
        {"GB18030 declared", Declared("GB18030", kChineseGbk + kExtBGb18030), Declared("GB18030", kChinese + kExtB), true},
        {"GBK declared, a four-byte GB18030 character", Declared("GBK", kExtBGb18030), Declared("GBK", kExtB), true},
        // Code page 936 has the euro sign at 0x80, where GB18030 has no single byte.
        {"GB2312 declared, the euro sign", Declared("GB2312", "\x80" "5"), Declared("GB2312", kEuro + "5")},
        {"GBK declared, the euro sign", Declared("GBK", kChineseGbk + "\x80"), Declared("GBK", kChinese + kEuro)},
        {"CP936 declared, the euro sign beside a four-byte character", Declared("cp936", "\x80" + kExtBGb18030 + "\x80"),
         Declared("cp936", kEuro + kExtB + kEuro), true},
        {"ISO-8859-1 declared (through iconv)", Declared("ISO-8859-1", "caf\xE9"), Declared("ISO-8859-1", "caf\xC3\xA9")},
        {"declaration in single quotes, spaces around =",
         "<?xml version='1.0' encoding = 'GBK' ?><r>" + kChineseGbk + "</r>",
         "<?xml version='1.0' encoding = 'GBK' ?><r>" + kChinese + "</r>"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out just the marked cases on a system that lacks the four-byte characters; the
        // rest of the table still runs.
        if (c.fourByteGb18030 && !DecodesAllOfGb18030()) continue;  // see the next test
        // Declared inside the loop so that no case sees the output or reason of the one before.
        std::string out, reason;
        EXPECT_TRUE(DecodeToUtf8(c.bytes, out, reason)) << reason;
        EXPECT_EQ(out, c.expect);
        // A successful decode must leave no reason behind.
        EXPECT_EQ(reason, "");
    }
}

// A Windows without code page 54936 (wine) decodes GB18030 only as far as GBK: its
// four-byte characters are refused there as bytes not valid, with the text before them.
TEST(DecodeToUtf8, FourByteGb18030IsRefusedWhereOnlyGbkIsThere) {
    // The opposite condition to the skip in the test above, so a system runs either the four-byte
    // cases there or this refusal.
    if (DecodesAllOfGb18030()) GTEST_SKIP() << "this system decodes all of GB18030";
    std::string out, reason;
    EXPECT_FALSE(DecodeToUtf8(Declared("GB18030", kChineseGbk + kExtBGb18030), out, reason));
    EXPECT_EQ(reason, "not well-formed: bytes not valid in GB18030");
    // The three two-byte characters are kept and the output stops right before the four-byte one,
    // so the end tag is missing too.
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"GB18030\"?><r>" + kChinese);
}

// There are two kinds of refusal. Bytes that break off inside the text leave in out what was
// decoded before them, without the byte order mark. A file refused for its encoding as a whole
// (UTF-32, a mark against the declaration, an unknown name) leaves out empty. In the case of the
// GBK lead byte, 0xD6 is followed by the '<' of the end tag, 0x3C, which is no valid trail byte,
// so the text ends after "<r>".
TEST(DecodeToUtf8, BytesNotValidInTheirEncodingAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        // The encoding named is the one the bytes were decoded as, which can differ from the
        // declared one: a fault in a file declared GBK is reported as GB18030. The byte 0x80 still
        // tells the two apart, being the euro sign under GBK and a fault under GB18030.
        std::string reason;
        std::string decodedBefore;  // what out holds: the text before the fault
    } cases[] = {
        {"overlong UTF-8", "<r>\xC0\xAF</r>", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"overlong three-byte UTF-8", "<r>\xE0\x80\xAF</r>", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"UTF-8 surrogate", "<r>a\xED\xA0\x80</r>", "not well-formed: bytes not valid in UTF-8", "<r>a"},
        {"UTF-8 above U+10FFFF", "<r>\xF4\x90\x80\x80</r>", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"UTF-8 cut short", "<r>\xE4\xB8", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"UTF-8 lone continuation byte", "<r>\x80</r>", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"GBK bytes in a file without declaration", "<r>" + kChineseGbk + "</r>",
         "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"UTF-8 BOM, then not UTF-8", "\xEF\xBB\xBF<r>\xFF</r>", "not well-formed: bytes not valid in UTF-8", "<r>"},
        {"GBK lead byte without trail", Declared("GBK", "\xD6"), "not well-formed: bytes not valid in GB18030",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><r>"},
        {"GB18030 byte 0xFF", Declared("GB18030", "a\xFF"), "not well-formed: bytes not valid in GB18030",
         "<?xml version=\"1.0\" encoding=\"GB18030\"?><r>a"},
        {"GBK byte 0xFF after the euro sign", Declared("GBK", "\x80\xFF"), "not well-formed: bytes not valid in GB18030",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><r>" + kEuro},
        {"GB18030 declared, the byte 0x80", Declared("GB18030", "a\x80"), "not well-formed: bytes not valid in GB18030",
         "<?xml version=\"1.0\" encoding=\"GB18030\"?><r>a"},
        {"ASCII declared, a byte above 0x7F", Declared("US-ASCII", "\xE9"), "not well-formed: bytes not valid in US-ASCII",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>"},
        {"UTF-16LE lone high surrogate", Utf16(u"<r>", false) + std::string("\x00\xD8<\x00", 4), "not well-formed: bytes not valid in UTF-16LE",
         "<r>"},
        {"UTF-16BE lone low surrogate", Utf16(u"<r>", true) + std::string("\xDC\x00", 2), "not well-formed: bytes not valid in UTF-16BE",
         "<r>"},
        {"UTF-16LE odd length", Utf16(u"<r/>", false) + "x", "not well-formed: bytes not valid in UTF-16LE", "<r/>"},
        // Other readers read no UTF-32, nor a file whose mark and declaration disagree.
        {"UTF-32LE with BOM", Utf32(U"<r>中文镕\U00020000</r>", false), kNoUtf32, ""},
        {"UTF-32BE with BOM", Utf32(U"<r>中文镕\U00020000</r>", true), kNoUtf32, ""},
        {"UTF-32LE surrogate", Utf32(U"<r>", false) + std::string("\x00\xD8\x00\x00", 4), kNoUtf32, ""},
        {"UTF-32BE above U+10FFFF", Utf32(U"<r>", true) + std::string("\x00\x11\x00\x00", 4), kNoUtf32, ""},
        {"UTF-32BE without BOM", Utf32(U"<r/>", true).substr(4), kNoUtf32, ""},
        {"UTF-32LE without BOM", Utf32(U"<r/>", false).substr(4), kNoUtf32, ""},
        {"UTF-32 declared", Declared("UTF-32", "x"), kNoUtf32, ""},
        {"UTF-8 BOM, GBK declared", "\xEF\xBB\xBF" + Declared("GBK", kChinese),
         "not well-formed: the byte order mark (UTF-8) contradicts the declared encoding \"GBK\"", ""},
        {"UTF-8 BOM, an encoding nobody knows", "\xEF\xBB\xBF" + Declared("x-nothing", "x"),
         "not well-formed: the byte order mark (UTF-8) contradicts the declared encoding \"x-nothing\"", ""},
        {"UTF-16LE BOM, UTF-8 declared", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", false),
         "not well-formed: the byte order mark (UTF-16LE) contradicts the declared encoding \"UTF-8\"", ""},
        {"UTF-16LE BOM, UTF-16BE declared", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r/>", false),
         "not well-formed: the byte order mark (UTF-16LE) contradicts the declared encoding \"UTF-16BE\"", ""},
        {"UTF-16 declared in a file without BOM", Declared("UTF-16", "x"),
         "not well-formed: the file is not in the encoding it declares (\"UTF-16\")", ""},
        {"unknown encoding", Declared("x-no-such-encoding", "x"), "unknown encoding \"x-no-such-encoding\"", ""},
        {"iconv suffix in the name", Declared("UTF-8//IGNORE", "\xFF"), "unknown encoding \"UTF-8//IGNORE\"", ""},
        {"empty encoding name", Declared("", "x"), "unknown encoding \"\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out, reason;
        EXPECT_FALSE(DecodeToUtf8(c.bytes, out, reason));
        EXPECT_EQ(reason, c.reason);
        // Checked although the call failed: the text before the fault is part of the result.
        EXPECT_EQ(out, c.decodedBefore);
    }
}

// A UTF-16 mark decides, whichever of UTF-16's names the declaration uses; without a mark
// those names are not the file's encoding.
TEST(LoadXmlBytes, UnicodeNamesOfUtf16ReadAsTheMarkSays) {
    // None of these names gives a byte order, and each is tried with both marks, so only the mark
    // can tell the loader which order to use.
    for (const std::string name : {"UCS-2", "ISO-10646-UCS-2", "unicode", "Unicode", "utf-16"}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(name + (bigEndian ? ", big-endian" : ", little-endian"));
            // The name is widened char by char, which is right only because these names are ASCII.
            const std::u16string text =
                u"<?xml version=\"1.0\" encoding=\"" + std::u16string(name.begin(), name.end()) + u"\"?><r>中文镕</r>";
            pugi::xml_document doc;
            LoadResult r = LoadXmlBytes(Utf16(text, bigEndian), doc);
            // ASSERT rather than EXPECT, since the document is of no use to the next check if
            // loading failed.
            ASSERT_TRUE(r.ok) << r.reason;
            EXPECT_STREQ(doc.document_element().child_value(), kChinese.c_str());
        }
    }
    // Here the file is in single bytes without a mark, so the name contradicts what the bytes are
    // and the file is refused instead of being read as UTF-16.
    std::string out, reason;
    EXPECT_FALSE(DecodeToUtf8(Declared("UCS-2", "x"), out, reason));
    EXPECT_EQ(reason, "not well-formed: the file is not in the encoding it declares (\"UCS-2\")");
}

// The same through the loader: the document holds the Chinese text, whatever the file's encoding.
TEST(LoadXmlBytes, ChineseTextArrivesTheSameFromEveryEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "<r>" + kChinese + "</r>"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<r>" + kChinese + "</r>"},
        {"UTF-16LE", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>中文镕</r>", false)},
        {"UTF-16BE", Utf16(u"<r>中文镕</r>", true)},
        {"GB2312", Declared("GB2312", kChineseGbk)},
        {"GBK", Declared("GBK", kChineseGbk)},
        {"GB18030", Declared("GB18030", kChineseGbk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        LoadResult r = LoadXmlBytes(c.bytes, doc);
        ASSERT_TRUE(r.ok) << r.reason;
        // The document holds UTF-8 whatever came in, so one expected value serves all cases. STREQ
        // compares the characters, not the pointers.
        EXPECT_STREQ(doc.document_element().child_value(), kChinese.c_str());
    }
}

TEST(LoadXmlBytes, EncodingFailuresSayWhyAndWhere) {
    const Refused cases[] = {
        {"invalid GBK on the second line", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r>" + kChineseGbk + "\xD6</r>",
         "not well-formed: bytes not valid in GB18030", 2, 7},
        {"invalid UTF-8 after Chinese text", "<r>\n" + kChinese + "\xFF</r>", "not well-formed: bytes not valid in UTF-8",
         2, 4},
        {"a lone surrogate in UTF-16BE", Utf16(u"<r>\n\n", true) + std::string("\xD8\x00\x00<", 4),
         "not well-formed: bytes not valid in UTF-16BE", 3, 1},
        {"unknown encoding", Declared("x-no-such-encoding", "x"), "unknown encoding \"x-no-such-encoding\"", 0, 0},
        {"UTF-16LE without BOM", std::string("<\0r\0/\0>\0", 8), "not well-formed: UTF-16 without a byte order mark", 1, 1},
        {"UTF-16BE without BOM", std::string("\0<\0r\0/\0>", 8), "not well-formed: UTF-16 without a byte order mark", 1, 1},
    };
    for (const Refused& c : cases) ExpectRefused(c);
}

// The check of the UTF-8 runs in the same pass as the rest: bytes that are not UTF-8 are the
// fault it gives wherever they are, also after another fault and inside names.
TEST(LoadXmlBytes, BytesNotValidInUtf8AreTheFaultWhereverTheyAre) {
    const std::string bad = "not well-formed: bytes not valid in UTF-8";
    // Where a case has another fault as well, the encoding fault is the one reported even if it
    // comes later: in "<r></x>\xFF" the wrong end tag starts at column 4, yet the result is column
    // 8, where the 0xFF stands. A broken sequence is placed at its first byte, so the cut-short
    // character in "<r a='" is at column 7.
    const Refused cases[] = {
        {"in an element name", "<r\xFF/>", bad, 1, 3},
        {"in an element name after Chinese", "<" + kChinese + "\xE4\xB8/>", bad, 1, 5},
        {"an overlong form in an attribute name", "<r a\xC0\xAF=''/>", bad, 1, 5},
        {"cut short in an attribute value", "<r a='\xE4\xB8'/>", bad, 1, 7},
        {"a lone continuation byte in a run of Chinese text", "<r>" + kChinese + "\x80" + kChinese + "</r>", bad, 1, 7},
        {"a surrogate in a comment", "<r><!--\xED\xA0\x80--></r>", bad, 1, 8},
        {"above U+10FFFF in CDATA", "<r><![CDATA[\xF4\x90\x80\x80]]></r>", bad, 1, 13},
        {"in a processing instruction", "<r><?pi \xFE?></r>", bad, 1, 9},
        {"in the declaration's version", "<?xml version='1.\xFF'?><r/>", bad, 1, 18},
        {"after an end tag that does not match", "<r></x>\xFF", bad, 1, 8},
        {"after a character XML does not allow", "<r>\x01\n\xC3</r>", bad, 2, 1},
        {"after the root element", "<r/>\n<!--\xC3\x28-->", bad, 2, 5},
    };
    // A valid comment of 47 bytes, so it adds no fault of its own and puts more than two blocks of
    // sixteen bytes behind the text of the case.
    const std::string tail = "<!--" + std::string(40, ' ') + "-->";
    for (const Refused& c : cases) {
        // First the bytes as they are, short and without padding, then the padded forms.
        ExpectRefused(c);
        // Long texts are scanned sixteen bytes at a time: the same fault at every place in a block.
        const bool declaration = c.bytes.rfind("<?xml", 0) == 0;
        // Sixteen steps move the fault through every offset in a block; the last returns to the
        // offset it had without padding, with one whole block of blanks before it.
        for (int pad = 1; pad <= 16 && !declaration; ++pad) {
            SCOPED_TRACE(pad);
            ExpectRefused({c.name, std::string(static_cast<std::size_t>(pad), ' ') + c.bytes + tail, c.reason, c.line,
                           c.line == 1 ? c.column + pad : c.column});
        }
    }
}
