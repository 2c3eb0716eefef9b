// The kestrix command-line tool: looks inside data files and selection files, and writes
// data files, through the library's public interface only.
#include "tools/commands.h"
#include "tools/console.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"kestrix: check, show, export and import drawing-set data files; read selection files"};
    app.set_version_flag("--version", std::string("kestrix ") + KESTRIX_VERSION);
    app.require_subcommand(1);
    // "/path" is a file name, also on Windows; subcommands made after this inherit it.
    app.allow_windows_style_options(false);
    kestrix::tool::RegisterCommands(app);
    kestrix::tool::PrepareStreams();
    std::vector<std::string> args = kestrix::tool::Utf8Arguments(argc, argv);
    std::vector<const char*> utf8;
    for (const std::string& a : args) utf8.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(utf8.size()), utf8.data());
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        // Usage errors exit 2; --help and --version exit 0.
        return rc == 0 ? 0 : 2;
    }
    return kestrix::tool::ExitStatus();
}
