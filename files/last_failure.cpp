// This thread's record of why the last operation failed.
#include "last_failure.h"

#include <utility>

namespace kestrix::detail {

Failure& LastFailure() {
    thread_local Failure failure;
    return failure;
}

void ClearFailure() { LastFailure() = Failure{}; }

void SetFailure(FailureCause cause, const std::string& path, int systemError, std::string detail, bool replace) {
    Failure& f = LastFailure();
    if (f.cause != FailureCause::kNone && !replace) return;
    f = Failure{};
    f.cause = cause;
    f.path = path;
    f.systemError = systemError;
    f.detail = std::move(detail);
}

}  // namespace kestrix::detail
