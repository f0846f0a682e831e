#!/usr/bin/env bash
# The manual page renders without a warning from groff, and names every
# command that 'zelvor --help' lists and every option of their helps.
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
# The tool's help lists the commands; each command's own help its options.
commands=$("$zelvor" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands in 'zelvor --help'"; exit 1; }
help=$(for command in $commands; do "$zelvor" "$command" --help; done)
for word in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u) $commands; do
  [[ $text =~ [^a-z-]$word[^a-z-] ]] || { echo "FAIL: the page does not name $word"; failed=1; }
done
exit $failed
