// Load and unload of the library.
//
// On Linux nothing stands in for the component runtime or the framework registration:
// the XML parser is a plain library that needs no per-thread initialisation, and a host
// finds our classes through the dynamic linker, not through a chain of modules. What is
// left is a record that the module is loaded, set when the loader maps the library and
// cleared when it unmaps it.
#include "module/module.h"

namespace {
bool g_loaded = false;

__attribute__((constructor)) void KestrixModuleLoad() { g_loaded = true; }
__attribute__((destructor)) void KestrixModuleUnload() { g_loaded = false; }
}  // namespace

namespace kestrix::detail {
bool ModuleLoaded() noexcept { return g_loaded; }
}  // namespace kestrix::detail
