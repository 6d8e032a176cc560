#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with cpack and checks its control fields and its
# contents: a Qt library among the computed dependencies, the xcb platform
# plugin package, the recommended help viewer and Japanese font, and the files.
# Then runs Debian's package checker, lintian, on it (see the end).
#
# BUILD is "hardened" for an optimised build with Debian's hardening flags, or
# else the build's type: such a build is not what is packaged for release, and
# lintian's hardening checks cannot pass on it, so after the other checks the
# test skips (exit status 77).
#
# Usage: check-package.sh BUILD-DIR OUTPUT-DIR BUILD RELATIVE-PATH...   (paths below /usr)
set -euo pipefail
build=$1 out=$2 hardening=$3
shift 3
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
# The About dialog's ｼｽﾃﾑ情報 starts the tool named by the shipped registry
# file: the package of that name is suggested or recommended, and exists.
suggests=$(dpkg-deb -f "$deb" Suggests)
echo "Suggests: $suggests"
sysinfo_tool=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/tavren/tavren.reg |
    sed -n 's/^"PATH"="\(.*\)"\r\{0,1\}$/\1/p')
sysinfo_package=${sysinfo_tool##*/}
echo "system information tool: $sysinfo_tool"
check "Suggests or recommends the system information tool $sysinfo_package" \
    '[[ -n $sysinfo_package && ", $suggests, $recommends," =~ [\ ,|]$sysinfo_package[\ ,|] ]]'
check "the system information tool's package $sysinfo_package is in Debian" \
    'apt-cache show "$sysinfo_package" >/dev/null 2>&1'
check "Section, Maintainer and Description set" \
    '[[ -n $(dpkg-deb -f "$deb" Section) && -n $(dpkg-deb -f "$deb" Maintainer) && -n $(dpkg-deb -f "$deb" Description) ]]'

version=$(dpkg-deb -f "$deb" Version)
changelog_top=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/tavren/changelog.gz | gzip -dc | head -n 1)
check "the changelog's latest entry is $version" '[[ $changelog_top == "tavren ($version) "* ]]'

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in "$@"; do
    check "contains /usr/$path" 'grep -qx "./usr/$path" <<<"$contents"'
done
check "installs nothing outside /usr" '! grep -v "^\./usr/" <<<"$contents" | grep -vqx "\./"'

if [[ $hardening != hardened ]]; then
    ((status == 0)) || exit "$status"
    echo "SKIP: lintian and the fortified calls: this $hardening build has no Debian hardening" \
        "flags (only Release, RelWithDebInfo and MinSizeRel builds get them, as fortified" \
        "functions need optimisation), so lintian would report hardening-no-bindnow and" \
        "hardening-no-fortify-functions; the release package is made from an optimised build"
    exit 77
fi

# lintian, with every tag shown (informational, pedantic, experimental and
# overridden ones too) and no user or system configuration. Any error or
# warning fails, and so does any informational tag not accepted below: that is
# where the hardening and stripping notes (hardening-no-bindnow,
# hardening-no-relro, binary-has-unneeded-section, ...) are reported.
#
# Accepted informational tags:
# - hardening-no-fortify-functions, on both programs of the RelWithDebInfo
#   build (on tavren alone in a Release build). They are built with
#   -D_FORTIFY_SOURCE=2, and the fortified memcpy (__memcpy_chk) is among their
#   imports, but lintian leaves memcpy, memmove and memset out of its count for
#   false positives. The calls it does count stay unfortified because the
#   compiler cannot know the size of their buffers: read() and readlink() of
#   the core into a caller's buffer and a vector's data, vsnprintf() of the C++
#   library's std::to_string. lintian sees only unfortified imports and cannot
#   tell that from a build without the flag; its description of the tag says
#   it guesses ("Lintian ignores some unprotected functions (e.g. memcpy)").
#   Because lintian cannot tell, the check after it looks for the fortified
#   imports itself: a program built without the flag has none.
accepted_info=(hardening-no-fortify-functions)
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
echo "lintian $(lintian --version | awk '{print $2}') on $deb:"
tags=$(lintian --no-cfg --profile debian --display-info --display-experimental --pedantic \
    --show-overrides --fail-on none "$deb" 2>&1) || { echo "$tags" >&2; echo "FAIL: lintian did not run" >&2; exit 1; }
tags=$(grep -v '^running with root privileges' <<<"$tags" || true)
if [[ -n $tags ]]; then sed 's/^/  /' <<<"$tags"; else echo "  (no tags)"; fi
check "lintian reports no error" '! grep -q "^E: " <<<"$tags"'
check "lintian reports no warning" '! grep -q "^W: " <<<"$tags"'
while read -r tag; do
    [[ -z $tag ]] && continue
    check "informational tag $tag is accepted (or fix it, or explain it in $0)" \
        '[[ " ${accepted_info[*]} " == *" $tag "* ]]'
done < <(awk '$1 == "I:" {print $3}' <<<"$tags" | sort -u)

# The fortified functions lintian leaves uncounted, as the programs import them.
root=$out/root
mkdir -p "$root" && dpkg-deb -x "$deb" "$root"
for program in "$root"/usr/bin/*; do
    imports=$(readelf --dyn-syms --wide "$program" | awk '$7 == "UND" {print $8}')
    check "$(basename "$program") calls fortified functions (__*_chk)" \
        'grep -q "^__[a-z0-9_]*_chk@" <<<"$imports"'
done
exit "$status"
