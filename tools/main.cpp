// The kestrix command-line tool: looks inside data files and selection files, and writes
// data files, through the library's public interface only.
#include "tools/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"kestrix: check, show, export and import drawing-set data files; read selection files"};
    app.set_version_flag("--version", std::string("kestrix ") + KESTRIX_VERSION);
    app.require_subcommand(1);
    kestrix::tool::RegisterCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        // Usage errors exit 2; --help and --version exit 0.
        return rc == 0 ? 0 : 2;
    }
    return kestrix::tool::ExitStatus();
}
