#!/usr/bin/env bash
# The MSI as an administrator and a user meet it, silently installed into a
# throwaway Wine prefix: every file, the Start menu shortcut, zelvor on the
# system PATH, "Open with" for .hex files (and the window it starts writing a
# board), the Add/Remove Programs entry; then an upgrade from an older
# version, a refused downgrade, a repair, a rebuild of the same version, and a
# removal that leaves nothing behind. Called as:
#
#   msi_install.sh MSI MAKE_MSI ZIP EXAMPLES ZELVOR WINE
#
# MAKE_MSI is the build's make-msi.cmake, which makes the other versions; ZIP
# is the .zip whose files the installer must put in place; ZELVOR is the
# native tool that serves the simulated board.
set -euo pipefail
export LC_ALL=C
msi=$(realpath "$1")
make_msi=$(realpath "$2")
zip=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
E2E_DIR=$(cd "$here/../e2e" && pwd)
icon=$here/../../ui/win32/icon/ZelvorBootloader.ico
BOARD_COM=COM31
for tool in msiinfo unzip python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed" >&2; exit 1; }
done

# Wine would make a desktop entry on the host for every shortcut installed.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
source "$here/../../scripts/wine-prefix.sh"
install_dir='C:\Program Files\Zelvor Bootloader\'
installed=$WINEPREFIX/drive_c/Program\ Files/Zelvor\ Bootloader
set -- "$(realpath "$4")" "$(realpath "$5")" "$6" "$installed/zelvor.exe"
source "$E2E_DIR/lib.sh"
make_workdir
trap 'cleanup; remove_wine_prefix' EXIT
cd "$WORK"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
classes='HKLM\Software\Classes'
loader_exe="${install_dir}ZelvorBootloader.exe"
open_command="\"$loader_exe\" \"%1\""

# property MSI NAME: a value of the package's Property table.
property() {
  msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"
}

