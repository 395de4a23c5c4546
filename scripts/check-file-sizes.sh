#!/usr/bin/env bash
# Fails when a tracked file is larger than 2 MB: the repository holds sources,
# not build output, core dumps or data.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=$((2 * 1024 * 1024))
status=0
while IFS= read -r -d '' file; do
  [[ -f "$file" ]] || continue
  size=$(stat -c %s -- "$file")
  if ((size > limit)); then
    echo "check-file-sizes: $file is $size bytes (limit $limit)" >&2
    status=1
  fi
done < <(git ls-files -z)
exit "$status"
