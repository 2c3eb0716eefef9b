#include "tools/console.h"

namespace kestrix::tool {

// Arguments are the bytes the user gave; file names that are not UTF-8 are refused later.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void PrepareStreams() {}

}  // namespace kestrix::tool
