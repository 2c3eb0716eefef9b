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
    kNotWritable,
    kOther,
    kReplacedUnreadable,
    kDuplicateGuid,
    kNoFolio,
    kIncompleteRecord,
    kNoSuchRecord,
    kUsesDtdEntities,
    kReadOnlyFileSystem,
};

// The most drawings a folio may hold (the public kMaxFolioEntries is pinned to it), and that
// number as the words say it, grouped by thousands ("50,000").
inline constexpr int kMostFolioEntries = 50000;
std::string MostFolioEntriesText();

// The plain words of a cause, the same for hosts and the tool; empty for kNone.
std::string CauseWords(FailureCause cause);

struct Failure {
    FailureCause cause = FailureCause::kNone;
    int systemError = 0;          // errno (as the file layer maps the system's codes) where there was one
    long long waitedMs = 0;       // how long a lock was waited for
    long long line = 0;           // where a file is not well-formed, from 1; 0 when unknown
    long long column = 0;
    std::string path;             // UTF-8, the file it concerns
    std::string detail;           // plain words, UTF-8
};

// This thread's record.
Failure& LastFailure();
// Forgets it (every public call that opens a file starts so, and so does a call that gets
// over a failure, as a write that replaces an unreadable file).
void ClearFailure();
// Records a failure and answers the record to fill in further (line, column, wait), or
// nullptr when a cause was already recorded in this call: that first and deepest reason is
// the one told, unless replace is set.
Failure* SetFailure(FailureCause cause, const std::string& path, int systemError = 0, std::string detail = {},
                    bool replace = false);

// Records why reading (writing false) or writing the file at path failed with the errno-style
// code err: the one place where a system error becomes a cause. The detail is the system's
// text for err unless one is given.
void SetSystemFailure(const std::string& path, int err, bool writing, std::string detail = {});

}  // namespace kestrix::detail
