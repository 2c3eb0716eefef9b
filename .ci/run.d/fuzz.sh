#!/usr/bin/env bash
# A bounded fuzz run of every target (60 s each unless FUZZ_SECONDS says otherwise).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run "${FUZZ_SECONDS:-60}"
