// The root element read over masks of 64 bytes, where the processor has the vectors for
// them. Only dom/well_formed.cpp includes this header: what it declares is for that one file,
// in an unnamed namespace, so that all of it is inlined as one file's.
#pragma once

#include "dom/byte_masks.h"
#include "dom/checker.h"
#include "dom/xml_chars.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrix::detail {
namespace {

// A checker that reads the root element over byte masks: the same reading as StartTag and
// Content that finds the end of a text run, a value, a name or blanks as the next set bit of
// a mask of 64 bytes; the characters are checked a chunk at a time as its masks are made. A
// tag with a colon in a name or an "xmlns" is read by StartTag itself, namespaces and all.
// The pass takes only what it is sure of: at anything else (a fault, a character XML does not
// allow, a depth beyond the bound) it gives up, and a fresh Checker reads the whole text again
// byte by byte, finding the first fault where it is.
class MaskedPass final : public Checker {
public:
    MaskedPass(std::string_view s, int maxDepth, const std::vector<std::string>* path)
        : Checker(s, maxDepth, path, false), blocks_((s.size() + kMaskBlock - 1) / kMaskBlock) {}

    // Whether the pass gave up: then what it found counts for nothing.
    bool gaveUp() const { return gaveUp_; }

private:
    // The root element, its start tag at i_; passes it.
    bool Root() override {
        // Runs need no look at their characters: every byte the pass reads is checked with
        // the masks' chunk, and the rest before it ends.
        checkedTo_ = i_;
        chars_ = Chars::kByMasks;
        if (!ReadRoot() || (checkedTo_ < i_ && !OnlyXmlChars(s_.substr(checkedTo_, i_ - checkedTo_))) || badChars_) {
            gaveUp_ = true;
            return false;
        }
        // What follows the root is read a character at a time.
        chars_ = Chars::kLooked;
        return true;
    }

    // An attribute name with a space before it and '="' after it, in words masked to those
    // bytes: 2 words when they are 16 bytes or fewer, 4 when 32 or fewer, none (and no such
    // compare) when more.
    struct KnownName {
        const char* at;
        std::uint32_t size;
        std::uint8_t words;
        std::uint64_t word[4], mask[4];
    };
    // The attribute names last seen on an element of one name, for a few names at once: a
    // list's rows and an entry's properties come in turns. An element of more attributes
    // than a shape holds keeps none.
    static constexpr std::size_t kShapes = 16, kShapeNames = 24;
    struct Shape {
        std::string_view element;
        std::size_t count = 0;
        KnownName names[kShapeNames];
    };
    static constexpr std::size_t kChunk = 128;  // blocks of masks computed at once

