// Turning a file's bytes into UTF-8 before the parser sees them. pugixml reads only the
// Unicode forms and is lenient about broken UTF-8, so the choice of encoding and the
// check of every byte happen here.
#include "dom/encoding.h"
#include "base/text.h"
#include "dom/transcode.h"

#include <kestrix/base.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace kestrix::detail {
namespace {


enum class Form { kUtf8, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE };

const char* FormName(Form f) {
    switch (f) {
        case Form::kUtf8: break;
        case Form::kUtf16LE: return "UTF-16LE";
        case Form::kUtf16BE: return "UTF-16BE";
        case Form::kUtf32LE: return "UTF-32LE";
        case Form::kUtf32BE: return "UTF-32BE";
    }
    return "UTF-8";
}

// The Unicode form a byte-order mark names, and the mark's length (0 when there is none).
std::size_t ByteOrderMark(std::string_view b, Form& form) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // UTF-32LE first: its mark begins with the UTF-16LE one.
    if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) { form = Form::kUtf32LE; return 4; }
    if (b.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) { form = Form::kUtf32BE; return 4; }
    if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) { form = Form::kUtf8; return 3; }
    if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) { form = Form::kUtf16LE; return 2; }
    if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) { form = Form::kUtf16BE; return 2; }
    return 0;
}

const char* const kNoUtf32 = "not well-formed: UTF-32, which other XML readers do not read, is not read";

// "<" or "<?xml" as UTF-32 without a byte order mark, in either byte order.
bool LooksLikeUtf32(std::string_view b) {
    if (b.size() < 4) return false;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    const bool big = at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0;
    const bool little = at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0;
    return big || little;
}

bool Fail(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

std::string NotValidIn(const char* name) { return std::string("not well-formed: bytes not valid in ") + name; }

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of the declaration's "encoding" pseudo-attribute, read from the start of the
// bytes (the declaration is ASCII in every encoding this reads). Empty when there is no
// declaration or it names no encoding; found tells the two apart from an empty value.
std::string DeclaredEncoding(std::string_view b, bool& found) {
    found = false;
    if (b.size() < 6 || b.substr(0, 5) != "<?xml" || !IsXmlSpace(b[5])) return {};
    std::size_t i = 5;
    // The declaration is short; a few hundred bytes are plenty to find its end.
    const std::size_t end = std::min<std::size_t>(b.size(), 512);
    for (;;) {
        while (i < end && IsXmlSpace(b[i])) ++i;
        if (i >= end || b[i] == '?') return {};
        std::size_t nameStart = i;
        while (i < end && !IsXmlSpace(b[i]) && b[i] != '=' && b[i] != '?') ++i;
        std::string_view name = b.substr(nameStart, i - nameStart);
        while (i < end && IsXmlSpace(b[i])) ++i;
        if (i >= end || b[i] != '=') return {};
        ++i;
        while (i < end && IsXmlSpace(b[i])) ++i;
        if (i >= end || (b[i] != '"' && b[i] != '\'')) return {};
        char quote = b[i++];
        std::size_t valueStart = i;
        while (i < end && b[i] != quote) ++i;
        if (i >= end) return {};
        if (name == "encoding") {
            found = true;
            return std::string(b.substr(valueStart, i - valueStart));
        }
        ++i;
    }
}

// An encoding name as XML allows it: [A-Za-z] ([A-Za-z0-9._] | '-')*. This also keeps
// iconv's own suffixes ("//IGNORE", "//TRANSLIT") out of the name.
bool IsEncodingName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(name[0])) return false;
    for (char c : name)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// A name that is no encoding name, fit for a reason text: bytes outside printable ASCII
// (which need not be UTF-8) as \xNN, and no more than 64 of them.
std::string Printable(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size() && i < 64; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (name.size() > 64) out += "...";
    return out;
}

bool NameIsOneOf(const std::string& name, std::initializer_list<const wchar_t*> names) {
    // The name is ASCII (IsEncodingName), so widening it byte by byte is exact.
    std::wstring wide(name.begin(), name.end());
    for (const wchar_t* n : names)
        if (kestrix::EqualsNoCase(wide, n)) return true;
    return false;
}

// Decodes b from the encoding called from. known is false when this system has no such encoding.
bool Decode(std::string_view b, const char* from, std::string& out, std::string& reason, bool& known) {
    if (TranscodeToUtf8(b, from, out, known)) return true;
    if (!known) return Fail(reason, std::string("unknown encoding \"") + from + "\"");
    return Fail(reason, NotValidIn(from));
}

// What a decoder gave must be valid UTF-8 too; out keeps the valid part when it is not.
bool CheckUtf8(std::string& out, const char* from, std::string& reason) {
    std::size_t valid = ValidUtf8Prefix(out);
    if (valid == out.size()) return true;
    out.resize(valid);
    return Fail(reason, NotValidIn(from));
}

}  // namespace

