// The names of a save's temporary files: who made one, and what a name found in a folder
// says about the save that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix::detail {

// The start of every temporary name of a save to the file called name: ".<name>.kxtmp."
// (names so long that the temporary would not fit are shortened).
std::string TempPrefix(const std::string& name);

// Who wrote a temporary: the host's name (letters, digits, '-' and '_' only), the process's
// namespace of process ids (0 where there is none to tell) and its process id.
struct TempOrigin {
    std::string host;
    std::uint64_t space = 0;
    std::uint64_t pid = 0;
    bool operator==(const TempOrigin&) const = default;
};

// This process as TempOrigin; each system's file layer defines it.
TempOrigin ThisProcess();

// The name of the lock file beside the file called name, on file systems whose locks stay
// on each machine: ".<name>.kxlock" (shortened as TempPrefix is).
std::string LockFileName(const std::string& name);

// The host name as a temporary name carries it.
std::string HostTag(std::string_view hostName);

// The temporary name "<prefix><host>.<space>.<pid>.<tag>", tag being sixteen hex digits from random.
std::string TempName(const std::string& prefix, const TempOrigin& origin, std::uint64_t random);

// What a name beginning with prefix says about the save that made it.
enum class TempKind {
    kNone,    // not a temporary of this prefix
    kKnown,   // TempName's form: origin is filled in
    kUnknown, // "<prefix><pid>.<tag>" of earlier versions, which name no host
};
TempKind ParseTempName(std::string_view fileName, std::string_view prefix, TempOrigin& origin);

// How long a temporary of a host or namespace we cannot look into must be left alone:
// longer than any save takes.
constexpr long long kForeignTempAgeSeconds = 3600;

}  // namespace kestrix::detail
