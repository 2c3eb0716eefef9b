#!/usr/bin/env bash
# The API reference: Doxygen over the public headers and the generated version header; an
# undocumented declaration or any other Doxygen warning fails it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target doc
echo "API reference: $build/doc/html/index.html"
# Every link of the guide to a file beside the reference leads to one, and the reference names
# its version.
html="$build/doc/html"
for link in $(grep -o 'href="\.\./[^"#]*"' "$html/index.html" | sed 's/^href="//; s/"$//' | sort -u); do
  [ -f "$html/$link" ] || { echo "API reference: the link $link leads nowhere" >&2; exit 1; }
done
version=$(sed -n 's/^project(Kestrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -q "projectnumber\">&#160;$version<" "$html/index.html" || { echo "API reference: version $version not shown" >&2; exit 1; }
echo "API reference: links to the examples and version $version checked"
# An install after the reference was built ships it beside the guide and the examples.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in share/doc/Kestrix/host-guide.md share/doc/Kestrix/html/index.html share/doc/Kestrix/examples/stamp.cpp \
  share/doc/Kestrix/examples/read.cpp share/doc/Kestrix/examples/folio.xml share/doc/Kestrix/LICENSE; do
  [ -f "$prefix/$f" ] || { echo "install: $f is missing" >&2; exit 1; }
done
echo "install: the guide, the reference and the examples are in share/doc/Kestrix"
