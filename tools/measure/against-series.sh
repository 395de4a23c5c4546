#!/usr/bin/env bash
# The error rates of `compare --against`, measured: cycles of three
# comparisons (this build against itself, a +3 % and a +10 % test build
# against it), each a JSON report and its exit code in OUT/log.tsv. Every
# other cycle starts a CPU hog on every core halfway through each comparison,
# so some pairs run on a quiet machine and some on a busy one.
#   tools/measure/against-series.sh OUT CYCLES NORMAL PLUS3 PLUS10 [compare arguments]
# NORMAL is a zandrel-cli; PLUS3 and PLUS10 are test builds configured with
# -DZANDREL_TEST_SLOWDOWN=6:3 and 6:10 (step 6 burns 3 % or 10 % more CPU time).
# PAUSE=S in the environment waits S seconds between cycles, to spread them
# over a longer time.
set -euo pipefail
out=$1 cycles=$2 normal=$3 plus3=$4 plus10=$5
shift 5
args=("$@")
[[ ${#args[@]} -gt 0 ]] || args=(5 6 8 --bound 20000 --max-time 120)
mkdir -p "$out"
log=$out/log.tsv
[[ -f $log ]] || printf 'cycle\tkind\thog\tstart\tseconds\texit\n' > "$log"
hogs=()
stop_hogs() { for p in "${hogs[@]}"; do kill "$p" 2>/dev/null || true; done; hogs=(); }
trap stop_hogs EXIT
for cycle in $(seq 1 "$cycles"); do
    [[ $cycle == 1 ]] || sleep "${PAUSE:-0}"
    hog=$((cycle % 2 == 0))
    for kind in same plus3 plus10; do
        case $kind in same) this=$normal ;; plus3) this=$plus3 ;; plus10) this=$plus10 ;; esac
        start=$(date +%s)
        "$this" compare "${args[@]}" --against "$normal" --fail-on-slower --format json \
            > "$out/$cycle-$kind.json" 2> "$out/$cycle-$kind.err" &
        run=$!
        if [[ $hog == 1 ]]; then
            sleep 5
            for _ in $(seq "$(nproc)"); do (while :; do :; done) & hogs+=($!); done
        fi
        code=0
        wait "$run" || code=$?
        stop_hogs
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$cycle" "$kind" "$hog" "$start" "$(($(date +%s) - start))" "$code" >> "$log"
    done
done
