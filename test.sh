#!/usr/bin/env bash
# Installs what is missing, builds Lirovel with the sanitizers and runs every
# test under a virtual X display. Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIROVEL_SANITIZE=ON
cmake --build build-test
jobs="$(nproc)"
# -noreset: without it the display server resets whenever its last client
# leaves, and tests that connect during the reset are refused.
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest --test-dir build-test --output-on-failure -j "$jobs" "$@"
