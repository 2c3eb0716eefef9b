// Strict loading: the checks pugixml leaves out, around one pugixml parse.
#include "xml/load.h"

#include "xml/encoding.h"
#include "xml/file_io.h"
#include "xml/names.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::detail {
namespace {

constexpr std::uint32_t kFailCode = 0x80004005u;
constexpr std::uint32_t kOutOfMemoryCode = 0x8007000Eu;

// Comments, processing instructions and the doctype are kept so that a rewrite loses
// nothing. parse_fragment makes text outside the root element visible (pugixml drops it
// silently otherwise), so that the walk below can refuse it; the walk also insists on
// exactly one root element, which the fragment mode alone would not.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
                                 pugi::parse_comments | pugi::parse_doctype | pugi::parse_fragment;

constexpr std::size_t kNoFault = static_cast<std::size_t>(-1);

std::string CodePointText(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// Value of the character reference "&#...;" at s[i] ('&'); false when the text there is
// not one (pugixml keeps such text literally). Values too large for any character come
// back as 0x110000.
bool CharacterReference(std::string_view s, std::size_t i, std::uint32_t& value) {
    std::size_t j = i + 2;
    bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    std::size_t digits = 0;
    std::uint32_t v = 0;
    for (; j < s.size(); ++j, ++digits) {
        char c = s[j];
        std::uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else break;
        v = v * (hex ? 16 : 10) + d;
        if (v > 0x10FFFF) v = 0x110000;  // stays there: no digit brings it back
    }
    if (digits == 0 || j >= s.size() || s[j] != ';') return false;
    value = v;
    return true;
}

bool StartsWith(std::string_view s, std::size_t i, std::string_view what) { return s.substr(i, what.size()) == what; }

enum class In { Text, Tag, Value, Comment, Pi, Cdata };
constexpr int kStates = 6;

// Per state, the bytes the scan must look at beside the C0 controls and 0xEF (three each;
// a state with fewer repeats one). Every other byte leaves the state as it is and is passed
// over sixteen or one at a time: the scan runs over every byte of every file loaded.
constexpr char kStopBytes[kStates][3] = {
    {'<', '&', '&'},    // Text
    {'"', '\'', '>'},   // Tag
    {'"', '\'', '&'},   // Value: only the opening quote ends it; the other is looked at and passed
    {'-', '-', '-'},    // Comment
    {'?', '?', '?'},    // Pi
    {']', ']', ']'},    // Cdata
};

struct StopTable {
    bool stop[kStates][256] = {};
    constexpr StopTable() {
        for (int st = 0; st < kStates; ++st) {
            for (int b = 0; b < 0x20; ++b) stop[st][b] = b != 0x9 && b != 0xA && b != 0xD;
            stop[st][0xEF] = true;
            for (char c : kStopBytes[st]) stop[st][static_cast<unsigned char>(c)] = true;
        }
    }
};
constexpr StopTable kStop;

// The first byte at or after i that the scan in state in must look at, or n.
std::size_t NextStop(const unsigned char* p, std::size_t i, std::size_t n, In in) {
    const bool* stop = kStop.stop[static_cast<int>(in)];
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const char* bytes = kStopBytes[static_cast<int>(in)];
    const __m128i c0 = _mm_set1_epi8(bytes[0]), c1 = _mm_set1_epi8(bytes[1]), c2 = _mm_set1_epi8(bytes[2]);
    const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF)), control = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8(0x9), lf = _mm_set1_epi8(0xA), cr = _mm_set1_epi8(0xD);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c0), _mm_cmpeq_epi8(v, c1)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, ef)));
        // Bytes up to 0x1F but the tab and the line breaks that indent every line.
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        m = _mm_or_si128(m, _mm_andnot_si128(blank, _mm_cmpeq_epi8(_mm_min_epu8(v, control), v)));
        if (int bits = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
#endif
    for (; i < n; ++i)
        if (stop[p[i]]) return i;
    return n;
}

