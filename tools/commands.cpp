/*
 * Holds what the subcommands have in common: the exit status, the reporting of failures, the hints
 * for mistyped names and the registration of the commands. Work passed to Run has its exceptions
 * turned into one line on stderr by Fail, which also raises the shared status that ExitStatus
 * hands out. Name hints all go through Closest, which tries aliases, then edit distance, then
 * substrings. The callbacks registered here run later, during parsing, so what they use has to
 * outlive the registering call.
 */
#include "tools/commands.h"

#include "tools/text.h"

#include <kestrix/base.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace kestrix::tool {
namespace {
int g_status = 0;
}

int ExitStatus() { return g_status; }
// The status only goes up: 1 and then 2 gives 2, and a later 1 leaves it at 2, so a mild failure
// cannot hide a worse one.
void SetExitStatus(int status) {
    if (status > g_status) g_status = status;
}

void Fail(const std::string& file, const std::string& what, int status) {
    std::fprintf(stderr, "kestrix: %s: %s\n", OneLine(file).c_str(), OneLine(what).c_str());
    SetExitStatus(status);
}

// Runs work and reports what it throws, so the caller can go on with the next file. The
// std::exception handler must stay last, or it would catch bad_alloc before its own handler.
void Run(const std::string& file, const std::function<void()>& work, int status) {
    try {
        work();
    } catch (const ToolError& e) {
        // A ToolError names its own file and status. The larger status counts: one of 2 still
        // gives 2 when the caller passed 1.
        Fail(e.file(), e.what(), std::max(e.status(), status));
    } catch (const BcStXmlError& e) {
        Fail(file, e.what(), status);
    } catch (const std::bad_alloc&) {
        Fail(file, "out of memory", status);
    } catch (const std::exception& e) {
        Fail(file, e.what(), status);
    }
}

namespace {

// Characters of UTF-8 text (its bytes when it is not UTF-8), so that a slip in a Chinese
// name counts as one edit.
std::wstring Characters(const std::string& text) {
    try {
        return kestrix::FromUtf8(text);
    } catch (const BcStXmlError&) {
        return std::wstring(text.begin(), text.end());
    }
}

// Edits (insert, delete, replace a character) that turn a into b.
std::size_t Distance(const std::wstring& a, const std::wstring& b) {
    // One row of the edit table is enough: after round i, row[j] is the distance from the first i
    // characters of a to the first j of b. "shwo" to "show" gives 2.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous round's value for j - 1, which row has already overwritten by the
        // time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

namespace {

// ASCII letters in lower case, blanks dropped: how aliases and words are compared.
std::string Folded(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Returns the best candidate, or an empty string when nothing is near enough. A matching alias
// wins outright.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates, const Aliases& aliases) {
    for (const auto& [alias, candidate] : aliases)
        if (!name.empty() && Folded(alias) == Folded(name)) return candidate;
    std::string best;
    std::size_t bestDistance = 3;  // more edits than this is no longer a typing slip
    for (const std::string& c : candidates) {
        std::wstring typed = Characters(name), known = Characters(c);
        // A shared "stamp." or "frame." is no evidence: only the rest is compared.
        const std::size_t dot = typed.find(L'.');
        if (dot != std::wstring::npos && known.compare(0, dot + 1, typed, 0, dot + 1) == 0)
            typed.erase(0, dot + 1), known.erase(0, dot + 1);
        // Two edits of a name of two or three characters make another name, not a slip.
        const std::size_t allowed = typed.size() <= 3 ? 1 : 2;
        // A typed beginning of two or more bytes counts as a perfect match, so "ex" finds
        // "export". On equal distance the earlier candidate stays.
        std::size_t d = name.size() >= 2 && c.rfind(name, 0) == 0 ? 0 : Distance(typed, known);
        if (d <= allowed && d < bestDistance) bestDistance = d, best = c;
    }
    if (!best.empty() || name.size() < 4) return best;
    // Last try, for names of four bytes or more: the shortest candidate that contains the name,
    // case and blanks aside.
    for (const std::string& c : candidates)
        if (Folded(c).find(Folded(name)) != std::string::npos && (best.empty() || c.size() < best.size())) best = c;
    return best;
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates, const Aliases& aliases) {
    const std::string best = Closest(name, candidates, aliases);
    return best.empty() ? std::string() : "; did you mean '" + best + "'?";
}

CLI::Option* DrawingOption(CLI::App* command, std::vector<std::string>& numbers, const std::string& description) {
    // Each --drawing takes exactly one value, so a file name after it is not swallowed; repeating
    // the option collects all the values.
    return command->add_option("--drawing", numbers, description)
        ->type_name("NUMBER")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::App* FindCommand(CLI::App& app, const std::string& name) {
    // The empty filter asks CLI11 for all subcommands; without an argument it would return only
    // those already parsed.
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

std::string UnknownCommand(const CLI::App& app, const std::string& name) {
    std::string all;
    std::vector<std::string> commands;
    for (const CLI::App* sub : app.get_subcommands({})) {
        commands.push_back(sub->get_name());
        all += (all.empty() ? "" : ", ") + sub->get_name();
    }
    const std::string what = "unknown command '" + OneLine(name) + "'";
    const std::string hint = DidYouMean(name, commands);
    // The full list appears only when no near match was found.
    return what + (hint.empty() ? "; the commands are " + all : hint);
}

void RegisterHelp(CLI::App& app) {
    auto command = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("help", "Show the commands, or what one command takes");
    cmd->add_option("COMMAND", *command, "The command to explain, or 'fields' for the fields set takes");
    // The callback holds app by reference, so app must still exist when parsing runs it.
    cmd->callback([&app, command] {
        std::string text;
        if (command->empty()) {
            // App::help would explain the command that runs, this one.
            text = app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        } else if (*command == "fields") {
            text = FieldsHelp();
        } else {
            CLI::App* sub = FindCommand(app, *command);
            if (sub == nullptr) throw UsageError(UnknownCommand(app, *command));
            text = sub->help(app.get_name());
        }
        std::fputs(text.c_str(), stdout);
    });
}

void RegisterCommands(CLI::App& app) {
    // The order of these calls is the order in which UnknownCommand lists the commands.
    RegisterCheck(app);
    RegisterShow(app);
    RegisterExport(app);
    RegisterImport(app);
    RegisterSelection(app);
    RegisterSample(app);
    RegisterDiff(app);
    RegisterSet(app);
    RegisterHelp(app);
}

}  // namespace kestrix::tool
