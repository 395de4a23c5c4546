#!/usr/bin/env bash
# Gathers the texts the programs print (the English message ids marked Tr,
# Say and N_ in the code) into po/zandrel.pot and merges them into
# po/de.po, where the German translations are kept. Run it after changing a
# text; a test fails while a text has no German translation.
# Usage: scripts/update-po.sh            update po/zandrel.pot and po/de.po
#        scripts/update-po.sh --check DIR  gather into DIR/zandrel.pot, change
#          nothing in po/, and fail unless po/de.po translates every text
#          (the test's way; exit 77 without xgettext)
set -euo pipefail
cd "$(dirname "$0")/.."
check_dir=
if [[ "${1:-}" == "--check" ]]; then
  check_dir=${2:?usage: update-po.sh --check DIR}
  if ! command -v xgettext >/dev/null || ! command -v msgcmp >/dev/null; then
    echo "no xgettext or msgcmp: skipped"
    exit 77
  fi
fi
patterns=('common/src/*.cpp' 'engine/*.cpp' 'engine/*.h' 'reports/*.cpp' 'saved/*.cpp' 'cli/*.cpp' 'charts/*.cpp' 'bench/core/RunError.cpp')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files "${patterns[@]}" | sort)
else  # an unpacked source tree: every file under those folders
  mapfile -t sources < <(find common/src engine reports saved cli charts -name '*.cpp' -o -path 'engine/*.h' |
                         sort; echo bench/core/RunError.cpp)
fi
pot=po/zandrel.pot
if [[ -n "$check_dir" ]]; then
  mkdir -p "$check_dir"
  pot=$check_dir/zandrel.pot
fi
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=Say --keyword=N_ --keyword=T --no-wrap --sort-by-file \
  --flag=Tr:1:no-c-format --flag=Say:1:no-c-format --flag=N_:1:no-c-format --flag=T:1:no-c-format \
  --package-name=zandrel --output="$pot" "${sources[@]}"
if [[ -n "$check_dir" ]]; then
  # Fails on a text missing from po/de.po, untranslated or marked fuzzy there.
  msgcmp po/de.po "$pot"
  msgfmt --check --statistics --output-file=/dev/null po/de.po
  exit 0
fi
msgmerge --quiet --update --no-wrap --backup=none po/de.po po/zandrel.pot
msgfmt --check --statistics --output-file=/dev/null po/de.po
