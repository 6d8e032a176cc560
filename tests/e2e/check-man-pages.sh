#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that both manual pages of tavren-convert describe what its --help
# names: every option, both arguments and the exit statuses 0, 1 and 2, and
# that groff formats both pages without a warning.
#
# Usage: check-man-pages.sh TAVREN-CONVERT PAGE...
set -euo pipefail
convert=$1
shift
help=$("$convert" --help)

# Options as --help lists them: "  -h,--help ...", "  --root NAME ...".
mapfile -t options < <(printf '%s\n' "$help" | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n')
((${#options[@]} >= 5)) || { echo "FAIL: found only ${#options[@]} options in --help" >&2; exit 1; }

status=0
for page in "$@"; do
    # The page as text, with roff's escaped hyphens made plain.
    text=$(sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' "$page")
    for word in "${options[@]}" INPUT OUTPUT .csv .xml; do
        pattern="(^|[^-[:alnum:]])${word//./\\.}([^-[:alnum:]]|\$)"
        grep -qE -- "$pattern" <<<"$text" || { echo "FAIL: $page does not name $word" >&2; status=1; }
    done
    exit_section=$(awk '/^\.SH (EXIT STATUS|終了ステータス)/{on=1; next} /^\.SH/{on=0} on' "$page")
    for code in 0 1 2; do
        grep -qx "\.B $code" <<<"$exit_section" ||
            { echo "FAIL: $page lists no exit status $code" >&2; status=1; }
    done
    warnings=$(preconv "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || { echo "FAIL: groff warns on $page: $warnings" >&2; status=1; }
    ((status)) || echo "ok: $page names ${options[*]}, INPUT, OUTPUT and exit statuses 0 1 2"
done
exit "$status"