// One pass over the decoded text: only characters XML 1.0 allows, also where a character
// reference names one (pugixml would decode "&#0;" into a cut-off text, "&#1;" into a
// control character and "&#xD800;" into bytes that are not UTF-8). References count only
// in text and attribute values, not in comments, processing instructions or CDATA,
// where they are plain characters. The text is valid UTF-8 already, so disallowed
// characters show in the bytes: C0 controls, and EF BF BE / EF BF BF (U+FFFE, U+FFFF).
std::size_t FirstBadCharacter(std::string_view s, std::string& reason) {
    In in = In::Text;
    char quote = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        i = NextStop(p, i, n, in);
        if (i == n) return kNoFault;
        unsigned char b = p[i];
        if (b < 0x20) {
            if (b != 0x9 && b != 0xA && b != 0xD) {
                reason = "not well-formed: character " + CodePointText(b) + " is not allowed in XML";
                return i;
            }
            continue;
        }
        if (b == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) {
            reason = "not well-formed: character " + CodePointText(p[i + 2] == 0xBE ? 0xFFFE : 0xFFFF) +
                     " is not allowed in XML";
            return i;
        }
        if (b >= 0x80) continue;
        bool reference = false;
        switch (in) {
            case In::Text:
                if (b == '<') {
                    // The next byte tells most tags apart without comparing texts.
                    char next = i + 1 < n ? s[i + 1] : '\0';
                    if (next == '!') {
                        if (StartsWith(s, i, "<!--")) { in = In::Comment; i += 3; }
                        else if (StartsWith(s, i, "<![CDATA[")) { in = In::Cdata; i += 8; }
                    } else if (next == '?') {
                        in = In::Pi;
                        i += 1;
                    } else if (i + 1 < n && next != '/') {
                        in = In::Tag;
                    }
                } else {
                    reference = b == '&';
                }
                break;
            case In::Tag:
                if (b == '"' || b == '\'') { in = In::Value; quote = static_cast<char>(b); }
                else if (b == '>') in = In::Text;
                break;
            case In::Value:
                if (b == static_cast<unsigned char>(quote)) in = In::Tag;
                else reference = b == '&';
                break;
            case In::Comment:
                if (i + 2 < n && s[i + 1] == '-' && s[i + 2] == '>') { in = In::Text; i += 2; }
                break;
            case In::Pi:
                if (i + 1 < n && s[i + 1] == '>') { in = In::Text; i += 1; }
                break;
            case In::Cdata:
                if (StartsWith(s, i, "]]>")) { in = In::Text; i += 2; }
                break;
        }
        std::uint32_t v = 0;
        if (reference && i + 1 < n && s[i + 1] == '#' && CharacterReference(s, i, v) && !IsXmlChar(v)) {
            std::string_view ref = s.substr(i, s.find(';', i) - i + 1);
            reason = "not well-formed: the character reference " + (ref.size() <= 16 ? std::string(ref) + " " : "") +
                     "names a character XML does not allow";
            return i;
        }
    }
    return kNoFault;
}

// 1-based line and column (in characters) of byte offset at in the UTF-8 text s.
void Place(std::string_view s, std::size_t at, LoadResult& r) {
    if (at > s.size()) at = s.size();
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n' || (b == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80 && b != '\r') {
            ++column;
        }
    }
    r.line = line;
    r.column = column;
}

std::string ParseStatusText(pugi::xml_parse_status status, const char* fallback) {
    switch (status) {
        case pugi::status_unrecognized_tag: return "not well-formed: a tag of no known kind";
        case pugi::status_bad_pi: return "not well-formed: a bad declaration or processing instruction";
        case pugi::status_bad_comment: return "not well-formed: a bad comment";
        case pugi::status_bad_cdata: return "not well-formed: a bad CDATA section";
        case pugi::status_bad_doctype: return "not well-formed: a bad document type declaration";
        case pugi::status_bad_pcdata: return "not well-formed: bad text";
        case pugi::status_bad_start_element: return "not well-formed: a bad start tag";
        case pugi::status_bad_attribute: return "not well-formed: a bad attribute";
        case pugi::status_bad_end_element: return "not well-formed: a bad end tag";
        case pugi::status_end_element_mismatch: return "not well-formed: an end tag does not match its start tag";
        case pugi::status_no_document_element: return "not well-formed: no root element";
        default: return std::string("not well-formed: ") + fallback;
    }
}

// Where the parser found node n (its name or value), for placing a fault.
std::size_t NodeOffset(pugi::xml_node n) {
    std::ptrdiff_t at = n.offset_debug();
    return at > 0 ? static_cast<std::size_t>(at) : 0;
}

