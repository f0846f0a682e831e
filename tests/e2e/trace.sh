#!/usr/bin/env bash
# write --trace as a user reads it: the bytes a trace says were sent, cut into
# frames here without its annotations, must put into a board exactly what
# srec_cat reads from the file; every frame is answered in the trace; a
# refusal shows where it happened; a trace file that cannot be created stops
# the write before any port is opened. Runs on the built-in simulated board,
# so no COM port is needed under Wine.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"

make_workdir

# frames_as_hex LOG: the code and EEPROM frames of the bytes LOG says were
# sent, as Intel HEX records at the addresses they carry; fails on a frame
# whose bytes do not add up to 0.
frames_as_hex() {
  awk '
    BEGIN {
      for (i = 0; i < 256; i++) value[sprintf("%02X", i)] = i
      phase = "handshake"
    }
    function record(type, address, bytes, count,    sum, text, i) {
      sum = count + int(address / 256) + address % 256 + type
      text = sprintf(":%02X%04X%02X", count, address, type)
      for (i = 0; i < count; i++) {
        text = text sprintf("%02X", bytes[i])
        sum += bytes[i]
      }
      print text sprintf("%02X", (256 - sum % 256) % 256)
    }
    function finish(    sum, i, address, data, upper) {
      for (i = 0; i < size; i++) sum += frame[i]
      if (sum % 256 != 0) {
        print "bad checksum in frame " frames + 1 > "/dev/stderr"
        bad = 1
        exit 1
      }
      if (frame[0] == 64) {
        data[0] = frame[2]
        upper[0] = 0; upper[1] = 240
        record(4, 0, upper, 2)
        record(0, frame[1], data, 1)
      } else {
        address = frame[0] * 65536 + frame[1] * 256 + frame[2]
        for (i = 0; i < frame[3]; i++) data[i] = frame[4 + i]
        upper[0] = 0; upper[1] = 0
        record(4, 0, upper, 2)
        record(0, address, data, frame[3])
      }
      frames++
      n = 0
    }
    $2 == "->" {
      byte = value[$3]
      if (phase == "handshake" && byte == 193) next
      phase = "frames"
      if (n == 0) size = byte == 64 ? 5 : 0
      frame[n++] = byte
      if (n == 4 && size == 0) size = byte + 5
      if (n == size) finish()
    }
    END {
      if (bad) exit 1
      if (n != 0) { print "the trace ends inside a frame" > "/dev/stderr"; exit 1 }
      print ":00000001FF"
    }
  ' "$1"
}

for hex in "$EXAMPLES"/*.hex; do
  name=$(basename "$hex" .hex)
  dir="$WORK/$name"
  mkdir -p "$dir"
  log="$dir/trace.log"
  # An old trace is replaced, not added to.
  printf '%s\n' "0 -> 99  left over" >"$log"
  run_tool write "$(tool_path "$hex")" --port sim --trace="$(tool_path "$log")" \
    >/dev/null 2>"$dir/write.log" || { cat "$dir/write.log" >&2; fail "$name: write failed"; }
  grep -q 'left over' "$log" && fail "$name: the old trace was kept"
  # The columns say their units, then the port the user named opens.
  head -n1 "$log" | grep -q '^ *time us ' || fail "$name: the trace does not say its columns' units"
  sed -n 2p "$log" | grep -q '^ *[0-9]* open sim$' ||
    fail "$name: the trace does not go on with the open of sim"
  # The simulated board has no reset line; that is no failure.
  ! grep -q 'DTR.*failed' "$log" || fail "$name: the simulated board's DTR traced as a failure"
  tail -n1 "$log" | grep -q '^ *[0-9]* close$' || fail "$name: the trace does not end with the close"
  grep -q -- '-> C1  handshake$' "$log" || fail "$name: no handshake in the trace"
  grep -q -- '-> 00  code frame at \$0000$' "$log" || fail "$name: no frame at \$0000 in the trace"

  frames_as_hex "$log" >"$dir/frames.hex" || fail "$name: the trace's frames do not add up"
  srec_cat "$dir/frames.hex" -intel -unfill 0xFF 1 -o "$dir/traced.hex" -intel
  bash "$E2E_DIR/expected_image.sh" "$hex" "$dir/expected.hex"
  srec_cmp "$dir/expected.hex" -intel "$dir/traced.hex" -intel >"$dir/cmp.log" 2>&1 ||
    { cat "$dir/cmp.log" >&2; fail "$name: the traced bytes do not write the file"; }

  # Each frame's checksum is answered, and so is the handshake.
  checksums=$(grep -c -- '  checksum$' "$log")
  answers=$(grep -c -- '<- 4B  answer K$' "$log")
  [ "$answers" -eq $((checksums + 1)) ] ||
    fail "$name: $checksums frames but $answers answers in the trace"
  echo "ok: $name traced"
done

# On standard error, among the status lines.
hex="$EXAMPLES/blink.hex"
run_tool write "$(tool_path "$hex")" --port sim --trace >/dev/null 2>"$WORK/stderr.log" ||
  { cat "$WORK/stderr.log" >&2; fail "write --trace failed"; }
# Under Wine the console's line ends come with a carriage return.
tr -d '\r' <"$WORK/stderr.log" >"$WORK/stderr.txt"
grep -q -- '-> C1  handshake$' "$WORK/stderr.txt" || fail "no trace on standard error"
grep -q '^Program Written Successfully' "$WORK/stderr.txt" || fail "no status lines with the trace"
echo "ok: trace on standard error"

# A refused frame is the last thing the board said.
status=0
run_tool write "$(tool_path "$hex")" --port sim --refuse-code 0x40 --trace="$(tool_path "$WORK/refused.log")" \
  >/dev/null 2>"$WORK/err.log" || status=$?
[ "$status" -eq 6 ] || fail "a refused frame ended with status $status, not 6"
last_answer=$(grep -- ' <- ' "$WORK/refused.log" | tail -n1)
case "$last_answer" in
  *"<- 4E  answer N, frame refused") ;;
  *) fail "the last answer traced was '$last_answer'" ;;
esac
grep -- 'code frame at' "$WORK/refused.log" | tail -n1 | grep -q '\$0040$' ||
  fail "the refused frame is not the one at \$0040"
echo "ok: refusal traced"

# No trace, no write.
status=0
run_tool write "$(tool_path "$hex")" --port sim --trace="$(tool_path "$WORK/missing/trace.log")" \
  >"$WORK/out.log" 2>"$WORK/err.log" || status=$?
[ "$status" -eq 1 ] || fail "an uncreatable trace file ended with status $status, not 1"
grep -q 'cannot create the trace file' "$WORK/err.log" || fail "no reason given for the trace file"
grep -q 'Zelvor Board\|Simulated board' "$WORK/out.log" "$WORK/err.log" &&
  fail "the write went on without its trace"
echo "ok: uncreatable trace file"
