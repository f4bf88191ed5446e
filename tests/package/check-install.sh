#!/usr/bin/env bash
# cmake --install into a scratch prefix, then the installed programs run from elsewhere as a
# user runs them: zonalyze-cli's usage and a short test on the virtual stand, man finding the
# pages, and the desktop program started by its menu entry's command line.
#   check-install.sh BUILD_DIR WITH_GUI(ON|OFF)
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1
with_gui=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
    fail "cmake --install $build:"$'\n'"$(cat "$tmp/install.log")"

expect=(bin/zonalyze-cli share/man/man1/zonalyze-cli.1.gz
        share/doc/zonalyze/copyright share/doc/zonalyze/changelog.Debian.gz)
if [ "$with_gui" = ON ]; then
    expect+=(bin/zonalyze share/man/man1/zonalyze.1.gz share/applications/zonalyze.desktop
             share/applications/zonalyze-simulate.desktop
             share/icons/hicolor/scalable/apps/zonalyze.svg)
fi
for f in "${expect[@]}"; do
    [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done

# Started from some folder: the usage, and a test whose report lands in that folder.
work=$tmp/work
mkdir "$work"
(cd "$work" && "$prefix/bin/zonalyze-cli" --help >/dev/null) || fail "installed zonalyze-cli --help"
# Twenty steps of 0.05 mm do not reach the outer zones' nulls: the test completes, flags those
# zones and exits 3; anything else is a failure.
status=0
(cd "$work" && "$prefix/bin/zonalyze-cli" simulate --zones 4 --steps 20 >"$tmp/simulate.out" \
    2>"$tmp/simulate.err") || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] ||
    fail "installed zonalyze-cli simulate --zones 4 --steps 20 exited $status: $(cat "$tmp/simulate.err")"
grep -q '^zone 3 ' "$tmp/simulate.out" || fail "simulate printed no line for zone 3"
if [ "$status" -eq 3 ]; then
    grep -q 'precise none' "$tmp/simulate.out" || fail "simulate exited 3 but flagged no zone"
fi
(cd "$work" && "$prefix/bin/zonalyze-cli" simulate --zones 4 --steps 20 --cover-nulls \
    >/dev/null 2>"$tmp/simulate.err") ||
    fail "installed zonalyze-cli simulate --zones 4 --steps 20 --cover-nulls: $(cat "$tmp/simulate.err")"
[ -s "$work/zonalyze.txt" ] || fail "simulate wrote no zonalyze.txt in its working directory"

if command -v man >/dev/null; then
    MANPATH=$prefix/share/man man -w zonalyze-cli >/dev/null || fail "man finds no zonalyze-cli page"
fi

if [ "$with_gui" = ON ]; then
    # Every icon-theme picture has the size its folder names.
    for png in "$prefix"/share/icons/hicolor/*/apps/zonalyze.png; do
        dir=$(basename "$(dirname "$(dirname "$png")")")
        size=${dir%x*}
        file -b "$png" | grep -q "PNG image data, $size x $size," ||
            fail "$png is not a $dir PNG: $(file -b "$png")"
    done
    count=$(ls "$prefix"/share/icons/hicolor/*/apps/zonalyze.png | wc -l)
    [ "$count" -ge 4 ] || fail "only $count icon sizes installed"

    metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml)
    grep -q '<launchable type="desktop-id">zonalyze.desktop</launchable>' "$metainfo" ||
        fail "$metainfo does not launch zonalyze.desktop"

    # The menu entry's own command line, started in another folder: the program works in the
    # home folder, so what it writes under a bare name lands there.
    exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/zonalyze.desktop")
    read -r -a argv <<<"$exec_line"
    command=("$prefix/bin/${argv[0]}")
    for a in "${argv[@]:1}"; do
        case "$a" in %f | %F | %u | %U) ;; *) command+=("$a") ;; esac
    done
    home=$tmp/home
    mkdir "$home" "$tmp/elsewhere"
    (cd "$tmp/elsewhere" && HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen \
        "${command[@]}" --simulate --port none --screenshot window.png) >"$tmp/gui.log" 2>&1 ||
        fail "'${command[*]} --simulate --port none --screenshot window.png':"$'\n'"$(cat "$tmp/gui.log")"
    [ -s "$home/window.png" ] || fail "the menu entry's program did not work in the home folder"
    [ ! -e "$tmp/elsewhere/window.png" ] || fail "the menu entry's program wrote into its start folder"
fi
echo "installed into a scratch prefix and ran from there: ${#expect[@]} files checked"
