#include "file_io_shared.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

namespace kestrix::detail {
namespace {

bool IsAllDigits(std::string_view s) {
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

FileOps& CurrentFileOps() {
    static FileOps ops = RealFileOps();
    return ops;
}

void ResetFileOps() { CurrentFileOps() = RealFileOps(); }

bool WriteAll(const FileOps& ops, int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        auto n = ops.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string TempPrefix(const std::string& name) {
    constexpr std::size_t kLongest = 150;  // leaves room for the rest within the name limit
    std::string prefix;
    prefix.reserve(kLongest + 8);
    prefix += '.';
    prefix.append(name, 0, kLongest);
    prefix += ".kxtmp.";
    return prefix;
}

std::string HostTag(std::string_view hostName) {
    std::string tag;
    for (char c : hostName) {
        if (tag.size() == 32) break;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        tag += plain ? c : '-';
    }
    return tag.empty() ? "-" : tag;
}

std::string TempName(const std::string& prefix, const TempOrigin& origin, std::uint64_t random) {
    char tag[17];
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
    origin.host = std::string(rest);
    origin.space = number(space);
    origin.pid = number(pid);
    return TempKind::kKnown;
}

FileVersion VersionOf(std::string_view bytes) {
    // 64-bit multiply-and-mix over eight bytes at a time: quick next to parsing the file.
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ull;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (bytes.size() * m);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t k;
        std::memcpy(&k, bytes.data() + i, 8);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    std::uint64_t tail = 0;
    for (std::size_t j = 0; i + j < bytes.size(); ++j)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + j])) << (8 * j);
    h ^= tail;
    h *= m;
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return FileVersion{true, bytes.size(), h};
}

namespace {

// Changes this process made, oldest first; a bounded number is kept, which only makes an
// old read look changed.
struct OwnChange {
    std::string file;
    FileVersion before, after;
};
struct OwnChanges {
    std::mutex mutex;
    std::deque<OwnChange> changes;
};

OwnChanges& Changes() {
    static OwnChanges* changes = new OwnChanges;  // never destroyed: saves may run at exit
    return *changes;
}

}  // namespace

void RecordOwnSave(const std::string& file, FileVersion& held, std::string_view bytes) {
    const FileVersion before = held, after = VersionOf(bytes);
    held = after;
    if (!before.known || !after.known || before == after) return;
    OwnChanges& c = Changes();
    std::lock_guard<std::mutex> hold(c.mutex);
    if (c.changes.size() >= 4096) c.changes.pop_front();
    c.changes.push_back({file, before, after});
}

bool SameOrOwnChanges(const std::string& file, const FileVersion& from, const FileVersion& now) {
    if (from == now) return true;
    if (!from.known || !now.known) return false;
    OwnChanges& c = Changes();
    std::lock_guard<std::mutex> hold(c.mutex);
    // Follow this file's changes in the order they were made, from each one that starts at
    // from (the content may have been from before, too).
    for (std::size_t start = 0; start < c.changes.size(); ++start) {
        if (c.changes[start].file != file || !(c.changes[start].before == from)) continue;
        FileVersion at = from;
        for (std::size_t i = start; i < c.changes.size(); ++i) {
            const OwnChange& change = c.changes[i];
            if (change.file == file && change.before == at) at = change.after;
            if (at == now) return true;
        }
    }
    return false;
}

bool WriteNewFile(const FileOps& ops, const std::string& base, int openFlags, mode_t mode, std::string_view bytes,
                  std::string& name) {
    int fd = -1;
    for (int k = 1; k <= 10000 && fd < 0; ++k) {
        name = k == 1 ? base : base + "-" + std::to_string(k);
        fd = ops.open(name.c_str(), openFlags, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (!WriteAll(ops, fd, bytes) || ops.fsync(fd) != 0) {
        KeepErrno keep;
        ops.close(fd);
        ops.unlink(name.c_str());
        return false;
    }
    if (ops.close(fd) != 0) {
        KeepErrno keep;
        ops.unlink(name.c_str());
        return false;
    }
    return true;
}

std::string UnreadableCopyBase(const std::string& utf8Path) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    ::gmtime_s(&utc, &now);
#else
    ::gmtime_r(&now, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return utf8Path + ".unreadable-" + stamp;
}

}  // namespace kestrix::detail
