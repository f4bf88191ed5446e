#!/usr/bin/env bash
# Accuracy of the classic and the precise zone readings on the virtual test stand, and how well
# the standard errors cover the errors: a table of mirrors, both testers, three noise seeds
# each, 40 zones, the planned sweep and its refinement (zonalyze-cli simulate's defaults).
# Errors are taken against the exact null at each zone's stated radius.
#
#   scripts/precise-accuracy.sh [path/to/zonalyze-cli] [jobs]
#   SET=calibration (default) | held-out | envelope    which table of mirrors
#   SLIT=0.02 scripts/precise-accuracy.sh ...          one slit for every mirror (mm)
#
# The calibration set is the one the standard errors' systematic terms were set on
# (src/doc/ZoneNullFit.cpp, src/doc/ZoneScanError.cpp); the held-out set has other
# diameters, focal ratios, zonal errors and slits, and seeds 4-6; the envelope spans 100-600
# mm, f/3-f/12, K -1.2 to +0.3, slits 0.02-0.3 mm.
#
# Prints one line per mirror and tester (the three seeds together) and a summary. The bound of
# a zone is max(0.005 mm, 5e-4 R w / h): about half a grey level of zone difference. Columns:
# precise RMS and largest error over the zones without a flat-null, two-points, several-nulls or uncertain flag; the
# worst error over its bound; zones outside their bound whose error is beyond 3 sigma ("bad":
# neither within the bound nor covered); the share of zones within 1, 2 and 3 sigma; zones
# flagged; the reduction of each perfect mirror: its P-V against its own pv-95 (worst seed) and
# Millies-Lacroix.
set -euo pipefail
cli=${1:-build/zonalyze-cli}
jobs=${2:-4}
set_name=${SET:-calibration}
seeds="1 2 3"

# diameter roc conic zone-error(R:W:NM or -) slit
case "$set_name" in
  calibration)
    mirrors=(
      "100 2000 0 - 0.1"
      "100 800 -1 - 0.05"
      "120 1440 -1.1 40:10:100 0.1"
      "150 2400 -1 - 0.1"
      "150 1500 -0.5 40:15:50 0.2"
      "200 2400 -1.2 - 0.02"
      "200 1600 -1 70:20:-80 0.1"
      "250 3500 -0.8 60:25:100 0.3"
      "250 2250 -1 - 0.05"
      "300 2400 -1 100:30:75 0.1"
      "300 4800 0 - 0.1"
      "350 3500 -0.3 120:20:60 0.05"
      "400 3200 -1 - 0.1"
      "400 8000 -1.2 150:40:100 0.2"
      "500 3000 -1 - 0.1"
      "500 3000 -1 - 0.05"
      "600 4800 -1 200:40:80 0.1"
      "300 1800 -1 - 0.1"
    ) ;;
  held-out)
    seeds="4 5 6"
    mirrors=(
      "110 1320 -1 - 0.1"
      "130 3120 0.3 - 0.2"
      "160 1920 -1.1 50:12:-60 0.1"
      "180 4320 -0.6 - 0.05"
      "220 1760 -1 80:25:90 0.15"
      "260 6240 -1.2 - 0.3"
      "280 2240 -1 - 0.02"
      "320 3840 -0.9 90:20:-70 0.1"
      "380 3040 -1 130:35:60 0.05"
      "450 3600 -1 - 0.1"
      "450 2700 -1 - 0.15"
      "550 4400 -1 180:30:-90 0.1"
      "600 3600 -1 - 0.1"
      "140 3360 -0.2 45:15:80 0.1"
    ) ;;
  envelope)
    mirrors=(
      "100 600 -1 - 0.02"
      "100 2400 0.3 - 0.3"
      "150 900 -1.2 - 0.1"
      "200 4800 -1 60:20:80 0.05"
      "250 1500 -1 - 0.3"
      "300 7200 -0.5 - 0.02"
      "350 2100 -1 110:30:-70 0.1"
      "400 2400 -1 - 0.05"
      "450 10800 -1.2 150:40:100 0.2"
      "500 3000 -1 - 0.02"
      "550 6600 0 - 0.1"
      "600 3600 -1 - 0.3"
      "600 14400 -1 200:50:-90 0.05"
    ) ;;
  *) echo "unknown SET '$set_name' (calibration, held-out or envelope)" >&2; exit 2 ;;
esac
if [ -n "${SLIT:-}" ]; then
  for i in "${!mirrors[@]}"; do mirrors[$i]="$(echo "${mirrors[$i]}" | awk -v s="$SLIT" '{$5 = s; print}')"; done
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
runs=()
for m in "${mirrors[@]}"; do
  for tester in moving fixed; do
    for seed in $seeds; do
      runs+=("$m $tester $seed")
    done
  done
done

