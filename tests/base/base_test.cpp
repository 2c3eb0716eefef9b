// The platform layer: the array, text conversion, case-insensitive comparison, number
// texts (also under a locale with a decimal comma), the message box and the module.
#include "module/module.h"
#include "support/test_support.h"

#include <kestrix/base.h>
#include <bcnuvo/bcnuvo.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Follows one array through growth, insertion and removal; each step relies on the contents left
// by the step before.
TEST(BcStArray, OperationsKeepOrderAndValues) {
    BcStArray<int> a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    // An empty array has no storage to point to, so the data pointer is null.
    EXPECT_EQ(a.GetData(), nullptr);
    a.Add(1);
    a.Add(3);
    a.InsertAt(1, 2);
    // The arguments are index, value and count: two zeros go in at the front.
    a.InsertAt(0, 0, 2);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 0, 1, 2, 3}));
    a.RemoveAt(0, 2);
    // Only indices 0 to 2 exist here, so growing to index 5 fills 3 and 4 with the default value
    // 0.
    a.SetAtGrow(5, 9);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3, 0, 0, 9}));
    BcStArray<int> b;
    b.Copy(a);
    // Append returns the index of the first appended element, which is the old size 6, not the new
    // size 12.
    EXPECT_EQ(b.Append(a), 6);
    EXPECT_EQ(b.GetCount(), 12);
    // Inserting an array into itself must insert its 12 original elements once, giving 24.
    b.InsertAt(1, &b);
    EXPECT_EQ(b.GetSize(), 24);
    a.SetSize(2);
    a.ElementAt(0) = 7;
    a[1] = 8;
    a.SetAt(0, a.GetAt(0) + 1);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{8, 8}));
    a.FreeExtra();
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
}

// One element is present throughout, so index 0 is the only valid one.
TEST(BcStArray, MisuseIsRefused) {
    BcStArray<std::wstring> a;
    a.Add(L"x");
    EXPECT_THROW(a.SetSize(-1), std::invalid_argument);
    EXPECT_THROW(a.GetAt(1), std::invalid_argument);
    EXPECT_THROW(a.GetAt(-1), std::invalid_argument);
    EXPECT_THROW(a[1], std::invalid_argument);
    EXPECT_THROW(a.SetAt(2, L""), std::invalid_argument);
    EXPECT_THROW(a.ElementAt(5), std::invalid_argument);
    EXPECT_THROW(a.SetAtGrow(-1, L""), std::invalid_argument);
    EXPECT_THROW(a.InsertAt(-1, L""), std::invalid_argument);
    // An insert count of zero is refused too, not treated as nothing to do.
    EXPECT_THROW(a.InsertAt(0, L"", 0), std::invalid_argument);
    // The cast selects the overload that takes an array pointer; a bare nullptr would not name it
    // clearly.
    EXPECT_THROW(a.InsertAt(0, static_cast<const BcStStringArray*>(nullptr)), std::invalid_argument);
    EXPECT_THROW(a.RemoveAt(0, 2), std::invalid_argument);
    EXPECT_THROW(a.RemoveAt(-1), std::invalid_argument);
    // Appending an array to itself is refused, although inserting it into itself is allowed.
    EXPECT_THROW(a.Append(a), std::invalid_argument);
    // None of the refused calls may have changed the array.
    EXPECT_EQ(a.GetSize(), 1);
}

TEST(Text, Utf8ConversionRefusesInvalidUnicode) {
    EXPECT_EQ(kestrix::ToUtf8(L"图框 a"), "\xE5\x9B\xBE\xE6\xA1\x86 a");
    EXPECT_EQ(kestrix::FromUtf8("\xE5\x9B\xBE\xF0\x9F\x98\x80"), std::wstring(L"图\U0001F600"));
    // A high and a low surrogate, each alone: neither is a character without its partner.
    std::vector<std::wstring> bads = {std::wstring(1, wchar_t(0xD800)), std::wstring(1, wchar_t(0xDFFF))};
    // Only a 32-bit wchar_t can hold a value above U+10FFFF.
    if constexpr (sizeof(wchar_t) == 4) bads.push_back(std::wstring(1, static_cast<wchar_t>(0x110000)));
    for (const std::wstring& bad : bads) {
        EXPECT_THROW(kestrix::ToUtf8(bad), BcStXmlError);
        EXPECT_FALSE(kestrix::IsValidUnicode(bad));
    }
    // In order: two overlong forms, an encoded surrogate, a value above U+10FFFF, a continuation
    // byte without a lead, and a sequence cut short.
    for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE5\x9B"}) {
        SCOPED_TRACE(bad);
        try {
            kestrix::FromUtf8(bad);
            ADD_FAILURE();
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
        }
    }
}