bool DecodeToUtf8(std::string_view bytes, std::string& out, std::string& reason) {
    out.assign(bytes);
    std::string from;
    return DecodeToUtf8InPlace(out, from, reason) && CheckUtf8(out, from.c_str(), reason);
}

bool DecodeToUtf8InPlace(std::string& text, std::string& from, std::string& reason) {
    reason.clear();
    from = "UTF-8";
    // Decoding into a fresh string frees the file's bytes once it is done.
    auto decodeAs = [&](std::string_view body, const char* name, bool& known) {
        std::string out;
        const bool decoded = Decode(body, name, out, reason, known);
        text.swap(out);
        return decoded;
    };
    Form form = Form::kUtf8;
    std::size_t bom = ByteOrderMark(text, form);
    // Other XML readers read no UTF-32: a file in it is refused, so that what loads here loads there.
    if ((bom && (form == Form::kUtf32LE || form == Form::kUtf32BE)) || LooksLikeUtf32(text)) {
        text.clear();
        return Fail(reason, kNoUtf32);
    }
    if (bom) {
        // The mark decides; a declaration that names another encoding (or one nobody knows)
        // would make other readers read the file otherwise, or not at all.
        auto agrees = [form](const std::string& name) {
            if (form == Form::kUtf8) return NameIsOneOf(name, {L"UTF-8", L"UTF8"});
            // UTF-16's other names, which the XML Recommendation lists too, agree with either mark.
            return NameIsOneOf(name, {L"UTF-16", form == Form::kUtf16LE ? L"UTF-16LE" : L"UTF-16BE", L"UCS-2",
                                      L"ISO-10646-UCS-2", L"UNICODE"});
        };
        auto contradicted = [&](const std::string& name) {
            text.clear();
            return Fail(reason, std::string("not well-formed: the byte order mark (") + FormName(form) +
                                    ") contradicts the declared encoding \"" + Printable(name) + "\"");
        };
        bool declared = false;
        if (form == Form::kUtf8) {
            text.erase(0, bom);
            const std::string name = DeclaredEncoding(text, declared);
            return !declared || agrees(name) || contradicted(name);
        }
        // Lone surrogates, values above U+10FFFF and a unit cut short are refused there.
        from = FormName(form);
        bool known = false;
        const bool decoded = decodeAs(std::string_view(text).substr(bom), from.c_str(), known);
        const std::string name = DeclaredEncoding(text, declared);
        if (declared && !agrees(name)) return contradicted(name);
        return decoded;
    }

    // No UTF-8 file starts with a NUL byte (XML allows none), while UTF-16 of "<" or of a
    // blank has one in its first two bytes.
    if (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0')) {
        text.clear();
        return Fail(reason, "not well-formed: UTF-16 without a byte order mark");
    }

    bool declared = false;
    std::string name = DeclaredEncoding(text, declared);
    if (declared && !IsEncodingName(name)) {
        text.clear();
        return Fail(reason, "unknown encoding \"" + Printable(name) + "\"");
    }
    if (!declared || NameIsOneOf(name, {L"UTF-8", L"UTF8"})) return true;
    if (NameIsOneOf(name, {L"UTF-32", L"UTF-32LE", L"UTF-32BE", L"UCS-4", L"ISO-10646-UCS-4", L"UCS4"})) {
        text.clear();
        return Fail(reason, kNoUtf32);
    }

    // Windows tools that say GB2312 or GBK write code page 936 (the euro sign at 0x80), and
    // such files hold characters only GB18030, the superset, has: both are read.
    const bool cp936 = NameIsOneOf(name, {L"GB2312", L"GB_2312-80", L"EUC-CN", L"CSGB2312", L"GBK", L"CP936", L"MS936",
                                          L"WINDOWS-936", L"X-GBK"});
    from = cp936 || NameIsOneOf(name, {L"GB18030"}) ? std::string("GB18030") : name;
    bool known = true, decoded;
    if (cp936) {
        std::string out;
        decoded = TranscodeCp936ToUtf8(text, out);
        text.swap(out);
        if (!decoded) reason = NotValidIn(from.c_str());
    } else {
        decoded = decodeAs(text, from.c_str(), known);
    }
    if (!known) return false;
    // The declaration was read as ASCII; an encoding that turns it into something else
    // (UTF-16 named in a file without a byte-order mark, say) is not the file's encoding.
    if (text.compare(0, 5, "<?xml") != 0) {
        text.clear();
        return Fail(reason, "not well-formed: the file is not in the encoding it declares (\"" + name + "\")");
    }
    return decoded;
}

}  // namespace kestrix::detail
