// One pass over a document's text that follows XML 1.0's productions: the prolog (declaration,
// document type declaration with its internal subset, comments, processing instructions),
// one root element and its content, and what may follow it. Text runs and ASCII names are
// passed over sixteen bytes at a time; declarations are read character by character. A text
// that holds only characters XML allows (most: OnlyXmlChars tells it first) has its runs read
// without a look at their characters; in one that does not, every character is looked at, so
// that the first fault is found where it is. Rows repeat their attribute names: a name the
// last tag had at the same place is known by its bytes. Where the processor has the vectors
// for them, the root element is read first over masks of 64 bytes (MaskedPass, with a state of
// its own): that pass takes only what it is sure of, and at anything else it gives up and a
// fresh checker reads the whole text byte by byte, so that faults are found and named by one
// reading only.
//
// Only dom/well_formed.cpp and dom/masked_pass.h include this header: what it declares is
// for that one file, in an unnamed namespace, so that all of it is inlined as one file's.
#pragma once

#include "dom/well_formed.h"

#include "base/text.h"
#include "dom/byte_masks.h"
#include "dom/names.h"
#include "dom/xml_chars.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::detail {
namespace {


constexpr bool IsBlank(unsigned char b) { return b == 0x20 || b == 0x9 || b == 0xA || b == 0xD; }

// What a byte is, for the loops over blanks and names: a table look-up instead of a chain of
// comparisons. Bytes from 0x80 on are none of these (they start or continue multi-byte characters).
enum : unsigned char { kBlank = 1, kNameStart = 2, kNameRest = 4 };
struct ByteKinds {
    unsigned char of[256] = {};
    constexpr ByteKinds() {
        for (int c = 0; c < 128; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
            const bool rest = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            of[c] = static_cast<unsigned char>((IsBlank(static_cast<unsigned char>(c)) ? kBlank : 0) |
                                               (start ? kNameStart : 0) | (rest ? kNameRest : 0));
        }
    }
};
constexpr ByteKinds kKinds;

// Deepest nesting of parentheses in an element declaration's content model.
constexpr int kMaxModelDepth = 64;

std::string CodePointText(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

class Checker {
public:
    // clean: the text holds only characters XML allows (OnlyXmlChars), so that no run of text
    // needs its characters looked at again.
    Checker(std::string_view s, int maxDepth, const std::vector<std::string>* path, bool clean)
        : s_(s), p_(reinterpret_cast<const unsigned char*>(s.data())), n_(s.size()), maxDepth_(maxDepth), path_(path),
          chars_(clean ? Chars::kAllXml : Chars::kLooked) {}
    virtual ~Checker() = default;
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    std::size_t Run(std::string& reason) {
        Document();
        if (fault_ == kWellFormed && entityAt_ != kWellFormed) {
            fault_ = entityAt_;
            reason_ = std::string(kUsesDtdEntitiesReason) + "&" + std::string(entityRef_) + ";";
        }
        reason = reason_;
        return fault_;
    }
    bool found() const { return found_; }
    int deepest() const { return static_cast<int>(deepest_); }

protected:
    struct LastName {
        const char* at;
        std::uint32_t size;
        bool spaced;  // holds a colon, or is "xmlns"
    };
    bool Fail(std::size_t at, const std::string& why) {
        if (fault_ == kWellFormed) {
            fault_ = std::min(at, n_);
            reason_ = "not well-formed: " + why;
        }
        return false;
    }

    unsigned char At(std::size_t i) const { return i < n_ ? p_[i] : 0; }
    bool Starts(std::size_t i, std::string_view what) const { return s_.substr(std::min(i, n_), what.size()) == what; }
    void Blanks() {
        std::size_t i = i_;
        while (i < n_ && (kKinds.of[p_[i]] & kBlank)) ++i;
        i_ = i;
    }
    // At least one blank; false (nothing passed) when there is none.
    bool NeedBlanks() {
        const std::size_t before = i_;
        Blanks();
        return i_ != before;
    }

    // A byte that no XML text may hold at i: a C0 control other than the blanks, or the
    // first byte of U+FFFE / U+FFFF (valid UTF-8 at i assumed: the byte there is refused
    // anyway, and invalid bytes come before every other fault).
    bool BadAt(std::size_t i) const {
        unsigned char b = p_[i];
        if (b < 0x20) return !IsBlank(b);
        return b == 0xEF && i + 2 < n_ && p_[i + 1] == 0xBF && (p_[i + 2] == 0xBE || p_[i + 2] == 0xBF);
    }
    bool FailBad(std::size_t i) {
        std::uint32_t c = p_[i] < 0x20 ? p_[i] : (p_[i + 2] == 0xBE ? 0xFFFE : 0xFFFF);
        return Fail(i, "character " + CodePointText(c) + " is not allowed in XML");
    }
    // Bytes that are no UTF-8 at i. The caller tells where the first such byte of the whole
    // text is; this only stops the check.
    bool FailBytes(std::size_t i) { return Fail(i, "bytes not valid in UTF-8"); }

    // One of the bytes a text run ends at: a, b or c.
    template <char A, char B, char C>
    static bool Ends(unsigned char x) {
        return x == static_cast<unsigned char>(A) || x == static_cast<unsigned char>(B) || x == static_cast<unsigned char>(C);
    }
    // The first byte at or after i that is A, B or C, a control BadAt refuses, or one from
    // 0x80 on (a multi-byte character, to be checked); n at the end. The bytes are template
    // arguments, so that the vectors to compare with are constants.
    template <char A, char B, char C>
    std::size_t Stop(std::size_t i) const {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
        const __m128i ca = _mm_set1_epi8(A), cb = _mm_set1_epi8(B), cc = _mm_set1_epi8(C);
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i tab = _mm_set1_epi8(0x9), lf = _mm_set1_epi8(0xA), cr = _mm_set1_epi8(0xD);
        for (; i + 16 <= n_; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
            __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, ca), _mm_cmpeq_epi8(v, cb)), _mm_cmpeq_epi8(v, cc));
            // As signed bytes, the controls and the bytes from 0x80 on are both below 0x20.
            __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            m = _mm_or_si128(m, _mm_andnot_si128(blank, _mm_cmplt_epi8(v, space)));
            if (int bits = _mm_movemask_epi8(m))
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
        }
#endif
        for (; i < n_; ++i) {
            const unsigned char x = p_[i];
            if (Ends<A, B, C>(x) || x >= 0x80 || (x < 0x20 && !IsBlank(x))) return i;
        }
        return n_;
    }
    // The first byte at or after i that is A, B or C; n at the end.
    template <char A, char B, char C>
    std::size_t Next(std::size_t i) const {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
        const __m128i ca = _mm_set1_epi8(A), cb = _mm_set1_epi8(B), cc = _mm_set1_epi8(C);
        for (; i + 16 <= n_; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
            __m128i m = _mm_cmpeq_epi8(v, ca);
            if constexpr (B != A) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, cb));
            if constexpr (C != A && C != B) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, cc));
            if (int bits = _mm_movemask_epi8(m))
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
        }
