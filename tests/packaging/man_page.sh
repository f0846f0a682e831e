#!/usr/bin/env bash
# The manual page renders without a warning from groff, and names every
# command and option that 'zelvor --help' lists.
set -uo pipefail
page=$1 zelvor=$2
failed=0

if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "FAIL: groff warns:"; echo "$warnings"; failed=1; }
else
  echo "groff not installed: rendering not checked"
fi

# The page's words as a reader sees them: roff's \- is a plain hyphen.
text=" $(sed 's/\\-/-/g' "$page" | tr -s ' \n' '  ') "
help=$("$zelvor" --help)
for word in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u) \
  $(sed -n 's/^  zelvor \([a-z][a-z-]*\).*/\1/p' <<<"$help" | sort -u); do
  [[ $text =~ [^a-z-]$word[^a-z-] ]] || { echo "FAIL: the page does not name $word"; failed=1; }
done
exit $failed
