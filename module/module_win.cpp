// Load and unload of the library on Windows.
//
// The DLL learns of both from the loader through DllMain. Nothing else is needed there:
// the XML parser needs no per-thread initialisation, so thread notifications are turned
// off. Linked into a program as a static library, the program's start and end stand in.
#include "module/module.h"

#include <windows.h>

namespace {
bool g_loaded = false;
}  // namespace

#if defined(KESTRIX_STATIC)
namespace {
struct LoadState {
    LoadState() { g_loaded = true; }
    ~LoadState() { g_loaded = false; }
} g_state;
}  // namespace
#else
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_loaded = true;
        ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        g_loaded = false;
    }
    return TRUE;
}
#endif

namespace kestrix::detail {
bool ModuleLoaded() noexcept { return g_loaded; }
}  // namespace kestrix::detail
