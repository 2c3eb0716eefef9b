// Why the last operation of this thread failed: set where a failure is first known (the file
// layer, the load, the data document), read by the host through BcStGetLastError.
#pragma once

#include <string>

namespace kestrix::detail {

// The causes a host can be told, as BcStFailure numbers them.
enum class FailureCause : int {
    kNone = 0,
    kNoSuchFile,
    kLocked,
    kNotReadable,
    kNotWellFormed,
    kNotDataFile,
    kChangedSinceRead,
    kDiskRefused,
    kPathRefused,
    kTooManyDrawings,
    kOther,
};

struct Failure {
    FailureCause cause = FailureCause::kNone;
    int systemError = 0;          // errno (GetLastError on Windows) where the system gave one
    long long waitedMs = 0;       // how long a lock was waited for
    long long line = 0;           // where a file is not well-formed, from 1; 0 when unknown
    long long column = 0;
    std::string path;             // UTF-8, the file it concerns
    std::string detail;           // plain words, UTF-8
};

// This thread's record.
Failure& LastFailure();
// Forgets it (every public call that opens a file starts so).
void ClearFailure();
// Records a failure. A cause already recorded in this call is kept unless replace is set, so
// that the first and deepest reason is the one told.
void SetFailure(FailureCause cause, const std::string& path, int systemError = 0, std::string detail = {},
                bool replace = false);

}  // namespace kestrix::detail
