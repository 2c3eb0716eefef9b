// This thread's record of why the last operation failed.
#include "last_failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrix::detail {

Failure& LastFailure() {
    thread_local Failure failure;
    return failure;
}

void ClearFailure() { LastFailure() = Failure{}; }

Failure* SetFailure(FailureCause cause, const std::string& path, int systemError, std::string detail, bool replace) {
    Failure& f = LastFailure();
    if (f.cause != FailureCause::kNone && !replace) return nullptr;
    f = Failure{};
    f.cause = cause;
    f.path = path;
    f.systemError = systemError;
    f.detail = std::move(detail);
    return &f;
}

void SetSystemFailure(const std::string& path, int err, bool writing, std::string detail) {
    using C = FailureCause;
    C cause = writing ? C::kOther : C::kNotReadable;
    switch (err) {
        case ENOENT:
        case ENOTDIR: cause = C::kNoSuchFile; break;
        case ELOOP:
        case ENAMETOOLONG: cause = C::kPathRefused; break;
        case EISDIR:
        case EINVAL: cause = writing ? C::kPathRefused : C::kNotReadable; break;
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
        case EFBIG:
        case EIO: cause = writing ? C::kDiskRefused : C::kNotReadable; break;
        default: break;
    }
    if (detail.empty() && err != 0) detail = std::strerror(err);
    SetFailure(cause, path, err, std::move(detail));
}

}  // namespace kestrix::detail
