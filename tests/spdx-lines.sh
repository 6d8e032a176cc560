#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++, CMake, shell and Python source of the tree names its
# licence on its first line, after the shebang if there is one:
#   // SPDX-License-Identifier: MIT     (C++ sources and headers, *.in templates)
#   # SPDX-License-Identifier: MIT      (CMake, shell, Python, any script)
# The files are those git tracks plus new ones it does not ignore.
#
# Usage: spdx-lines.sh SOURCE-DIR      (exits 77, skipped, outside a git work tree)
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git work tree: skipped"; exit 77; }

missing=0 checked=0
while IFS= read -r -d '' file; do
    [[ -f $file ]] || continue # deleted in the work tree, not yet in the index
    case $file in
        *.cpp | *.h | *.cpp.in | *.h.in) want='// SPDX-License-Identifier: MIT' ;;
        *CMakeLists.txt | *.cmake | *.sh | *.py) want='# SPDX-License-Identifier: MIT' ;;
        *)
            # Any other script, known by its shebang.
            [[ $(head -c 2 "$file" | tr -d '\0') == '#!' ]] || continue
            want='# SPDX-License-Identifier: MIT'
            ;;
    esac
    checked=$((checked + 1))
    first=$(head -n 1 "$file")
    line=$first
    [[ $first == '#!'* ]] && line=$(sed -n 2p "$file")
    if [[ $line != "$want" ]]; then
        where="first line"
        [[ $first == '#!'* ]] && where="line after the shebang"
        echo "MISSING LICENCE LINE: $file: the $where must be exactly \"$want\"" >&2
        missing=$((missing + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

echo "$checked sources checked, $missing without the licence line"
((checked > 0)) || { echo "FAIL: no sources found in $1" >&2; exit 1; }
((missing == 0))