    // The attribute names of the tag just read (names_) into a shape.
    void KnowNames(Shape& shape) const {
        shape.count = names_.size() <= kShapeNames ? names_.size() : 0;
        for (std::size_t k = 0; k < shape.count; ++k) {
            const std::string_view name = names_[k];
            KnownName& m = shape.names[k];
            m.at = name.data();
            m.size = static_cast<std::uint32_t>(name.size());
            m.words = 0;
            const std::size_t size = name.size() + 3;
            if (std::endian::native != std::endian::little || size > 32) continue;
            unsigned char bytes[32] = {' '};
            std::memcpy(bytes + 1, name.data(), name.size());
            bytes[size - 2] = '=';
            bytes[size - 1] = '"';
            std::memcpy(m.word, bytes, 32);
            for (std::size_t w = 0; w < 4; ++w) {
                const std::size_t used = std::min<std::size_t>(8, size - std::min(size, 8 * w));
                m.mask[w] = used == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * used)) - 1;
                m.word[w] &= m.mask[w];
            }
            m.words = size <= 16 ? 2 : 4;
        }
    }
    // Whether the 32 bytes at p start with a space, m's name and '="'.
    static bool SameWords(const unsigned char* p, const KnownName& m) {
        std::uint64_t x[4];
        std::memcpy(x, p, 16);
        std::uint64_t diff = ((x[0] & m.mask[0]) ^ m.word[0]) | ((x[1] & m.mask[1]) ^ m.word[1]);
        if (m.words == 4) {
            std::memcpy(x + 2, p + 16, 16);
            diff |= ((x[2] & m.mask[2]) ^ m.word[2]) | ((x[3] & m.mask[3]) ^ m.word[3]);
        }
        return diff == 0;
    }

    // The masks of a block. Chunks are computed in turn, and only blocks at or after the one
    // the pass is in are asked for: the chunk before the last one computed is still in the
    // window when a run that started there is read on.
    const BlockMasks& MasksOf(std::size_t block) {
        while (block >= computed_) [[unlikely]]
            ComputeMasks();
        return window_[block % (2 * kChunk)];
    }
    [[gnu::noinline]] void ComputeMasks() {
        const std::size_t base = computed_;
        const std::size_t whole = n_ / kMaskBlock;
        const std::size_t full = std::min(base + kChunk, whole);
        BlockMasks* out = window_ + base % (2 * kChunk);
        // The characters up to the chunk's end (the last one whole) are checked first, while
        // the bytes come into the cache for the masks; a sequence a cut would split is left to
        // the next chunk.
        std::size_t cut = std::min(n_, (base + kChunk) * kMaskBlock);
        for (int back = 0; cut < n_ && back < 3 && (p_[cut] & 0xC0) == 0x80; ++back) --cut;
        if (cut > checkedTo_) {
            badChars_ = badChars_ || !OnlyXmlChars(s_.substr(checkedTo_, cut - checkedTo_));
            checkedTo_ = cut;
        }
        if (full > base) ClassifyBlocks(p_ + base * kMaskBlock, full - base, out);
        if (full == whole && whole < blocks_ && whole < base + kChunk) {
            // The last bytes, and after them bytes of no kind.
            unsigned char tail[kMaskBlock];
            std::memset(tail, 0xFF, sizeof tail);
            std::memcpy(tail, p_ + whole * kMaskBlock, n_ - whole * kMaskBlock);
            ClassifyBlocks(tail, 1, out + (whole - base));
        }
        computed_ = base + kChunk;
    }

    // The first byte at or after i whose bit is set in the masks' word M (with Clear: not
    // set); n at the end.
    template <std::uint64_t BlockMasks::*M, bool Clear = false>
    std::size_t NextOf(std::size_t i) {
        const std::size_t block = i / kMaskBlock;
        if (block >= blocks_) return n_;
        std::uint64_t m = MasksOf(block).*M;
        if constexpr (Clear) m = ~m;
        m >>= i % kMaskBlock;
        if (m) return std::min(n_, i + static_cast<std::size_t>(std::countr_zero(m)));
        return NextOfFrom<M, Clear>(block + 1);
    }
    // One kind's word of the block a pass is in, kept while the pass stays there.
    struct Cursor {
        std::size_t block = static_cast<std::size_t>(-1);
        std::uint64_t word = 0;
    };
    // NextOf for a kind no padding byte is of, through a cursor.
    template <std::uint64_t BlockMasks::*M>
    std::size_t NextOf(std::size_t i, Cursor& c) {
        const std::size_t block = i / kMaskBlock;
        if (block != c.block) {
            if (block >= blocks_) return n_;
            c.block = block;
            c.word = MasksOf(block).*M;
        }
        if (const std::uint64_t m = c.word >> (i % kMaskBlock))
            return i + static_cast<std::size_t>(std::countr_zero(m));
        return NextOfFrom<M, false>(block + 1);
    }
    // NextOf from the start of a block on.
    template <std::uint64_t BlockMasks::*M, bool Clear>
    [[gnu::noinline]] std::size_t NextOfFrom(std::size_t block) {
        for (; block < blocks_; ++block) {
            std::uint64_t m = MasksOf(block).*M;
            if constexpr (Clear) m = ~m;
            if (m) return std::min(n_, block * kMaskBlock + static_cast<std::size_t>(std::countr_zero(m)));
        }
        return n_;
    }
    std::size_t PastBlanks(std::size_t i) {
        return i < n_ && (kKinds.of[p_[i]] & kBlank) ? NextOf<&BlockMasks::blank, true>(i) : i;
    }

    // The name at i; empty when there is none or it holds a colon (then colon_ is set).
    std::string_view MaskedName(std::size_t i) {
        const unsigned char first = At(i);
        std::size_t end = i;
        colon_ = first == ':';
        if (!colon_ && (kKinds.of[first] & kNameStart)) end = NextOf<&BlockMasks::name, true>(i + 1);
        else if (first < 0x80) return {};
        if (end < n_ && p_[end] >= 0x80) end = NameEndFrom(end, end == i);
        colon_ = colon_ || At(end) == ':';
        if (end == i || colon_) return {};
        return {s_.data() + i, end - i};
    }
    // A tag namespaces may change the reading of, at at: read by the checker's own StartTag.
    bool ExactStartTag(std::size_t& at) {
        i_ = at;
        if (!StartTag()) return false;
        at = i_;
        return true;
    }

    // The attribute names last seen on elements of this name (none the first time, or when
    // another name took its place).
    Shape& ShapeOf(std::string_view element) {
        // A place for each name, by its length and its first and last bytes.
        const std::size_t key = element.size() * 0x9E3779B1u ^ static_cast<unsigned char>(element.front()) * 0x85EBCA77u ^
                                static_cast<unsigned char>(element.back()) * 0xC2B2AE3Du;
        Shape& shape = shapes_[(key >> 7) % kShapes];
        if (shape.element.size() != element.size() ||
            !SameBytes(reinterpret_cast<const unsigned char*>(shape.element.data()),
                       reinterpret_cast<const unsigned char*>(element.data()), element.size())) {
            shape.element = element;
            shape.count = 0;
        }
        return shape;
    }

    // "<" and a name start at i; passes the tag.
    bool MaskedStartTag(std::size_t& at) {
        // Rows come one after another: most often the name is the last start tag's.
        std::string_view name;
        const std::size_t after = at + 1 + lastShape_->element.size();
        if (!lastShape_->element.empty() && after < n_ && !(kKinds.of[p_[after]] & kNameRest) && p_[after] < 0x80 &&
            SameBytes(p_ + at + 1, reinterpret_cast<const unsigned char*>(lastShape_->element.data()),
                      lastShape_->element.size())) {
            name = lastShape_->element;
        } else {
            name = MaskedName(at + 1);
            if (name.empty()) return colon_ && ExactStartTag(at);
            lastShape_ = &ShapeOf(name);
        }
        Shape& shape = *lastShape_;
        std::size_t i = at + 1 + name.size();
        names_.clear();
        bool empty = false, asLast = true;
        std::size_t count = 0;
        const KnownName* known = shape.names;
        const std::size_t lastCount = shape.count;
        Cursor values;
        auto ownNames = [&] {
            if (!asLast) return;
            asLast = false;
            for (std::size_t k = 0; k < count; ++k) names_.emplace_back(known[k].at, known[k].size);
        };
        // Most often the attributes are those elements of this name had before, each after
        // one space and with '="'.
        for (; count < lastCount && i + 32 <= n_; ++count) {
            const KnownName& m = known[count];
            if (!m.words || !SameWords(p_ + i, m)) break;
            std::size_t k = NextOf<&BlockMasks::value>(i + m.size + 3, values);
            if ((k >= n_ || p_[k] != '"') && !PastReferences(k, values)) return false;
            i = k + 1;
        }
        // And most often the tag ends right after them.
        bool closed = false;
        if (count == lastCount && i + 3 <= n_) {
            if (p_[i] == '>') {
                closed = true;
                ++i;
            } else if (p_[i] == '/' && p_[i + 1] == '>') {
                closed = empty = true;
                i += 2;
            } else if (p_[i] == ' ' && p_[i + 1] == '/' && p_[i + 2] == '>') {
                closed = empty = true;
                i += 3;
            }
        }
        while (!closed) {
            if (i >= n_) return false;
            bool blank = false;
            if (p_[i] == ' ' && !(kKinds.of[At(i + 1)] & kBlank)) {
                ++i;
                blank = true;
            } else if (kKinds.of[p_[i]] & kBlank) {
                i = NextOf<&BlockMasks::blank, true>(i);
                blank = true;
            }
            // A text may end right after the blank (nothing lies past it).
            if (i >= n_) return false;
            if (p_[i] == '>') {
                ++i;
                break;
            }
            if (p_[i] == '/') {
                if (At(i + 1) != '>') return false;
                i += 2;
                empty = true;
                break;
            }
            if (!blank) return false;
            std::string_view attribute;
            if (asLast && SameAs(known, lastCount, count, i)) {
                attribute = std::string_view(s_.data() + i, known[count].size);
            } else {
                ownNames();
                attribute = MaskedName(i);
                if ((attribute.empty() && colon_) || attribute == "xmlns") return ExactStartTag(at);
                if (attribute.empty()) return false;
                names_.push_back(attribute);
            }
            i += attribute.size();
            if (At(i) != '=') i = PastBlanks(i);
            if (At(i) != '=') return false;
            i = At(i + 1) == '"' ? i + 1 : PastBlanks(i + 1);
            if (At(i) == '\'') {
                if (!MaskedApostrophes(i)) return false;
                ++count;
                continue;
            }
            if (At(i) != '"') return false;
            ++i;
            // After the opening '"'.
            std::size_t k = NextOf<&BlockMasks::value>(i, values);
            if ((k >= n_ || p_[k] != '"') && !PastReferences(k, values)) return false;
            i = k + 1;
            ++count;
        }
        if (!asLast || count != lastCount) {
            ownNames();
            std::string twice;
            if (Duplicate(twice)) return false;
            KnowNames(shape);
        }
        const std::size_t depth = open_.size() + 1;
        if (depth > static_cast<std::size_t>(maxDepth_)) return false;
        deepest_ = std::max(deepest_, depth);
        if (path_ && depth == path_->size()) Look(name, depth);
        if (!empty) open_.push_back(name);
        at = i;
        return true;
    }
    // Where a value in quotes stops at k other than at its end: references are passed, up to
    // the closing '"'; false at '<' or the end of the text.
    [[gnu::noinline]] bool PastReferences(std::size_t& k, Cursor& values) {
        while (k < n_ && p_[k] == '&') {
            i_ = k;
            if (!Reference()) return false;
            k = NextOf<&BlockMasks::value>(i_, values);
        }
        return k < n_ && p_[k] == '"';
    }
    // A value in apostrophes at i; passes it.
    bool MaskedApostrophes(std::size_t& i) {
        std::size_t k = i + 1;
        for (;;) {
            k = Find<'\'', '<', '&'>(k);
            if (k >= n_ || p_[k] == '<') return false;
            if (p_[k] == '\'') break;
            i_ = k;
            if (!Reference()) return false;
            k = i_;
        }
        i = k + 1;
        return true;
    }

    // "</" at i, in an open element; passes the tag.
    bool MaskedEndTag(std::size_t& i) {
        const std::string_view open = open_.back();
        const std::size_t at = i + 2, end = at + open.size();
        if (end < n_ && p_[end] == '>' && SameBytes(p_ + at, reinterpret_cast<const unsigned char*>(open.data()), open.size())) {
            i = end + 1;
        } else {
            if (MaskedName(at) != open) {
                if (!colon_) return false;
                i_ = i;
                if (!EndTag()) return false;
                i = i_;
                return true;
            }
            const std::size_t close = PastBlanks(end);
            if (At(close) != '>') return false;
            i = close + 1;
        }
        if (!bindings_.empty()) EndScope(open_.size());
        open_.pop_back();
        return true;
    }

    // The root element, its start tag at i_; passes it.
    bool ReadRoot() {
        std::size_t i = i_;
        if (!MaskedStartTag(i)) return false;
        Cursor texts;
        while (!open_.empty()) {
            const std::size_t k = NextOf<&BlockMasks::text>(i, texts);
            if (k >= n_) return false;
            const unsigned char c = p_[k], next = At(k + 1);
            if (c == '<' && next == '/') {
                i = k;
                if (!MaskedEndTag(i)) return false;
            } else if (c == '<' && next != '!' && next != '?') {
                i = k;
                if (!MaskedStartTag(i)) return false;
            } else if (c == ']') {
                if (Starts(k, "]]>")) return false;
                i = k + 1;
            } else {
                i_ = k;
                bool ok;
                if (c == '&') ok = Reference();
                else if (Starts(k, "<!--")) ok = Comment();
                else if (Starts(k, "<![CDATA[")) ok = CData();
                else if (next == '?') ok = Pi();
                else ok = false;
                if (!ok) return false;
                i = i_;
            }
        }
        i_ = i;
        return true;
    }

    const std::size_t blocks_;   // blocks of masks the text makes, the last one perhaps short
    std::size_t computed_ = 0;   // blocks before this one have had their masks computed
    std::size_t checkedTo_ = 0;  // the characters are checked up to here
    bool badChars_ = false;      // and one XML does not allow was found, or bytes that are no UTF-8
    bool gaveUp_ = false;
    Shape* lastShape_ = shapes_;  // the shape of the last start tag's name (of no name yet)
    BlockMasks window_[2 * kChunk];  // two chunks
    Shape shapes_[kShapes];
};

}  // namespace
}  // namespace kestrix::detail
