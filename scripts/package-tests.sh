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
programs=$(grep '^/usr/bin/.' <<<"$files" || true)
[ "$programs" = /usr/bin/zelvor ] || fail "programs in the package: $programs"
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
