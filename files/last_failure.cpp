// This thread's record of why the last operation failed.
#include "files/last_failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrix::detail {

// Each thread gets its own record on first use, so no lock is needed; the reference is to the
// calling thread's record and must not outlive that thread.
Failure& LastFailure() {
    thread_local Failure failure;
    return failure;
}

void ClearFailure() { LastFailure() = Failure{}; }

Failure* SetFailure(FailureCause cause, const std::string& path, int systemError, std::string detail, bool replace) {
    Failure& f = LastFailure();
    if (f.cause != FailureCause::kNone && !replace) return nullptr;
    // Starts from an empty record, so that with replace set no line, column or wait of the earlier
    // failure stays beside the new cause.
    f = Failure{};
    f.cause = cause;
    f.path = path;
    f.systemError = systemError;
    f.detail = std::move(detail);
    return &f;
}

// Does not ask SetFailure to replace, so a cause already recorded on this thread stays and this
// one is dropped.
void SetSystemFailure(const std::string& path, int err, bool writing, std::string detail) {
    using C = FailureCause;
    // What a code not listed below becomes: EMFILE, for one, is kNotReadable for a read and kOther
    // for a write.
    C cause = writing ? C::kOther : C::kNotReadable;
    switch (err) {
        case ENOENT:
        case ENOTDIR: cause = C::kNoSuchFile; break;
        case ELOOP:
        case ENAMETOOLONG: cause = C::kPathRefused; break;
        case EISDIR:
        case EINVAL: cause = writing ? C::kPathRefused : C::kNotReadable; break;
        // The same for reads and writes: running out of memory says nothing about whether the file
        // can be read.
        case ENOMEM: cause = C::kOther; break;
        // Another program put a new file under the name while this one held the lock.
        case EBUSY: cause = writing ? C::kChangedSinceRead : C::kNotReadable; break;
        case EACCES:
        case EPERM:
        case ETXTBSY: cause = writing ? C::kNotWritable : C::kNotReadable; break;
        case EROFS: cause = writing ? C::kReadOnlyFileSystem : C::kNotReadable; break;
        case ENOSPC:
#if defined(EDQUOT)
        case EDQUOT:
#endif
        // A read that ends in EIO is told as kNotReadable; kDiskRefused is kept for writes.
        case EFBIG:
        case EIO: cause = writing ? C::kDiskRefused : C::kNotReadable; break;
        default: break;
    }
    // With err 0 there is no system error to describe, so the detail stays empty.
    if (detail.empty() && err != 0) detail = std::strerror(err);
    SetFailure(cause, path, err, std::move(detail));
}

std::string MostFolioEntriesText() {
    const std::string digits = std::to_string(kMostFolioEntries);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits is left: in 50000 that is at i = 2,
        // with 3 left, giving "50,000". The check of i keeps a number of six digits from starting
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string CauseWords(FailureCause cause) {
    using C = FailureCause;
    // Without a default label a compiler can warn when a new cause has no words here; the return
    // after the switch serves values outside the enumeration.
    switch (cause) {
        case C::kNone: return "";
        case C::kNoSuchFile: return "no such file";
        case C::kLocked: return "locked by another program";
        case C::kNotReadable: return "not readable";
        case C::kNotWellFormed: return "not well-formed XML";
        case C::kNotDataFile: return "not a data file";
        case C::kChangedSinceRead: return "changed since it was read";
        case C::kDiskRefused: return "the disk refused the write";
        case C::kPathRefused: return "the path is refused";
        case C::kTooManyDrawings: return "more than " + MostFolioEntriesText() + " drawings";
        case C::kNotWritable: return "not writable";
        case C::kOther: return "failed";
        case C::kReplacedUnreadable: return "an unreadable file was replaced";
        case C::kDuplicateGuid: return "a drawing with this GUID is already in the folio";
        case C::kNoFolio: return "no folio in this file";
        case C::kIncompleteRecord: return "the record is incomplete";
        case C::kNoSuchRecord: return "no such record in the file";
        case C::kUsesDtdEntities: return "uses a document type declaration's entities, which this library does not read";
        case C::kReadOnlyFileSystem: return "on a read-only file system";
    }
    return "failed";
}

}  // namespace kestrix::detail
