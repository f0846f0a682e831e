#!/usr/bin/env bash
# The board written by make after the build, with the two rules of
# docs/ide.md: zelvor.exe write, whose exit status stops make when the write
# fails, and ZelvorBootloader.exe, which make waits for while its window is
# open. The image's path is relative to the project folder and has forward
# slashes, as an IDE's ${ImagePath} gives it. Called as: ide_make.sh EXAMPLES
# ZELVOR WINE ZELVOR_EXE LOADER_EXE DRIVER_EXE.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM27
source "$E2E_DIR/lib.sh"
LOADER_EXE=$5
DRIVER_EXE=$6
DOC=$E2E_DIR/../../docs/ide.md
[ "$PLATFORM" = windows ] || fail "the rules run the Windows programs under Wine"
command -v make >/dev/null || fail "make is needed"

make_workdir
example=$EXAMPLES/blink.hex
# blink.hex's second code frame starts here; its failure text names where the
# frame ends.
refused_frame=0x40
refused_text='Download failed at Code address $0080'

# The programs by the names the rules call them by, as if on the PATH.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$ZELVOR_EXE" >"$WORK/bin/zelvor"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$LOADER_EXE" >"$WORK/bin/ZelvorBootloader.exe"
chmod +x "$WORK/bin/zelvor" "$WORK/bin/ZelvorBootloader.exe"
export PATH="$WORK/bin:$PATH"

command_rule=$'program: $(IMAGE)\n\tzelvor write $(IMAGE) --timeout 30'
window_rule=$'program: $(IMAGE)\n\tZelvorBootloader.exe $(IMAGE)'
# The rules are the documentation's, character for character.
documented=$(sed 's/^    //' "$DOC")
for rule in 'IMAGE = build/blink.hex' "$command_rule" "$window_rule"; do
  [[ "$documented" == *"$rule"* ]] || fail "docs/ide.md does not give the rule: $rule"
done

# project NAME RULE: a project folder whose Makefile has RULE after the rule
# that builds the image, and a target "next" for what the build does after
# writing the board, which leaves went-on behind.
project() {
  local dir=$WORK/$1
  mkdir -p "$dir"
  cat >"$dir/Makefile" <<EOF
IMAGE = build/blink.hex

\$(IMAGE): $example
	mkdir -p \$(@D) && cp \$< \$@

$2

next: program
	touch went-on

.PHONY: program next
EOF
  echo "$dir"
}

# start_make DIR: make next in DIR in the background; sets MAKE_PID.
start_make() {
  make -C "$1" next </dev/null >"$1/make.log" 2>&1 &
  MAKE_PID=$!
  CHILDREN+=("$MAKE_PID")
}

# finish_make: the exit status of the make started last, once it has ended;
# a make still running after two minutes fails the script.
finish_make() {
  local deadline=$((SECONDS + 120)) status=0
  while kill -0 "$MAKE_PID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "make did not end"
    sleep 0.05
  done
  wait "$MAKE_PID" || status=$?
  return "$status"
}

# driver NAME STEPS...: window_driver.exe on the window that make started.
driver() {
  local name=$1 log="$WORK/$1.driver.log"
  shift
  "$WINE" "$DRIVER_EXE" "$(tool_path "$log")" --attach "$@" </dev/null >/dev/null 2>&1 || true
  [ "$(tail -n1 "$log" 2>/dev/null)" = PASS ] || { cat "$log" >&2; fail "$name"; }
}

# Through the command line: a good write lets make go on, a refused frame
# stops it with the write's exit status.
dir=$(project command "$command_rule")
mkdir -p "$WORK/command-good"
start_board "$WORK/command-good"
offer_board "$BOARD_PORT"
make -C "$dir" next </dev/null >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; fail "make failed"; }
[ -e "$dir/went-on" ] || fail "make did not go on after the write"
stop_board
expect_board_holds "$example" "$WORK/command-good"
echo "ok: zelvor write from make, then make went on"

rm -f "$dir/went-on"
mkdir -p "$WORK/command-refused"
start_board "$WORK/command-refused" --refuse-code "$refused_frame"
if make -C "$dir" next </dev/null >"$dir/make.log" 2>&1; then fail "make went on after a failed write"; fi
grep -q 'Error 6' "$dir/make.log" || { cat "$dir/make.log" >&2; fail "make did not stop with status 6"; }
[ ! -e "$dir/went-on" ] || fail "make made what comes after a failed write"
stop_board
echo "ok: a refused frame stopped make with status 6"

# Through the window: it closes itself after the write, and make goes on.
dir=$(project window "$window_rule")
mkdir -p "$WORK/window-good"
start_board "$WORK/window-good"
start_make "$dir"
finish_make || { cat "$dir/make.log" >&2; fail "make failed"; }
[ -e "$dir/went-on" ] || fail "make did not go on after the window closed"
stop_board
expect_board_holds "$example" "$WORK/window-good"
echo "ok: the window wrote build/blink.hex, closed, and make went on"

# A failed write leaves the window open, and make waits for it: until it is
# closed, after which make goes on, since the window always ends with 0.
rm -f "$dir/went-on"
mkdir -p "$WORK/window-refused"
start_board "$WORK/window-refused" --refuse-code "$refused_frame"
start_make "$dir"
driver window-refused status "$refused_text" file-box build/blink.hex hold 1000
kill -0 "$MAKE_PID" 2>/dev/null || fail "make did not wait for the window"
[ ! -e "$dir/went-on" ] || fail "make went on while the window was open"
driver window-closed click "&Close" exit 0
finish_make || { cat "$dir/make.log" >&2; fail "make failed after the window was closed"; }
[ -e "$dir/went-on" ] || fail "make did not go on after the window was closed"
stop_board
echo "ok: after a failed write make waited for the window, and went on once it was closed"
