// Module-wide state: the two constant texts that select the direction of the
// column-name translation.
#pragma once

#include <string>

namespace kestrix::detail {

// Constant-initialised, so both exist before any code of any library runs
// (also static objects of other libraries that call us while starting) and are
// never destroyed while the module is mapped.
inline constexpr const wchar_t* nameTransWriteKey = L"VORLA_NAMETRANS_WRITE";
inline constexpr const wchar_t* nameTransReadKey = L"VORLA_NAMETRANS_READ";

// True between the module's load and unload.
bool ModuleLoaded() noexcept;

// Writes text as one UTF-8 line to standard error (line breaks become spaces).
void WriteMessageLine(const std::wstring& text);
// What shows a text while no handler is installed: the system's own way.
void ShowDefaultMessageBox(const std::wstring& text);

}  // namespace kestrix::detail
