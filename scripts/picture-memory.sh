#!/usr/bin/env bash
# Memory and time of `zonalyze-cli analyze` on square BMP pictures of a bright mirror disc, the
# figures behind the largest picture the program reads (README, Pictures).
#   scripts/picture-memory.sh [BUILD_DIR [SIZE...]]     (default: build, 2048 4096 8192)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
shift $(( $# > 0 ? 1 : 0 ))
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(2048 4096 8192)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in "${SIZES[@]}"; do
  python3 - "$work/m$n.bmp" "$n" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
row = (n * 3 + 3) // 4 * 4
with open(path, 'wb') as f:
    f.write(b'BM' + struct.pack('<IHHI', 54 + row * n, 0, 0, 54))
    f.write(struct.pack('<IiiHHIIiiII', 40, n, n, 1, 24, 0, row * n, 2835, 2835, 0, 0))
    c, r = n / 2, n * 0.4
    dark, left, right, pad = b'\x10' * 3, b'\xc0' * 3, b'\xc8' * 3, b'\0' * (row - n * 3)
    for y in range(n):
        dy = y + 0.5 - c
        if abs(dy) < r:
            half = (r * r - dy * dy) ** 0.5
            x0, x1, mid = int(c - half), int(c + half), int(c)
            f.write(dark * x0 + left * (mid - x0) + right * (x1 - mid) + dark * (n - x1) + pad)
        else:
            f.write(dark * n + pad)
PY
  /usr/bin/time -f "$n x $n: %e s, %M KB peak" "$BUILD_DIR/zonalyze-cli" analyze "$work/m$n.bmp" --zones 10 >/dev/null
  rm -f "$work/m$n.bmp"
done
