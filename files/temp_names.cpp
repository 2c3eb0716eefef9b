// The names of a save's temporary files.
#include "files/temp_names.h"

#include <cstdio>

namespace kestrix::detail {
namespace {

// Builds the names of a save's temporaries and lock files, and takes a temporary's name apart
// again. ParseTempName accepts only what HostTag and TempName can produce: a host of 1 to 32 plain
// characters without dots, and a tag of sixteen lowercase hex digits. A change to one side needs
// the same change to the other.
bool IsAllDigits(std::string_view s) {
    // Ten digits hold any 32-bit number, and keep the sum in ParseTempName far from overflowing 64
    // bits.
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsHexTag(std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string TempPrefix(const std::string& name) {
    // With ten-digit numbers the longest temporary name is 150 + 8 + 32 + 1 + 10 + 1 + 10 + 1 + 16
    // = 229 bytes.
    constexpr std::size_t kLongest = 150;  // leaves room for the rest within the name limit
    std::string prefix;
    prefix.reserve(kLongest + 8);
    prefix += '.';
    prefix.append(name, 0, kLongest);
    prefix += ".kxtmp.";
    return prefix;
}

std::string LockFileName(const std::string& name) {
    std::string prefix = TempPrefix(name);
    // The dot before the cut stays: "a.xml" gives ".a.xml.kxtmp.", then ".a.xml.", then
    // ".a.xml.kxlock".
    prefix.resize(prefix.size() - 6);  // without "kxtmp."
    return prefix + "kxlock";
}

std::string HostTag(std::string_view hostName) {
    std::string tag;
    for (char c : hostName) {
        if (tag.size() == 32) break;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // A dot becomes '-' too, since dots part the fields: "pc.lan" gives "pc-lan".
        tag += plain ? c : '-';
    }
    return tag.empty() ? "-" : tag;
}

std::string TempName(const std::string& prefix, const TempOrigin& origin, std::uint64_t random) {
    char tag[17];
    // Padded with zeros to full width, so 255 gives "00000000000000ff"; the 17th char is the
    // terminator.
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random));
    return prefix + origin.host + "." + std::to_string(origin.space) + "." + std::to_string(origin.pid) + "." + tag;
}

TempKind ParseTempName(std::string_view fileName, std::string_view prefix, TempOrigin& origin) {
    if (fileName.substr(0, prefix.size()) != prefix) return TempKind::kNone;
    std::string_view rest = fileName.substr(prefix.size());
    // From the end: tag, process id, namespace; the host is what is left.
    auto last = [&rest](std::string_view& field) {
        std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos) {
            field = rest;
            rest = {};
            return false;
        }
        field = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
        return true;
    };
    std::string_view tag, pid, space;
    if (!last(tag) || !IsHexTag(tag)) return TempKind::kNone;
    bool more = last(pid);
    if (!IsAllDigits(pid)) return TempKind::kNone;
    // No dot was left before the process id, so there is no host to report and origin stays
    // untouched.
    if (!more) return TempKind::kUnknown;  // "<pid>.<tag>"
    if (!last(space) || !IsAllDigits(space) || rest.empty() || rest.size() > 32) return TempKind::kNone;
    for (char c : rest)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return TempKind::kNone;
    auto number = [](std::string_view digits) {
        std::uint64_t value = 0;
        for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
        return value;
    };
    // origin is written only after every check has passed.
    origin.host = std::string(rest);
    origin.space = number(space);
    origin.pid = number(pid);
    return TempKind::kKnown;
}

}  // namespace kestrix::detail
