#!/usr/bin/env bash
# Makes the packages from the built trees, the two .debs from build/, the .zip and
# the MSI from build-windows/, into packages/ inside each, and checks what they
# hold: every file that belongs in them and nothing built for the tests, that
# the installed program runs and tells the project's version, and that lintian
# has nothing to say of the .debs, which are installed into a dpkg database of
# their own. Then the MSI is installed, upgraded, repaired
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

echo "== .debs"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -G DEB -B build/packages >"$scratch/cpack-deb.log" ||
  { cat "$scratch/cpack-deb.log"; exit 1; }
arch=$(dpkg --print-architecture)
cli_deb=build/packages/zelvor_${version}_$arch.deb
window_deb=build/packages/zelvor-bootloader_${version}_$arch.deb
debs=$(cd build/packages && ls ./*.deb | paste -sd ' ')
[ "$debs" = "./zelvor-bootloader_${version}_$arch.deb ./zelvor_${version}_$arch.deb" ] ||
  fail "cpack made $debs"
# contents DEB: the paths the package holds, one a line.
contents() {
  dpkg-deb --contents "$1" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'
}
for deb in "$cli_deb" "$window_deb"; do
  [ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
  dpkg-deb --info "$deb"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version)"
  [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "$deb: Depends lacks libc6"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$deb: no Maintainer"
done
files=$(contents "$cli_deb")
doc=/usr/share/doc/zelvor
has "$files" /usr/bin/zelvor /usr/share/man/man1/zelvor.1.gz \
  /usr/share/bash-completion/completions/zelvor /usr/lib/udev/rules.d/60-zelvor.rules \
  $doc/README.md $doc/copyright $doc/changelog.gz "${docs[@]/#/$doc/}"
programs=$(grep '^/usr/bin/.' <<<"$files" | paste -sd ' ' || true)
[ "$programs" = /usr/bin/zelvor ] || fail "programs in zelvor: $programs"
if grep -q zelvor-bootloader <<<"$files"; then
  fail "zelvor holds files of the window: $(grep zelvor-bootloader <<<"$files" | paste -sd ' ')"
fi
[ "$(dpkg-deb -f "$cli_deb" Package)" = zelvor ] || fail "package name $(dpkg-deb -f "$cli_deb" Package)"
# The loader window, its menu entry, icons and the Intel HEX type.
files=$(contents "$window_deb")
window_doc=/usr/share/doc/zelvor-bootloader
icons=()
for size in 16 24 32 48 64 128 256; do
  icons+=("/usr/share/icons/hicolor/${size}x${size}/apps/zelvor-bootloader.png")
done
has "$files" /usr/bin/zelvor-bootloader /usr/share/man/man1/zelvor-bootloader.1.gz \
  /usr/share/applications/zelvor-bootloader.desktop /usr/share/mime/packages/zelvor-bootloader.xml \
  /usr/share/icons/hicolor/scalable/apps/zelvor-bootloader.svg "${icons[@]}" \
  $window_doc/copyright $window_doc/changelog.gz
programs=$(grep '^/usr/bin/.' <<<"$files" | paste -sd ' ' || true)
[ "$programs" = /usr/bin/zelvor-bootloader ] || fail "programs in zelvor-bootloader: $programs"
[ "$(dpkg-deb -f "$window_deb" Package)" = zelvor-bootloader ] ||
  fail "package name $(dpkg-deb -f "$window_deb" Package)"
[[ ", $(dpkg-deb -f "$window_deb" Depends), " == *", zelvor (= $version), "* ]] ||
  fail "zelvor-bootloader does not depend on this very zelvor: $(dpkg-deb -f "$window_deb" Depends)"

# closure PACKAGE...: every package the PACKAGEs need, with what those need,
# as this system's package lists tell, one a line.
closure() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" | grep -v '^ ' | sort -u
}
# needs DEB: the packages of DEB's Depends, alternatives and versions left out.
needs() {
  dpkg-deb -f "$1" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | grep -v '^zelvor$' | sort -u
}
# A lab host or CI runner installs the command line without Qt; the window
# does pull it in, which shows that the look would see it.
if cli_needs=$(closure $(needs "$cli_deb")) && window_needs=$(closure $(needs "$window_deb")); then
  qt=$(grep -i '^libqt' <<<"$cli_needs" | paste -sd ' ' || true)
  [ -z "$qt" ] || fail "zelvor pulls in Qt: $qt"
  grep -qx 'libqt6widgets6' <<<"$window_needs" || fail "zelvor-bootloader's dependencies show no Qt"
  echo "ok: zelvor needs $(wc -l <<<"$cli_needs") packages and none of Qt; installed, $(dpkg-deb -f "$cli_deb" Installed-Size) KiB"
else
  fail "apt-cache cannot follow the packages' dependencies"
fi
if readelf -d build/bin/zelvor | grep NEEDED | grep -qi qt; then
  fail "the command line links against Qt: $(readelf -d build/bin/zelvor | grep NEEDED)"
fi

# Both installed, the window's package after the command line's, into a
# database of their own that starts from this system's: dpkg checks every
# dependency against what is installed here, and that no file is in both.
admin=$scratch/dpkg
instroot=$scratch/installed
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$instroot"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
# dpkg_here ARG...: dpkg on the private database and root, as any user.
dpkg_here() {
  dpkg --admindir="$admin" --instdir="$instroot" --force-not-root --force-script-chrootless \
    --no-triggers --log=/dev/null "$@"
}
if dpkg_here --install "$cli_deb" >"$scratch/dpkg.log" 2>&1 &&
  dpkg_here --install "$window_deb" >>"$scratch/dpkg.log" 2>&1; then
  for package in zelvor zelvor-bootloader; do
    state=$(dpkg-query --admindir="$admin" -W -f '${db:Status-Status}' "$package")
    [ "$state" = installed ] || fail "$package is $state after dpkg --install"
  done
  [ -x "$instroot/usr/bin/zelvor" ] && [ -x "$instroot/usr/bin/zelvor-bootloader" ] ||
    fail "dpkg installed no programs"
  # The command line cannot go while the window needs it.
  if dpkg_here --remove zelvor >>"$scratch/dpkg.log" 2>&1; then
    fail "dpkg removed zelvor from under zelvor-bootloader"
  fi
  dpkg_here --remove zelvor-bootloader zelvor >>"$scratch/dpkg.log" 2>&1 || fail "dpkg cannot remove both"
  left=$(find "$instroot" -type f | head -n 5)
  [ -z "$left" ] || fail "removing both leaves $left"
  echo "ok: both packages install and are removed again"
else
  cat "$scratch/dpkg.log"
  fail "dpkg cannot install the packages"
fi

root=$scratch/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"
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
cmp "$root$doc/copyright" "$root$window_doc/copyright" && cmp "$root$doc/changelog.gz" "$root$window_doc/changelog.gz" ||
  fail "the two packages ship another copyright or changelog"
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
for deb in "$cli_deb" "$window_deb"; do
  lintian --fail-on error,warning --display-info --pedantic "$deb" 2>"$scratch/lintian.err" ||
    { grep -v 'root privileges' "$scratch/lintian.err" || true; fail "lintian complains of $deb"; }
  echo "ok: $deb"
done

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
