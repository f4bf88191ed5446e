#!/usr/bin/env bash
# lintian on the package the deb check built: no error may remain; warnings are shown.
#   lintian.sh OUT_DIR DEB_VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
need lintian lintian
deb=$1/zonalyze_${2}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb to check"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors on $deb"
echo "lintian: no errors on $deb"
