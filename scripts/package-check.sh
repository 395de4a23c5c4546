#!/usr/bin/env bash
# Builds the Debian package from a release build (PRESET: release, the
# default, or ci), checks it with lintian, installs it with apt-get, runs the
# installed programs from the PATH, validates the desktop entries and the
# AppStream metadata, checks each window's class against its desktop entry,
# and removes the package again. Usage: scripts/package-check.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-release}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
rm -f "build/$preset"/zandrel_*.deb
(cd "build/$preset" && cpack -G DEB)
deb=$(ls "$PWD/build/$preset"/zandrel_*_*.deb)

# Every error and warning fails, and info tags are shown. The one info tag
# left, spelling-error-in-binary in zandrel-cli and zandrelvergleich, is a
# false match: "boun" is an immediate operand in machine code, "Programm" a
# word of their German texts (lintian names one of them).
echo "== lintian"
lintian --pedantic --display-info --fail-on error,warning "$deb"

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb"
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq zandrel >/dev/null' EXIT
hash -r

echo "== installed programs, from the PATH"
for program in zandrel zandrelbench zandrelvergleich zandrel-cli; do
  [[ "$(command -v "$program")" == "/usr/bin/$program" ]] || { echo "$program is not in /usr/bin" >&2; exit 1; }
  "$program" --version
done
zandrel-cli run all --bound 1000
zandrel-cli verify 8 --bound 100000
# Each window program shows its window once and exits.
QT_QPA_PLATFORM=offscreen ZANDREL_EXIT_AFTER_SHOW=1 zandrel
QT_QPA_PLATFORM=offscreen ZANDREL_EXIT_AFTER_SHOW=1 zandrelbench
QT_QPA_PLATFORM=offscreen ZANDREL_EXIT_AFTER_SHOW=1 zandrelvergleich --bound 1000

echo "== desktop entries, metadata, man pages"
desktop-file-validate $(dpkg -L zandrel | grep '^/usr/share/applications/.*\.desktop$')
appstreamcli validate --no-net $(dpkg -L zandrel | grep '^/usr/share/metainfo/.*\.xml$')
for page in zandrel zandrelbench zandrelvergleich zandrel-cli; do
  [[ -f "/usr/share/man/man1/$page.1.gz" ]] || { echo "no man page for $page" >&2; exit 1; }
done
# Every German man page in packaging/de/ is installed where man finds it.
for source in packaging/de/*.1.in; do
  page=$(basename "$source" .in)
  [[ -f "/usr/share/man/de/man1/$page.gz" ]] || { echo "no German man page $page" >&2; exit 1; }
done
man -w zandrel-cli
entries=$(dpkg -L zandrel | grep '^/usr/share/applications/.*\.desktop$')
for size in 16x16 32x32 48x48 scalable; do
  icons=()
  for entry in $entries; do
    icon=$(ls "/usr/share/icons/hicolor/$size/apps/$(sed -n 's/^Icon=//p' "$entry")".*)
    icons+=("$icon")
  done
  # The menu tells the programs apart by their icons.
  if [[ -n "$(sha256sum "${icons[@]}" | sort | uniq -D -w 64)" ]]; then
    echo "two window programs share an icon ($size)" >&2
    exit 1
  fi
done

echo "== each window's class, as its desktop entry names it (StartupWMClass)"
for entry in $entries; do
  expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
  found=$(xvfb-run -a scripts/window-class.sh $(sed -n 's/^Exec=//p' "$entry"))
  echo "$(basename "$entry"): StartupWMClass=$expected, WM_CLASS class $found"
  [[ -n "$expected" && "$found" == "$expected" ]] || { echo "$entry: the window's class differs" >&2; exit 1; }
done
echo "package-check: ok ($(basename "$deb"))"
