#!/usr/bin/env bash
# Builds the programs and saves screenshots of the windows to docs/, on a
# virtual X display and in the German locale the programs are made for:
# after searches at bound 1000, after runs of over a second, and the
# comparison window during and after a comparison at 20,000 (about two
# minutes: it measures for real).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zandrel-screenshots
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" ./build/release/tools/zandrel-screenshots docs
