// The character check before the well-formedness pass: every byte sequence of up to three
// bytes, at every place a block of 32 or 64 bytes (or a step of two) can cut it, against the
// plain definition; and each vector path against the byte loop on the faults one by one and
// on long random texts.
#include "dom/xml_chars.h"

#include "base/text.h"
#include "dom/names.h"
#include "dom/vector_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

using kestrix::detail::CpuVectors;
using kestrix::detail::OnlyXmlChars;
using kestrix::detail::OnlyXmlCharsWith;
using kestrix::detail::VectorsOfProcessor;
using kestrix::detail::OnlyXmlCharsByBytes;

namespace {

// One of the vector paths, and whether this processor has it.
struct Path {
    const char* name;
    CpuVectors way;
    bool check(std::string_view s) const { return OnlyXmlCharsWith(way, s); }
    bool here() const { return VectorsOfProcessor() >= way; }
};

void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

const Path kPaths[] = {{"Avx2", CpuVectors::kAvx2}, {"Avx512", CpuVectors::kAvx512}};

// What the check means, decoded character by character.
bool Expected(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = p[i];
        std::size_t len = 1;
        if (c >= 0x80) {
            len = kestrix::detail::Utf8SequenceLength(p + i, s.size() - i);
            if (!len) return false;
            c &= len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07;
            for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (!kestrix::detail::IsXmlChar(c)) return false;
        i += len;
    }
    return true;
}

// The check as it is called, the byte loop and every vector path this processor has.
void ExpectSame(const std::string& s) {
    const bool expected = Expected(s);
    ASSERT_EQ(OnlyXmlChars(s), expected) << testing::PrintToString(s);
    ASSERT_EQ(OnlyXmlCharsByBytes(s), expected) << testing::PrintToString(s);
    for (const Path& path : kPaths) {
        if (!path.here()) continue;
        ASSERT_EQ(path.check(s), expected) << path.name << ' ' << testing::PrintToString(s);
    }
}

// Bytes that stand for every kind a first, second or third byte can be of.
const unsigned char kKinds[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                0xA0, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};

TEST(XmlChars, EveryPairOfBytesAtEveryCut) {
    // The pair across the end of the first block of 32 and of 64, of the first step of two
    // blocks of 64, and at the text's end.
    for (std::size_t at : {0u, 1u, 29u, 30u, 31u, 32u, 33u, 62u, 63u, 64u, 126u, 127u, 128u}) {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                std::string s(at, 'x');
                s += static_cast<char>(a);
                s += static_cast<char>(b);
                ExpectSame(s);
                ExpectSame(s + "abc");
            }
    }
}

TEST(XmlChars, SequencesOfThreeAndFourBytes) {
    for (std::size_t at : {0u, 30u, 31u, 62u, 127u}) {
        for (int a = 0xC0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                for (unsigned char c : kKinds) {
                    std::string s(at, ' ');
                    s += static_cast<char>(a);
                    s += static_cast<char>(b);
                    s += static_cast<char>(c);
                    ExpectSame(s);
                    for (unsigned d : {0x20u, 0x80u, 0xC0u})
                        ExpectSame(s + static_cast<char>(d) + "abcdefghijklmnopqrstuvwxyz0123456789");
                }
    }
}

TEST(XmlChars, RandomTextsOfValidAndBrokenCharacters) {
    std::mt19937 random(7);
    const std::string pieces[] = {"a", " ", "\t", "\n", "\r", "<", "\xC3\xA9", "\xE4\xB8\xAD", "\xEF\xBC\x8C",
                                  "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xEE\x80\x80"};
    const std::string broken[] = {"\x01", "\x7F\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xED\xA0\x80", "\xC0\xAF",
                                  "\xF4\x90\x80\x80", "\xE4\xB8", "\xBF"};
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        const int length = static_cast<int>(random() % 200);
        for (int k = 0; k < length; ++k) s += pieces[random() % std::size(pieces)];
        ExpectSame(s);
        s.insert(random() % (s.size() + 1), broken[random() % std::size(broken)]);
        ExpectSame(s);
    }
}

