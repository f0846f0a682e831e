#!/usr/bin/env bash
# The bash completion as bash runs it: the words of a command line in
# COMP_WORDS, the function called, its COMPREPLY compared with what a user
# should be offered. Every option of 'zelvor --help' must be offered somewhere.
set -uo pipefail
export LC_ALL=C
completion=$1 zelvor=$2
source "$completion"
help=$("$zelvor" --help) || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir firmware
touch blink.hex BIG.HEX notes.txt firmware/app.hex

failed=0
# offers "EXPECTED" WORD...: completing the last WORD offers exactly EXPECTED
# (sorted, space-separated).
offers() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _zelvor
  local got
  got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " ")
  if [ "$got" = "$expected" ]; then
    echo "ok: '$*' offers '$expected'"
  else
    echo "FAIL: '$*' offered '$got', expected '$expected'"
    failed=1
  fi
}

offers "--help --version completion inspect ports sim status udev-rule watch write" zelvor ""
offers "watch write" zelvor w
offers "--help --version" zelvor --
offers "--paced --pause --pause-after --port" zelvor write --p
offers "--port" zelvor write blink.hex --por
offers "--trace --trace=" zelvor watch blink.hex --tr
offers "--help --json" zelvor inspect --
offers "--fetch --help --json" zelvor status --
offers "--help" zelvor udev-rule --
offers "--dump" zelvor sim --d
offers "BIG.HEX blink.hex firmware" zelvor write ""
offers "firmware/app.hex" zelvor inspect firmware/
offers "sim" zelvor write blink.hex --port s
offers "" zelvor write blink.hex --timeout ""
offers "notes.txt" zelvor write blink.hex --trace = n
offers "BIG.HEX blink.hex firmware notes.txt" zelvor write blink.hex --trace = ""
offers "notes.txt" zelvor sim --dump n
offers "--trace=notes.txt" zelvor write blink.hex --trace=n
offers "--never-answer" zelvor watch blink.hex --ne
offers "" zelvor ports ""

# Whatever the completion offers on this machine for --port, 'sim' is among it
# and every other entry is a device that is there.
COMP_WORDS=(zelvor write blink.hex --port "")
COMP_CWORD=4
_zelvor
for port in "${COMPREPLY[@]}"; do
  [ "$port" = sim ] || [ -e "$port" ] || { echo "FAIL: --port offers $port, which is not there"; failed=1; }
done

# Each option of the help text, offered for at least one command or before any.
COMP_WORDS=(zelvor --)
COMP_CWORD=1
_zelvor
offered=" ${COMPREPLY[*]} "
for command in write inspect watch ports status sim udev-rule completion; do
  COMP_WORDS=(zelvor "$command" --)
  COMP_CWORD=2
  _zelvor
  offered+="${COMPREPLY[*]} "
done
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  [[ $offered == *" $option "* ]] || { echo "FAIL: $option is never offered"; failed=1; }
done
exit $failed
