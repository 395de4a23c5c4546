#!/usr/bin/env bash
# Installs the Debian packages this project needs. Idempotent: installs only
# what is missing, so a second run is quick. Needs root (or sudo).
# Usage: setup.sh [test|measure]   ("test" adds what only the tests use: a
# browser that renders the HTML report; "measure" adds what
# tools/list-paint/list-paint.py needs to watch a window from outside: the X
# libraries for damage reports and synthetic input, and binutils to find the
# stopwatch in the program for the kernel's uprobes)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  libprimesieve-dev libcli11-dev libfmt-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils fonts-dejavu-core fonts-crosextra-carlito qt6-translations-l10n locales
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils appstream man-db gettext lintian
  valgrind
)

case "${1:-}" in
  test) packages+=(chromium) ;;
  measure) packages+=(binutils python3 libx11-6 libxdamage1 libxtst6) ;;
  "") ;;
  *) echo "usage: setup.sh [test|measure]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
else
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The programs are German: screenshots and locale tests run under de_DE.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "setup: generating the locale de_DE.UTF-8"
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
