#!/usr/bin/env bash
# Fuzzes one target for a bounded time: run-fuzzer.sh <fuzzer> <seed corpus> <work folder> <seconds>
# New inputs it finds go to <work folder>/corpus (kept between runs); a failing input is written to
# <work folder>/ as crash-*, leak-*, timeout-* or oom-*, and the run fails. Keep such an input in
# tests/fuzz/regressions/<target>/ once it is mended, so the normal tests replay it.
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" seconds="$4"
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds"
