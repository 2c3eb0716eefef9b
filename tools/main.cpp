// The kestrix command-line tool: looks inside data files and selection files, and writes
// data files, through the library's public interface only.
#include "commands.h"
#include "console.h"
#include "text.h"

#include <kestrix/version.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A usage error: one line naming the program as users call it, and where to read more.
int Usage(const CLI::App& app, const std::string& what) {
    std::string more = "kestrix help";
    const std::vector<CLI::App*> used = app.get_subcommands();
    if (!used.empty() && used.front()->get_name() != "help") more += " " + used.front()->get_name();
    std::fprintf(stderr, "kestrix: %s (see '%s')\n", kestrix::tool::OneLine(what).c_str(), more.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's name is given, so that help and errors never show the path it was run by.
    CLI::App app{"kestrix: check, show, export and import drawing-set data files; read selection files", "kestrix"};
    // The version of the library this run has loaded, which is what a user asks about.
    app.set_version_flag("--version", std::string("kestrix ") + KestrixVersionString());
    app.require_subcommand(1);
    // "/path" is a file name, also on Windows; subcommands made after this inherit it.
    app.allow_windows_style_options(false);
    kestrix::tool::RegisterCommands(app);
    kestrix::tool::PrepareStreams();
    std::vector<std::string> args = kestrix::tool::Utf8Arguments(argc, argv);
    if (args.size() == 1) return Usage(app, "a command is required");
    if ( !args[1].empty() && args[1][0] != '-' && kestrix::tool::FindCommand(app, args[1]) == nullptr)
        return Usage(app, kestrix::tool::UnknownCommand(app, args[1]));
    std::vector<const char*> utf8;
    for (const std::string& a : args) utf8.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(utf8.size()), utf8.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Usage(app, e.what());
    } catch (const kestrix::tool::UsageError& e) {
        return Usage(app, e.what());
    }
    return kestrix::tool::ExitStatus();
}
