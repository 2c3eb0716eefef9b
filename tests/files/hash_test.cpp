// The text hash under the part hashes: every byte and the length of a text count, a text
// hashes alike wherever it lies in memory, and none is read past its terminator.
#include "files/hash.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using kestrix::detail::HashZeroEnded;

namespace {

constexpr std::uint64_t kStart = 12345;

// Texts around the sixteen-byte step: a changed byte at every place, and every length, give
// another hash.
TEST(TextHash, EveryByteAndTheLengthCount) {
    std::set<std::uint64_t> seen;
    std::size_t texts = 0;
    for (std::size_t len = 0; len <= 40; ++len) {
        const std::string base(len, 'a');
        seen.insert(HashZeroEnded(kStart, base.c_str()));
        ++texts;
        for (std::size_t at = 0; at < len; ++at) {
            std::string changed = base;
            changed[at] = 'b';
            seen.insert(HashZeroEnded(kStart, changed.c_str()));
            ++texts;
            changed[at] = static_cast<char>(0xE5);  // a byte with the top bit set
            seen.insert(HashZeroEnded(kStart, changed.c_str()));
            ++texts;
        }
    }
    EXPECT_EQ(seen.size(), texts);
}

// Two texts one after the other: where one ends and the next begins counts, and so does the
// state before them.
TEST(TextHash, WhereATextEndsCounts) {
    const std::pair<const char*, const char*> splits[] = {
        {"ab", "c"}, {"a", "bc"}, {"", "abc"}, {"abc", ""},
        {"0123456789abcdef", "x"}, {"0123456789abcde", "fx"}, {"0123456789abcdefx", ""},
    };
    std::set<std::uint64_t> seen;
    for (const auto& [first, second] : splits) seen.insert(HashZeroEnded(HashZeroEnded(kStart, first), second));
    EXPECT_EQ(seen.size(), std::size(splits));
    EXPECT_NE(HashZeroEnded(1, "abc"), HashZeroEnded(2, "abc"));
}

#if !defined(_WIN32)
// A text whose terminator is the last byte before a page the program may not read hashes as
// the same text elsewhere, and nothing past the terminator is read.
TEST(TextHash, ATextAtTheEndOfItsPageHashesAsAnywhere) {
    kestrix::test::GuardedPage page;
    for (std::size_t len = 0; len <= 40; ++len) {
        SCOPED_TRACE(len);
        std::string text;
        for (std::size_t i = 0; i < len; ++i) text += static_cast<char>('a' + i % 26);
        EXPECT_EQ(HashZeroEnded(kStart, page.PutAtEnd(text)), HashZeroEnded(kStart, text.c_str()));
    }
}
#endif

}  // namespace
