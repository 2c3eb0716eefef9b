// Legacy encodings other than the Chinese ones: POSIX decodes them with iconv, Windows with
// its code pages. Both must give the same UTF-8, under the usual spellings of the names,
// and refuse the same broken bytes at the same place.
#include "dom/encoding.h"

#include <gtest/gtest.h>

#include <string>

using kestrix::detail::DecodeToUtf8;

namespace {

std::string Declared(const std::string& encoding, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><r>" + body + "</r>";
}

}  // namespace

TEST(CodePages, EveryListedEncodingGivesTheSameUtf8) {
    struct Case {
        const char* encoding;
        std::string bytes;  // the text in that encoding
        std::string utf8;
    } cases[] = {
        {"ISO-8859-2", "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},  // Łódź
        {"ISO_8859-15", "\xA4 5", "\xE2\x82\xAC 5"},                         // € 5
        {"latin1", "caf\xE9", "caf\xC3\xA9"},
        {"windows-1251", "\xD7\xE5\xF0\xF2\xB8\xE6", "\xD0\xA7\xD0\xB5\xD1\x80\xD1\x82\xD1\x91\xD0\xB6"},  // Чертёж
        {"CP1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"KOI8-R", "\xFE\xC5\xD2\xD4\xA3\xD6", "\xD0\xA7\xD0\xB5\xD1\x80\xD1\x82\xD1\x91\xD0\xB6"},
        {"IBM866", "\x97\xA5\xE0\xE2\xF1\xA6", "\xD0\xA7\xD0\xB5\xD1\x80\xD1\x82\xD1\x91\xD0\xB6"},
        {"Shift_JIS", "\x90}\x96\xCA", "\xE5\x9B\xB3\xE9\x9D\xA2"},  // 図面
        {"EUC-KR", "\xB5\xB5\xB8\xE9", "\xEB\x8F\x84\xEB\xA9\xB4"},  // 도면
        {"Big5", "\xB9\xCF\xAD\xB1", "\xE5\x9C\x96\xE9\x9D\xA2"},    // 圖面
        {"us-ascii", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string out, reason;
        EXPECT_TRUE(DecodeToUtf8(Declared(c.encoding, c.bytes), out, reason)) << reason;
        EXPECT_EQ(out, Declared(c.encoding, c.utf8));
    }
}

TEST(CodePages, BrokenBytesAreRefusedAfterTheTextBeforeThem) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string before;  // UTF-8 of what comes before the fault
    } cases[] = {
        {"Shift_JIS", "\x90}\x81 x", "\xE5\x9B\xB3"},  // a lead byte before a space
        {"Big5", "\xB9\xCF\xA4", "\xE5\x9C\x96"},      // a lead byte cut short by the end tag
        {"EUC-KR", "\xB5\xB5\xFF\xFF", "\xEB\x8F\x84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string out, reason;
        EXPECT_FALSE(DecodeToUtf8(Declared(c.encoding, c.bytes), out, reason));
        EXPECT_EQ(reason, std::string("not well-formed: bytes not valid in ") + c.encoding);
        EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?><r>" + c.before);
    }
}
