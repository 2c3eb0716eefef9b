// Commands of the kestrix tool. Each registers itself on the application and records the
// exit status of the work it did: 0 success, 1 a failure of the work (2 is for usage errors).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
void RegisterDiff(CLI::App& app);
void RegisterSet(CLI::App& app);

void RegisterHelp(CLI::App& app);

// The fields set takes, for 'kestrix help fields'.
std::string FieldsHelp();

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

// Other words for a candidate ({"revision", "revLabel"}): a name equal to one (letter case
// and blanks aside) means that candidate.
using Aliases = std::vector<std::pair<std::string, std::string>>;

// What a user who typed name probably meant among candidates, or empty: a candidate it
// starts, one a few edits away (at most two, one for a short name; after a shared
// "stamp." or "frame." only the rest counts), one whose alias it is, or else the shortest
// candidate that holds it as a word (letter case aside: "designer" in "drawDesigner").
std::string Closest(const std::string& name, const std::vector<std::string>& candidates, const Aliases& aliases = {});

// " ; did you mean 'x'?" for name among candidates, or empty.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates, const Aliases& aliases = {});

// Adds --drawing NUMBER to command, which may be given more than once (each takes one value,
// so that it never takes the arguments after it).
CLI::Option* DrawingOption(CLI::App* command, std::vector<std::string>& numbers, const std::string& description);

// One error line "kestrix: <file>: <what>" on standard error; the exit status becomes at
// least status.
void Fail(const std::string& file, const std::string& what, int status = 1);

// A failure of the work on one file; the command that catches it reports it with Fail. Its
// status is 1, or 2 for what the command line asked wrongly (a field or drawing not there).
class ToolError : public std::runtime_error {
public:
    ToolError(std::string file, const std::string& what, int status = 1)
        : std::runtime_error(what), file_(std::move(file)), status_(status) {}
    const std::string& file() const { return file_; }
    int status() const { return status_; }

private:
    std::string file_;
    int status_;
};

// One line on why path is not a data file, or empty when it is one. With watch, a user at a
// terminal is told while the check waits for another program's lock.
std::string DiagnoseDataFile(const std::string& path, bool watch = true);

// Why the library's last call on this thread failed, in the tool's words, or empty when it
// recorded no cause.
std::string LibraryCause();

// What a wait of waitedMs for another program's lock comes to.
std::string LockedText(long long waitedMs);

// The most drawings a data file holds, as messages write it ("50,000").
std::string TooManyDrawingsLimit();

// Runs work, reporting a ToolError with its own file and status, or any other error as one
// about file with status, with Fail.
void Run(const std::string& file, const std::function<void()>& work, int status = 1);

}  // namespace kestrix::tool
