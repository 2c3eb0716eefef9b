#include "datafile/guid_index.h"

#include "base/text.h"

#include <kestrix/base.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::detail {

namespace {

const char* const kGuidAttr = "fil_guid";

// The key of s when every unit of it is ASCII (then folding is lowering A to Z, unit by
// unit), in one pass; false, out unspecified, when one is not.
template <class Unit>
bool AsciiKey(std::basic_string_view<Unit> s, std::string& out) {
    out.resize(s.size());
    std::uint32_t seen = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time (a GUID is 36): narrowed to bytes, then A to Z moved by 0x20.
    for (; i + 8 <= s.size(); i += 8) {
        __m128i units;
        if constexpr (sizeof(Unit) == 1) {
            units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.data() + i));
            if (_mm_movemask_epi8(units)) return false;
        } else if constexpr (sizeof(Unit) == 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 7), _mm_setzero_si128())) != 0xFFFF) return false;
            units = _mm_packus_epi16(v, v);
        } else {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 4));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(a, b), 7), _mm_setzero_si128())) !=
                0xFFFF)
                return false;
            const __m128i halves = _mm_packs_epi32(a, b);
            units = _mm_packus_epi16(halves, halves);
        }
        const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(units, _mm_set1_epi8(static_cast<char>(0x80 - 'A'))),
                                             _mm_set1_epi8(static_cast<char>(-128 + 26)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data() + i),
                         _mm_add_epi8(units, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    }
#endif
    for (; i < s.size(); ++i) {
        const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(s[i]));
        seen |= u;
        out[i] = static_cast<char>(u - 'A' < 26 ? u + ('a' - 'A') : u);
    }
    return seen < 0x80;
}

// The key of a GUID: the UTF-8 form of FoldCase(guid). A GUID that is no valid Unicode (only
// a look-up can be given one) gets a key no stored GUID has.
void KeyOf(std::wstring_view guid, std::wstring& scratch, std::string& out) {
    if (AsciiKey(guid, out)) return;
    scratch.assign(guid);
    FoldCaseInPlace(scratch);
    if (EncodeUtf8(scratch, out, [](std::uint32_t) { return true; }) != EncodeFault::kNone) out.assign(1, '\xFF');
}

void KeyOf(std::string_view stored, std::wstring& scratch, std::string& out) {
    if (AsciiKey(stored, out)) return;
    KeyOf(FromUtf8(stored), scratch, out);
}

}  // namespace

void GuidKeyOf(std::string_view stored, std::string& out) {
    std::wstring scratch;
    KeyOf(stored, scratch, out);
}

void GuidKeyOf(std::wstring_view guid, std::string& out) {
    std::wstring scratch;
    KeyOf(guid, scratch, out);
}

void GuidIndex::Build() {
    built_ = true;
    slots_.assign(std::max<std::size_t>(16, std::bit_ceil(2 * parent_.CountChildren(childName_.c_str()))), Slot());
    used_ = 0;
    parent_.ForEachChild(childName_.c_str(), [&](Element child) {
        KeyOf(std::string_view(child.Value(kGuidAttr)), scratch_, probe_);
        Insert(std::hash<std::string>()(probe_), child.Node().internal_object());
    });
}

void GuidIndex::Probe(const std::wstring& guid) { KeyOf(std::wstring_view(guid), scratch_, probe_); }

GuidIndex::Slot& GuidIndex::Locate(std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.node) return slot;
        if (slot.hash != hash) continue;
        KeyOf(std::string_view(pugi::xml_node(slot.node).attribute(kGuidAttr).value()), scratch_, candidate_);
        if (candidate_ == probe_) return slot;
    }
}

void GuidIndex::Insert(std::size_t hash, pugi::xml_node_struct* child) {
    if (2 * (used_ + 1) > slots_.size()) {
        // Twice the room; every key there is distinct, so none needs confirming.
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.node) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].node) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    Slot& slot = Locate(hash);
    if (slot.node) return;  // the first of duplicates wins
    slot = {hash, child};
    ++used_;
}

Element GuidIndex::Find(const std::wstring& guid) {
    if (!built_) Build();
    Probe(guid);
    const Slot& slot = Locate(std::hash<std::string>()(probe_));
    return slot.node ? Element(*parent_.Doc(), pugi::xml_node(slot.node)) : Element();
}

void GuidIndex::Added(const std::wstring& guid, Element child) {
    if (!built_) return;  // the first Find will see it
    Probe(guid);
    Insert(std::hash<std::string>()(probe_), child.Node().internal_object());
}

void GuidIndex::Replaced(const std::wstring& guid, Element child, Element fresh) {
    if (!built_) return;
    Probe(guid);
    Slot& slot = Locate(std::hash<std::string>()(probe_));
    if (slot.node != child.Node().internal_object()) return;
    if (fresh) {
        slot.node = fresh.Node().internal_object();
    } else {
        // The next child with this GUID, if any, becomes the first: rebuild.
        slots_.clear();
        built_ = false;
    }
}

GuidIndex& GuidIndexes::Of(Element parent, const char* childName) {
    for (Entry& e : entries_)
        if (e.parent == parent && e.childName == childName) return *e.index;
    entries_.push_back({parent, childName, std::make_unique<GuidIndex>(parent, childName)});
    return *entries_.back().index;
}

void GuidIndexes::Forget(Element parent) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.parent == parent; }),
                   entries_.end());
}

}  // namespace kestrix::detail
