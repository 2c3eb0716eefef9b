#!/usr/bin/env bash
# The Windows build: cross-compiled with mingw-w64, its test suite run under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=build-windows bash scripts/windows
