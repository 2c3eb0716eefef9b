// Text on the tool's terminal: the display width of UTF-8 text and tables lined up by it.
// base/text.cpp holds the library's text helpers (UTF-8 and wide text, letter case, numbers
// in files), inside the shared library where the tool cannot reach them. The library never
// lays text out in columns; only the decoding of one UTF-8 character below repeats it.
#include "tools/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestrix::tool {
namespace {

// Both ends belong to the range.
struct Range {
    char32_t first, last;
};

// East Asian Wide and Fullwidth blocks, and the emoji blocks terminals draw two columns wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and other characters that take no column of their own.
constexpr Range kZero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool In(const Range (&ranges)[N], char32_t c) {
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// Decodes the character at s[i], advancing i; false (i unchanged) when the bytes there are not
// UTF-8 (overlong forms and surrogates included).
bool Next(const std::string& s, std::size_t& i, char32_t& c) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length. A continuation byte (0x80 to 0xBF) or a byte from
    // 0xF8 up gives 0 and is refused.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
    // Keeps the lead byte's payload bits; each following byte adds six more. For E4 B8 AD: 0x4,
    // then 0x138, then 0x4E2D, which lies in kWide and takes two columns.
    char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((t >> 6) != 2) return false;
        v = (v << 6) | (t & 0x3F);
    }
    // The smallest value that needs each length, indexed by length. C0 80 decodes to 0, below the
    // 0x80 required of two bytes, and is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    c = v;
    i += static_cast<std::size_t>(len);
    return true;
}

}  // namespace

// Control characters count one column each, whatever a terminal does with them, which is why
// TextTable cleans its cells with OneLine before measuring.
int DisplayWidth(const std::string& utf8) {
    int width = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        if (!Next(utf8, i, c)) {
            ++width;
            ++i;
            continue;
        }
        if (In(kZero, c)) continue;
        width += In(kWide, c) ? 2 : 1;
    }
    return width;
}

// A backslash in the text passes through unchanged, so the result is for reading and cannot be
// decoded back with certainty.
std::string OneLine(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    auto escape = [&](unsigned char b) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", b);
        out += buf;
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t start = i;
        char32_t c = 0;
        if (!Next(utf8, i, c)) {
            // Next leaves i in place on failure, so the step past the bad byte has to happen here
            // or the loop would never end.
            escape(static_cast<unsigned char>(utf8[i++]));
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            escape(static_cast<unsigned char>(c));
        } else {
            // Copies the original bytes of the character, from start to where Next moved i, with
            // no need to encode it again.
            out.append(utf8, start, i - start);
        }
    }
    return out;
}

TextTable::TextTable(std::vector<std::string> headers) : headers_(std::move(headers)) {
    for (std::string& h : headers_) h = OneLine(h);
}

void TextTable::AddRow(std::vector<std::string> cells) {
    for (std::string& c : cells) c = OneLine(c);
    // Pads a short row to the header's length but never cuts a longer one.
    cells.resize(std::max(cells.size(), headers_.size()));
    rows_.push_back(std::move(cells));
}

std::string TextTable::Render(const std::string& indent) const {
    // A row may hold more cells than the header, so the longest line sets the number of columns.
    std::size_t columns = headers_.size();
    for (const auto& r : rows_) columns = std::max(columns, r.size());
    std::vector<int> widths(columns, 0);
    auto measure = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
    };
    measure(headers_);
    for (const auto& r : rows_) measure(r);

    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = indent;
        for (std::size_t i = 0; i < columns; ++i) {
            // The header can be shorter than the longest row; its absent cells print as empty.
            const std::string cell = i < cells.size() ? cells[i] : std::string();
            if (i > 0) text += "  ";
            text += cell;
            if (i + 1 < columns) text.append(static_cast<std::size_t>(widths[i] - DisplayWidth(cell)), ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Trailing blanks are already gone, so a row of empty cells under a blank indent comes out
        // as an empty line.
        out += text;
        out += '\n';
    };
    line(headers_);
    std::vector<std::string> rule;
    for (int w : widths) rule.emplace_back(static_cast<std::size_t>(std::max(w, 1)), '-');
    line(rule);
    for (const auto& r : rows_) line(r);
    return out;
}

}  // namespace kestrix::tool