run_one() {
  local cli=$1 out=$2 d=$3 r=$4 k=$5 ze=$6 slit=$7 tester=$8 seed=$9
  local args=(simulate --diameter "$d" --roc "$r" --conic "$k" --seed "$seed" --slit "$slit")
  [ "$ze" != "-" ] && args+=(--zone-error "$ze")
  [ "$tester" = fixed ] && args+=(--fixed-source)
  local name="$d-$r-$k-$ze-$slit-$tester-$seed"
  set +e
  "$cli" "${args[@]}" --save "$out/$name.lum" --report "$out/$name.txt" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
  "$cli" reduce "$out/$name.lum" --conic "$k" >"$out/$name.red" 2>/dev/null
  return 0
}
export -f run_one
printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" $2 $3 $4 $5 $6 $7 $8' "$cli" "$out"

# Per zone: the precise error, sigma, bound and flags; per run: the perfect mirror's P-V and
# pv-95 and Millies-Lacroix.
zone_awk='
  $1 == "zone" {
    delete v; for (i = 3; i < NF; i++) v[$i] = $(i + 1)
    h = v["radius"]; ne = v["nominal-error"]
    cs += ne * ne; cn++; if (ne < 0) ne = -ne; if (ne > cm) cm = ne
    if (v["precise"] == "none") { none++; next }
    pe = v["precise-error"]; s = v["sigma"]; if (pe < 0) pe = -pe
    flagged = (v["flags"] ~ /flat-null|two-points|several-nulls|uncertain/)
    if (v["flags"] != "") nflag++
    if (!flagged) { ps += pe * pe; pn++; if (pe > pm) pm = pe }
    b = 5e-4 * R * w / h; if (b < 0.005) b = 0.005
    if (pe / b > worst) worst = pe / b
    if (pe > b && pe > 3 * s) bad++
    zn++; if (pe <= s) c1++; if (pe <= 2 * s) c2++; if (pe <= 3 * s) c3++
  }'
printf '%-34s %-6s %8s %8s %8s %8s %9s %4s %15s %5s %15s %5s\n' mirror tester classic precise precise \
  worst "" bad "within sigma" flag "perfect mirror" ""
printf '%-34s %-6s %8s %8s %8s %8s %9s %4s %15s %5s %15s %5s\n' "" "" "RMS mm" "RMS mm" "max mm" \
  "err/bnd" "" "" "1 / 2 / 3 (%)" "" "P-V / pv-95" "M-L"
for m in "${mirrors[@]}"; do
  read -r d r k ze slit <<<"$m"
  for tester in moving fixed; do
    files=()
    for seed in $seeds; do files+=("$out/$d-$r-$k-$ze-$slit-$tester-$seed"); done
    for f in "${files[@]}"; do
      if [ "$(cat "$f.rc")" != 0 ]; then echo "FAILED: $f (exit $(cat "$f.rc"))"; cat "$f.err"; fi
    done
    label="D$d R$r K$k w$slit"
    [ "$ze" != "-" ] && label="$label z$ze"
    verdict=""
    if [ "$ze" = "-" ]; then
      verdict=$(cat "${files[@]/%/.red}" | awk '
        $1 == "pv" { pv = $2 } $1 == "pv-95" { if (pv / ($2 > 0 ? $2 : 1e-9) > worst) { worst = pv / ($2 > 0 ? $2 : 1e-9); wp = pv; w95 = $2 } }
        $1 == "millies-lacroix" { if ($2 != "pass") fail++ }
        END { printf "%6.4f/%6.4f %5s", wp, w95, fail ? "fail" : "pass" }')
    fi
    cat "${files[@]/%/.out}" | awk -v label="$label" -v tester="$tester" -v R="$r" -v w="$slit" \
      -v verdict="$verdict" "$zone_awk"'
      END {
        printf "%-34s %-6s %8.4f %8.4f %8.4f %8.2f %9s %4d %4.0f/%4.0f/%4.0f %6d %s%s\n", label, tester,
               sqrt(cs / cn), pn ? sqrt(ps / pn) : 0, pm, worst, "", bad, 100 * c1 / zn, 100 * c2 / zn,
               100 * c3 / zn, nflag, verdict, none ? "  (" none " zones without a null)" : ""
      }'
  done
done
cat "$out"/*.out | awk -v R=0 -v w=0 '
  $1 == "zone" {
    delete v; for (i = 3; i < NF; i++) v[$i] = $(i + 1)
    if (v["precise"] == "none") { none++; next }
    pe = v["precise-error"]; s = v["sigma"]; if (pe < 0) pe = -pe
    zn++; if (pe <= s) c1++; if (pe <= 2 * s) c2++; if (pe <= 3 * s) c3++
    if (v["flags"] !~ /flat-null|two-points|several-nulls|uncertain/) { ps += pe * pe; pn++; if (pe > pm) pm = pe }
  }
  END {
    printf "\nall %d zones: precise RMS %.4f mm over the %d without flat-null, two-points, several-nulls or uncertain, largest %.4f mm; within 1/2/3 sigma %.1f/%.1f/%.1f %%; %d zones without a null\n",
           zn, sqrt(ps / pn), pn, pm, 100 * c1 / zn, 100 * c2 / zn, 100 * c3 / zn, none
  }'
