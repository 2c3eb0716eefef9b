// Commands of the kestrix tool. Each registers itself on the application and records the
// exit status of the work it did: 0 success, 1 a failure of the work (2 is for usage errors).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace kestrix::tool {

void RegisterCommands(CLI::App& app);
int ExitStatus();
void SetExitStatus(int status);

// Per-command registration.
void RegisterCheck(CLI::App& app);

// One error line "kestrix: <file>: <what>" on standard error.
void Fail(const std::string& file, const std::string& what);

}  // namespace kestrix::tool
