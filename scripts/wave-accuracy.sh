#!/usr/bin/env bash
# Accuracy of the precise zone readings on the virtual test stand rendered by wave optics: the
# mirrors of scripts/precise-accuracy.sh (100-400 mm, f/4-f/10, conics from -1.2 to 0, with and
# without zonal errors), both testers, 40 zones and 100 steps whose sweep covers every null, in
# still air and in moving air, with and without the mirror's radius drifting as it cools.
# Errors are taken against the exact null at each zone's stated radius of the mirror as it was
# when the stand was set up.
#
#   scripts/wave-accuracy.sh [path/to/zonalyze-cli] [jobs] [conditions...]
#   SEEDS="1 2" SLIT=0.1 AIR="--air-r0 100 --air-speed 50" DRIFT="--drift 0.5" scripts/wave-accuracy.sh
#   EXTRA="--sampling camera" scripts/wave-accuracy.sh ...   (anything more for every run)
#
# Conditions: geometric (the geometric renderer, still air, for comparison), still, air, drift,
# air+drift (default: all five). Prints one line per mirror,
# tester and condition (the worst of the seeds) and a summary per condition. The bound of a
# zone is max(0.005 mm, 5e-4 R w / h), as for the geometric stand.
set -euo pipefail
cli=${1:-build/zonalyze-cli}
jobs=${2:-4}
shift $(( $# >= 2 ? 2 : $# ))
conditions=("$@")
[ ${#conditions[@]} -eq 0 ] && conditions=(geometric still air drift air+drift)
seeds=${SEEDS:-1 2}
slit=${SLIT:-0.1}
air=${AIR:---air-r0 100 --air-speed 50}
drift=${DRIFT:---drift 0.5}
extra=${EXTRA:-}

# diameter roc conic zone-error(R:W:NM or -): the geometric stand's table of mirrors
mirrors=(
  "100 2000 0 -"
  "100 800 -1 -"
  "120 1440 -1.1 40:10:100"
  "150 2400 -1 -"
  "150 1500 -0.5 40:15:50"
  "200 2400 -1.2 -"
  "200 1600 -1 70:20:-80"
  "250 3500 -0.8 60:25:100"
  "250 2250 -1 -"
  "300 2400 -1 100:30:75"
  "300 4800 0 -"
  "350 3500 -0.3 120:20:60"
  "400 3200 -1 -"
  "400 8000 -1.2 150:40:100"
)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
runs=()
for c in "${conditions[@]}"; do
  for m in "${mirrors[@]}"; do
    for tester in moving fixed; do
      for seed in $seeds; do
        runs+=("$c $m $tester $seed")
      done
    done
  done
done

run_one() {
  local cli=$1 out=$2 slit=$3 air=$4 drift=$5 extra=$6 cond=$7 d=$8 r=$9 k=${10} ze=${11}
  local tester=${12} seed=${13}
  local optics=wave
  [ "$cond" = geometric ] && optics=geometric
  local args=(simulate --optics "$optics" --diameter "$d" --roc "$r" --conic "$k" --seed "$seed"
              --slit "$slit" --cover-nulls)
  [ "$ze" != "-" ] && args+=(--zone-error "$ze")
  [ "$tester" = fixed ] && args+=(--fixed-source)
  case $cond in
    air) args+=($air) ;;
    drift) args+=($drift) ;;
    air+drift) args+=($air $drift) ;;
  esac
  args+=($extra)
  local name="$cond-$d-$r-$k-$ze-$tester-$seed"
  set +e
  "$cli" "${args[@]}" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
}
export -f run_one
printf '%s\n' "${runs[@]}" |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" "$4" "$5" $6 $7 $8 $9 ${10} ${11} ${12}' \
    "$cli" "$out" "$slit" "$air" "$drift" "$extra"

# "beyond 3 sigma": zones whose precise error exceeds three times the standard error the
# program gave for it; "flagged": zones without a precise reading.
printf '%-10s %-30s %-6s %10s %10s %9s %8s %8s\n' condition mirror tester "precise" "precise" "worst" "beyond" "no"
printf '%-10s %-30s %-6s %10s %10s %9s %8s %8s\n' "" "" "" "RMS mm" "max mm" "err/bound" "3 sigma" "null"
for c in "${conditions[@]}"; do
  for m in "${mirrors[@]}"; do
    read -r d r k ze <<<"$m"
    for tester in moving fixed; do
      files=()
      for seed in $seeds; do files+=("$out/$c-$d-$r-$k-$ze-$tester-$seed"); done
      for f in "${files[@]}"; do
        rc=$(cat "$f.rc")
        if [ "$rc" != 0 ] && [ "$rc" != 3 ]; then echo "FAILED: $f (exit $rc)"; tail -3 "$f.err"; fi
      done
      label="D$d R$r K$k"
      [ "$ze" != "-" ] && label="$label z$ze"
      cat "${files[@]/%/.out}" | awk -v cond="$c" -v label="$label" -v tester="$tester" -v R="$r" -v w="$slit" '
        $1 == "zone" {
          for (i = 1; i < NF; i++) v[$i] = $(i + 1)
          h = v["radius"]
          if (v["precise"] == "none") { none++; next }
          pe = v["precise-error"]; ps += pe * pe; pn++; if (pe < 0) pe = -pe; if (pe > pm) pm = pe
          b = 5e-4 * R * w / h; if (b < 0.005) b = 0.005
          if (pe / b > worst) worst = pe / b
          if (pe > 3 * v["sigma"]) beyond++
        }
        END {
          printf "%-10s %-30s %-6s %10.4f %10.4f %9.2f %8d %8d\n", cond, label, tester,
                 pn ? sqrt(ps / pn) : 0, pm, worst, beyond, none
        }'
    done
  done
done
echo
for c in "${conditions[@]}"; do
  cat "$out/$c"-*.out | awk -v cond="$c" '
    $1 == "zone" {
      for (i = 1; i < NF; i++) v[$i] = $(i + 1)
      n++
      if (v["precise"] == "none") { none++; next }
      pe = v["precise-error"]; ps += pe * pe; pn++; if (pe < 0) pe = -pe; if (pe > pm) pm = pe
      if (pe > 3 * v["sigma"]) beyond++
    }
    END {
      printf "%s: %d zones, precise RMS %.4f mm, largest %.4f mm, %d beyond 3 sigma, %d without a reading\n",
             cond, n, pn ? sqrt(ps / pn) : 0, pm, beyond, none
    }'
done
