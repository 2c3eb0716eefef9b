#include "file_io_shared.h"

#include "last_failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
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

// 64-bit multiply-and-mix over eight bytes at a time: quick next to parsing the file.
namespace {
constexpr std::uint64_t kMix = 0xc6a4a7935bd1e995ull;
}  // namespace

void VersionHash::Add(const char* data, std::size_t size) {
    size_ += size;
    std::uint64_t h = hash_;
    auto mix = [&h](std::uint64_t k) {
        k *= kMix;
        k ^= k >> 47;
        k *= kMix;
        h ^= k;
        h *= kMix;
    };
    if (tailSize_ > 0) {
        while (tailSize_ < 8 && size > 0) {
            tail_[tailSize_++] = static_cast<unsigned char>(*data++);
            --size;
        }
        if (tailSize_ < 8) return;
        std::uint64_t k;
        std::memcpy(&k, tail_, 8);
        mix(k);
        tailSize_ = 0;
    }
    for (; size >= 8; data += 8, size -= 8) {
        std::uint64_t k;
        std::memcpy(&k, data, 8);
        mix(k);
    }
    std::memcpy(tail_, data, size);
    tailSize_ = size;
    hash_ = h;
}

FileVersion VersionHash::Result() const {
    std::uint64_t tail = 0;
    for (std::size_t j = 0; j < tailSize_; ++j) tail |= static_cast<std::uint64_t>(tail_[j]) << (8 * j);
    std::uint64_t h = hash_;
    h ^= tail;
    h *= kMix;
    h ^= size_ * kMix;  // at the end, so that the size need not be known before the bytes
    h *= kMix;
    h ^= h >> 47;
    h *= kMix;
    h ^= h >> 47;
    return FileVersion{true, size_, h};
}

FileVersion VersionOf(std::string_view bytes) {
    VersionHash hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Result();
}

namespace {

// Gathers the bytes of a save into large writes, so that the printer's small pieces do not
// each become a system call. The buffer grows with the bytes written, so that a small file
// does not pay for a large one. After a failed write the rest is dropped.
class FileOutput final : public SaveOutput {
public:
    FileOutput(const FileOps& ops, int fd, VersionHash* hash)
        : ops_(ops), fd_(fd), hash_(hash), limit_(FileSizeLimit()) {}

    void Write(const void* data, std::size_t size) override {
        if (failed_) return;
        const char* p = static_cast<const char*>(data);
        if (used_ == 0 && size >= capacity_) {
            Put(p, size);
            return;
        }
        while (size > 0) {
            if (!buffer_ && !Grow()) {
                Put(p, size);
                return;
            }
            std::size_t n = std::min(size, capacity_ - used_);
            std::memcpy(buffer_.get() + used_, p, n);
            used_ += n;
            p += n;
            size -= n;
            if (used_ == capacity_ && !Flush()) return;
        }
    }

    // Writes what is still gathered; false when any write failed, with its errno.
    bool Finish() {
        if (!failed_) Flush();
        if (failed_) errno = error_;
        return !failed_;
    }

private:
    static constexpr std::size_t kFirst = 16 * 1024, kLargest = 32 * 1024;

    // A new, larger buffer once enough was written; false when there is none at all.
    bool Grow() {
        std::size_t want = capacity_;
        if (!buffer_) want = kFirst;
        else if (want < kLargest && written_ >= 4 * want) want *= 2;
        if (buffer_ && want == capacity_) return true;
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[want]);
        if (!bigger) return buffer_ != nullptr;  // the one there is will do
        buffer_ = std::move(bigger);
        capacity_ = want;
        return true;
    }

    bool Flush() {
        if (used_ == 0) return true;
        const std::size_t n = used_;
        used_ = 0;
        if (!Put(buffer_.get(), n)) return false;
        Grow();
        return true;
    }

    bool Put(const char* p, std::size_t size) {
        if (hash_) hash_->Add(p, size);
        written_ += size;
        // Past the file-size limit the system would end the process (SIGXFSZ): fail first.
        if (written_ <= limit_ && WriteAll(ops_, fd_, std::string_view(p, size))) return true;
        failed_ = true;
        error_ = written_ > limit_ ? EFBIG : errno;
        return false;
    }

