#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each manual page of tavren-convert is in step with the --help the
# program prints in the page's language: the page names every option, both
# arguments and the exit statuses 0, 1 and 2, and holds each option's help text
# word for word (blanks and line breaks aside), and groff formats it without a
# warning.
#
# Usage: check-man-pages.sh TAVREN-CONVERT LOCALE PAGE [LOCALE PAGE]...
#   LOCALE is the LANG the help is printed under (C, ja_JP.UTF-8, ...).
set -euo pipefail
convert=$1
shift

# The text a person reads, without blanks, with groff's typographic hyphens,
# minus signs and quotes made plain again.
plain() {
    sed -e 's/[‐−]/-/g' -e "s/[’‘]/'/g" -e 's/[“”]/"/g' | tr -d ' \t\n'
}

status=0
while (($# >= 2)); do
    locale=$1 page=$2
    shift 2
    help=$(env -u LC_ALL -u LC_MESSAGES LANG="$locale" "$convert" --help)
    failed=0
    fail() { echo "FAIL: $page: $1" >&2; failed=1; }

    # Options as --help lists them: "  -h,--help ...", "  --root NAME ...".
    mapfile -t options < <(printf '%s\n' "$help" | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n')
    ((${#options[@]} >= 5)) || { echo "FAIL: found only ${#options[@]} options in --help under LANG=$locale" >&2; exit 1; }

    # The page as text, with roff's escaped hyphens made plain.
    text=$(sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' "$page")
    for word in "${options[@]}" INPUT OUTPUT .csv .xml; do
        pattern="(^|[^-[:alnum:]])${word//./\\.}([^-[:alnum:]]|\$)"
        grep -qE -- "$pattern" <<<"$text" || fail "does not name $word"
    done
    exit_section=$(awk '/^\.SH (EXIT STATUS|終了ステータス)/{on=1; next} /^\.SH/{on=0} on' "$page")
    for code in 0 1 2; do
        grep -qx "\.B $code" <<<"$exit_section" || fail "lists no exit status $code"
    done

    # Each option's help text, as the option list of --help holds it: the block
    # after the second empty line, the text from column 31 on, continued on the
    # lines indented that far.
    rendered=$(preconv "$page" | groff -man -Tutf8 -rLL=2000n -P-cbou 2>/dev/null | plain)
    while IFS=$'\t' read -r option description; do
        [[ $rendered == *"$(plain <<<"$description")"* ]] ||
            fail "does not hold the help text of $option: \"$description\""
    done < <(printf '%s\n' "$help" | awk '
        /^$/ { block++; next }
        block != 2 { next }
        /^  -/ { if (name != "") print name "\t" text; name = $1; text = substr($0, 31); next }
        /^                              / && name != "" { text = text " " substr($0, 31) }
        END { if (name != "") print name "\t" text }')

    warnings=$(preconv "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "groff warns: $warnings"
    ((failed)) || echo "ok: $page names ${options[*]}, INPUT, OUTPUT and exit statuses 0 1 2, and holds the help texts of LANG=$locale"
    ((failed == 0)) || status=1
done
(($# == 0)) || { echo "FAIL: a LOCALE without its PAGE" >&2; exit 1; }
exit "$status"
