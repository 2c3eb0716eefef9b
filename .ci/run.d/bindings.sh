#!/usr/bin/env bash
# The Python package and the .NET binding as users get them: the package installed by CMake
# beside the library and installed by pip offline, and the C# example built from the binding's
# sources against the installed library; each runs its example on a copy of the sample. The
# test suite already ran the pytest and mono tests; here they must not have been skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
fail() { echo "bindings: $*" >&2; exit 1; }
python=python3
"$python" -c "import pytest" 2>/dev/null || python=/usr/bin/python3
"$python" -c "import pytest" 2>/dev/null || fail "no python3 with pytest (scripts/deps installs python3-pytest)"
for program in mcs mono; do
  command -v "$program" >/dev/null || fail "no $program (scripts/deps installs mono-mcs and mono-runtime)"
done

cmake -S . -B "$build" -DKESTRIX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
out=$(ctest --test-dir "$build" -L 'python|dotnet' --output-on-failure) || { echo "$out"; fail "the binding tests failed"; }
echo "$out" | grep -q 'Skipped' && { echo "$out"; fail "a binding test was skipped"; }
echo "$out" | tail -n 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
site=$(dirname "$(find "$tmp/prefix" -path '*/site-packages/kestrix/__init__.py')")/..
libdir=$(dirname "$(find "$tmp/prefix" -name 'libkestrix.so*' | head -n 1)")

echo "== the Python package installed by CMake, the library found beside it"
loaded=$(env -u KESTRIX_LIBRARY PYTHONPATH="$site" "$python" -B -c 'import kestrix; print(kestrix._c.lib._name)')
case "$loaded" in "$tmp/prefix/"*) ;; *) fail "the installed package loaded $loaded, not the library beside it" ;; esac
cp examples/folio.xml "$tmp/cmake.xml"
env -u KESTRIX_LIBRARY PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 "$python" examples/python/title.py "$tmp/cmake.xml"

echo "== the Python package installed by pip without a network, the library through KESTRIX_LIBRARY"
cp -r python "$tmp/source"
PIP_DISABLE_PIP_VERSION_CHECK=1 "$python" -m pip install -q --no-build-isolation --no-index --no-deps \
  --target "$tmp/pip" "$tmp/source" 2>&1 | grep -v 'Running pip as the' || true
[ -f "$tmp/pip/kestrix/__init__.py" ] || fail "pip did not install the package"
cp examples/folio.xml "$tmp/pip.xml"
KESTRIX_LIBRARY="$libdir" PYTHONPATH="$tmp/pip" PYTHONDONTWRITEBYTECODE=1 "$python" examples/python/title.py "$tmp/pip.xml"

echo "== the Python package's type hints (mypy)"
"$python" -m mypy --version >/dev/null 2>&1 || fail "no mypy (scripts/deps installs python3-mypy)"
MYPYPATH=python "$python" -m mypy --cache-dir "$tmp/mypy" python/kestrix examples/python/title.py

echo "== the C# example, built with the binding's sources, under mono"
mcs -nologo -warnaserror -out:"$tmp/title.exe" examples/dotnet/Title.cs bindings/dotnet/*.cs
cp examples/folio.xml "$tmp/dotnet.xml"
LD_LIBRARY_PATH="$libdir" mono "$tmp/title.exe" "$tmp/dotnet.xml"
echo "bindings: the Python package and the .NET binding passed"
