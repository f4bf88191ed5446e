#!/usr/bin/env bash
# Runs every fuzz target for a while from its committed seeds.
#   fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]
# BUILD_DIR holds the targets (default build-fuzz), SECONDS is each target's time (default 60).
# What a run learns is kept in BUILD_DIR/fuzz-corpus/<target> and picked up by the next run, so
# runs add up; the committed seeds in fuzz/corpus are only read. An input that crashes a target
# or breaks one of its checks is written to BUILD_DIR/fuzz-artifacts/ and the script fails.
# Extra libFuzzer flags go in FUZZ_FLAGS, for instance FUZZ_FLAGS="-jobs=4 -workers=4"; FUZZ_JOBS=N
# runs N targets at a time.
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
fuzz_one() {
  local target=$1
  local seeds="fuzz/corpus/${SEEDS[$target]}"
  local work="$BUILD_DIR/fuzz-corpus/$target"
  mkdir -p "$work"
  echo "== fuzz-$target for ${SECONDS_EACH} s"
  # -timeout: an input that takes 10 s is a hang; -rss_limit_mb: a few MB of input never needs
  # more than 2 GB. Both count as failures.
  # shellcheck disable=SC2086
  "$BUILD_DIR/fuzz-$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz-artifacts/$target-" \
    ${FUZZ_FLAGS:-} "$work" "$seeds"
}

# FUZZ_JOBS=N runs N targets at a time, each for its full time on a core of its own; their
# output follows in the targets' order once all are done.
jobs_at_once=${FUZZ_JOBS:-1}
if [ "$jobs_at_once" -le 1 ]; then
  for target in "${TARGETS[@]}"; do fuzz_one "$target"; done
  exit 0
fi
logs="$BUILD_DIR/fuzz-logs"
mkdir -p "$logs"
declare -A pid_of
failed=0
for target in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  fuzz_one "$target" >"$logs/$target.log" 2>&1 &
  pid_of[$target]=$!
done
for target in "${TARGETS[@]}"; do
  if ! wait "${pid_of[$target]}"; then
    failed=1
    echo "fuzz-$target failed"
  fi
  cat "$logs/$target.log"
done
exit "$failed"
