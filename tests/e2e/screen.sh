# Sourced after lib.sh: an Xvfb screen of the script's own, and the Linux
# loader window driven on it with xdotool as a user would drive it.

command -v Xvfb >/dev/null || fail "Xvfb (package xvfb) is needed"
command -v xdotool >/dev/null || fail "xdotool (package xdotool) is needed"

# start_window LOG [FILE]: the loader window in the background, telling what
# it shows in LOG (ZELVOR_WINDOW_REPORT); sets WINDOW_PID. timeout only
# guards against a hang.
start_window() {
  local log=$1
  shift
  : >"$log"
  ZELVOR_WINDOW_REPORT=1 timeout 300 "$LOADER" "$@" </dev/null 2>"$log" &
  WINDOW_PID=$!
  CHILDREN+=("$WINDOW_PID")
}

# find_window: the loader window's X id, by its title, once it is mapped;
# sets WINDOW.
find_window() {
  WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zelvor Bootloader$' | head -n1)
  [ -n "$WINDOW" ] || fail "no window titled Zelvor Bootloader"
}

# wait_window: once the loader has ended, its exit status in WINDOW_STATUS.
wait_window() {
  WINDOW_STATUS=0
  wait "$WINDOW_PID" || WINDOW_STATUS=$?
}

# last_status LOG: the status line as the window last showed it.
last_status() {
  sed -n 's/^status: //p' "$1" | tail -n1
}

# press_keys KEY...: keys typed into the loader window, which gets the
# keyboard first (there is no window manager to give it).
press_keys() {
  timeout 60 xdotool windowfocus --sync "$WINDOW"
  timeout 60 xdotool key --clearmodifiers "$@"
}

# click_control LEFT TOP WIDTH HEIGHT: a click in the middle of a control at
# those client coordinates of the window (the layout table's, at the
# screen's 96 dpi).
click_control() {
  timeout 60 xdotool mousemove --window "$WINDOW" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}
