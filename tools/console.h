// The process's arguments and standard streams as the tool wants them: arguments as UTF-8,
// streams passing bytes unchanged. console.cpp is the POSIX side, console_win.cpp Windows.
#pragma once

#include <string>
#include <vector>

namespace kestrix::tool {

// The command-line arguments, program name first, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes standard input, output and error carry bytes unchanged (no line-end translation) and
// a console show UTF-8.
void PrepareStreams();

}  // namespace kestrix::tool
