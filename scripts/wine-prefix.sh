# Sourced: makes a throwaway, headless Wine prefix for this script's run and
# removes it when the script ends. Sets WINEPREFIX and WINE_PREFIX_DIR.

WINE_PREFIX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zelvor-wine.XXXXXX")
export WINEPREFIX=$WINE_PREFIX_DIR WINEARCH=win64 WINEDEBUG=-all
# Every program started here shares the one server and its windows, without
# a desktop on screen.
unset DISPLAY WAYLAND_DISPLAY

remove_wine_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINE_PREFIX_DIR"
}
trap remove_wine_prefix EXIT

echo "Wine prefix $WINE_PREFIX_DIR"
wineboot -i >/dev/null 2>&1
# Wine's own Tahoma, the loader window's font, where Wine looks for a
# prefix's fonts; otherwise it draws a wider stand-in.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINE_PREFIX_DIR/drive_c/windows/Fonts/" 2>/dev/null || true
# Headless: Wine's null graphics driver gives windows, message-only ones and
# their timers included, without X. The server is restarted so that nothing
# started by wineboot keeps the driver it found before.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w
# One server kept for the whole run, instead of one started and stopped with
# each program. Its output, a dump of its objects when it ends, goes nowhere.
# It does the Windows programs' serial reads and their time-outs, as a
# system's driver would, so it runs ahead of other work where it may.
source "$(dirname "${BASH_SOURCE[0]}")/priority.sh"
"${RAISED_PRIORITY[@]}" wineserver -p >/dev/null 2>&1
# The prefix's own processes (services, the desktop) start with the first
# program and outlive it. Started here, they hold no pipe of a caller's, which
# would otherwise wait for that pipe to close.
wineboot </dev/null >/dev/null 2>&1
