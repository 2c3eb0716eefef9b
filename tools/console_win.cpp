#include "tools/console.h"

#include <kestrix/base.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include <windows.h>
#include <shellapi.h>

namespace kestrix::tool {

// argv holds the arguments in the code page, which cannot carry every file name: take the
// wide command line instead.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(kestrix::ToUtf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

void PrepareStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace kestrix::tool
