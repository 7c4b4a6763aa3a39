#!/usr/bin/env bash
# Times every word whose count is checked against a day's estimate, at two
# input sizes each, and prints the estimate beside the run (processor time,
# the least of three runs): the whole run at the larger count, and one
# count's share. Every ratio estimate / measured stays below 1 where the
# estimate errs short as it must (core/TimeBudget.h); the per-element costs
# are a third of the least measured, so that the ratios of one count's share
# sit near 0.3 and below on this machine.
#
# Usage: bench/run_estimates.sh [build-dir] [repeats]   (default: build-bench, 3)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
repeats="${2:-3}"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_estimates gyrant >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_estimates" "$build/gyrant" "$work" "$repeats"
