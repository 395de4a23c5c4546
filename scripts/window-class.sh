#!/usr/bin/env bash
# Starts a window program on the X display in DISPLAY, waits (up to 10 s) for
# its first window with a WM_CLASS, prints that class (the second string of
# WM_CLASS, the one desktop entries' StartupWMClass names) and ends the
# program. Usage (package-check.sh runs it): xvfb-run -a scripts/window-class.sh COMMAND
set -euo pipefail

"$@" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  sleep 0.1
  for window in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
    # WM_CLASS(STRING) = "instance", "class"
    class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p' || true)
    if [[ -n "$class" ]]; then
      echo "$class"
      exit 0
    fi
  done
done
echo "window-class: no window with a WM_CLASS from $*" >&2
exit 1