# packed GUID: the form the installer's own registry keys name a code by.
packed() {
  local hex=${1//[\{\}-]/} out i
  hex=${hex^^}
  out=$(rev <<<"${hex:0:8}")$(rev <<<"${hex:8:4}")$(rev <<<"${hex:12:4}")
  for i in 16 18 20 22 24 26 28 30; do out+=${hex:i+1:1}${hex:i:1}; done
  echo "$out"
}

# value KEY NAME: the data of value NAME of KEY ('' for the default value);
# fails when there is none.
value() {
  local which=(/v "$2") output
  [ -n "$2" ] || which=(/ve)
  output=$("$WINE" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r') || return 1
  sed -n 's/^    [^ ].*    REG_[A-Z_]*    //p; s/^    [^ ].*    REG_[A-Z_]*$//p' <<<"$output" | head -n1
}

# expect_value KEY NAME DATA
expect_value() {
  local seen
  seen=$(value "$1" "$2") || fail "no value '${2:-(default)}' in $1"
  [ "$seen" = "$3" ] || fail "$1 '${2:-(default)}' is '$seen', expected '$3'"
}

# entries: the Add/Remove Programs entries named Zelvor Bootloader, one key a
# line.
entries() {
  "$WINE" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { key = $0 } /^    DisplayName    REG_SZ    Zelvor Bootloader$/ { print key }'
}

# expect_one_entry VERSION PRODUCT_CODE: a single entry, that product's.
expect_one_entry() {
  local found
  found=$(entries)
  [ "$found" = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$2" ] ||
    fail "Add/Remove Programs entries: '${found//$'\n'/, }', expected the one of $2"
  expect_value "$uninstall_key\\$2" DisplayVersion "$1"
}

system_path() {
  value "$environment_key" PATH
}

# msiexec LOG ARGS...: msiexec without a user interface, its log in LOG.
msiexec() {
  local log=$1
  shift
  "$WINE" msiexec "$@" /qn /l*v "$(tool_path "$log")" </dev/null >/dev/null 2>&1
}

# install MSI NAME: installs and fails unless msiexec succeeded.
install() {
  msiexec "$WORK/$2.log" /i "$(tool_path "$1")" || fail "$2: msiexec /i failed (log: $(tail -n 5 "$WORK/$2.log"))"
}

# logged_property LOG NAME: a property as the installer resolved it.
logged_property() {
  tr -d '\r' <"$1" | sed -n "s/^Property(S): $2 = //p" | tail -n1
}

# The state the removal must restore: the registry, the files and the
# system PATH. A default program for .hex files is there first, as on any
# desk with a HEX editor, and must stay the default.
"$WINE" reg add "$classes\\.hex" /ve /d OtherTool.hex /f >/dev/null 2>&1
snapshot() {
  "$WINE" reg export HKLM "$(tool_path "$WORK/$1-hklm.reg")" /y >/dev/null 2>&1
  "$WINE" reg export HKCU "$(tool_path "$WORK/$1-hkcu.reg")" /y >/dev/null 2>&1
  cat "$WORK/$1-hklm.reg" "$WORK/$1-hkcu.reg" | iconv -f UTF-16 -t UTF-8 | tr -d '\r' >"$WORK/$1.reg"
  (cd "$WINEPREFIX/drive_c" && find . | sort) >"$WORK/$1.files"
}
snapshot before
path_before=$(system_path)
"$WINE" zelvor --version >/dev/null 2>&1 && fail "zelvor is found by name before the installation"

version=$(property "$msi" ProductVersion)
product=$(property "$msi" ProductCode)
upgrade_code=$(property "$msi" UpgradeCode)
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || fail "ProductVersion '$version'"
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} build=${BASH_REMATCH[3]}
if ((build > 0)); then
  older=$major.$minor.$((build - 1))
elif ((minor > 0)); then
  older=$major.$((minor - 1)).0
elif ((major > 0)); then
  older=$((major - 1)).99.0
else
  fail "no version below $version to upgrade from"
fi
mkdir older rebuild
cmake -DVERSION="$older" -DOUTPUT_DIR="$WORK/older" -P "$make_msi" >/dev/null ||
  fail "cannot make the $older package"
older_msi=$(ls "$WORK"/older/*-"$older"-win64.msi)
older_product=$(property "$older_msi" ProductCode)

install "$older_msi" older
expect_one_entry "$older" "$older_product"
echo "ok: $older installed"

install "$msi" install
expect_one_entry "$version" "$product"
echo "ok: $version replaced $older, one entry in Add/Remove Programs"

# Per machine: the installation is for every user of the machine.
[ "$(logged_property install.log ALLUSERS)" = 1 ] || fail "ALLUSERS is not 1"

# The files are the zip's and no others.
mkdir zip
unzip -q "$zip" -d zip
python3 "$here/same_files.py" zip "$installed" >&2 || fail "the installed files are not the zip's"
echo "ok: every file of the zip in $install_dir"

# The shortcut, in the Start menu folder the installer resolved: the
# machine's on Windows for a per-machine package, the user's under Wine,
# which resolves the folder per user whatever ALLUSERS says.
menu=$(logged_property install.log ProgramMenuFolder)
[ -n "$menu" ] || fail "no ProgramMenuFolder in the log"
shortcut="$("$WINE" winepath -u "$menu" 2>/dev/null | tr -d '\r')/Zelvor Bootloader.lnk"
[ -f "$shortcut" ] || fail "no shortcut 'Zelvor Bootloader' in $menu"
python3 "$here/shell_link.py" "$shortcut" >link.txt
grep -qxF "target=$loader_exe" link.txt || fail "the shortcut opens: $(cat link.txt)"
grep -qxF "folder=$install_dir" link.txt || fail "the shortcut starts in: $(cat link.txt)"
echo "ok: Start menu shortcut 'Zelvor Bootloader'"

# PATH: the folder once, before what was there, and zelvor found by name the
# way CreateProcess searches.
[ "$(system_path)" = "$install_dir;$path_before" ] || fail "PATH is '$(system_path)'"
[ "$("$WINE" zelvor --version 2>/dev/null | tr -d '\r')" = "zelvor $version" ] ||
  fail "zelvor is not found by name on the PATH"
echo "ok: zelvor on the system PATH"

# "Open with": offered for .hex, the default program untouched.
expect_value "$classes\\Applications\\ZelvorBootloader.exe" FriendlyAppName "Zelvor Bootloader"
expect_value "$classes\\Applications\\ZelvorBootloader.exe\\SupportedTypes" .hex ""
expect_value "$classes\\Applications\\ZelvorBootloader.exe\\shell\\open\\command" "" "$open_command"
expect_value "$classes\\.hex\\OpenWithProgids" ZelvorBootloader.hex ""
expect_value "$classes\\ZelvorBootloader.hex\\shell\\open\\command" "" "$open_command"
expect_value "$classes\\ZelvorBootloader.hex\\DefaultIcon" "" "$loader_exe,0"
expect_value "$classes\\.hex" "" OtherTool.hex
echo "ok: Open with > Zelvor Bootloader for .hex files, the default program unchanged"

# The Add/Remove Programs entry. Wine keeps the product's icon as its
# ProductIcon, a copy of the package's; Windows also names it as DisplayIcon.
entry=$uninstall_key\\$product
expect_value "$entry" Publisher Zelvor
expect_value "$entry" InstallLocation "$install_dir"
expect_value "$entry" NoModify 0x1
[[ $(value "$entry" Comments) == *"MIT License"* ]] || fail "the entry's comments name no licence"
product_icon=$(value "$classes\\Installer\\Products\\$(packed "$product")" ProductIcon) ||
  fail "the product has no icon"
cmp "$("$WINE" winepath -u "$product_icon" 2>/dev/null | tr -d '\r')" "$icon" ||
  fail "the product's icon is not the program's"
echo "ok: Add/Remove Programs entry with version, icon, licence and location"

# The window started the way the shell opens a file with it: the command
# above with %1 replaced by the file's path, in a folder whose name has a
# space, so that only the quotes keep it one argument. Wine quotes a program
# and an argument that hold spaces, which makes the command line the very
# one the shell would build.
[[ $(value "$classes\\Applications\\ZelvorBootloader.exe\\shell\\open\\command" "") =~ ^\"([^\"]+)\"\ \"%1\"$ ]] ||
  fail "the command is no quoted program and quoted %1"
program=${BASH_REMATCH[1]}
mkdir "my firmware" open-with
cp "$EXAMPLES/blink.hex" "my firmware/"
start_board "$WORK/open-with"
offer_board "$BOARD_PORT"
"$WINE" "$program" "$(tool_path "$WORK/my firmware/blink.hex")" </dev/null >/dev/null 2>&1 ||
  fail "the window opened with blink.hex did not end with status 0"
stop_board
offer_no_board
expect_board_holds "$EXAMPLES/blink.hex" "$WORK/open-with"
echo "ok: the window opened with a HEX file wrote it into the board"

# An older package refuses to replace a newer one.
msiexec downgrade.log /i "$(tool_path "$older_msi")" && fail "$older installed over $version"
# Refused by the launch condition on the newer product found, before a file
# was touched.
[ "$(logged_property downgrade.log WIX_DOWNGRADE_DETECTED)" = "$product" ] ||
  fail "the downgrade failed for another reason: $(tail -n 5 downgrade.log)"
grep -q 'Action start .*: InstallFiles\.' downgrade.log && fail "the downgrade reached InstallFiles"
expect_one_entry "$version" "$product"
echo "ok: $older refused over $version"

# The same package again mends what was lost.
rm "$installed/zelvor.exe" "$shortcut"
install "$msi" repair
[ -f "$installed/zelvor.exe" ] && [ -f "$shortcut" ] || fail "the same package run again repaired nothing"
python3 "$here/same_files.py" zip "$installed" >&2 || fail "the repaired files are not the zip's"
expect_one_entry "$version" "$product"
echo "ok: the same package run again repaired the installation"

# A rebuild of the same version, with a product code of its own, replaces it.
cmake -DOUTPUT_DIR="$WORK/rebuild" -P "$make_msi" >/dev/null || fail "cannot rebuild the package"
rebuild_msi=$(ls "$WORK"/rebuild/*-"$version"-win64.msi)
rebuild_product=$(property "$rebuild_msi" ProductCode)
[ "$rebuild_product" != "$product" ] || fail "the rebuild has the same product code"
install "$rebuild_msi" rebuild
expect_one_entry "$version" "$rebuild_product"
[ "$(system_path)" = "$install_dir;$path_before" ] || fail "PATH after the rebuild is '$(system_path)'"
echo "ok: a rebuild of $version replaced it, one entry and one PATH entry"

# Removal leaves nothing: no file, folder, shortcut, PATH entry, registry key
# or value of the product or of any package installed above.
msiexec remove.log /x "$(tool_path "$rebuild_msi")" || fail "msiexec /x failed"
snapshot after
[ "$(system_path)" = "$path_before" ] || fail "PATH after the removal is '$(system_path)'"
"$WINE" zelvor --version >/dev/null 2>&1 && fail "zelvor is still found by name after the removal"
expect_value "$classes\\.hex" "" OtherTool.hex
[ ! -e "$installed" ] || fail "$install_dir is still there"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
traces="zelvor"
for code in "$product" "$older_product" "$rebuild_product" "$upgrade_code"; do
  traces+="|${code//[\{\}]/}|$(packed "$code")"
done
left=$(comm -13 <(sort before.reg) <(sort after.reg) | grep -iE "$traces" || true)
[ -z "$left" ] || fail "left in the registry: $left"
left=$(comm -13 before.files after.files | grep -iE "$traces" || true)
[ -z "$left" ] || fail "left in drive C: $left"
echo "ok: removal left no file, shortcut, PATH entry or registry entry"
