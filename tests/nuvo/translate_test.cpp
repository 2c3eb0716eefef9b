// The sibling stand-in's column-name translation: the built-in reversible encoding and the
// hook through which a host installs its own.
#include "dom/names.h"
#include "support/test_support.h"

#include <bcnuvo/bcnuvo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const std::wstring kWrite = L"VORLA_NAMETRANS_WRITE";
const std::wstring kRead = L"VORLA_NAMETRANS_READ";

std::wstring Write(const std::wstring& name) { return BcNuvoC4::DRK(kWrite, name, L"", L"ctx"); }
std::wstring Read(const std::wstring& name) { return BcNuvoC4::DRK(kRead, name, name, L"ctx"); }

// Installs a translation for the life of the object and puts the previous one back.
class ScopedTranslation {
public:
    explicit ScopedTranslation(BcNuvoTranslation fn) : previous_(BcNuvoC4::SetTranslation(std::move(fn))) {}
    ~ScopedTranslation() { BcNuvoC4::SetTranslation(std::move(previous_)); }

private:
    BcNuvoTranslation previous_;
};

// A character beyond U+FFFF as a wide string, whatever the width of wchar_t.
std::wstring Astral(char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        c -= 0x10000;
        return {static_cast<wchar_t>(0xD800 + (c >> 10)), static_cast<wchar_t>(0xDC00 + (c & 0x3FF))};
    } else {
        return std::wstring(1, static_cast<wchar_t>(c));
    }
}

TEST(Translation, WriteKeyEncodesOnlyWhatIsNotAlreadyAnAttributeName) {
    struct Case {
        std::wstring name;
        std::wstring written;
    } cases[] = {
        {L"", L""},
        {L"Length", L"Length"},
        {L"名称", L"名称"},
        {L"a-b.c_d·e", L"a-b.c_d·e"},
        {L"_lead", L"_lead"},
        {L"Length 2", L"Length_x0020_2"},
        {L"规格(mm)", L"规格_x0028_mm_x0029_"},
        {L"[a]", L"_x005B_a_x005D_"},
        {L"1a", L"_x0031_a"},
        {L"-a", L"_x002D_a"},
        {L"·a", L"_x00B7_a"},
        {L"a:b", L"a_x003A_b"},
        {L"a\tb", L"a_x0009_b"},
        {L"a&b<c>\"", L"a_x0026_b_x003C_c_x003E__x0022_"},
        {L"_x0020_", L"_x005F_x0020_"},
        {L"_x00ab_", L"_x00ab_"},  // lower-case hex never reads as an escape
        {L"_x0041_", L"_x0041_"},  // nor does the escape of a letter that needs none
        {L"_x0069_tm_guid", L"_x005F_x0069_tm_guid"},  // would read as the reserved name
        {L"_x12", L"_x12"},
        {L"_x0041", L"_x0041"},
        {L"_x0020", L"_x005F_x0020"},
        // The run is not a whole escape, but the escape of the blank would complete it.
        {L"_x0020 ", L"_x005F_x0020_x0020_"},
        {L"_X0041_", L"_X0041_"},
        {L"xmlns", L"_x0078_mlns"},
        {L"xmlnsA", L"xmlnsA"},
        {L"itm_guid", L"_x0069_tm_guid"},
        {L"PBS_GUID", L"_x0050_BS_GUID"},
        {L"pb\u017F_guid", L"_x0070_b_x017F__guid"},  // the long s is no name character under the older rules
        {L"itm_guid2", L"itm_guid2"},
        // Names only the fifth edition allows: parsers of the older rules would refuse the file.
        {L"数量（台）", L"数量_xFF08_台_xFF09_"},
        {L"长、宽", L"长_x3001_宽"},
        {L"面积㎡", L"面积_x33A1_"},
        {L"ｍｍ", L"_xFF4D__xFF4D_"},
        {Astral(0x1F4A1) + L"灯", L"_xD83D__xDCA1_灯"},
        {L"㐀名", L"_x3400_名"},
        {L"€x", L"_x20AC_x"},
        {L"x̀·", L"x̀·"},
        {Astral(0x10000), L"_xD800__xDC00_"},
        {Astral(0xF0000), L"_xDB80__xDC00_"},
        {L"a" + Astral(0x10FFFD), L"a_xDBFF__xDFFD_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.name));
        EXPECT_EQ(Write(c.name), c.written);
        EXPECT_EQ(Read(c.written), c.name);
        if (!c.name.empty()) {
            EXPECT_TRUE(kestrix::detail::IsXmlName(c.written));
        }
    }
}

// Only what the write makes is decoded; anything else that looks like an escape is a name
// another program stored, read as it is so that it is written back as it is.
TEST(Translation, ReadKeyDecodesOnlyTheEscapesTheWriteMakes) {
    struct Case {
        std::wstring attribute;
        std::wstring column;
    } cases[] = {
        {L"a_x0020_b", L"a b"},
        {L"_x00e9_t_x00E9_", L"_x00e9_t_x00E9_"},  // é needs no escape
        {L"a_x002F_b", L"a/b"},
        {L"a_x002f_b", L"a_x002f_b"},
        {L"A_x0041_", L"A_x0041_"},
        {L"_x0031_a", L"1a"},
        {L"a_x0031_", L"a_x0031_"},  // a digit needs an escape only first
        {L"_x0041", L"_x0041"},      // not closed
        {L"_x00G1_", L"_x00G1_"},    // not hex
        {L"_X0041_", L"_X0041_"},    // capital X is no escape
        {L"__x0041_", L"__x0041_"},
        {L"__x0020_", L"_ "},
        {L"数量（台）", L"数量（台）"},  // as files written before hold it
        {L"_xD83D__xDE00_", Astral(0x1F600)},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.attribute));
        EXPECT_EQ(Read(c.attribute), c.column);
    }
}

