#!/usr/bin/env bash
# run_fuzzer.sh PROGRAM RUN-FOLDER SECONDS SEED-FOLDER…
# Runs a libFuzzer program for a fixed time. The run folder is emptied first;
# libFuzzer writes the inputs it finds there and any crashing input beside it,
# so the seed folders are only read.
set -euo pipefail
program="$1"
run="$2"
seconds="$3"
shift 3
rm -rf "$run"
mkdir -p "$run/found"
dictionary="$(dirname "${BASH_SOURCE[0]}")/$(basename "$program" | sed 's/^fuzz_//').dict"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run/")
if [ -f "$dictionary" ]; then options+=(-dict="$dictionary"); fi
exec "$program" "${options[@]}" "$run/found" "$@"
