#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as the desktop's own validators see them.
#   validate.sh desktop FILE.desktop
#   validate.sh metainfo FILE.metainfo.xml VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"

case "$1" in
desktop)
    need desktop-file-validate desktop-file-utils
    # It exits 0 on hints as well: only a silent run is clean.
    out=$(desktop-file-validate "$2" 2>&1) || fail "desktop-file-validate $2:"$'\n'"$out"
    [ -z "$out" ] || fail "desktop-file-validate $2:"$'\n'"$out"
    echo "desktop-file-validate: $2 is clean"
    ;;
metainfo)
    need appstreamcli appstream
    appstreamcli validate --no-net --pedantic "$2" || fail "appstreamcli validate --no-net $2"
    # The newest release comes first; it is the one being built.
    newest=$(grep -o '<release version="[^"]*"' "$2" | head -n 1 | cut -d'"' -f2)
    [ "$newest" = "$3" ] ||
        fail "the metainfo's newest release is '$newest', the program's version $3: add a <release>"
    ;;
*)
    fail "usage: validate.sh desktop FILE | metainfo FILE VERSION"
    ;;
esac
