#!/usr/bin/env bash
# Builds the Debian package from a release build (PRESET: release, the
# default, or ci), installs it with apt-get, runs the installed programs from
# the PATH, validates the desktop entries and the AppStream metadata, and
# removes the package again. Usage: scripts/package-check.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-release}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
rm -f "build/$preset"/zandrel_*.deb
(cd "build/$preset" && cpack -G DEB)
deb=$(ls "$PWD/build/$preset"/zandrel_*_*.deb)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb"
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq zandrel >/dev/null' EXIT
hash -r

echo "== installed programs, from the PATH"
for program in zandrel zandrelbench zandrel-cli; do
  [[ "$(command -v "$program")" == "/usr/bin/$program" ]] || { echo "$program is not in /usr/bin" >&2; exit 1; }
  "$program" --version
done
zandrel-cli run all --bound 1000
zandrel-cli verify 8 --bound 100000
# Each window program shows its window once and exits.
QT_QPA_PLATFORM=offscreen ZANDREL_EXIT_AFTER_SHOW=1 zandrel
QT_QPA_PLATFORM=offscreen ZANDREL_EXIT_AFTER_SHOW=1 zandrelbench

echo "== desktop entries, metadata, man pages"
desktop-file-validate /usr/share/applications/de.zandrel.zandrel.desktop \
  /usr/share/applications/de.zandrel.zandrelbench.desktop
appstreamcli validate --no-net /usr/share/metainfo/de.zandrel.zandrel.metainfo.xml \
  /usr/share/metainfo/de.zandrel.zandrelbench.metainfo.xml
for page in zandrel zandrelbench zandrel-cli; do
  [[ -f "/usr/share/man/man1/$page.1.gz" ]] || { echo "no man page for $page" >&2; exit 1; }
done
man -w zandrel-cli
for size in 16x16 32x32 48x48; do
  [[ -f "/usr/share/icons/hicolor/$size/apps/de.zandrel.zandrelbench.png" ]]
done
echo "package-check: ok ($(basename "$deb"))"
