#!/usr/bin/env bash
# Makes the packages from the built trees, the .deb from build/, the .zip and
# the MSI from build-windows/, into packages/ inside each, and checks what they
# hold: every file that belongs in them and nothing built for the tests, that
# the installed program runs and tells the project's version, and that lintian
# has nothing to say of the .deb. Then the MSI is installed, upgraded, repaired
# and removed under Wine (tests/packaging/msi_install.sh).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
[ -n "$version" ] || { echo "no project version in build/CMakeCache.txt"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# has LISTING PATH...: each PATH is a line of LISTING.
has() {
  local listing=$1 path
  shift
  for path in "$@"; do
    grep -qxF -- "$path" <<<"$listing" || fail "$path is missing"
  done
}

newest=$(sed -n 's/^## \([^ ]*\) (.*/\1/p' CHANGELOG.md | head -n1)
[ "$newest" = "$version" ] ||
  fail "the newest entry of CHANGELOG.md is '$newest', the packages' version is $version"
# The README links every page of docs/, so every one ships, with the screenshots.
docs=()
for doc in docs/*.md docs/*.png; do docs+=("$doc"); done
# The licence's own text, without its title and copyright line.
sed -n '/^Permission is hereby granted/,$p' LICENSE >"$scratch/licence-text"

echo "== .deb"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -G DEB -B build/packages >"$scratch/cpack-deb.log" ||
  { cat "$scratch/cpack-deb.log"; exit 1; }
deb=$(ls build/packages/*.deb)
dpkg-deb --info "$deb"
files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||')
doc=/usr/share/doc/zelvor
has "$files" /usr/bin/zelvor /usr/share/man/man1/zelvor.1.gz \
  /usr/share/bash-completion/completions/zelvor /usr/lib/udev/rules.d/60-zelvor.rules \
  $doc/README.md $doc/copyright $doc/changelog.gz "${docs[@]/#/$doc/}"
# The loader window, its menu entry, icons and the Intel HEX type.
icons=()
for size in 16 24 32 48 64 128 256; do
  icons+=("/usr/share/icons/hicolor/${size}x${size}/apps/zelvor-bootloader.png")
done
has "$files" /usr/bin/zelvor-bootloader /usr/share/man/man1/zelvor-bootloader.1.gz \
  /usr/share/applications/zelvor-bootloader.desktop /usr/share/mime/packages/zelvor-bootloader.xml \
  /usr/share/icons/hicolor/scalable/apps/zelvor-bootloader.svg "${icons[@]}"
programs=$(grep '^/usr/bin/.' <<<"$files" | paste -sd ' ' || true)
[ "$programs" = "/usr/bin/zelvor /usr/bin/zelvor-bootloader" ] || fail "programs in the package: $programs"
[ "$(dpkg-deb -f "$deb" Package)" = zelvor ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "Depends lacks libc6"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
said=$("$root/usr/bin/zelvor" --version) || fail "the packaged zelvor --version failed"
[ "$said" = "zelvor $version" ] || fail "the packaged zelvor says '$said', expected 'zelvor $version'"
cmp "$root/usr/lib/udev/rules.d/60-zelvor.rules" packaging/60-zelvor.rules ||
  fail "the packaged udev rule is not packaging/60-zelvor.rules"
"$root/usr/bin/zelvor" udev-rule | cmp - packaging/60-zelvor.rules ||
  fail "the packaged zelvor prints another udev rule"
zcat "$root/usr/share/man/man1/zelvor.1.gz" | cmp - packaging/zelvor.1 ||
  fail "the packaged manual page is not packaging/zelvor.1"
zcat "$root/usr/share/man/man1/zelvor-bootloader.1.gz" | cmp - packaging/zelvor-bootloader.1 ||
  fail "the packaged manual page of the window is not packaging/zelvor-bootloader.1"
for size in 16 24 32 48 64 128 256; do
  said=$(identify -format %wx%h "$root/usr/share/icons/hicolor/${size}x${size}/apps/zelvor-bootloader.png")
  [ "$said" = "${size}x$size" ] || fail "the ${size}x$size icon is $said"
done
# The desktop entry opens HEX files with the window, and the packaged type
# makes *.hex files starting with ':' that type, with less weight than any
# other claim on .hex.
desktop=$root/usr/share/applications/zelvor-bootloader.desktop
grep -qx 'Exec=zelvor-bootloader %f' "$desktop" || fail "the desktop entry does not start the window with the file"
grep -qx 'MimeType=text/x-ihex;' "$desktop" || fail "the desktop entry does not open text/x-ihex"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate complains of the desktop entry"
fi
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/zelvor-bootloader.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >/dev/null || fail "update-mime-database refuses the Intel HEX type"
grep -qx '20:text/x-ihex:\*.hex' "$scratch/mime/globs2" || fail "the type's *.hex glob: $(cat "$scratch/mime/globs2")"

echo "== the loader window from the .deb, under Xvfb"
source scripts/xvfb-screen.sh
start_xvfb_screen "$scratch" || fail "no Xvfb screen for the packaged window"
xvfb=$XVFB_PID
ZELVOR_WINDOW_REPORT=1 timeout 120 "$root/usr/bin/zelvor-bootloader" \
  </dev/null 2>"$scratch/window.log" &
window=$!
if id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zelvor Bootloader$' |
  head -n1) && [ -n "$id" ]; then
  timeout 60 xdotool windowfocus --sync "$id" key alt+c
else
  fail "the packaged zelvor-bootloader showed no window"
fi
status=0
wait "$window" || status=$?
[ "$status" = 0 ] || { cat "$scratch/window.log"; fail "the packaged zelvor-bootloader ended with $status"; }
grep -qx 'status: Browse to a HEX file and click "Write"' "$scratch/window.log" ||
  fail "the packaged zelvor-bootloader did not ask for a file"
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
echo "ok: the packaged zelvor-bootloader opens and closes"
for doc_file in "${docs[@]}"; do
  cmp "$root$doc/$doc_file" "$doc_file" || fail "the packaged $doc_file differs"
done
# The copyright file's licence paragraph, its indentation and dots undone.
awk 'text && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
  text { exit } /^License: Expat$/ && ++seen == 2 { text = 1 }' "$root$doc/copyright" |
  cmp - "$scratch/licence-text" || fail "the copyright file does not hold the text of LICENSE"
zcat "$root$doc/changelog.gz" >"$scratch/changelog"
said=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) ||
  fail "dpkg cannot read the packaged changelog"
[ "$said" = "$version" ] || fail "the packaged changelog's newest version is '$said'"

echo "== lintian"
# Errors and warnings fail; informational and pedantic notes, if any, are shown.
lintian --fail-on error,warning --display-info --pedantic "$deb" 2>"$scratch/lintian.err" ||
  { grep -v 'root privileges' "$scratch/lintian.err" || true; fail "lintian complains of $deb"; }
echo "ok: $deb"

echo "== .zip"
rm -rf build-windows/packages
cpack --config build-windows/CPackConfig.cmake -G ZIP -B build-windows/packages \
  >"$scratch/cpack-zip.log" || { cat "$scratch/cpack-zip.log"; exit 1; }
zip=$(ls build-windows/packages/*.zip)
unzip -l "$zip"
files=$(unzip -Z1 "$zip" | sed 's|/$||')
has "$files" zelvor.exe ZelvorBootloader.exe README.md LICENSE.txt CHANGELOG.md "${docs[@]}"
programs=$(grep -i '\.exe$' <<<"$files" | sort | paste -sd ' ')
[ "$programs" = "ZelvorBootloader.exe zelvor.exe" ] || fail "programs in the zip: $programs"
unzip -p "$zip" LICENSE.txt | cmp - LICENSE || fail "the zip's LICENSE.txt is not LICENSE"
echo "ok: $zip"

echo "== .msi"
cmake --build --preset windows --target msi >"$scratch/msi.log" || { cat "$scratch/msi.log"; exit 1; }
msi=build-windows/packages/zelvor-$version-win64.msi
[ -f "$msi" ] || { echo "FAIL: the msi target made no $msi"; exit 1; }
wine=$(sed -n 's/^ZELVOR_WINE:FILEPATH=//p' build-windows/CMakeCache.txt)
if bash tests/packaging/msi_install.sh "$msi" build-windows/packaging/make-msi.cmake "$zip" \
  examples build/bin/zelvor "${wine:-wine}"; then
  echo "ok: $msi"
else
  fail "the MSI under Wine"
fi

exit $failed
