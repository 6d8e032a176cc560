#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with cpack and checks its control fields and its
# contents: a Qt library among the computed dependencies, the xcb platform
# plugin package, the recommended help viewer and Japanese font, and the files.
#
# Usage: check-package.sh BUILD-DIR OUTPUT-DIR RELATIVE-PATH...   (paths below /usr)
set -euo pipefail
build=$1 out=$2
shift 2
rm -rf "$out" && mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; echo "FAIL: cpack failed" >&2; exit 1; }
shopt -s nullglob
debs=("$out"/tavren_*.deb)
((${#debs[@]} == 1)) || { echo "FAIL: expected one tavren_*.deb in $out, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

status=0
check() {
    if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1" >&2; status=1; fi
}
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
check "Package is tavren" '[[ $(dpkg-deb -f "$deb" Package) == tavren ]]'
check "Depends holds qt6-qpa-plugins" '[[ ", $depends," == *", qt6-qpa-plugins"[\ ,]* ]]'
check "Depends holds a Qt 6 library" '[[ $depends =~ libqt6(core|gui|widgets)6 ]]'
check "Depends holds libc6 from shlibdeps" '[[ $depends == *"libc6 (>="* ]]'
check "Recommends the help viewer" '[[ $recommends == *assistant-qt6* ]]'
check "Recommends its SQLite driver" '[[ $recommends == *libqt6sql6-sqlite* ]]'
check "Recommends a Japanese font" '[[ $recommends == *"fonts-ipafont-gothic | fonts-noto-cjk"* ]]'
check "Recommends the toolkit's Japanese texts" '[[ $recommends == *qt6-translations-l10n* ]]'
check "Section, Maintainer and Description set" \
    '[[ -n $(dpkg-deb -f "$deb" Section) && -n $(dpkg-deb -f "$deb" Maintainer) && -n $(dpkg-deb -f "$deb" Description) ]]'

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in "$@"; do
    check "contains /usr/$path" 'grep -qx "./usr/$path" <<<"$contents"'
done
check "installs nothing outside /usr" '! grep -v "^\./usr/" <<<"$contents" | grep -vqx "\./"'
exit "$status"
