#!/usr/bin/env bash
# The API reference: Doxygen over the public headers and the generated version header; an
# undocumented declaration or any other Doxygen warning fails it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target doc
echo "API reference: $build/doc/html/index.html"