// Offset of the "<" or "<?" that starts element or instruction n, for placing a fault.
std::size_t TagOffset(pugi::xml_node n) {
    std::size_t at = NodeOffset(n);
    std::size_t back = n.type() == pugi::node_element ? 1 : 2;
    return at >= back ? at - back : 0;
}

// Offset of the first character of text node n that is not a blank.
std::size_t TextOffset(pugi::xml_node n, std::string_view text) {
    std::size_t at = NodeOffset(n);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at;
}

// Finds an attribute name given twice on one element, in time linear in its attributes:
// a few are compared pairwise, more through an open-addressing table of their names that
// is kept from element to element, so that the walk allocates only for its largest one.
class DuplicateAttributes {
public:
    // True, with the name in name, when element e carries an attribute name twice.
    bool Find(pugi::xml_node e, std::string& name) {
        constexpr std::size_t kPairwise = 4;
        names_.clear();
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) names_.push_back(a.name());
        const std::size_t count = names_.size();
        if (count < 2) return false;
        if (count <= kPairwise) {
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t j = i + 1; j < count; ++j)
                    if (std::strcmp(names_[i], names_[j]) == 0) return Found(names_[i], name);
            return false;
        }
        std::size_t size = 8;
        while (size < 2 * count) size *= 2;
        slots_.assign(size, nullptr);
        for (const char* n : names_) {
            std::size_t h = Hash(n) & (size - 1);
            for (; slots_[h]; h = (h + 1) & (size - 1))
                if (std::strcmp(slots_[h], n) == 0) return Found(n, name);
            slots_[h] = n;
        }
        return false;
    }

private:
    static bool Found(const char* n, std::string& name) {
        name = n;
        return true;
    }
    // Every byte counts, eight at a time.
    static std::size_t Hash(const char* s) {
        std::size_t n = std::strlen(s);
        std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
        for (; n >= 8; s += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, s, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        std::uint64_t w = 0;
        std::memcpy(&w, s, n);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::vector<const char*> names_;  // the element's attribute names, in order
    std::vector<const char*> slots_;
};

// The structure rules, in one walk without recursion: at the top only the declaration
// (first), one document type declaration (before the root), comments, processing
// instructions and exactly one element; elements nested at most kMaxDepth deep (the root
// is at depth 1); no attribute name twice on one element.
bool CheckStructure(const pugi::xml_document& doc, std::string_view text, std::size_t& at, std::string& reason) {
    auto fault = [&](std::size_t where, const std::string& why) {
        at = where;
        reason = "not well-formed: " + why;
        return false;
    };
    pugi::xml_node root;
    bool doctype = false;
    bool first = true;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling(), first = false) {
        switch (c.type()) {
            case pugi::node_declaration:
                if (!first || text.compare(0, 5, "<?xml") != 0)
                    return fault(TagOffset(c), "the XML declaration is not at the start of the file");
                break;
            case pugi::node_doctype:
                if (root) return fault(NodeOffset(c), "a document type declaration after the root element");
                if (doctype) return fault(NodeOffset(c), "more than one document type declaration");
                doctype = true;
                break;
            case pugi::node_element:
                if (root) return fault(TagOffset(c), "more than one root element");
                root = c;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                return fault(TextOffset(c, text), "text outside the root element");
            default:
                break;
        }
    }
    if (!root) return fault(text.size(), "no root element");

    pugi::xml_node e = root;
    int depth = 1;
    std::string name;
    DuplicateAttributes duplicates;
    for (;;) {
        if (e.type() == pugi::node_element) {
            if (depth > kMaxDepth)
                return fault(TagOffset(e), "elements nested deeper than " + std::to_string(kMaxDepth));
            if (duplicates.Find(e, name))
                return fault(TagOffset(e), "attribute \"" + name + "\" appears twice on element \"" + e.name() + "\"");
            if (pugi::xml_node child = e.first_child()) {
                e = child;
                ++depth;
                continue;
            }
        }
        while (e != root && !e.next_sibling()) {
            e = e.parent();
            --depth;
        }
        if (e == root) return true;
        e = e.next_sibling();
    }
}

