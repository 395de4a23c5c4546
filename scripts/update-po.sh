#!/usr/bin/env bash
# Gathers the texts the programs print (the English message ids marked Tr,
# Say and N_ in the code) into po/zandrel.pot and merges them into
# po/de.po, where the German translations are kept. Run it after changing a
# text; a test fails while a text has no German translation.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files 'engine/*.cpp' 'engine/*.h' 'reports/*.cpp' 'saved/*.cpp' 'cli/*.cpp' \
  'charts/*.cpp' 'bench/core/RunError.cpp' | sort)
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=Say --keyword=N_ --keyword=T --no-wrap --sort-by-file \
  --flag=Tr:1:no-c-format --flag=Say:1:no-c-format --flag=N_:1:no-c-format --flag=T:1:no-c-format \
  --package-name=zandrel --output=po/zandrel.pot "${sources[@]}"
msgmerge --quiet --update --no-wrap --backup=none po/de.po po/zandrel.pot
msgfmt --check --statistics --output-file=/dev/null po/de.po