// Every string of up to seven characters (an escape is seven long) over an alphabet that makes
// escapes, near-escapes, leading digits and characters to escape: the written form is an
// attribute name and reads back exactly.
TEST(Translation, ShortNamesOverAnAwkwardAlphabetRoundTrip) {
    const std::wstring alphabet = L"_x0a :";
    std::vector<std::wstring> level{L""};
    for (int length = 1; length <= 7; ++length) {
        std::vector<std::wstring> next;
        for (const std::wstring& prefix : level)
            for (wchar_t c : alphabet) next.push_back(prefix + c);
        for (const std::wstring& name : next) {
            std::wstring written = Write(name);
            ASSERT_TRUE(kestrix::detail::IsXmlName(written)) << kestrix::ToUtf8(name);
            ASSERT_EQ(Read(written), name) << kestrix::ToUtf8(name);
        }
        level = std::move(next);
    }
}

TEST(Translation, OtherKeysLeaveTheNameAlone) {
    for (const std::wstring key : {L"", L"vorla_nametrans_write", L"SOMETHING"}) {
        SCOPED_TRACE(kestrix::ToUtf8(key));
        EXPECT_EQ(BcNuvoC4::DRK(key, L"a b_x0020_", L"", L""), L"a b_x0020_");
    }
}

TEST(Translation, AnInstalledTranslationGetsAllFourArgumentsAndCanBeRemoved) {
    std::vector<std::vector<std::wstring>> calls;
    {
        ScopedTranslation scoped([&](const std::wstring& a, const std::wstring& b, const std::wstring& c,
                                     const std::wstring& d) {
            calls.push_back({a, b, c, d});
            return L"T" + b;
        });
        EXPECT_EQ(BcNuvoC4::DRK(kWrite, L"n", L"", L"context 1"), L"Tn");
        EXPECT_EQ(BcNuvoC4::DRK(kRead, L"m", L"m", L"context 2"), L"Tm");
    }
    const std::vector<std::vector<std::wstring>> expected{{kWrite, L"n", L"", L"context 1"},
                                                          {kRead, L"m", L"m", L"context 2"}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Write(L"a b"), L"a_x0020_b");  // the built-in one is back
}

