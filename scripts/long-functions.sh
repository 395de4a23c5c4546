#!/bin/sh
# Lists functions longer than a limit (default 60 lines, end minus start as
# ctags sees them) in the given folders, longest first.
# Usage: scripts/long-functions.sh [limit] [folder...]
limit=${1:-60}
[ $# -gt 0 ] && shift
[ $# -eq 0 ] && set -- engine stats saved
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%{line} %{end} %F %{scope} %N' "$@" 2>/dev/null |
    awk -v limit="$limit" '$2 != "" && $2 - $1 > limit {
        name = ($4 == "" || $4 == "-") ? $5 : $4 "::" $5
        printf "%5d  %s:%d  %s\n", $2 - $1, $3, $1, name
    }' | sort -rn
