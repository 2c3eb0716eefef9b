// Faults the fuzz targets found in the text and number helpers, each with the input that
// showed it. (Faults found through files have their fixture in the hostile-input table.)
#include "reliability/reliability.h"

#include <kestrix/base.h>
#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// Numbers are read as their longest leading decimal number; each case is one that a
// fuzzer made the reading get wrong at some time (hexadecimal forms included, which read
// as the decimal "0" before their "x").
TEST(FoundByFuzzing, NumbersAreReadAsTheirLeadingDecimalNumber) {
    const std::string zeros(400, '0');
    const double max = std::numeric_limits<double>::max();
    struct Case {
        std::string text;
        double value;  // a zero's sign counts
    } cases[] = {
        {"0x.8p1", 0.0}, {"0X.Cp2", 0.0}, {"-0x.8", -0.0}, {" +0x.1p4x", 0.0}, {"0x.p1", 0.0}, {"0x.", 0.0},
        {"0x1.8p3", 0.0}, {"0x1.8p+-2", 0.0}, {"1e-+3", 1.0}, {"0x1p", 0.0}, {"1e", 1.0},
        {"0." + zeros + "1", 0.0}, {"0x0." + zeros + "1p0", 0.0},               // below the range
        {"1" + zeros + "e-10", max}, {"1" + zeros + "e-800", 0.0}, {"0." + zeros + "1e+500", 1e99},
        {"-", 0.0}, {"-.", 0.0}, {"-e5", 0.0}, {"- 1", 0.0}, {"-0x", -0.0}, {"-0", -0.0}, {"-x", 0.0},  // a sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 20) + "..." + c.text.substr(c.text.size() - 8) : c.text);
        const double got = kestrix::ParseDouble(std::wstring(c.text.begin(), c.text.end()));
        EXPECT_EQ(got, c.value);
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << "the sign of a zero";
    }
}

// A unit that is no character may use all 32 bits of wchar_t; folding keeps it as it is and
// it equals only itself.
TEST(FoundByFuzzing, UnitsThatAreNoCharacterStayDistinctWhenFolded) {
    if (sizeof(wchar_t) != 4) GTEST_SKIP() << "16-bit wchar_t has no such units";
    auto unit = [](unsigned long u) { return std::wstring(1, static_cast<wchar_t>(u)); };
    struct Case {
        unsigned long a, b;
    } cases[] = {
        {0x800001FFul, 0x01FFul},      // the top bit set: it used to fold to U+01FF
        {0x80110000ul, 0x110000ul},    // two units above U+10FFFF that differ in the top bit only
        {0xFFFFFFFFul, 0x7FFFFFFFul},
        {0x8000D800ul, 0xD800ul},      // a lone surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const std::wstring a = unit(c.a), b = unit(c.b);
        EXPECT_EQ(kestrix::FoldCase(a), a);
        EXPECT_TRUE(kestrix::EqualsNoCase(a, kestrix::FoldCase(a)));
        EXPECT_FALSE(kestrix::EqualsNoCase(a, b));
        EXPECT_EQ(kestrix::CompareNoCase(a, b), -kestrix::CompareNoCase(b, a));
        EXPECT_NE(kestrix::CompareNoCase(a, b), 0);
    }
}

// Markup inside an entity value of the internal subset once made the load check take the
// rest of the file for a comment, a CDATA section or a processing instruction, and pass
// over a reference to a character XML does not allow. Such a file is now not well-formed:
// the check says so, the read fails cleanly, and the write keeps the file's bytes and leaves
// one that loads.
TEST(FoundByFuzzing, MarkupInAnEntityValueHidesNothingFromTheCheck) {
    struct Case {
        const char* opener;
        const char* reference;
    } cases[] = {{"<!--", "&#xD800;"}, {"<![CDATA[", "&#1;"}, {"<?", "&#0;"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        kestrix::test::TempDir dir;
        const std::string bytes = std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE VORLA [<!ENTITY e \"") + c.opener +
                                  "\">]>\n<VORLA con_str=\"\"><SGTS><SGT><TKTCS><TKTC NAME=\"a" + c.reference +
                                  "b\"/></TKTCS></SGT></SGTS></VORLA>";
        kestrix::test::WriteFile(dir.path("d.xml"), bytes);
        const std::wstring path = dir.wpath("d.xml");
        EXPECT_EQ(IsXMLFileValid(path), 0);
        BcStDomXmlDocument doc;
        EXPECT_EQ(doc.Load(path), 0);
        BcStTtInfo read;
        read.Init(path, L"ctx");
        int result = -1;
        EXPECT_NO_THROW(result = read.GetDataFromFile());
        EXPECT_EQ(result, 0);

        BcStTtInfo written = kestrix::test::MakeFolio(path, L"HX", 2);
        EXPECT_EQ(written.WriteDataToFile(), 1);
        EXPECT_EQ(IsXMLFileValid(path), 1);
        EXPECT_NE(kestrix::test::ReadBackDump(path), "read failed");
        const std::vector<std::string> copies = kestrix::test::UnreadableCopies(dir, "d.xml");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(kestrix::test::ReadFile(dir.path(copies[0])), bytes);
    }
}
