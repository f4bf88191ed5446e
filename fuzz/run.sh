#!/usr/bin/env bash
# Runs every fuzz target for a while from its committed seeds.
#   fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]
# BUILD_DIR holds the targets (default build-fuzz), SECONDS is each target's time (default 60).
# What a run learns is kept in BUILD_DIR/fuzz-corpus/<target> and picked up by the next run, so
# runs add up; the committed seeds in fuzz/corpus are only read. An input that crashes a target
# or breaks one of its checks is written to BUILD_DIR/fuzz-artifacts/ and the script fails.
# Extra libFuzzer flags go in FUZZ_FLAGS, for instance FUZZ_FLAGS="-jobs=4 -workers=4".
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-fuzz}"
SECONDS_EACH="${2:-60}"
shift $(( $# > 2 ? 2 : $# ))
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(Bmp LumFile CommandFormat ParametersForm Formats LumReduce TableReduce Picture)
fi
declare -A SEEDS=([Bmp]=bmp [LumFile]=lum [CommandFormat]=command [ParametersForm]=form [Formats]=formats
                  [LumReduce]=lum [TableReduce]=table [Picture]=picture)

mkdir -p "$BUILD_DIR/fuzz-artifacts"
for target in "${TARGETS[@]}"; do
  seeds="fuzz/corpus/${SEEDS[$target]}"
  work="$BUILD_DIR/fuzz-corpus/$target"
  mkdir -p "$work"
  echo "== fuzz-$target for ${SECONDS_EACH} s"
  # -timeout: an input that takes 10 s is a hang; -rss_limit_mb: a few MB of input never needs
  # more than 2 GB. Both count as failures.
  # shellcheck disable=SC2086
  "$BUILD_DIR/fuzz-$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz-artifacts/$target-" \
    ${FUZZ_FLAGS:-} "$work" "$seeds"
done
