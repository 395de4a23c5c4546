#!/usr/bin/env bash
# Renders a compare report in a real browser (headless Chromium) and checks
# that the page was drawn: the screenshot is written and is not blank, and the
# rendered page holds its chart and tables. Skipped (exit 77) without Chromium.
# Usage: render-report.sh ZANDREL_CLI WORKDIR
set -euo pipefail
cli=$1
work=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z "$browser" ]]; then
  echo "no chromium: skipped"
  exit 77
fi
mkdir -p "$work"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$cli" compare 5 6 8 reference --bound 20000 --min-runs 6 --max-runs 6 --seed 1 --html "$work/report.html" >/dev/null
flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars "--user-data-dir=$work/profile")
"$browser" "${flags[@]}" --window-size=1280,1600 "--screenshot=$work/report.png" "file://$work/report.html" \
  >/dev/null 2>&1
"$browser" "${flags[@]}" --dump-dom "file://$work/report.html" 2>/dev/null >"$work/dom.html"
size=$(stat -c %s "$work/report.png")
echo "screenshot: $size bytes"
# A blank 1280 x 1600 page compresses to a few kilobytes; a drawn one does not.
((size > 50000))
grep -q "<svg" "$work/dom.html"
grep -q "Berechnen mit mathematischem Grundsatz" "$work/dom.html"
grep -q "primesieve (Referenz)" "$work/dom.html"
echo "report rendered"
