#include "tools/commands.h"

#include "tools/text.h"

#include <kestrix/base.h>

#include <cstdio>
#include <new>

namespace kestrix::tool {
namespace {
int g_status = 0;
}

int ExitStatus() { return g_status; }
void SetExitStatus(int status) {
    if (status > g_status) g_status = status;
}

void Fail(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "kestrix: %s: %s\n", OneLine(file).c_str(), OneLine(what).c_str());
    SetExitStatus(1);
}

void Run(const std::string& file, const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& e) {
        Fail(e.file(), e.what());
    } catch (const BcStXmlError& e) {
        Fail(file, e.what());
    } catch (const std::bad_alloc&) {
        Fail(file, "out of memory");
    } catch (const std::exception& e) {
        Fail(file, e.what());
    }
}

void RegisterCommands(CLI::App& app) {
    RegisterCheck(app);
    RegisterShow(app);
    RegisterExport(app);
    RegisterImport(app);
    RegisterSelection(app);
    RegisterSample(app);
}

}  // namespace kestrix::tool
