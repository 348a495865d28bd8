#!/usr/bin/env bash
# Installs what is missing, builds Lirovel and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIROVEL_TESTS=OFF -DLIROVEL_BENCHMARKS=OFF
cmake --build build --target lirovel
exec build/app/lirovel
