#!/usr/bin/env bash
# The shorter test: the default mirror (150 mm f/8 paraboloid, 40 zones) on the virtual stand
# rendered by wave optics, tested as today (the classic sweep of 100 steps of 0.05 mm, one frame a
# one-second tick), with the planned sweep at one frame a tick, and with the planned sweep at the
# camera's rate of 30 frames a second, N frames a sample. For each: the test's duration on the
# stand and the precise readings' errors, the mean over the seeds (different air) and the worst.
#
#   scripts/sampling-table.sh [path/to/zonalyze-cli] [jobs]
#   FRAMES="30 60 120 240" SEEDS="1 2 3" AIR="--air-r0 100 --air-speed 50" \
#     DRIFT="--drift 0.5" scripts/sampling-table.sh
set -euo pipefail
cli=${1:-build/zonalyze-cli}
jobs=${2:-4}
frames=${FRAMES:-30 60 120 240}
seeds=${SEEDS:-1 2 3}
air=${AIR:---air-r0 100 --air-speed 50}
drift=${DRIFT:-}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# name | label | arguments
rows=("classic|classic sweep, one frame a tick|--classic-sweep --sampling tick"
      "planned|planned sweep, one frame a tick|--sampling tick")
for n in $frames; do rows+=("camera$n|planned sweep, $n frames at 30/s|--sampling camera --frames $n"); done
jobsList=()
for r in "${rows[@]}"; do
  name=${r%%|*}
  for seed in $seeds; do jobsList+=("$name $seed"); done
done

run_one() {
  local cli=$1 out=$2 air=$3 drift=$4 name=$5 seed=$6
  shift 6
  local args=(simulate --optics wave $air $drift --seed "$seed" "$@")
  set +e
  "$cli" "${args[@]}" >"$out/$name-$seed.out" 2>"$out/$name-$seed.err"
  echo $? >"$out/$name-$seed.rc"
}
export -f run_one
for r in "${rows[@]}"; do
  IFS='|' read -r name label args <<<"$r"
  for seed in $seeds; do echo "$name $seed $args"; done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' run_one "$cli" "$out" "$air" "$drift"

printf '%-36s %12s %12s %12s %12s %12s\n' sampling "stand time" "precise RMS" "worst RMS" "precise max" "worst max"
for r in "${rows[@]}"; do
  IFS='|' read -r name label args <<<"$r"
  for seed in $seeds; do
    f="$out/$name-$seed"
    rc=$(cat "$f.rc")
    if [ "$rc" != 0 ] && [ "$rc" != 3 ]; then echo "FAILED: $f (exit $rc)"; tail -3 "$f.err"; fi
  done
  cat "$out/$name-"*.out | awk -v label="$label" '
    $1 == "stand-seconds" { t += $2; runs++ }
    $1 == "precise-rms-error" { r += $2; if ($2 > wr) wr = $2 }
    $1 == "precise-max-error" { m += $2; if ($2 > wm) wm = $2 }
    END {
      printf "%-36s %10.1f s %12.4f %12.4f %12.4f %12.4f\n", label, t / runs, r / runs, wr, m / runs, wm
    }'
done