// A text of n bytes of whole characters: ASCII, or two-byte characters (and one 'a' when n
// is odd), so that no block of it is all ASCII.
std::string Filler(bool ascii, std::size_t n) {
    if (ascii) return std::string(n, 'a');
    std::string s(n % 2, 'a');
    while (s.size() < n) s += "\xC3\xA9";
    return s;
}

// Each kind of fault, and the characters next to one, in a few bytes.
struct Case {
    const char* name;
    std::string bytes;
    bool valid;
};

const Case kCases[] = {
    {"nothing", "", true},
    {"tab, line feed, carriage return", "\t\n\r", true},
    {"DEL", "\x7F", true},
    {"NUL", std::string(1, '\0'), false},
    {"U+0001", "\x01", false},
    {"U+0008", "\x08", false},
    {"U+000B", "\x0B", false},
    {"U+000C", "\x0C", false},
    {"U+000E", "\x0E", false},
    {"U+0019, low nibble of tab", "\x19", false},
    {"U+001A, low nibble of line feed", "\x1A", false},
    {"U+001D, low nibble of carriage return", "\x1D", false},
    {"U+001F", "\x1F", false},
    {"U+0080", "\xC2\x80", true},
    {"U+07FF", "\xDF\xBF", true},
    {"U+0800", "\xE0\xA0\x80", true},
    {"U+D7FF", "\xED\x9F\xBF", true},
    {"U+E000", "\xEE\x80\x80", true},
    {"U+FEFF", "\xEF\xBB\xBF", true},
    {"U+FFBE", "\xEF\xBE\xBE", true},
    {"U+FFFD", "\xEF\xBF\xBD", true},
    {"U+FFFE", "\xEF\xBF\xBE", false},
    {"U+FFFF", "\xEF\xBF\xBF", false},
    {"U+10000", "\xF0\x90\x80\x80", true},
    {"U+1FFFE", "\xF0\x9F\xBF\xBE", true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
    {"continuation alone", "\x80", false},
    {"BF alone", "\xBF", false},
    {"continuation after two bytes", "\xC3\xA9\x80", false},
    {"continuation after three bytes", "\xE4\xB8\xAD\xBF", false},
    {"continuation after four bytes", "\xF0\x9F\x98\x80\x80", false},
    {"two cut by ASCII", "\xC3" "a", false},
    {"three cut by ASCII after one", "\xE4" "a", false},
    {"three cut by ASCII after two", "\xE4\xB8" "a", false},
    {"four cut by ASCII after three", "\xF0\x9F\x98" "a", false},
    {"two cut by a lead byte", "\xC3\xC3\xA9", false},
    {"two cut where it ends", "\xC3", false},
    {"three cut where it ends", "\xE4\xB8", false},
    {"four cut where it ends", "\xF0\x9F\x98", false},
    {"EF BF cut where it ends", "\xEF\xBF", false},
    {"overlong two, C0", "\xC0\xAF", false},
    {"overlong two, C1", "\xC1\xBF", false},
    {"overlong three, lowest", "\xE0\x80\x80", false},
    {"overlong three, highest", "\xE0\x9F\xBF", false},
    {"overlong four, lowest", "\xF0\x80\x80\x80", false},
    {"overlong four, highest", "\xF0\x8F\xBF\xBF", false},
    {"surrogate, first", "\xED\xA0\x80", false},
    {"surrogate, last", "\xED\xBF\xBF", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5", "\xF5\x80\x80\x80", false},
    {"F8, five bytes", "\xF8\x88\x80\x80\x80", false},
    {"FE", "\xFE", false},
    {"FF", "\xFF", false},
};

class XmlCharsPath : public testing::TestWithParam<Path> {};

TEST_P(XmlCharsPath, EveryFaultAtEveryPlace) {
    const Path& path = GetParam();
    if (!path.here()) GTEST_SKIP() << "this processor has no " << path.name;
    for (const Case& c : kCases) {
        ASSERT_EQ(OnlyXmlCharsByBytes(c.bytes), c.valid) << c.name;
        // From the start to past the end of the first step of two blocks, with the text
        // ending right after it, a little later, or after a block or a step of its own.
        for (bool asciiBefore : {true, false})
            for (bool asciiAfter : {true, false})
                for (std::size_t at = 0; at <= 200; ++at)
                    for (std::size_t after : {0u, 1u, 2u, 3u, 64u, 192u}) {
                        const std::string s = Filler(asciiBefore, at) + c.bytes + Filler(asciiAfter, after);
                        ASSERT_EQ(path.check(s), OnlyXmlCharsByBytes(s))
                            << path.name << ": " << c.name << " after " << at << " bytes and before " << after
                            << (asciiBefore ? ", ASCII before" : "") << (asciiAfter ? ", ASCII after" : "");
                    }
    }
}

TEST_P(XmlCharsPath, LongRandomTexts) {
    const Path& path = GetParam();
    if (!path.here()) GTEST_SKIP() << "this processor has no " << path.name;
    std::mt19937 random(11);
    const std::string ascii[] = {"a", "b", " ", "\t", "\n", "\r", "<", "\x7F"};
    const std::string others[] = {"\xC3\xA9", "\xDF\xBF", "\xE4\xB8\xAD", "\xEF\xBC\x8C", "\xEF\xBF\xBD",
                                  "\xEF\xBE\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"};
    const std::string broken[] = {"\x01", "\x1D", "\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xED\xA0\x80",
                                  "\xC0\xAF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                  "\xE4\xB8", "\xF5"};
    for (int round = 0; round < 2000; ++round) {
        // Each text mostly ASCII, mostly not, or between: runs of blocks all ASCII and of
        // blocks with other characters come and go.
        const auto asciiShare = random() % 101;
        const std::size_t length = random() % 1500;
        std::string s;
        while (s.size() < length)
            s += random() % 100 < asciiShare ? ascii[random() % std::size(ascii)] : others[random() % std::size(others)];
        ASSERT_EQ(path.check(s), OnlyXmlCharsByBytes(s)) << path.name << ' ' << testing::PrintToString(s);
        s.insert(random() % (s.size() + 1), broken[random() % std::size(broken)]);
        ASSERT_EQ(path.check(s), OnlyXmlCharsByBytes(s)) << path.name << ' ' << testing::PrintToString(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, XmlCharsPath, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& param) { return std::string(param.param.name); });

}  // namespace

// A test or fuzz run names the path the passes take; a name of no path, or a path this
// processor lacks, is refused and leaves the path as it was.
TEST(VectorPaths, ARunChoosesAPathByName) {
    using kestrix::detail::ChooseVectors;
    using kestrix::detail::VectorsHere;
    const CpuVectors here = VectorsOfProcessor();
    struct Case {
        const char* name;
        CpuVectors needs;  // the least the processor must have
        CpuVectors takes;  // the path taken then
    } cases[] = {{"none", CpuVectors::kNone, CpuVectors::kNone},
                 {"avx2", CpuVectors::kAvx2, CpuVectors::kAvx2},
                 {"avx512", CpuVectors::kAvx512, here}};
    kestrix::test::OnVectorPath restore(here);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        kestrix::detail::LimitVectors(here);
        EXPECT_EQ(ChooseVectors(c.name, why), here >= c.needs) << why;
        EXPECT_EQ(VectorsHere(), here >= c.needs ? c.takes : here);
    }
    for (const char* wrong : {"", "AVX2", "sse", "avx512 "}) {
        SCOPED_TRACE(wrong);
        std::string why;
        EXPECT_FALSE(ChooseVectors(wrong, why));
        EXPECT_NE(why.find("no vector path is named"), std::string::npos) << why;
        EXPECT_EQ(VectorsHere(), here);
    }
}
