# Helpers for the Windows end-to-end scripts: zelvor.exe under Wine, talking to
# the native tool's simulated board through a COM port of the Wine prefix.
# Sourced after lib.sh; expects WINE and ZELVOR (the native tool) to be set.

export WINEDEBUG=${WINEDEBUG:--all}
WINE_PREFIX=${WINEPREFIX:-$HOME/.wine}
[ -d "$WINE_PREFIX/dosdevices" ] ||
  fail "no Wine prefix at $WINE_PREFIX (run 'wineboot -i' with WINEPREFIX set first)"
[ -x "$ZELVOR" ] ||
  fail "the native tool $ZELVOR is missing: build it with 'cmake --preset linux && cmake --build --preset linux'"

# com_link PORT: the dosdevices entry through which Wine opens COM port PORT.
com_link() {
  echo "$WINE_PREFIX/dosdevices/$(echo "$1" | tr '[:upper:]' '[:lower:]')"
}

# start_board_on_com DIR PORT [fault options...]: a simulated board that Wine
# programs reach as PORT.
start_board_on_com() {
  local dir=$1 port=$2
  shift 2
  start_board "$dir" --link "$(com_link "$port")" "$@"
}

# windows_path PATH: the name a Windows program opens PATH by, through the
# prefix's drive Z:, which maps the Unix root.
windows_path() {
  local absolute
  absolute=$(realpath -m "$1")
  echo "Z:${absolute//\//\\}"
}