    const FileOps& ops_;
    int fd_;
    VersionHash* hash_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = kFirst, used_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t limit_;
    bool failed_ = false;
    int error_ = 0;
};

// Gathers the bytes of a save in memory; when they do not fit, the rest is dropped.
class StringOutput final : public SaveOutput {
public:
    explicit StringOutput(std::string& out) : out_(out) {}
    void Write(const void* data, std::size_t size) override {
        if (failed_) return;
        try {
            out_.append(static_cast<const char*>(data), size);
        } catch (const std::bad_alloc&) {
            failed_ = true;
        }
    }
    bool Failed() const { return failed_; }

private:
    std::string& out_;
    bool failed_ = false;
};

}  // namespace

bool WriteContent(const FileOps& ops, int fd, const SaveContent& content, FileVersion* version) {
    VersionHash hash;
    FileOutput out(ops, fd, version ? &hash : nullptr);
    if (!content(out)) {
        errno = ECANCELED;
        return false;
    }
    if (!out.Finish()) return false;
    if (version) *version = hash.Result();
    return true;
}

bool SaveFileAtomically(const std::string& utf8Path, std::string_view bytes) {
    return SaveFileAtomically(utf8Path, [bytes](SaveOutput& out) {
        out.Write(bytes.data(), bytes.size());
        return true;
    });
}

bool ContentBytes(const SaveContent& content, std::string& bytes) {
    bytes.clear();
    StringOutput out(bytes);
    if (!content(out)) {
        errno = ECANCELED;
        return false;
    }
    if (out.Failed()) {
        std::string().swap(bytes);
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool SaveInPlace(const FileOps& ops, const std::string& target, const SaveContent& content, FileVersion* held,
                 const InPlaceCalls& calls) {
    std::string bytes;
    if (!ContentBytes(content, bytes)) return false;
    auto refused = [&target](int err, const char* detail) {
        SetFailure(FailureCause::kDiskRefused, target, err, detail);
        errno = err;
        return false;
    };
    int fd = calls.open();
    if (fd < 0) return refused(errno, "the data file cannot be opened to be written in place");
    std::string old;
    if (!calls.read(fd, old)) {
        KeepErrno keep;
        ops.close(fd);
        return refused(errno, "the data file cannot be read before it is written in place");
    }
    if (!calls.reserve(fd, old.size(), bytes.size())) {
        const int err = errno;
        calls.cut(fd, old.size());  // gives back what part of the room was reserved
        ops.close(fd);
        return refused(err, "the new content does not fit; the data file was left as it was");
    }
    // The old bytes go back over whatever part of the new ones was written; true when the
    // file reads back as it was.
    auto putBack = [&](int into) {
        std::string now;
        return calls.rewind(into) && WriteAll(ops, into, old) && calls.cut(into, old.size()) && ops.fsync(into) == 0 &&
               calls.rewind(into) && calls.read(into, now) && now == old;
    };
    if (!calls.rewind(fd) || !WriteAll(ops, fd, bytes) || !calls.cut(fd, bytes.size()) || ops.fsync(fd) != 0) {
        const int err = errno;
        const bool back = putBack(fd);
        ops.close(fd);
        return refused(err, back ? "the data file could not be written; its old content was put back"
                                 : "the data file could not be written, nor its old content put back");
    }
    if (ops.close(fd) != 0) {
        // What was flushed may still not be on disk: the old bytes go back.
        const int err = errno;
        bool back = false;
        if ((fd = calls.open()) >= 0) {
            back = putBack(fd);
            ops.close(fd);
        }
        return refused(err, back ? "the data file could not be written; its old content was put back"
                                 : "the data file could not be written, nor its old content put back");
    }
    if (held) RecordOwnSave(target, *held, VersionOf(bytes));
    return true;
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

void RecordOwnSave(const std::string& file, FileVersion& held, const FileVersion& saved) {
    const FileVersion before = held, after = saved;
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
