#!/usr/bin/env bash
# The shorter test: the default mirror (150 mm f/8 paraboloid, 40 zones, the default 100 steps of
# 0.05 mm) on the virtual stand rendered by wave optics in moving air, tested one frame a
# one-second tick (the classic test) and at the camera's rate of 30 frames a second with N frames
# a sample. For each: the test's duration on the stand and the precise readings' errors, the
# mean over the seeds (different air) and the worst seed.
#
#   scripts/sampling-table.sh [path/to/zonalyze-cli] [jobs]
#   FRAMES="5 10 20 30 60 90" SEEDS="1 2 3 4" AIR="--air-r0 100 --air-speed 50" \
#     DRIFT="--drift 0.5" scripts/sampling-table.sh
set -euo pipefail
cli=${1:-build/zonalyze-cli}
jobs=${2:-4}
frames=${FRAMES:-5 10 20 30 60 90}
seeds=${SEEDS:-1 2 3 4}
air=${AIR:---air-r0 100 --air-speed 50}
drift=${DRIFT:-}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
runs=("tick 0")
for n in $frames; do runs+=("camera $n"); done
jobsList=()
for r in "${runs[@]}"; do
  for seed in $seeds; do jobsList+=("$r $seed"); done
done

run_one() {
  local cli=$1 out=$2 air=$3 drift=$4 mode=$5 n=$6 seed=$7
  local args=(simulate --optics wave $air $drift --seed "$seed" --sampling "$mode")
  [ "$mode" = camera ] && args+=(--frames "$n")
  set +e
  "$cli" "${args[@]}" >"$out/$mode-$n-$seed.out" 2>"$out/$mode-$n-$seed.err"
  echo $? >"$out/$mode-$n-$seed.rc"
}
export -f run_one
printf '%s\n' "${jobsList[@]}" |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" $4 $5 $6' "$cli" "$out" "$air" "$drift"

printf '%-22s %12s %12s %12s %12s %12s\n' sampling "stand time" "precise RMS" "worst RMS" "precise max" "worst max"
for r in "${runs[@]}"; do
  read -r mode n <<<"$r"
  label="one frame a tick"
  [ "$mode" = camera ] && label="$n frames at 30/s"
  for seed in $seeds; do
    f="$out/$mode-$n-$seed"
    rc=$(cat "$f.rc")
    if [ "$rc" != 0 ] && [ "$rc" != 3 ]; then echo "FAILED: $f (exit $rc)"; tail -3 "$f.err"; fi
  done
  cat "$out/$mode-$n-"*.out | awk -v label="$label" '
    $1 == "stand-seconds" { t += $2; runs++ }
    $1 == "precise-rms-error" { r += $2; if ($2 > wr) wr = $2 }
    $1 == "precise-max-error" { m += $2; if ($2 > wm) wm = $2 }
    END {
      printf "%-22s %10.1f s %12.4f %12.4f %12.4f %12.4f\n", label, t / runs, r / runs, wr, m / runs, wm
    }'
done
