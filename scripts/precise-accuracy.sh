#!/usr/bin/env bash
# Accuracy of the classic and the precise zone readings on the virtual test stand: a table of
# mirrors across 100-400 mm, f/4-f/10, conics from -1.2 to 0, with and without zonal errors,
# both testers, three noise seeds each, 40 zones and 100 steps whose sweep covers every null.
# Errors are taken against the exact null at each zone's stated radius.
#
#   scripts/precise-accuracy.sh [path/to/zonalyze-cli] [jobs]
#   SLIT=0.02 scripts/precise-accuracy.sh ...      (another slit width, mm)
#
# Prints one line per mirror and tester (worst of the three seeds) and a summary. The bound of
# a zone is max(0.005 mm, 5e-4 R w / h): about half a grey level of zone difference.
set -euo pipefail
cli=${1:-build/zonalyze-cli}
jobs=${2:-4}
slit=${SLIT:-0.1}

mapfile -t mirrors < <(grep -v '^#' "$(dirname "$0")/accuracy-mirrors.txt")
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
for m in "${mirrors[@]}"; do
  for tester in moving fixed; do
    for seed in 1 2 3; do
      runs+=("$m $tester $seed")
    done
  done
done

run_one() {
  local cli=$1 out=$2 slit=$3 d=$4 r=$5 k=$6 ze=$7 tester=$8 seed=$9
  local args=(simulate --diameter "$d" --roc "$r" --conic "$k" --seed "$seed" --slit "$slit"
              --cover-nulls)
  [ "$ze" != "-" ] && args+=(--zone-error "$ze")
  [ "$tester" = fixed ] && args+=(--fixed-source)
  local name="$d-$r-$k-$ze-$tester-$seed"
  set +e
  "$cli" "${args[@]}" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
}
export -f run_one
printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" $3 $4 $5 $6 $7 $8' "$cli" "$out" "$slit"

# "beyond 3 sigma": zones whose precise error exceeds three times the standard error the
# program gave for it (out of 120 per line: 40 zones, three seeds).
printf '%-30s %-6s %10s %10s %10s %10s %9s %8s\n' mirror tester "classic" "classic" "precise" "precise" "worst" "beyond"
printf '%-30s %-6s %10s %10s %10s %10s %9s %8s\n' "" "" "RMS mm" "max mm" "RMS mm" "max mm" "err/bound" "3 sigma"
for m in "${mirrors[@]}"; do
  read -r d r k ze <<<"$m"
  for tester in moving fixed; do
    files=()
    for seed in 1 2 3; do files+=("$out/$d-$r-$k-$ze-$tester-$seed"); done
    for f in "${files[@]}"; do
      if [ "$(cat "$f.rc")" != 0 ]; then echo "FAILED: $f (exit $(cat "$f.rc"))"; cat "$f.err"; fi
    done
    label="D$d R$r K$k"
    [ "$ze" != "-" ] && label="$label z$ze"
    cat "${files[@]/%/.out}" | awk -v label="$label" -v tester="$tester" -v R="$r" -v w="$slit" '
      $1 == "zone" {
        for (i = 1; i < NF; i++) v[$i] = $(i + 1)
        h = v["radius"]; ne = v["nominal-error"]
        cs += ne * ne; cn++; if (ne < 0) ne = -ne; if (ne > cm) cm = ne
        if (v["precise"] == "none") { none++; next }
        pe = v["precise-error"]; ps += pe * pe; pn++; if (pe < 0) pe = -pe; if (pe > pm) pm = pe
        b = 5e-4 * R * w / h; if (b < 0.005) b = 0.005
        if (pe / b > worst) worst = pe / b
        if (pe > 3 * v["sigma"]) beyond++
      }
      END {
        printf "%-30s %-6s %10.4f %10.4f %10.4f %10.4f %9.2f %8d%s\n", label, tester,
               sqrt(cs / cn), cm, sqrt(ps / pn), pm, worst, beyond, none ? "  (" none " zones without a null)" : ""
      }'
  done
done
cat "$out"/*.out | awk '
  $1 == "zone" {
    for (i = 1; i < NF; i++) v[$i] = $(i + 1)
    ne = v["nominal-error"]; cs += ne * ne; cn++; if (ne < 0) ne = -ne; if (ne > cm) cm = ne
    if (v["precise"] == "none") { none++; next }
    pe = v["precise-error"]; ps += pe * pe; pn++; if (pe < 0) pe = -pe; if (pe > pm) pm = pe
  }
  END {
    printf "\nall %d runs, %d zones: classic RMS %.4f mm, largest %.4f mm; precise RMS %.4f mm, largest %.4f mm; %d zones without a null\n",
           FNR ? NR : 0, cn, sqrt(cs / cn), cm, sqrt(ps / pn), pm, none
  }' | sed "s/all [0-9]* runs/all ${#runs[@]} runs/"
