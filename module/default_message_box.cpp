// The default message box on POSIX: there is no desktop to show it on, so the text
// goes to standard error.
#include "module/module.h"

namespace kestrix::detail {

void ShowDefaultMessageBox(const std::wstring& text) { WriteMessageLine(text); }

}  // namespace kestrix::detail