// Equality, ordering and folding must agree on every pair, so that a lookup by folded key finds
// the same matches as a direct comparison.
TEST(Text, CaseInsensitiveCompareCoversAllOfUnicode) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    } cases[] = {
        {L"{ABC-def}", L"{abc-DEF}", true}, {L"ÄÖÜ", L"äöü", true},  {L"ΣΑΣ", L"σας", true},
        {L"Straße", L"STRASSE", false},     {L"Ǆ", L"ǆ", true},      {L"ДОМ", L"дом", true},
        {L"向上", L"向上", true},           {L"abc", L"abd", false}, {L"", L"", true},
        {L"a", L"", false},                 {L"Ⓐ", L"ⓐ", true},      {L"Ａ", L"ａ", true},
    };
    // Folding maps character to character: final and medial sigma are equal, but "ß" does not
    // expand to "SS".
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.a) + " vs " + kestrix::ToUtf8(c.b));
        EXPECT_EQ(kestrix::EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(kestrix::CompareNoCase(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(kestrix::FoldCase(std::wstring_view(c.a)) == kestrix::FoldCase(std::wstring_view(c.b)), c.equal);
    }
    EXPECT_LT(kestrix::CompareNoCase(L"abc", L"ABD"), 0);
    EXPECT_GT(kestrix::CompareNoCase(L"b", L"A"), 0);
    // When one text is a prefix of the other ignoring case, the shorter sorts first.
    EXPECT_LT(kestrix::CompareNoCase(L"AB", L"abc"), 0);
    EXPECT_GT(kestrix::CompareNoCase(L"Äbc", L"äB"), 0);
}

// Number texts never depend on the process locale: try one with a decimal comma.
class NumberText : public testing::TestWithParam<const char*> {
protected:
    // A null parameter keeps the current locale. A locale that is missing on the machine skips the
    // test rather than failing it.
    void SetUp() override {
        if (GetParam() != nullptr) {
            if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << "locale " << GetParam() << " is not installed";
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.1f", 1.5);
            // Proves that the C library now prints a comma; otherwise the run would pass without
            // testing anything.
            ASSERT_STREQ(buf, "1,5") << "the locale should have a decimal comma";
        }
    }
    // The locale belongs to the whole process, so it is reset for the tests that follow.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(NumberText, FormatAndParseWithoutLocale) {
    EXPECT_EQ(kestrix::FormatInt(-42), L"-42");
    EXPECT_EQ(kestrix::FormatFixed(1.5), L"1.500000");
    EXPECT_EQ(kestrix::FormatFixed(-0.0000004), L"-0.000000");
    EXPECT_EQ(kestrix::FormatFixed(420.0), L"420.000000");
    struct G4 {
        double v;
        const wchar_t* text;
    } g4[] = {{0.125, L"0.125"}, {2.0, L"2"}, {12.34567, L"12.35"}, {0.0, L"0"}, {123456.0, L"1.235e+05"},
              {0.0001, L"0.0001"}, {0.00001234, L"1.234e-05"}, {-3.5, L"-3.5"}};
    for (const G4& c : g4) EXPECT_EQ(kestrix::FormatG4(c.v), c.text) << c.v;
    struct L {
        std::wstring text;
        long v;
    };
    // At the edges of long, as wide as it is here: the last values that fit, then clamped.
    const long lmax = std::numeric_limits<long>::max(), lmin = std::numeric_limits<long>::min();
    const std::wstring maxText = std::to_wstring(lmax), minText = std::to_wstring(lmin);
    auto lastDigitUp = [](std::wstring t) {
        ++t.back();
        return t;
    };
    const L longs[] = {{L"12abc", 12}, {L"x", 0}, {L"  -7", -7}, {L"+3", 3}, {L"", 0}, {L"\t\n42 ", 42}, {L"- 3", 0},
                       {L"99999999999999999999", lmax}, {L"1.9", 1},
                       {maxText, lmax}, {std::to_wstring(lmax - 1), lmax - 1}, {std::to_wstring(lmax - 7), lmax - 7},
                       {lastDigitUp(maxText), lmax}, {maxText + L"0", lmax}, {L"+" + maxText, lmax},
                       {minText, lmin}, {std::to_wstring(lmin + 1), lmin + 1}, {std::to_wstring(lmin + 8), lmin + 8},
                       {lastDigitUp(minText), lmin}, {minText + L"0", lmin}, {L"-99999999999999999999", lmin}};
    for (const L& c : longs) EXPECT_EQ(kestrix::ParseLong(c.text), c.v) << kestrix::ToUtf8(c.text);
    struct D {
        const wchar_t* text;
        double v;
    } doubles[] = {{L"1.5", 1.5},     {L"  2.25xyz", 2.25}, {L"abc", 0.0},  {L"-0.125", -0.125}, {L"1e3", 1000.0},
                   {L"1,5", 1.0},     {L".5", 0.5},         {L"5.", 5.0},   {L"+7", 7.0},        {L"0x10", 0.0},
                   {L"1e", 1.0},      {L"", 0.0},           {L"1e-400", 0.0}, {L"inf", 0.0},       {L"-infinity", 0.0},
                   {L"nan", 0.0},     {L"NAN(1)", 0.0},     {L"12.5e+1x", 125.0},
                   {L"1e400", std::numeric_limits<double>::max()}, {L"-1e400", -std::numeric_limits<double>::max()}};
    for (const D& c : doubles) EXPECT_EQ(kestrix::ParseDouble(c.text), c.v) << kestrix::ToUtf8(c.text);
}

// Whatever a record holds, the text written for it reads back as a finite number, and a
// finite one near the largest double does not turn into an infinity through rounding.
TEST_P(NumberText, EveryWrittenNumberReadsBackFinite) {
    // The largest double is about 1.79769e308, so ordinary rounding to four digits would give
    // 1.798e+308, which is out of range. The expected text is therefore 1.797e+308.
    const double max = std::numeric_limits<double>::max();
    struct Case {
        double v;
        const wchar_t* g4;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), L"0"}, {std::numeric_limits<double>::infinity(), L"1.797e+308"},
        {-std::numeric_limits<double>::infinity(), L"-1.797e+308"}, {max, L"1.797e+308"},
        {1.7975e308, L"1.797e+308"}, {1.7974e308, L"1.797e+308"}, {-max, L"-1.797e+308"}, {1e308, L"1e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(kestrix::FormatG4(c.v), c.g4);
        EXPECT_TRUE(std::isfinite(kestrix::ParseDouble(kestrix::FormatG4(c.v))));
        const std::wstring fixed = kestrix::FormatFixed(c.v);
        EXPECT_TRUE(std::isfinite(kestrix::ParseDouble(fixed)));
        // The fixed form keeps all integer digits, so an infinity reads back as exactly the
        // largest double with its sign.
        if (std::isinf(c.v)) {
            EXPECT_EQ(kestrix::ParseDouble(fixed), std::copysign(max, c.v));
        }
    }
    EXPECT_EQ(kestrix::FormatFixed(std::numeric_limits<double>::quiet_NaN()), L"0.000000");
}

