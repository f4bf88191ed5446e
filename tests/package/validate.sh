#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as the desktop's own validators see them.
#   validate.sh desktop FILE.desktop
#   validate.sh metainfo FILE.metainfo.xml VERSION
#   validate.sh identity SOURCE_DIR FILE.metainfo.xml
# (identity: the licence, GPL-3.0-or-later, said alike by LICENSE, the copyright file and the
# metainfo; the project's own addresses, no placeholder domain; the menu entry of the virtual
# stand.)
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
identity)
    src=$2
    metainfo=$3
    [ -f /usr/share/common-licenses/GPL-3 ] || fail "no /usr/share/common-licenses/GPL-3 to compare LICENSE with (Debian package base-files)"
    cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"
    awk '/^Files: \*$/ {f = 1; next} f && /^License:/ {print $2; exit}' "$src/packaging/copyright" |
        grep -qx 'GPL-3+' || fail "packaging/copyright does not license the program's files GPL-3+"
    grep -q '/usr/share/common-licenses/GPL-3' "$src/packaging/copyright" ||
        fail "packaging/copyright does not point to the licence's text"
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
        fail "$metainfo does not name the project's licence GPL-3.0-or-later"
    for word in verdict 'results window'; do
        grep -q "$word" "$metainfo" || fail "$metainfo does not mention the $word"
    done
    if grep -rniE 'example\.(org|com|net)' "$src/packaging" "$src/cmake/Install.cmake" "$metainfo"; then
        fail "a placeholder domain in the package's identity"
    fi
    entry=$src/packaging/zonalyze-simulate.desktop
    grep -qx 'Name=Zonalyze (virtual test stand)' "$entry" || fail "$entry has not its name"
    grep -q '^Exec=zonalyze .*--simulate' "$entry" || fail "$entry does not start zonalyze --simulate"
    echo "identity: GPL-3.0-or-later throughout, the project's own addresses, the virtual stand's entry"
    ;;
*)
    fail "usage: validate.sh desktop FILE | metainfo FILE VERSION | identity SOURCE_DIR METAINFO"
    ;;
esac