#endif
        for (; i < n_; ++i)
            if (Ends<A, B, C>(p_[i])) return i;
        return n_;
    }
    // Stop, passing over the multi-byte characters XML allows, checked as UTF-8; bytes that
    // are not UTF-8 or a refused character fail the check (and return n).
    template <char A, char B, char C>
    std::size_t Find(std::size_t i) {
        if (chars_ != Chars::kLooked) return Next<A, B, C>(i);
        for (;;) {
            i = Stop<A, B, C>(i);
            if (i >= n_) return n_;
            unsigned char x = p_[i];
            if (Ends<A, B, C>(x)) return i;
            if (x < 0x80) {
                FailBad(i);
                return n_;
            }
            // Characters of many languages come in runs: the whole run before the next scan.
            do {
                const std::size_t len = Utf8SequenceLength(p_ + i, n_ - i);
                if (!len) {
                    FailBytes(i);
                    return n_;
                }
                if (x == 0xEF && p_[i + 1] == 0xBF && p_[i + 2] >= 0xBE) {
                    FailBad(i);
                    return n_;
                }
                i += len;
            } while (i < n_ && (x = p_[i]) >= 0x80);
            // A value or text often ends right after such a run.
            if (i < n_ && Ends<A, B, C>(x)) return i;
        }
    }

    // The end of the run of ASCII name characters (letters, digits, "_:.-") at i; a colon
    // among them sets colon_. Sixteen bytes at a time where they are there.
    std::size_t AsciiNameRun(std::size_t i) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
        for (; i + 16 <= n_; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
            // A letter is 0x61 to 0x7A with bit 5 set; moved to start at -128, a range is one
            // signed comparison.
            const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
            const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                                  _mm_set1_epi8(static_cast<char>(-128 + 26)));
            const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                                 _mm_set1_epi8(static_cast<char>(-128 + 10)));
            const __m128i colon = _mm_cmpeq_epi8(v, _mm_set1_epi8(':'));
            const __m128i other = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))),
                _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
            const unsigned name = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(colon, other))));
            const unsigned colons = static_cast<unsigned>(_mm_movemask_epi8(colon));
            if (name != 0xFFFF) {
                const unsigned length = static_cast<unsigned>(__builtin_ctz(~name));
                colon_ = colon_ || (colons & ((1u << length) - 1));
                return i + length;
            }
            colon_ = colon_ || colons;
        }
