// Text whatever the width of wchar_t: 16 bits on Windows (UTF-16, where a character above
// U+FFFF is two code units) and 32 bits on Linux. Every expectation holds on both.
#include <kestrix/base.h>

#include "base/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr bool kWide16 = sizeof(wchar_t) == 2;

// The wide string of these characters, as this platform's wchar_t holds them.
std::wstring Wide(std::u32string_view s) {
    std::wstring out;
    for (char32_t c : s) {
        if (kWide16 && c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// Code units as they are, for texts that are not valid Unicode.
std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring out;
    for (unsigned u : units) out.push_back(static_cast<wchar_t>(u));
    return out;
}

}  // namespace

TEST(WideText, CharactersAboveTheBmpConvertBothWays) {
    struct Case {
        std::u32string text;
        std::string utf8;
    } cases[] = {
        {U"\U0001F600", "\xF0\x9F\x98\x80"},
        {U"\U00010000", "\xF0\x90\x80\x80"},
        {U"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {U"a\U00020000b\uFFFF", "a\xF0\xA0\x80\x80" "b\xEF\xBF\xBF"},
        {U"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
        {U"图\U0001F600图", "\xE5\x9B\xBE\xF0\x9F\x98\x80\xE5\x9B\xBE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::wstring wide = Wide(c.text);
        EXPECT_TRUE(kestrix::IsValidUnicode(wide));
        EXPECT_EQ(kestrix::ToUtf8(wide), c.utf8);
        EXPECT_EQ(kestrix::FromUtf8(c.utf8), wide);
    }
    // One character, two code units where wchar_t is 16 bits.
    EXPECT_EQ(kestrix::FromUtf8("\xF0\x9F\x98\x80").size(), kWide16 ? 2u : 1u);
}

TEST(WideText, LoneSurrogatesAndValuesAboveUnicodeAreRefused) {
    std::wstring bad[] = {
        Units({0xD800}),                 // high surrogate alone
        Units({0xDFFF}),                 // low surrogate alone
        Units({'a', 0xD83D}),            // high surrogate at the end
        Units({0xD83D, 'a'}),            // high surrogate before a non-surrogate
        Units({0xDE00, 0xD83D}),         // a pair the wrong way round
        Units({0xD83D, 0xD83D, 0xDE00}), // the first of two high surrogates is alone
    };
    for (const std::wstring& s : bad) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_FALSE(kestrix::IsValidUnicode(s));
        try {
            kestrix::ToUtf8(s);
            ADD_FAILURE() << "converted";
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
        }
    }
    if constexpr (!kWide16) {
        for (unsigned v : {0x110000u, 0x7FFFFFFFu}) {
            EXPECT_FALSE(kestrix::IsValidUnicode(Units({v})));
            EXPECT_THROW(kestrix::ToUtf8(Units({v})), BcStXmlError);
        }
    }
    // Surrogates written as UTF-8 of their own (a pair or one alone) are not UTF-8.
    for (const char* s : {"\xED\xA0\xBD\xED\xB8\x80", "\xED\xB8\x80"}) {
        SCOPED_TRACE(s);
        EXPECT_THROW(kestrix::FromUtf8(s), BcStXmlError);
    }
}

// The shortest UTF-8 form of code point c.
std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Byte strings are UTF-8 exactly when they are the shortest form of one character that is
// no surrogate and not above U+10FFFF: every byte, every two bytes that do not start with
// ASCII, and three- and four-byte strings around every boundary decode or are refused so.
TEST(WideText, Utf8IsDecodedExactlyWhenItIsTheShortestFormOfACharacter) {
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    auto check = [](const std::string& s) {
        // The character the bits stand for, if the first byte announces this length.
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t len = p[0] < 0x80 ? 1 : p[0] < 0xC0 ? 0 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : p[0] < 0xF8 ? 4 : 0;
        char32_t c = len == 1 ? p[0] : len == 2 ? (p[0] & 0x1F) : len == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
        for (std::size_t k = 1; k < s.size(); ++k) c = (c << 6) | (p[k] & 0x3F);
        const bool valid = len == s.size() && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && Utf8Of(c) == s;
        // On its own, and between runs of ASCII long enough to be read eight bytes at a time.
        const std::u32string before = U"0123456789", after = U"abcdefghi";
        for (bool padded : {false, true}) {
            const std::string bytes = padded ? "0123456789" + s + "abcdefghi" : s;
            try {
                std::wstring wide = kestrix::FromUtf8(bytes);
                if (!valid) return testing::AssertionFailure() << "decoded";
                const std::u32string expected = padded ? before + c + after : std::u32string(1, c);
                if (wide != Wide(expected)) return testing::AssertionFailure() << "decoded wrongly";
            } catch (const BcStXmlError& e) {
                if (valid) return testing::AssertionFailure() << "refused";
                if (e.code() != BcStXmlError::kInvalidArgument) return testing::AssertionFailure() << "code " << e.code();
            }
        }
        return testing::AssertionSuccess();
    };
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        EXPECT_TRUE(check(one)) << a;
        if (a < 0x80) continue;  // an ASCII byte is a character of its own
        for (int b = 0; b < 256; ++b) EXPECT_TRUE(check(one + static_cast<char>(b))) << a << " " << b;
    }
    for (int a = 0xE0; a <= 0xF7; ++a)
        for (int b = 0x70; b <= 0xC0; ++b)
            for (unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                EXPECT_TRUE(check(three)) << a << " " << b << " " << int(c);
                if (a < 0xF0) continue;
                for (unsigned char d : edges) {
                    EXPECT_TRUE(check(three + static_cast<char>(d))) << a << " " << b << " " << int(c) << " " << int(d);
                }
            }
}

TEST(WideText, CaseInsensitiveCompareWorksOnCharacters) {
    struct Case {
        std::wstring a;
        std::wstring b;
        bool equal;
    } cases[] = {
        {Wide(U"\U00010400"), Wide(U"\U00010428"), true},       // Deseret capital and small
        {Wide(U"x\U0001E900y"), Wide(U"X\U0001E922Y"), true},   // Adlam
        {Wide(U"\U00010400"), Wide(U"\U00010401"), false},
        {Wide(U"\U00010400"), Wide(U"\U00010428\U00010428"), false},
        {Units({0xD801, 'A'}), Units({0xD801, 'a'}), true},     // a lone surrogate stands for itself
        {Units({0xD801}), Units({0xD802}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        EXPECT_EQ(kestrix::EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(kestrix::CompareNoCase(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(kestrix::FoldCase(std::wstring_view(c.a)) == kestrix::FoldCase(std::wstring_view(c.b)), c.equal);
        // The in-place fold the key indexes use gives the same text.
        for (const std::wstring* s : {&c.a, &c.b}) {
            std::wstring folded = *s;
            kestrix::detail::FoldCaseInPlace(folded);
            EXPECT_EQ(folded, kestrix::FoldCase(std::wstring_view(*s)));
        }
    }
    EXPECT_EQ(kestrix::FoldCase(std::wstring_view(Wide(U"A\U00010400"))), Wide(U"a\U00010428"));
    // Order is by character: U+FF5A comes before U+10428, although in UTF-16 its code
    // unit 0xFF5A is above the surrogate 0xD801 that begins U+10428.
    EXPECT_LT(kestrix::CompareNoCase(Wide(U"\uFF5A"), Wide(U"\U00010400")), 0);
    EXPECT_GT(kestrix::CompareNoCase(Wide(U"\U00010400"), Wide(U"\uFF3A")), 0);
    // A single code unit that is half of a pair folds to itself.
    EXPECT_EQ(kestrix::FoldCase(static_cast<wchar_t>(0xD801)), static_cast<wchar_t>(0xD801));
}

// A stored name or key compared with a wide one without converting it (alone, or as a name
// compared with many): the same answer as converting it first, for ASCII, letters that fold into ASCII, letters beyond it, characters
// above the basic plane, lone surrogates on the wide side and bytes that are no UTF-8.
TEST(WideText, Utf8CompareIgnoringCaseAnswersAsTheWideCompare) {
    const std::vector<std::wstring> pieces = {
        L"", L"a", L"A", L"k", L"K", L"\u212A", L"s", L"S", L"\u017F", L"\u00DF", L"\u1E9E", L"\u03A3", L"\u03C3",
        L"\u03C2", L"\u56FE", L"\u540D", L"_", L"0", Wide(U"\U00010400"), Wide(U"\U00010428"), Units({0xD801}),
    };
    std::mt19937 random(7);
    auto pick = [&](int n) {
        std::wstring out;
        for (int k = 0; k < n; ++k) out += pieces[random() % pieces.size()];
        return out;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::wstring a = pick(static_cast<int>(random() % 5));
        // The other side is a itself, a with each piece's letter case changed, or another text.
        std::wstring b = round % 3 == 0 ? pick(static_cast<int>(random() % 5)) : a;
        if (round % 3 == 1)
            for (wchar_t& c : b) {
                const auto u = static_cast<wint_t>(c);
                c = static_cast<wchar_t>(std::iswupper(u) ? std::towlower(u) : std::towupper(u));
            }
        const std::string utf8 = kestrix::detail::ToUtf8Lossy(a);
        SCOPED_TRACE(testing::PrintToString(utf8) + " vs " + testing::PrintToString(b));
        const bool expected = kestrix::EqualsNoCase(kestrix::FromUtf8(utf8), b);
        ASSERT_EQ(kestrix::detail::Utf8EqualsNoCase(utf8, b), expected);
        ASSERT_EQ(kestrix::detail::StoredName(utf8.c_str()).Is(b), expected);
    }
    // Bytes that are no UTF-8 (a document never holds them: the load and every setter check
    // them) equal nothing, or are refused as the conversion refuses them, and are never read
    // past their end.
    for (const std::string bad : {"\xC3", "a\xFF", "\xED\xA0\x80", "\xF0\x9F"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        for (const std::wstring& w : pieces) {
            try {
                EXPECT_FALSE(kestrix::detail::Utf8EqualsNoCase(bad, w));
            } catch (const BcStXmlError& e) {
                EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
            }
        }
    }
}

// The comparison an update in place makes before it converts anything: equal exactly when the
// wide text converts to those bytes.
TEST(WideText, SameTextTellsAStoredTextFromAWideOneWithoutConverting) {
    struct Case {
        const char* utf8;
        std::wstring wide;
        bool same;
    } cases[] = {
        {"", L"", true},
        {"abc", L"abc", true},
        {"abc", L"abd", false},
        {"abc", L"ab", false},
        {"ab", L"abc", false},
        {"平面图", L"平面图", true},
        {"平面图", L"平面国", false},
        {"\xF0\x9F\x92\xA1x", kestrix::FromUtf8("\xF0\x9F\x92\xA1x"), true},
        {"\xF0\x9F\x92\xA1", kestrix::FromUtf8("\xF0\x9F\x92\xA2"), false},
        {"\xC3\xA9", L"e", false},
        {"\xC3", L"\u00C3", false},  // a sequence cut short is never equal
        {"\xE4\xB8", Units({0x4E00}), false},
        {"\xE4\xB8\x80", Units({0x4E00}), true},
        {"\xE0\x80\xA1", Units({0x21}), false},        // an overlong form
        {"\xED\xA0\x80", Units({0xD800}), false},      // a surrogate
        {"\xEF\xBF\xBDz", Units({0xFFFD, 'z'}), true},
        {"\xE4\xB8\x80", Units({0x4E01}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(kestrix::detail::SameText(c.utf8, c.wide), c.same);
        if (c.same) {
            EXPECT_EQ(kestrix::ToUtf8(c.wide), c.utf8);
        }
    }
}

// Texts long enough to be compared eight bytes at a time: a difference, an end or a character
// beyond ASCII at every place of such a run, and texts that end right before a page of memory
// the program may not read (the comparison reads no byte past the terminator there).
TEST(WideText, SameTextComparesLongTextsAtEveryPlace) {
    const std::string base = "{GUID-0123456789-abcdef-XYZ}";
    for (std::size_t at = 0; at < base.size(); ++at) {
        SCOPED_TRACE(at);
        const std::wstring wide(base.begin(), base.end());
        std::string other = base;
        other[at] = '#';
        EXPECT_FALSE(kestrix::detail::SameText(other.c_str(), wide));
        EXPECT_FALSE(kestrix::detail::SameText(base.substr(0, at).c_str(), wide));
        EXPECT_FALSE(kestrix::detail::SameText(base.c_str(), wide.substr(0, at)));
        std::string withChinese = base.substr(0, at) + "图" + base.substr(at);
        EXPECT_TRUE(kestrix::detail::SameText(withChinese.c_str(), kestrix::FromUtf8(withChinese)));
    }
    EXPECT_TRUE(kestrix::detail::SameText(base.c_str(), std::wstring(base.begin(), base.end())));
}

#if !defined(_WIN32)
TEST(WideText, SameTextReadsNothingPastTheEndOfItsPage) {
    kestrix::test::GuardedPage page;
    for (std::size_t len = 0; len <= 24; ++len) {
        SCOPED_TRACE(len);
        const char* text = page.PutAtEnd(std::string(len, 'a'));
        EXPECT_TRUE(kestrix::detail::SameText(text, std::wstring(len, L'a')));
        EXPECT_FALSE(kestrix::detail::SameText(text, std::wstring(len + 9, L'a')));
    }
}
#endif

// The encoder takes printable ASCII eight units at a time: a unit of any other kind at every
// place of a run, and runs of every length around the vector's width, come out as one
// character at a time would have them.
TEST(WideText, Utf8EncoderStopsItsAsciiRunsAtEveryOtherUnit) {
    auto byOne = [](const std::wstring& s, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < s.size();) {
            const std::uint32_t c = kestrix::detail::NextCodePoint(s, i);
            if (c == kestrix::detail::kNoCodePoint) return kestrix::detail::EncodeFault::kNotUnicode;
            if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return kestrix::detail::EncodeFault::kNotAllowed;
            char bytes[4];
            out.append(bytes, static_cast<std::size_t>(kestrix::detail::PutUtf8(c, bytes) - bytes));
        }
        return kestrix::detail::EncodeFault::kNone;
    };
    const std::wstring others[] = {Units({0x1}), Units({0x9}), Units({0x1F}), Units({0x80}), Units({0xE9}),
                                   Units({0x4E2D}), Units({0xFFFD}), Units({0xD800}), Units({0xDC00}),
                                   Wide(U"\U0001F600"), Units({0x100}), Units({0x2000}), Units({0x110000}),
                                   Units({0x7FF}), Units({0x800}), Units({0xD7FF}), Units({0xE000})};
    auto allowed = [](std::uint32_t c) { return c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD; };
    std::string got, expected;
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
        const std::wstring run = [&] {
            std::wstring r;
            for (std::size_t k = 0; k < length; ++k) r.push_back(static_cast<wchar_t>(0x20 + (k * 7) % 0x60));
            return r;
        }();
        for (const std::wstring& other : others)
            for (std::size_t at = 0; at <= length; ++at) {
                const std::wstring s = run.substr(0, at) + other + run.substr(at) + run;
                const auto fault = kestrix::detail::EncodeUtf8(s, got, allowed);
                ASSERT_EQ(fault, byOne(s, expected)) << length << " " << at;
                if (fault == kestrix::detail::EncodeFault::kNone) {
                    ASSERT_EQ(got, expected) << length << " " << at;
                }
            }
    }
}

TEST(WideText, ZeroEndedTextsAreTheSameOnlyToTheirLastByte) {
    const std::string base = "cuxFolioDrawAuthorNo";
    for (std::size_t at = 0; at <= base.size(); ++at) {
        SCOPED_TRACE(at);
        const std::string prefix = base.substr(0, at);
        std::string other = base;
        if (at < base.size()) other[at] = '#';
        EXPECT_TRUE(kestrix::detail::SameZeroEnded(prefix.c_str(), std::string(prefix).c_str()));
        EXPECT_EQ(kestrix::detail::SameZeroEnded(prefix.c_str(), base.c_str()), at == base.size());
        EXPECT_EQ(kestrix::detail::SameZeroEnded(base.c_str(), prefix.c_str()), at == base.size());
        EXPECT_EQ(kestrix::detail::SameZeroEnded(other.c_str(), base.c_str()), at == base.size());
    }
}
