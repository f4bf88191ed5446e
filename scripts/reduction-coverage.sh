#!/usr/bin/env bash
# Coverage of the reduction's pv-95 on random mirrors (scripts/reduction-coverage.cpp): seed 1
# is the set kSamplingScale in src/reduce/ZonalReduction.cpp was set on, seeds 7 and 13 were
# not looked at before it was fixed.
#
#   scripts/reduction-coverage.sh [build dir] [mirrors per seed]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mirrors=${2:-300}
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
c++ -std=c++20 -O2 -Isrc -Itests -isystem /usr/include/eigen3 scripts/reduction-coverage.cpp \
  "$build/libzonalyze_reduce.a" "$build/libzonalyze_sim.a" "$build/libzonalyze_core.a" -lz -lpthread \
  -o "$bin/coverage"
for seed in 1 7 13; do "$bin/coverage" "$seed" "$mirrors"; done