#endif
        for (unsigned char c; i < n_ && (kKinds.of[c = p_[i]] & kNameRest); ++i) colon_ = colon_ || c == ':';
        return i;
    }

    // The end of the XML name at i (i itself when none starts there). A name ends before bytes
    // that are no UTF-8; whatever reads on then refuses them (a name is always followed by
    // markup). Tells in colon_ whether the name holds a colon.
    std::size_t NameEnd(std::size_t i) {
        colon_ = false;
        // Most names are ASCII: those end here.
        if (i < n_ && (kKinds.of[p_[i]] & kNameStart)) {
            i = AsciiNameRun(i);
            if (i >= n_ || p_[i] < 0x80) return i;
            return NameEndFrom(i, false);
        }
        return i < n_ && p_[i] >= 0x80 ? NameEndFrom(i, true) : i;
    }
    // NameEnd from the multi-byte character at i on (first: it would start the name). Out of
    // line, so that the ASCII part stays small enough to be inlined.
    [[gnu::noinline]] std::size_t NameEndFrom(std::size_t i, bool first) {
        while (i < n_) {
            const unsigned char b = p_[i];
            if (b < 0x80) {
                if (!(kKinds.of[b] & (first ? kNameStart : kNameRest))) break;
                i = AsciiNameRun(i);
            } else {
                // In a clean text the lead byte tells the length.
                const std::size_t len = chars_ == Chars::kAllXml ? (b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4)
                                                                 : Utf8SequenceLength(p_ + i, n_ - i);
                if (!len) break;
                if (b >= 0xE4 && b <= 0xED) {
                    // U+4000 to U+D7FF (most of the CJK characters): all of them name characters.
                    i += len;
                    first = false;
                    continue;
                }
                std::uint32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
                for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p_[i + k] & 0x3F);
                if (!(first ? IsNameStartChar(c) : IsNameChar(c))) break;
                i += len;
            }
            first = false;
        }
        return i;
    }
    // The name at i_, passed; empty when there is none.
    std::string_view Name() {
        const std::size_t end = NameEnd(i_);
        const std::string_view name(s_.data() + i_, end - i_);
        i_ = end;
        return name;
    }
    // ----- namespaces -----

    // A name with at most one colon, between a prefix and a local name that are both names.
    bool QualifiedName(std::string_view name, std::size_t at) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return true;
        const std::size_t after = colon + 1;
        const bool good = colon > 0 && after < name.size() && name.find(':', after) == std::string_view::npos &&
                          NameEnd(static_cast<std::size_t>(name.data() - s_.data()) + after) >
                              static_cast<std::size_t>(name.data() - s_.data()) + after;
        if (good) return true;
        return Fail(at, "the name \"" + std::string(name) +
                            "\" is not a qualified name (one colon at most, between a prefix and a local name)");
    }
    // A name that may hold no colon at all (entities, notations, processing instruction targets).
    bool NoColon(std::string_view name, std::size_t at, const char* what) {
        if (name.find(':') == std::string_view::npos) return true;
        return Fail(at, std::string("the ") + what + " \"" + std::string(name) + "\" holds a colon");
    }

    // An attribute value as a reader gives it: references replaced, blanks made spaces.
    static std::string ValueOf(std::string_view raw) {
        std::string v;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\t' || c == '\n' || c == '\r') {
                v += ' ';
            } else if (c != '&') {
                v += c;
            } else {
                const std::size_t end = raw.find(';', i);
                std::string_view ref = raw.substr(i + 1, end - i - 1);
                i = end;
                if (ref == "lt") v += '<';
                else if (ref == "gt") v += '>';
                else if (ref == "amp") v += '&';
                else if (ref == "apos") v += '\'';
                else if (ref == "quot") v += '"';
                else {
                    const bool hex = ref.size() > 1 && ref[1] == 'x';
                    std::uint32_t cp = 0;
                    for (char d : ref.substr(hex ? 2 : 1))
                        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                    char bytes[4];
                    v.append(bytes, static_cast<std::size_t>(PutUtf8(cp, bytes) - bytes));
                }
            }
        }
        return v;
    }
    static constexpr std::string_view kXmlName = "http://www.w3.org/XML/1998/namespace";
    static constexpr std::string_view kXmlnsName = "http://www.w3.org/2000/xmlns/";

    // The namespace name prefix is bound to where the element being read is; false when none.
    bool Bound(std::string_view prefix, std::string_view& uri) const {
        if (prefix == "xml") {
            uri = kXmlName;
            return true;
        }
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->prefix == prefix) {
                uri = it->uri;
                return true;
            }
        return false;
    }

    // The namespace declarations of the start tag at tag (element name, at depth), then its
    // prefixes and its attributes as namespaces make them. Only tags with a colon in a name
    // or a declaration come here.
    bool Namespaces(std::size_t tag, std::string_view name, std::size_t depth) {
        for (std::size_t k = 0; k < names_.size(); ++k) {
            const std::string_view attribute = names_[k];
            if (attribute.substr(0, 5) != "xmlns" || (attribute.size() > 5 && attribute[5] != ':')) continue;
            const std::string_view prefix = attribute.size() > 5 ? attribute.substr(6) : std::string_view();
            std::string uri = ValueOf(values_[k]);
            const std::string who = prefix.empty() ? "the default namespace" : "the prefix \"" + std::string(prefix) + "\"";
            if (prefix == "xmlns") return Fail(tag, "the prefix \"xmlns\" is declared");
            if (prefix == "xml" && uri != kXmlName)
                return Fail(tag, "the prefix \"xml\" is bound to another namespace name than its own");
            if (prefix != "xml" && uri == kXmlName) return Fail(tag, who + " is bound to the namespace name of \"xml\"");
            if (uri == kXmlnsName) return Fail(tag, who + " is bound to the namespace name of \"xmlns\"");
            if (!prefix.empty() && uri.empty()) return Fail(tag, who + " is bound to an empty namespace name");
            bindings_.push_back({prefix, std::move(uri), depth});
        }
        std::string_view uri;
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
            const std::string_view prefix = name.substr(0, colon);
            if (prefix == "xmlns" || !Bound(prefix, uri))
                return Fail(tag, "the prefix \"" + std::string(prefix) + "\" is not bound to a namespace");
        }
        // Attributes with a prefix: bound, and no two the same after binding.
        qualified_.clear();
        for (const std::string_view attribute : names_) {
            const std::size_t colon = attribute.find(':');
            if (colon == std::string_view::npos || attribute.substr(0, colon) == "xmlns") continue;
            const std::string_view prefix = attribute.substr(0, colon);
            if (!Bound(prefix, uri))
                return Fail(tag, "the prefix \"" + std::string(prefix) + "\" is not bound to a namespace");
            const std::string_view local = attribute.substr(colon + 1);
            for (const auto& [u, l] : qualified_)
                if (u == uri && l == local)
                    return Fail(tag, "attribute \"" + std::string(local) + "\" of namespace \"" + std::string(uri) +
                                         "\" appears twice on element \"" + std::string(name) + "\"");
            qualified_.emplace_back(uri, local);
        }
        return true;
    }
    // Drops the declarations of the element at depth, which ends.
    void EndScope(std::size_t depth) {
        while (!bindings_.empty() && bindings_.back().depth >= depth) bindings_.pop_back();
    }

    // ----- references -----

    // The reference at i_ ('&'), in text or an attribute value: a character reference to an
    // XML character, or one of the five predefined entities.
    bool Reference() {
        const std::size_t at = i_;
        if (At(at + 1) == '#') {
            std::size_t j = at + 2;
            const bool hex = At(j) == 'x';
            if (hex) ++j;
            std::size_t digits = 0;
            std::uint32_t v = 0;
            for (; j < n_; ++j, ++digits) {
                unsigned char c = p_[j];
                std::uint32_t d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else break;
                v = v * (hex ? 16 : 10) + d;
                if (v > 0x10FFFF) v = 0x110000;  // stays there: no digit brings it back
            }
            if (digits == 0 || At(j) != ';') return Fail(at, "a malformed character reference");
            if (!IsXmlChar(v)) {
                std::string_view ref = s_.substr(at, j + 1 - at);
                return Fail(at, "the character reference " + (ref.size() <= 16 ? std::string(ref) + " " : "") +
                                    "names a character XML does not allow");
            }
            i_ = j + 1;
            return true;
        }
        i_ = at + 1;
        std::string_view name = Name();
        if (name.empty()) return Fail(at, "\"&\" that starts no reference");
        if (At(i_) != ';') return Fail(at, "an entity reference without its \";\"");
        ++i_;
        if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return true;
        // A declared entity is not expanded; the rest of the text is checked all the same, so
        // that only a file well-formed otherwise is told apart from a broken one.
        if (std::find(entities_.begin(), entities_.end(), name) != entities_.end()) {
            if (entityAt_ == kWellFormed) {
                entityAt_ = at;
                entityRef_ = name;
            }
            return true;
        }
        return Fail(at, "a reference to the entity \"" + std::string(name) + "\" (only the five predefined ones are read)");
    }

    // ----- markup shared by the prolog and the content -----

    // "<!--" at i_.
    bool Comment() {
        const std::size_t body = i_ + 4;
        for (std::size_t j = body;;) {
            std::size_t k = Find<'-', '-', '-'>(j);
            if (k >= n_) return Fail(body, "a bad comment");
            if (At(k + 1) == '-') {
                if (At(k + 2) != '>') return Fail(k, "\"--\" inside a comment");
                i_ = k + 3;
                return true;
            }
            j = k + 1;
        }
    }

    // "<?" at i_; the declaration was read before, so a target "xml" is one out of place.
    bool Pi() {
        const std::size_t at = i_;
        i_ += 2;
        const std::size_t target = i_;
        std::string_view name = Name();
        if (name.empty()) return Fail(target, "a processing instruction without a target");
        if (!NoColon(name, target, "processing instruction target")) return false;
        if (name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l') {
            if (name == "xml") return Fail(at, "the XML declaration is not at the start of the file");
            return Fail(target, "the processing instruction target \"" + std::string(name) + "\" is reserved");
        }
        if (Starts(i_, "?>")) {
            i_ += 2;
            return true;
        }
        if (!IsBlank(At(i_))) return Fail(i_, "a bad declaration or processing instruction");
        for (std::size_t j = i_;;) {
            std::size_t k = Find<'?', '?', '?'>(j);
            if (k >= n_) return Fail(at, "a bad declaration or processing instruction");
            if (At(k + 1) == '>') {
                i_ = k + 2;
                return true;
            }
            j = k + 1;
        }
    }

    // ----- the XML declaration -----

    bool Declaration() {
        i_ = 5;
        int next = 0;  // version, encoding, standalone: each at most once, in this order
        bool version = false;
        for (;;) {
            const bool blank = NeedBlanks();
            if (Starts(i_, "?>")) {
                if (!version) return Fail(0, "the XML declaration has no version");
                i_ += 2;
                return true;
            }
            const std::size_t at = i_;
            std::string_view name = Name();
            int which = name == "version" ? 0 : name == "encoding" ? 1 : name == "standalone" ? 2 : -1;
            if (!blank || which < 0) return Fail(at, "a bad XML declaration");
            if (which < next || (which > 0 && !version))
                return Fail(at, "a bad XML declaration (version, then encoding, then standalone, each once)");
            next = which + 1;
            version = true;
            Blanks();
            if (At(i_) != '=') return Fail(i_, "a bad XML declaration");
            ++i_;
            Blanks();
            const unsigned char quote = At(i_);
            if (quote != '"' && quote != '\'') return Fail(i_, "a bad XML declaration");
            const std::size_t start = ++i_;
            while (i_ < n_ && p_[i_] != quote && p_[i_] != '?' && p_[i_] != '>') ++i_;
            if (At(i_) != quote) return Fail(i_, "a bad XML declaration");
            std::string_view value = s_.substr(start, i_ - start);
            ++i_;
            bool good;
            auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
            auto digit = [](char c) { return c >= '0' && c <= '9'; };
            if (which == 0) {
                good = value.size() > 2 && value.substr(0, 2) == "1." &&
                       std::all_of(value.begin() + 2, value.end(), digit);
            } else if (which == 1) {
                good = !value.empty() && alpha(value[0]) && std::all_of(value.begin(), value.end(), [&](char c) {
                    return alpha(c) || digit(c) || c == '.' || c == '_' || c == '-';
                });
            } else {
                good = value == "yes" || value == "no";
            }
            if (!good) return Fail(start, "a bad XML declaration (the value of \"" + std::string(name) + "\")");
        }
    }

    // ----- the document type declaration -----

    // A quoted literal at i_: a system literal (any characters but the quote), or with pubid
    // a public identifier's.
    bool Literal(bool pubid) {
        const unsigned char quote = At(i_);
        if (quote != '"' && quote != '\'') return Fail(i_, "a bad document type declaration");
        std::size_t end = quote == '"' ? Find<'"', '"', '"'>(i_ + 1) : Find<'\'', '\'', '\''>(i_ + 1);
        if (end >= n_) return Fail(i_, "a bad document type declaration");
        if (pubid) {
            for (std::size_t k = i_ + 1; k < end; ++k) {
                unsigned char c = p_[k];
                bool ok = c == 0x20 || c == 0xD || c == 0xA || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || std::string_view("-'()+,./:=?;!*#@$_%").find(static_cast<char>(c)) !=
                                                        std::string_view::npos;
                if (!ok) return Fail(k, "a bad public identifier");
            }
        }
        i_ = end + 1;
        return true;
    }

    // "SYSTEM" literal or "PUBLIC" literal literal at i_ (with publicOnly the system literal
    // may be left out, as in a notation). False without a fault when neither keyword is there.
    bool ExternalId(bool& present, bool publicOnly = false) {
        present = false;
        const bool system = Starts(i_, "SYSTEM"), pub = Starts(i_, "PUBLIC");
        if (!system && !pub) return true;
        present = true;
        i_ += 6;
        if (!NeedBlanks()) return Fail(i_, "a bad document type declaration");
        if (!Literal(pub)) return false;
        if (!pub) return true;
        const std::size_t before = i_;
        const bool blank = NeedBlanks();
        if (publicOnly && At(i_) != '"' && At(i_) != '\'') {
            i_ = before;
            return true;
        }
        if (!blank) return Fail(i_, "a bad document type declaration");
        return Literal(false);
    }

    // The end of a markup declaration: blanks, then ">".
    bool DeclarationEnd() {
        Blanks();
        if (At(i_) != '>') return Fail(i_, "a bad markup declaration");
        ++i_;
        return true;
    }

    // A quoted entity value at i_: references are checked for their form (character
    // references also for their value); a parameter entity reference is not allowed here.
    bool EntityValue() {
        const unsigned char quote = At(i_);
        if (quote != '"' && quote != '\'') return Fail(i_, "a bad entity declaration");
        const std::size_t open = i_;
        for (std::size_t j = i_ + 1;;) {
            std::size_t k = quote == '"' ? Find<'"', '&', '%'>(j) : Find<'\'', '&', '%'>(j);
            if (k >= n_) return Fail(open, "a bad entity declaration");
            if (p_[k] == quote) {
                i_ = k + 1;
                return true;
            }
            if (p_[k] == '%') return Fail(k, "a parameter entity reference in the internal subset");
            if (At(k + 1) == '#') {
                i_ = k;
                if (!Reference()) return false;
            } else {
                i_ = k + 1;
                if (Name().empty() || At(i_) != ';') return Fail(k, "\"&\" that starts no reference");
                ++i_;
            }
            j = i_;
        }
    }

    // "<!ENTITY" at i_. Declared entities are never expanded: a reference to one refuses the file.
    bool EntityDecl() {
        i_ += 8;
        if (!NeedBlanks()) return Fail(i_, "a bad entity declaration");
        bool parameter = false;
        if (At(i_) == '%') {
            ++i_;
            if (!NeedBlanks()) return Fail(i_, "a bad entity declaration");
            parameter = true;
        }
        const std::size_t entity = i_;
        const std::string_view entityName = Name();
        if (entityName.empty()) return Fail(i_, "a bad entity declaration");
        if (!NoColon(entityName, entity, "entity name")) return false;
        if (!NeedBlanks()) return Fail(i_, "a bad entity declaration");
        if (At(i_) == '"' || At(i_) == '\'') {
            if (!EntityValue()) return false;
            if (!parameter) entities_.push_back(entityName);
            return DeclarationEnd();
        }
        bool external = false;
        if (!ExternalId(external)) return false;
        if (!external) return Fail(i_, "a bad entity declaration");
        if (!parameter) {
            const std::size_t before = i_;
            if (NeedBlanks() && Starts(i_, "NDATA")) {
                i_ += 5;
                if (!NeedBlanks() || Name().empty()) return Fail(i_, "a bad entity declaration");
            } else {
                i_ = before;
                entities_.push_back(entityName);  // parsed: it may be referred to (an unparsed one may not)
            }
        }
        return DeclarationEnd();
    }

    // "<!NOTATION" at i_.
    bool NotationDecl() {
        i_ += 10;
        if (!NeedBlanks()) return Fail(i_, "a bad notation declaration");
        const std::size_t at = i_;
        const std::string_view notation = Name();
        if (notation.empty() || !NeedBlanks()) return Fail(i_, "a bad notation declaration");
        if (!NoColon(notation, at, "notation name")) return false;
        bool present = false;
        if (!ExternalId(present, true)) return false;
        if (!present) return Fail(i_, "a bad notation declaration");
        return DeclarationEnd();
    }

    // A content particle: a name or a group, then "?", "*" or "+".
    bool Particle(int depth) {
        if (At(i_) == '(') {
            if (!Group(depth + 1)) return false;
        } else if (Name().empty()) {
            return Fail(i_, "a bad element declaration");
        }
        if (At(i_) == '?' || At(i_) == '*' || At(i_) == '+') ++i_;
        return true;
    }
    // "(" at i_: particles joined all by "|" or all by ",".
    bool Group(int depth) {
        if (depth > kMaxModelDepth) return Fail(i_, "an element declaration nested too deep");
        ++i_;
        Blanks();
        if (!Particle(depth)) return false;
        char joint = 0;
        for (;;) {
            Blanks();
            unsigned char c = At(i_);
            if (c == ')') {
                ++i_;
                return true;
            }
            if ((c != '|' && c != ',') || (joint && c != joint)) return Fail(i_, "a bad element declaration");
            joint = static_cast<char>(c);
            ++i_;
            Blanks();
            if (!Particle(depth)) return false;
        }
    }

    // "<!ELEMENT" at i_.
    bool ElementDecl() {
        i_ += 9;
        if (!NeedBlanks()) return Fail(i_, "a bad element declaration");
        const std::size_t at = i_;
        const std::string_view element = Name();
        if (element.empty() || !NeedBlanks()) return Fail(i_, "a bad element declaration");
        if (!QualifiedName(element, at)) return false;
        if (Starts(i_, "EMPTY")) {
            i_ += 5;
        } else if (Starts(i_, "ANY")) {
            i_ += 3;
        } else if (At(i_) == '(') {
            const std::size_t open = i_++;
            Blanks();
            if (Starts(i_, "#PCDATA")) {
                i_ += 7;
                int names = 0;
                for (;;) {
                    Blanks();
                    if (At(i_) != '|') break;
                    ++i_;
                    Blanks();
                    if (Name().empty()) return Fail(i_, "a bad element declaration");
                    ++names;
                }
                if (At(i_) != ')') return Fail(i_, "a bad element declaration");
                ++i_;
                if (At(i_) == '*') ++i_;
                else if (names > 0) return Fail(i_, "a bad element declaration");
            } else {
                i_ = open;
                if (!Group(1)) return false;
                if (At(i_) == '?' || At(i_) == '*' || At(i_) == '+') ++i_;
            }
        } else {
            return Fail(i_, "a bad element declaration");
        }
        return DeclarationEnd();
    }

    // "<!ATTLIST" at i_. Only CDATA attributes without a default are taken: a default or a
    // type that normalises values would make other readers see values the library does not.
    bool AttlistDecl() {
        const std::size_t at = i_;
        i_ += 9;
        if (!NeedBlanks() || Name().empty()) return Fail(i_, "a bad attribute-list declaration");
        for (;;) {
            const bool blank = NeedBlanks();
            if (At(i_) == '>') {
                ++i_;
                return true;
            }
            if (!blank || Name().empty() || !NeedBlanks()) return Fail(i_, "a bad attribute-list declaration");
            const std::size_t type = i_;
            if (!Starts(i_, "CDATA") || !IsBlank(At(i_ + 5))) {
                std::string_view word = Name();
                static constexpr std::string_view kTypes[] = {"ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES",
                                                              "NMTOKEN", "NMTOKENS", "NOTATION"};
                bool known = At(type) == '(' || std::find(std::begin(kTypes), std::end(kTypes), word) != std::end(kTypes);
                if (!known) return Fail(type, "a bad attribute-list declaration");
                return Fail(at, "an attribute-list declaration with a type other than CDATA (other readers would "
                                "change the values)");
            }
            i_ += 5;
            Blanks();
            if (Starts(i_, "#REQUIRED")) {
                i_ += 9;
            } else if (Starts(i_, "#IMPLIED")) {
                i_ += 8;
            } else if (Starts(i_, "#FIXED") || At(i_) == '"' || At(i_) == '\'') {
                return Fail(at, "an attribute-list declaration with a default value (other readers would add it)");
            } else {
                return Fail(i_, "a bad attribute-list declaration");
            }
        }
    }

    // "<!DOCTYPE" at i_.
    bool Doctype(bool& seen, bool rootDone) {
        i_ += 9;
        if (!NeedBlanks()) return Fail(i_, "a bad document type declaration");
        const std::size_t name = i_;
        if (rootDone) return Fail(name, "a document type declaration after the root element");
        if (seen) return Fail(name, "more than one document type declaration");
        seen = true;
        if (Name().empty()) return Fail(i_, "a bad document type declaration");
        const std::size_t before = i_;
        if (NeedBlanks()) {
            bool external = false;
            if (!ExternalId(external)) return false;
            if (!external) i_ = before;
        }
        Blanks();
        if (At(i_) == '[') {
            ++i_;
            if (!InternalSubset()) return false;
            Blanks();
        }
        if (At(i_) != '>') return Fail(i_, "a bad document type declaration");
        ++i_;
        return true;
    }

    bool InternalSubset() {
        for (;;) {
            Blanks();
            if (i_ >= n_) return Fail(n_, "a bad document type declaration");
            if (At(i_) == ']') {
                ++i_;
                return true;
            }
            bool ok;
            if (At(i_) == '%') ok = Fail(i_, "a parameter entity reference in the internal subset");
            else if (Starts(i_, "<!--")) ok = Comment();
            else if (Starts(i_, "<?")) ok = Pi();
            else if (Starts(i_, "<!ELEMENT")) ok = ElementDecl();
            else if (Starts(i_, "<!ATTLIST")) ok = AttlistDecl();
            else if (Starts(i_, "<!ENTITY")) ok = EntityDecl();
            else if (Starts(i_, "<!NOTATION")) ok = NotationDecl();
            else if (BadAt(i_)) ok = FailBad(i_);
            else ok = Fail(i_, "a bad document type declaration");
            if (!ok) return false;
        }
    }

    // ----- elements -----

    // Whether the element just opened, at depth open_.size() (+1 when empty), is the one looked for.
    void Look(std::string_view name, std::size_t depth) {
        if (!path_ || found_ || depth != path_->size() || name != path_->back()) return;
        for (std::size_t k = 0; k + 1 < depth; ++k)
            if (open_[k] != (*path_)[k]) return;
        found_ = true;
    }

    // False when no two attribute names are equal, told for most pairs by a word of each
    // name's length and first bytes (a list's row has a few more names than eight).
    static constexpr std::size_t kQuickNames = 16;
    bool MayRepeat() const {
        std::uint64_t keys[kQuickNames];
        const std::size_t count = names_.size();
        for (std::size_t a = 0; a < count; ++a) {
            const std::string_view name = names_[a];
            const std::size_t used = std::min<std::size_t>(name.size(), 7);
            std::uint64_t k = 0;
            if (std::endian::native == std::endian::little &&
                static_cast<std::size_t>(p_ + n_ - reinterpret_cast<const unsigned char*>(name.data())) >= 8) {
                // One load of eight bytes (a name is inside the text), cut to the name's first ones.
                std::memcpy(&k, name.data(), 8);
                k &= ~std::uint64_t{0} >> (8 * (8 - used));
            } else {
                for (std::size_t b = 0; b < used; ++b) k |= std::uint64_t{static_cast<unsigned char>(name[b])} << (8 * b);
            }
            keys[a] = k ^ (static_cast<std::uint64_t>(name.size()) << 56);
        }
        // Most often no two keys fall on the same one of 1024 bits: then no two are equal.
        std::uint64_t bits[16] = {};
        bool clash = false;
        for (std::size_t a = 0; a < count; ++a) {
            const unsigned slot = static_cast<unsigned>((keys[a] * 0x9E3779B97F4A7C15ull) >> 54);
            const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
            clash = clash || (bits[slot >> 6] & bit);
            bits[slot >> 6] |= bit;
        }
        if (!clash) return false;
        for (std::size_t a = 0; a < count; ++a)
            for (std::size_t b = a + 1; b < count; ++b)
                if (keys[a] == keys[b] && names_[a] == names_[b]) return true;
        return false;
    }

    bool Duplicate(std::string& name) {
        const std::size_t count = names_.size();
        if (count < 2) return false;
        if (count <= 8) {
            for (std::size_t a = 0; a < count; ++a)
                for (std::size_t b = a + 1; b < count; ++b)
                    if (names_[a] == names_[b]) {
                        name = names_[a];
                        return true;
                    }
            return false;
        }
        if (count <= kQuickNames && !MayRepeat()) return false;
        sorted_ = names_;
        std::sort(sorted_.begin(), sorted_.end());
        auto it = std::adjacent_find(sorted_.begin(), sorted_.end());
        if (it == sorted_.end()) return false;
        name = *it;
        return true;
    }

    // Whether the attribute at i is the k-th one of the last tag that passed (the same bytes,
    // then "="): then it is that name, checked before. Rows of a list repeat their names.
    bool SameAsLast(std::size_t k, std::size_t i) const { return SameAs(last_.data(), last_.size(), k, i); }
    template <class Name>
    bool SameAs(const Name* known, std::size_t count, std::size_t k, std::size_t i) const {
        if (k >= count) return false;
        const Name& m = known[k];
        const std::size_t size = m.size;
        if (i + size >= n_ || p_[i + size] != '=') return false;
        return SameBytes(p_ + i, reinterpret_cast<const unsigned char*>(m.at), size);
    }
    // Whether size bytes at a and at b, both inside the text, are the same.
    bool SameBytes(const unsigned char* a, const unsigned char* b, std::size_t size) const {
        const unsigned char* end = p_ + n_;
        if (std::endian::native == std::endian::little && size <= 16 && end - a >= 16 && end - b >= 16) {
            // Two words of each, the bytes past the name masked off.
            std::uint64_t x[2], y[2];
            std::memcpy(x, a, 16);
            std::memcpy(y, b, 16);
            const std::uint64_t low = size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
            const std::uint64_t high = size <= 8    ? 0
                                       : size >= 16 ? ~std::uint64_t{0}
                                                    : (std::uint64_t{1} << (8 * (size - 8))) - 1;
            return (((x[0] ^ y[0]) & low) | ((x[1] ^ y[1]) & high)) == 0;
        }
        return std::memcmp(a, b, size) == 0;
    }
    // The last tag's attribute names, as names_ held them, for SameAsLast.
    void RememberNames() {
        last_.clear();
        for (const std::string_view name : names_)
            last_.push_back({name.data(), static_cast<std::uint32_t>(name.size()),
                             name.find(':') != std::string_view::npos || name == "xmlns"});
    }
    // "<" and a name start at i_. Opens the element unless it is empty.
    bool StartTag() {
        const std::size_t tag = i_++;
        std::string_view name = Name();
        if (name.empty()) return Fail(i_, "a tag of no known kind");
        // Namespaces matter only where a name has a colon or a declaration is made.
        bool spaced = colon_;
        if (spaced && !QualifiedName(name, tag + 1)) return false;
        names_.clear();
        values_.clear();
        bool empty = false;
        // While every attribute is the one of the last tag at its place, names_ is left
        // alone: those names are last_'s (the same bytes), copied in when needed.
        bool asLast = true;
        std::size_t count = 0;  // attributes so far
        auto ownNames = [&] {
            if (!asLast) return;
            asLast = false;
            for (std::size_t k = 0; k < count; ++k) names_.emplace_back(last_[k].at, last_[k].size);
        };
        // The position is kept in i while the tag is read, and in i_ for what is called.
        std::size_t i = i_;
        for (;;) {
            // Most often one space.
            bool blank;
            if (i + 1 < n_ && p_[i] == ' ' && !(kKinds.of[p_[i + 1]] & kBlank)) {
                ++i;
                blank = true;
            } else {
                i_ = i;
                blank = NeedBlanks();
                i = i_;
            }
            if (i >= n_) return Fail(n_, "a bad start tag");
            if (p_[i] == '>') {
                ++i;
                break;
            }
            if (p_[i] == '/') {
                if (At(i + 1) != '>') return Fail(i, "a bad start tag");
                i += 2;
                empty = true;
                break;
            }
            if (!blank) return Fail(i, "a bad attribute");
            const std::size_t attributeAt = i;
            std::string_view attribute;
            if (asLast && SameAsLast(count, i)) {
                const LastName& m = last_[count];
                attribute = std::string_view(s_.data() + i, m.size);
                i += m.size;
                spaced = spaced || m.spaced;
            } else {
                ownNames();
                i_ = i;
                attribute = Name();
                i = i_;
                if (attribute.empty()) return Fail(i, "a bad attribute");
                if (colon_) {
                    if (!QualifiedName(attribute, attributeAt)) return false;
                    spaced = true;
                } else if (attribute.size() == 5 && attribute == "xmlns") {
                    spaced = true;
                }
            }
            // Most often "=" and the quote follow without blanks.
            if (At(i) != '=') {
                i_ = i;
                Blanks();
                i = i_;
            }
            if (At(i) != '=') return Fail(i, "a bad attribute");
            ++i;
            if (At(i) != '"') {
                i_ = i;
                Blanks();
                i = i_;
            }
            const unsigned char quote = At(i);
            if (quote != '"' && quote != '\'') return Fail(i, "a bad attribute");
            const std::size_t open = i++;
            for (;;) {
                std::size_t k = quote == '"' ? Find<'"', '<', '&'>(i) : Find<'\'', '<', '&'>(i);
                if (k >= n_) return Fail(open, "a bad attribute");
                if (p_[k] == quote) {
                    i = k + 1;
                    break;
                }
                if (p_[k] == '<') return Fail(k, "\"<\" in an attribute value");
                i_ = k;
                if (!Reference()) return false;
                i = i_;
            }
            // Only namespace declarations need their values, and only tags they make spaced
            // (what comes before the first name that does is no declaration).
            if (spaced) {
                values_.resize(count);
                values_.emplace_back(s_.data() + open + 1, i - open - 2);
            }
            if (!asLast) names_.push_back(attribute);
            ++count;
        }
        i_ = i;
        // The same names as the last tag's, which has no two the same, have none either.
        if (!asLast || count != last_.size()) {
            ownNames();
            std::string twice;
            if (Duplicate(twice))
                return Fail(tag, "attribute \"" + twice + "\" appears twice on element \"" + std::string(name) + "\"");
            RememberNames();
        } else if (spaced) {
            ownNames();
        }
        const std::size_t depth = open_.size() + 1;
        if (depth > static_cast<std::size_t>(maxDepth_))
            return Fail(tag, "elements nested deeper than " + std::to_string(maxDepth_));
        deepest_ = std::max(deepest_, depth);
        if (spaced) {
            if (!Namespaces(tag, name, depth)) return false;
            if (empty) EndScope(depth);
        }
        Look(name, depth);
        if (!empty) open_.push_back(name);
        return true;
    }

    // "</" at i_.
    bool EndTag() {
        i_ += 2;
        const std::size_t at = i_;
        std::string_view name = Name();
        if (name.empty()) return Fail(at, "a bad end tag");
        Blanks();
        if (At(i_) != '>') return Fail(i_, "a bad end tag");
        if (open_.empty() || open_.back() != name) return Fail(at, "an end tag does not match its start tag");
        ++i_;
        if (!bindings_.empty()) EndScope(open_.size());
        open_.pop_back();
        return true;
    }

    // "<![CDATA[" at i_.
    bool CData() {
        const std::size_t at = i_;
        for (std::size_t j = at + 9;;) {
            std::size_t e = Find<']', ']', ']'>(j);
            if (e >= n_) return Fail(at, "a bad CDATA section");
            if (Starts(e, "]]>")) {
                i_ = e + 3;
                return true;
            }
            j = e + 1;
        }
    }

    // Everything inside the root element, after its start tag.
    bool Content() {
        while (!open_.empty()) {
            std::size_t k = Find<'<', '&', ']'>(i_);
            if (fault_ != kWellFormed) return false;
            if (k >= n_) return Fail(n_, "an end tag does not match its start tag");
            i_ = k;
            unsigned char c = p_[k];
            bool ok = true;
            if (c == ']') {
                if (Starts(k, "]]>")) return Fail(k, "\"]]>\" in text");
                ++i_;
            } else if (c == '&') {
                ok = Reference();
            } else if (const unsigned char next = At(k + 1); next != '/' && next != '!' && next != '?') {
                ok = StartTag();  // the most common markup first
            } else if (next == '/') {
                ok = EndTag();
            } else if (Starts(k, "<!--")) {
                ok = Comment();
            } else if (Starts(k, "<![CDATA[")) {
                ok = CData();
            } else if (next == '?') {
                ok = Pi();
            } else {
                ok = Fail(k + 1, "a tag of no known kind");
            }
            if (!ok) return false;
        }
        return true;
    }

    // The root element at i_, and everything in it.
    virtual bool Root() { return StartTag() && Content(); }


    // ----- the document -----

    bool Document() {
        if (Starts(0, "<?xml") && (n_ == 5 || IsBlank(At(5)) || At(5) == '?')) {
            if (!Declaration()) return false;
        }
        bool doctype = false, rootDone = false;
        for (;;) {
            Blanks();
            if (i_ >= n_) return rootDone ? true : Fail(n_, "no root element");
            const std::size_t at = i_;
            bool ok;
            if (p_[at] != '<') {
                if (BadAt(at)) return FailBad(at);
                return Fail(at, "text outside the root element");
            }
            if (At(at + 1) == '?') {
                ok = Pi();
            } else if (Starts(at, "<!--")) {
                ok = Comment();
            } else if (Starts(at, "<!DOCTYPE")) {
                ok = Doctype(doctype, rootDone);
            } else if (Starts(at, "<![CDATA[")) {
                ok = Fail(at + 9, "text outside the root element");
            } else if (At(at + 1) == '!') {
                ok = Fail(at + 1, "a tag of no known kind");
            } else if (At(at + 1) == '/') {
                ok = Fail(at + 2, "an end tag does not match its start tag");
            } else if (rootDone) {
                ok = Fail(at, "more than one root element");
            } else {
                ok = Root();
                rootDone = true;
            }
            if (!ok) return false;
        }
    }

    std::string_view s_;
    const unsigned char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    int maxDepth_;
    const std::vector<std::string>* path_;
    bool found_ = false;
    std::size_t deepest_ = 0;
    // What is known of the characters of the text being read.
    enum class Chars {
        kLooked,  // nothing: each is looked at as it is read
        kByMasks,  // the masked pass checks them a chunk at a time, ahead of its reading
        kAllXml,   // all from here on are ones XML allows (OnlyXmlChars): runs need no look
    };
    Chars chars_;
    bool colon_ = false;  // whether the name NameEnd read last holds a colon
    std::size_t fault_ = kWellFormed;
    std::string reason_;
    std::vector<std::string_view> open_;    // names of the open elements, the root first
    std::vector<std::string_view> names_;   // attribute names of the tag being read
    std::vector<std::string_view> sorted_;
    std::vector<std::string_view> values_;  // raw values of the tag's attributes, as names_
    std::vector<LastName> last_;  // the attribute names of the last tag that had no two the same
    struct Binding {
        std::string_view prefix;
        std::string uri;
        std::size_t depth;
    };
    std::vector<Binding> bindings_;  // namespace declarations in scope, outermost first
    std::vector<std::string_view> entities_;  // general entities the internal subset declares
    std::size_t entityAt_ = kWellFormed;      // the first reference to one of them
    std::string_view entityRef_;
    std::vector<std::pair<std::string_view, std::string_view>> qualified_;  // (namespace, local name)
};

}  // namespace
}  // namespace kestrix::detail
