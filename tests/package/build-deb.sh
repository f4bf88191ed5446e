#!/usr/bin/env bash
# CPack's Debian package of this build, and its control data: the version the changelog
# names, Depends from dpkg-shlibdeps, the description with the notes on the groups.
#   build-deb.sh BUILD_DIR OUT_DIR DEB_VERSION CHANGELOG WITH_GUI(ON|OFF)
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1
out=$2
version=$3
changelog=$4
with_gui=$5
need dpkg-shlibdeps dpkg-dev
need dpkg-parsechangelog dpkg-dev

top=$(dpkg-parsechangelog -l "$changelog" -S Version)
[ "$top" = "$version" ] ||
    fail "packaging/changelog.Debian's newest entry is $top, the package's version $version: add an entry"

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack:"$'\n'"$(cat "$out/cpack.log")"
deb=$out/zonalyze_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb:"$'\n'"$(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zonalyze ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
depends=$(field Depends)
names=" $(sed -E 's/ *\([^)]*\)//g; s/ *\| */ /g; s/, */ /g' <<<"$depends") "
wanted=(libc6 libstdc++6)
[ "$with_gui" = ON ] && wanted+=(libqt6core6 libqt6gui6 libqt6widgets6 libv4l-0)
for lib in "${wanted[@]}"; do
    [[ "$names" == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
for f in Homepage Maintainer; do
    value=$(field "$f")
    [ -n "$value" ] || fail "the package has no $f"
    ! grep -qiE 'example\.(org|com|net)' <<<"$value" || fail "$f is a placeholder: $value"
done
[[ " $(field Recommends | tr ',' ' ') " == *" indi-bin "* ]] ||
    fail "Recommends lacks indi-bin (the INDI server and drivers): '$(field Recommends)'"
description=$(field Description)
for word in dialout video zonalyze-cli verdict; do
    grep -qw -- "$word" <<<"$description" || fail "the description does not mention $word"
done
[ "$(head -n 1 <<<"$description")" != "" ] || fail "the description has no summary"
grep -q 'results window' <<<"$description" || fail "the description does not mention the results window"
echo "built $deb"
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