TEST(Translation, SetTranslationReturnsThePreviousOneAndHasTranslationTellsWhetherOneIsInstalled) {
    EXPECT_FALSE(BcNuvoC4::SetTranslation(nullptr));
    EXPECT_FALSE(BcNuvoC4::HasTranslation());
    BcNuvoC4::SetTranslation([](const std::wstring&, const std::wstring&, const std::wstring&,
                                const std::wstring&) { return std::wstring(L"first"); });
    EXPECT_TRUE(BcNuvoC4::HasTranslation());
    BcNuvoTranslation previous = BcNuvoC4::SetTranslation(nullptr);
    EXPECT_FALSE(BcNuvoC4::HasTranslation());
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(L"", L"", L"", L""), L"first");
    EXPECT_EQ(Write(L"x y"), L"x_x0020_y");
}

// A host keeps one dictionary per list context and falls back on the built-in encoding.
TEST(Translation, ADictionaryPerContext) {
    const std::map<std::wstring, std::map<std::wstring, std::wstring>> dictionaries{
        {L"pumps", {{L"流量", L"Flow"}, {L"扬程", L"Head"}}},
        {L"pipes", {{L"流量", L"Rate"}}},
    };
    ScopedTranslation scoped([&](const std::wstring& key, const std::wstring& name, const std::wstring&,
                                 const std::wstring& context) {
        auto dict = dictionaries.find(context);
        if (dict != dictionaries.end()) {
            for (const auto& [column, attribute] : dict->second) {
                if (key == kWrite && name == column) return attribute;
                if (key == kRead && name == attribute) return column;
            }
        }
        return BcNuvoC4::DefaultTranslation(key, name);
    });
    EXPECT_EQ(BcNuvoC4::DRK(kWrite, L"流量", L"", L"pumps"), L"Flow");
    EXPECT_EQ(BcNuvoC4::DRK(kWrite, L"流量", L"", L"pipes"), L"Rate");
    EXPECT_EQ(BcNuvoC4::DRK(kWrite, L"a b", L"", L"pumps"), L"a_x0020_b");
    EXPECT_EQ(BcNuvoC4::DRK(kRead, L"Head", L"Head", L"pumps"), L"扬程");
    EXPECT_EQ(BcNuvoC4::DRK(kRead, L"Head", L"Head", L"pipes"), L"Head");
}

TEST(Translation, ATranslationThatReplacesItselfWhileRunningFinishesItsCall) {
    ScopedTranslation scoped(nullptr);
    int ran = 0;
    BcNuvoC4::SetTranslation([&ran](const std::wstring&, const std::wstring& name, const std::wstring&,
                                    const std::wstring&) {
        BcNuvoC4::SetTranslation(nullptr);
        ++ran;
        return name + L"!";  // uses the call's own state after it was replaced
    });
    EXPECT_EQ(Write(L"n"), L"n!");
    EXPECT_EQ(Write(L"n"), L"n");
    EXPECT_EQ(ran, 1);
}

}  // namespace

#if !defined(_WIN32)
// Every character of the basic plane and some beyond, first in a name and inside one: the
// names written make a file that Python's parser (which follows the older name rules) and
// libxml2 under the older rules both read, where they are installed.
TEST(Translation, WrittenNamesAreReadByParsersOfTheOlderRules) {
    std::string doc = "<r>";
    std::string utf8;
    for (std::uint32_t c = 1; c < 0x10000 + 0x400; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::wstring ch;
        kestrix::detail::AppendCodePoint(ch, c);
        for (const std::wstring& name : {ch, L"a" + ch + ch}) {
            const std::wstring written = Write(name);
            ASSERT_EQ(Read(written), name);
            doc += "<c " + kestrix::ToUtf8(written) + "=\"\"/>";
        }
    }
    doc += "</r>";
    // A folder of its own: test programs of other builds may run this at the same time.
    kestrix::test::TempDir dir;
    const std::string path = dir.path("written_names.xml");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
    }
    bool any = false;
    for (const std::string command :
         {"command -v python3 >/dev/null || exit 3; python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' ",
          "command -v xmllint >/dev/null || exit 3; xmllint --noout --oldxml10 "}) {
        SCOPED_TRACE(command);
        int status = std::system((command + "'" + path + "'").c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) continue;
        any = true;
        EXPECT_EQ(status, 0);
    }
    if (!any) GTEST_SKIP() << "neither python3 nor xmllint is here";
}
#endif
