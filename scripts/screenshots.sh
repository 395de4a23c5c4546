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
# The comparison window filling a 1024 × 600 screen, and a 2560 × 1440 one at
# twice the scale: whether it fits and reads on small and on dense screens.
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x600x24 -dpi 96" \
  ./build/release/tools/zandrel-screenshots --screen docs/zandrelvergleich-1024x600.png
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 QT_SCALE_FACTOR=2 \
  xvfb-run -a -s "-screen 0 2560x1440x24 -dpi 96" \
  ./build/release/tools/zandrel-screenshots --screen docs/zandrelvergleich-2x.png
