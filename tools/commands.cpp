#include "commands.h"

#include "text.h"

#include <kestrix/base.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace kestrix::tool {
namespace {
int g_status = 0;
}

int ExitStatus() { return g_status; }
void SetExitStatus(int status) {
    if (status > g_status) g_status = status;
}

void Fail(const std::string& file, const std::string& what, int status) {
    std::fprintf(stderr, "kestrix: %s: %s\n", OneLine(file).c_str(), OneLine(what).c_str());
    SetExitStatus(status);
}

void Run(const std::string& file, const std::function<void()>& work, int status) {
    try {
        work();
    } catch (const ToolError& e) {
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
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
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

std::string Closest(const std::string& name, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t bestDistance = 3;  // more edits than this is no longer a typing slip
    for (const std::string& c : candidates) {
        std::size_t d = name.size() >= 2 && c.rfind(name, 0) == 0 ? 0 : Distance(Characters(name), Characters(c));
        if (d < bestDistance) bestDistance = d, best = c;
    }
    return best;
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string best = Closest(name, candidates);
    return best.empty() ? std::string() : "; did you mean '" + best + "'?";
}

CLI::Option* DrawingOption(CLI::App* command, std::vector<std::string>& numbers, const std::string& description) {
    return command->add_option("--drawing", numbers, description)
        ->type_name("NUMBER")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::App* FindCommand(CLI::App& app, const std::string& name) {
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
    return what + (hint.empty() ? "; the commands are " + all : hint);
}

void RegisterHelp(CLI::App& app) {
    auto command = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("help", "Show the commands, or what one command takes");
    cmd->add_option("COMMAND", *command, "The command to explain");
    cmd->callback([&app, command] {
        std::string text;
        if (command->empty()) {
            // App::help would explain the command that runs, this one.
            text = app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        } else {
            CLI::App* sub = FindCommand(app, *command);
            if (sub == nullptr) throw UsageError(UnknownCommand(app, *command));
            text = sub->help(app.get_name());
        }
        std::fputs(text.c_str(), stdout);
    });
}

void RegisterCommands(CLI::App& app) {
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