// Windows names its locales its own way.
#if defined(_WIN32)
constexpr const char* kCommaLocale = "German_Germany.1252";
#else
constexpr const char* kCommaLocale = "de_DE.UTF-8";
#endif

// Runs each NumberText test twice: once with the locale left alone, once with the decimal comma.
INSTANTIATE_TEST_SUITE_P(Locales, NumberText, testing::Values(nullptr, kCommaLocale),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param ? "decimal_comma" : "c");
                         });

TEST(MessageBox, HandlerIsReplaceableAndRestored) {
    {
        // The recorder lives only in this block, so the handler check below runs after it is gone.
        kestrix::test::MessageBoxRecorder shown;
        BcStMessageBox(L"个数：3");
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0], L"个数：3");
    }
    // An empty handler restores the default, which returns the one it replaced.
    BcStMessageBoxHandler previous = BcStSetMessageBox(nullptr);
    // The handler is never empty, because BcStSetMessageBox swaps an empty one for the default
    // before storing it.
    EXPECT_TRUE(static_cast<bool>(previous));
}

TEST(Module, ConstantTextsAndLoadState) {
    EXPECT_STREQ(kestrix::detail::nameTransWriteKey, L"VORLA_NAMETRANS_WRITE");
    EXPECT_STREQ(kestrix::detail::nameTransReadKey, L"VORLA_NAMETRANS_READ");
    // The flag is set while the library loads or during static initialisation, so it already holds
    // in a test body.
    EXPECT_TRUE(kestrix::detail::ModuleLoaded());
    BcNuvoC1 a, b;
    // These assignments copy no data; what counts is that they return the left operand.
    EXPECT_EQ(&(a = b), &a);
    BcNuvoC2 c, d;
    EXPECT_EQ(&(c = d), &c);
    BcNuvoC4 e, f;
    EXPECT_EQ(&(e = f), &e);
}

}  // namespace
