#!/usr/bin/env bash
# The README's picture of the mirror window, made unattended: three tests of a simulated 150 mm
# f/8 paraboloid with 0.3 wave of astigmatism at 35 degrees and a raised zone on one side, the
# mirror turned 0, 60 and 120 degrees on the stand between them, gathered by zonalyze-cli into
# a mirror file, then that file opened in zonalyze and its window saved.
#   scripts/mirror-screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build="${1:?build directory}"
out="${2:?output picture}"
cli="$build/zonalyze-cli"
gui="$build/zonalyze"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$cli" mirror create m.mirror --name "150 mm f/8, Pyrex" --diameter 150 --roc 2400 --obstruction 20 \
  --notes "parabolising; turned tests for astigmatism"
day=1
for phi in 0 60 120; do
  "$cli" simulate --astigmatism 0.3wave --astigmatism-axis 35 --rotation "$phi" \
    --zone-error 50:16:40:0:90 --zones 30 --steps 60 --cover-nulls --save "t$phi.lum" >/dev/null
  "$cli" mirror add m.mirror "t$phi.lum" --orientation "$phi" --date "2024-05-0${day}T21:15" \
    --note "turned to $phi degrees"
  day=$((day + 1))
done
"$cli" mirror reduce m.mirror
if command -v xvfb-run >/dev/null; then run=(xvfb-run -a); else run=(env QT_QPA_PLATFORM=offscreen); fi
"${run[@]}" "$gui" --mirror m.mirror --screenshot-mirror "$out"
