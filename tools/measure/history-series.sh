#!/usr/bin/env bash
# A series of comparisons spread over time, each remembered in a history of
# its own (a fresh cache folder), for history-coverage.py:
#   tools/measure/history-series.sh OUT COUNT PAUSE-S LOAD compare 5 6 8 --bound 20000
# LOAD is "quiet" (nothing added) or "switching" (a CPU hog on every core
# during comparisons 4-6, 10-12, 16-18, ...: the load switched on and off).
# FIRST=K in the environment goes on with a series in OUT from comparison K;
# LOCK=FILE holds flock(1) on FILE while each comparison measures, so other
# work on the machine that takes the same lock waits for it (the seconds in
# OUT/log.tsv then include the wait).
set -euo pipefail
out=$1 count=$2 pause=$3 load=$4
shift 4
cli=${ZANDREL_CLI:-build/release/cli/zandrel-cli}
mkdir -p "$out/cache"
# Absolute, or the programs ignore it and use the user's own cache.
XDG_CACHE_HOME=$(cd "$out/cache" && pwd)
export XDG_CACHE_HOME
hogs=()
stop_hogs() { for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done; hogs=(); }
trap stop_hogs EXIT
lock=()
[[ -z ${LOCK:-} ]] || lock=(flock "$LOCK")
for i in $(seq "${FIRST:-1}" "$count"); do
    loaded=0
    if [[ $load == switching && $(((i - 1) / 3 % 2)) == 1 ]]; then
        loaded=1
        for _ in $(seq "$(nproc)"); do (while :; do :; done) & hogs+=($!); done
    fi
    start=$(date +%s)
    "${lock[@]}" "$cli" "$@" --format json > "$out/$i.json" 2> "$out/$i.err" || true
    stop_hogs
    printf '%s\t%s\t%s\t%s\n' "$i" "$(date -u +%FT%TZ)" "$loaded" "$(($(date +%s) - start))" | tee -a "$out/log.tsv"
    [[ $i == "$count" ]] || sleep "$pause"
done
