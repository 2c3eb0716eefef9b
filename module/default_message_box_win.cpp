// The default message box on Windows: a real MessageBoxW when the process runs on a
// window station a user can see, standard error otherwise (services, and desktops that
// cannot show a window). A console gets the text as UTF-16, so that it shows every
// character; a redirected stream gets UTF-8.
#include "module/module.h"

#include <cstdio>
#include <io.h>

#include <windows.h>

namespace kestrix::detail {
namespace {

bool OnVisibleWindowStation() {
    HWINSTA station = ::GetProcessWindowStation();
    if (!station) return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool WriteToConsole(const std::wstring& text) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == nullptr || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode)) return false;
    std::wstring line = text;
    for (wchar_t& c : line)
        if (c == L'\n' || c == L'\r') c = L' ';
    line += L"\r\n";
    std::fflush(stderr);
    DWORD written = 0;
    return ::WriteConsoleW(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
}

}  // namespace

void ShowDefaultMessageBox(const std::wstring& text) {
    // MessageBoxW gives 0 when it could not show the box.
    if (OnVisibleWindowStation() && ::MessageBoxW(nullptr, text.c_str(), L"Kestrix", MB_OK | MB_SETFOREGROUND) > 0)
        return;
    if (!WriteToConsole(text)) WriteMessageLine(text);
}

}  // namespace kestrix::detail
