#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs every Windows test under
# Wine, in a throwaway Wine prefix that goes when the script ends. Arguments
# are passed to ctest. Needs the native build's zelvor for the end-to-end
# tests, and builds it when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x build/bin/zelvor ]; then
  cmake --preset linux
  cmake --build --preset linux --target zelvor
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/zelvor-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# Every program started here shares the one server and its windows, without
# a desktop on screen.
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

echo "Wine prefix $prefix"
wineboot -i >/dev/null 2>&1
# Wine's own Tahoma, the loader window's font, where Wine looks for a
# prefix's fonts; otherwise it draws a wider stand-in.
cp /usr/share/wine/fonts/tahoma*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
# Headless: Wine's null graphics driver gives windows, message-only ones and
# their timers included, without X. The server is restarted so that nothing
# started by wineboot keeps the driver it found before.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w
# One server kept for the whole run, instead of one started and stopped with
# each test program. Its output, a dump of its objects when it ends, goes
# nowhere.
wineserver -p >/dev/null 2>&1
# The prefix's own processes (services, the desktop) start with the first
# program and outlive it. Started here, they hold no pipe of ctest's, which
# would otherwise wait for that pipe to close until its time-out.
wineboot </dev/null >/dev/null 2>&1

cmake --preset windows
cmake --build --preset windows
ctest --preset windows "$@"

echo "Delays on this machine's message loop:"
wine build-windows/bin/delay_benchmark.exe
