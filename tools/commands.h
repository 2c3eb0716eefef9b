// Commands of the kestrix tool. Each registers itself on the application and records the
// exit status of the work it did: 0 success, 1 a failure of the work (2 is for usage errors).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrix::tool {

void RegisterCommands(CLI::App& app);
int ExitStatus();
void SetExitStatus(int status);

// Per-command registration.
void RegisterCheck(CLI::App& app);
void RegisterShow(CLI::App& app);
void RegisterExport(CLI::App& app);
void RegisterImport(CLI::App& app);
void RegisterSelection(CLI::App& app);
void RegisterSample(CLI::App& app);

void RegisterHelp(CLI::App& app);

// A command line the tool cannot take; main reports it as "kestrix: <what>" and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command named name, or nullptr.
CLI::App* FindCommand(CLI::App& app, const std::string& name);

// What to tell a user who typed name as a command: that it is unknown, and the command
// they probably meant, or else the commands there are.
std::string UnknownCommand(const CLI::App& app, const std::string& name);

// One error line "kestrix: <file>: <what>" on standard error.
void Fail(const std::string& file, const std::string& what);

// A failure of the work on one file; the command that catches it reports it with Fail.
class ToolError : public std::runtime_error {
public:
    ToolError(std::string file, const std::string& what) : std::runtime_error(what), file_(std::move(file)) {}
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// One line on why path is not a data file, or empty when it is one.
std::string DiagnoseDataFile(const std::string& path);

// Runs work, reporting a ToolError with its own file, or any other error as one about file,
// with Fail.
void Run(const std::string& file, const std::function<void()>& work);

}  // namespace kestrix::tool
