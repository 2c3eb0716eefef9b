// The character check before the well-formedness pass: every byte sequence of up to three
// bytes, at every place a 32-byte block can cut it, against the plain definition.
#include "dom/xml_chars.h"

#include "base/text.h"
#include "dom/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using kestrix::detail::OnlyXmlChars;
using kestrix::detail::OnlyXmlCharsByBytes;

namespace {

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

void ExpectSame(const std::string& s) {
    const bool expected = Expected(s);
    ASSERT_EQ(OnlyXmlChars(s), expected) << testing::PrintToString(s);
    ASSERT_EQ(OnlyXmlCharsByBytes(s), expected) << testing::PrintToString(s);
}

// Bytes that stand for every kind a first, second or third byte can be of.
const unsigned char kKinds[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                0xA0, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};

TEST(XmlChars, EveryPairOfBytesAtEveryCut) {
    // Offsets 0 to 33 put the pair across the first block's end and at the text's end.
    for (std::size_t at : {0, 1, 29, 30, 31, 32, 33}) {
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
    for (std::size_t at : {0, 30, 31}) {
        for (int a = 0xC0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                for (unsigned char c : kKinds) {
                    std::string s(at, ' ');
                    s += static_cast<char>(a);
                    s += static_cast<char>(b);
                    s += static_cast<char>(c);
                    ExpectSame(s);
                    for (unsigned char d : {0x20, 0x80, 0xC0})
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

}  // namespace
