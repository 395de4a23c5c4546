#!/usr/bin/env bash
# Builds the programs and saves screenshots of both windows to docs/, on a
# virtual X display and in the German locale the programs are made for:
# after searches at bound 1000, and after runs of over a second.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zandrel-screenshots
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" ./build/release/tools/zandrel-screenshots docs
