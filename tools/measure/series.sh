#!/usr/bin/env bash
# Runs one comparison N times, each result saved as JSON, for coverage.py:
#   tools/measure/series.sh OUT-PREFIX N compare 5 6 7 8 --bound 200000
set -euo pipefail
prefix=$1 count=$2
shift 2
cli=${ZANDREL_CLI:-build/release/cli/zandrel-cli}
for i in $(seq 1 "$count"); do
    start=$(date +%s.%N)
    "$cli" "$@" --format json > "$prefix-$i.json" 2> "$prefix-$i.err"
    echo "$prefix-$i: $(echo "$(date +%s.%N) - $start" | bc) s"
done
