// Writes through the FileOps seam: the seam itself, whole writes, and the content of a save
// into a file or into bytes.
#include "files/save_content.h"

#include "files/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace kestrix::detail {

FileOps& CurrentFileOps() {
    static FileOps ops = os::RealFileOps();
    return ops;
}

void ResetFileOps() { CurrentFileOps() = os::RealFileOps(); }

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

namespace {

// Gathers the bytes of a save into large writes, so that the printer's small pieces do not
// each become a system call. The buffer grows with the bytes written, so that a small file
// does not pay for a large one. After a failed write the rest is dropped.
class FileOutput final : public SaveOutput {
public:
    FileOutput(const FileOps& ops, int fd, VersionHash* hash)
        : ops_(ops), fd_(fd), hash_(hash), limit_(os::FileSizeLimit()) {}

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

}  // namespace kestrix::detail
