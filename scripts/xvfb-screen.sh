# Sourced: start_xvfb_screen DIR starts an Xvfb screen on a display number
# that Xvfb picks itself (so that scripts running at once never race for
# one), waits until it accepts clients, and sets DISPLAY and XVFB_PID. Its
# log goes to DIR. The caller ends it. The wait gives up only when Xvfb has
# ended, or after two minutes as a guard against a hang.
start_xvfb_screen() {
  local dir=$1 number=$1/xvfb.display deadline=$((SECONDS + 120))
  : >"$number"
  # Xvfb writes the number to the descriptor once it listens.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  until grep -q '^[0-9]' "$number"; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || ((SECONDS >= deadline)); then
      cat "$dir/xvfb.log" >&2
      echo "FAIL: no Xvfb screen" >&2
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$number")"
}
