#!/usr/bin/env bash
# Sets up, builds and starts the main program, zandrelbench. Without a desktop
# (no DISPLAY or WAYLAND_DISPLAY) it says so and shows what each step buys in
# the command-line runner instead: the comparison at bound 1000, in seconds
# (on a busy machine the shortest steps may not reach ±1 %: 15 s at most).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec ./build/release/bench/zandrelbench "$@"
fi
echo "No desktop found (DISPLAY is not set): comparing the steps in zandrel-cli instead." >&2
exec ./build/release/cli/zandrel-cli compare all --bound 1000 --max-time 15
