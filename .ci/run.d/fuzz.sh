#!/usr/bin/env bash
# A bounded fuzz run of every target (45 s each unless FUZZ_SECONDS says otherwise; a target
# that reads XML shares its time between the vector paths the processor has).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run "${FUZZ_SECONDS:-45}"
