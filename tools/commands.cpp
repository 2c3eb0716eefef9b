#include "tools/commands.h"

#include <cstdio>

namespace kestrix::tool {
namespace {
int g_status = 0;
}

int ExitStatus() { return g_status; }
void SetExitStatus(int status) {
    if (status > g_status) g_status = status;
}

void Fail(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "kestrix: %s: %s\n", file.c_str(), what.c_str());
    SetExitStatus(1);
}

void RegisterCommands(CLI::App& app) { RegisterCheck(app); }

}  // namespace kestrix::tool
