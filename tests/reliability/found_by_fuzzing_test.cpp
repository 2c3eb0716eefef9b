// Faults the fuzz targets found in the text and number helpers, each with the input that
// showed it. (Faults found through files have their fixture in the hostile-input table.)
#include <kestrix/base.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

// Numbers are read as the C library's atof reads them; each case is one it read otherwise.
TEST(FoundByFuzzing, NumbersAreReadAsTheCLibraryReadsThem) {
    const std::string zeros(400, '0');
    const std::string cases[] = {
        "0x.8p1", "0X.Cp2", "-0x.8", " +0x.1p4x", "0x.p1", "0x.", "0x1.8p3",  // a point first
        "0x1.8p+-2", "1e-+3", "0x1p", "1e",                                   // an exponent without digits
        "0." + zeros + "1", "0x0." + zeros + "1p0",                           // below the range, no exponent
        "1" + zeros + "e-10", "1" + zeros + "e-800", "0." + zeros + "1e+500",  // the exponent's sign misleads
        "-", "-.", "-e5", "- 1", "-0x", "-0", "-x",                            // a sign with or without a number
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.size() > 40 ? c.substr(0, 20) + "..." + c.substr(c.size() - 8) : c);
        char* end = nullptr;
        const double got = kestrix::ParseDouble(std::wstring(c.begin(), c.end())), want = std::strtod(c.c_str(), &end);
        if (end == c.c_str()) {
            // No number at all: the C standard's answer is +0. Windows' C library gives -0
            // after a lone minus sign; the library keeps to the standard on both systems.
            EXPECT_EQ(got, 0.0);
            EXPECT_FALSE(std::signbit(got));
            continue;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << "the sign of a zero";
    }
    EXPECT_EQ(kestrix::ParseDouble(L"0x.8p1"), 1.0);
    EXPECT_EQ(kestrix::ParseDouble(L"0x1.8p+-2"), 1.5);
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