LoadResult Failure(pugi::xml_document& doc, std::string reason, std::uint32_t code = kFailCode) {
    doc.reset();
    LoadResult r;
    r.code = code;
    r.reason = std::move(reason);
    return r;
}

// Loads bytes into doc; when owned holds them, it is freed once they are decoded, so that
// the file's bytes and the parsed document are not in memory at the same time. With keep,
// the decoded text is parsed where it is and moved into *keep, which must outlive doc: no
// second copy of a large file is made. Faults are then not placed (the parse changes the
// text they would be placed in).
LoadResult LoadFrom(std::string_view bytes, std::string* owned, pugi::xml_document& doc, std::string* keep = nullptr) {
    doc.reset();
    std::string text, reason;
    if (!DecodeToUtf8(bytes, text, reason)) {
        LoadResult r = Failure(doc, reason);
        if (reason.rfind("unknown encoding", 0) != 0) Place(text, text.size(), r);
        return r;
    }
    if (owned) std::string().swap(*owned);

    std::size_t at = FirstBadCharacter(text, reason);
    if (at != kNoFault) {
        LoadResult r = Failure(doc, reason);
        Place(text, at, r);
        return r;
    }

    pugi::xml_parse_result parsed;
    if (keep) {
        // The parser takes the last byte it is given for its terminator, as the zero it adds
        // to a copy: it is given the zero every string keeps after its text (growing the
        // string by one byte would double it), and writes only a zero there.
        *keep = std::move(text);
        text = std::string();
        parsed = doc.load_buffer_inplace(keep->data(), keep->size() + 1, kParseFlags, pugi::encoding_utf8);
    } else {
        parsed = doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
    }
    const std::string& parsedText = keep ? *keep : text;
    if (!parsed) {
        if (parsed.status == pugi::status_out_of_memory) return Failure(doc, "out of memory", kOutOfMemoryCode);
        LoadResult r = Failure(doc, ParseStatusText(parsed.status, parsed.description()));
        if (!keep) Place(text, static_cast<std::size_t>(parsed.offset > 0 ? parsed.offset : 0), r);
        return r;
    }
    if (!CheckStructure(doc, parsedText, at, reason)) {
        LoadResult r = Failure(doc, reason);
        if (!keep) Place(text, at, r);
        return r;
    }
    LoadResult r;
    r.ok = true;
    r.textSize = parsedText.size();
    return r;
}

std::string ReadFailureText(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return "file not found";
        case EISDIR:
        case EINVAL: return "not a regular file";
        case EACCES:
        case EPERM: return "permission denied";
        case ENOMEM: return "out of memory";
        default: return "the file cannot be read (" + std::string(std::strerror(err)) + ")";
    }
}

}  // namespace

LoadResult LoadXmlFile(const std::string& utf8Path, pugi::xml_document& doc, std::string* keep) {
    bool read = false;
    try {
        doc.reset();
        if (utf8Path.empty()) return Failure(doc, "file not found");
        std::string bytes;
        int err = 0;
        if (!ReadWholeFile(utf8Path, bytes, err)) {
            LoadResult r = Failure(doc, ReadFailureText(err), err == ENOMEM ? kOutOfMemoryCode : kFailCode);
            // A regular file whose bytes could not be read is there all the same: it must not
            // be replaced as if it were missing (its copy will fail, and so the save).
            r.fileExisted = IsRegularFile(utf8Path);
            return r;
        }
        read = true;
        LoadResult r = LoadFrom(bytes, &bytes, doc, keep);
        if (keep && !r.ok) {
            // Rare: load the file again the plain way, which places the fault.
            keep->clear();
            keep->shrink_to_fit();
            if (ReadWholeFile(utf8Path, bytes, err)) r = LoadFrom(bytes, &bytes, doc);
        }
        r.fileExisted = true;
        return r;
    } catch (const std::bad_alloc&) {
        // The file is there all the same: a later save must keep its bytes first.
        LoadResult r = Failure(doc, "out of memory", kOutOfMemoryCode);
        r.fileExisted = read;
        return r;
    }
}

LoadResult LoadXmlBytes(std::string_view bytes, pugi::xml_document& doc) {
    try {
        return LoadFrom(bytes, nullptr, doc);
    } catch (const std::bad_alloc&) {
        return Failure(doc, "out of memory", kOutOfMemoryCode);
    }
}

}  // namespace kestrix::detail
