#!/usr/bin/env bash
# Makes the packages from the built trees, the .deb from build/ and the .zip
# from build-windows/, into packages/ inside each, and checks what they hold:
# every file that belongs in them and nothing built for the tests, and that
# the installed program runs and tells the project's version.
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

echo "== .deb"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -G DEB -B build/packages >"$scratch/cpack-deb.log" ||
  { cat "$scratch/cpack-deb.log"; exit 1; }
deb=$(ls build/packages/*.deb)
dpkg-deb --info "$deb"
files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||')
has "$files" /usr/bin/zelvor /usr/share/man/man1/zelvor.1 \
  /usr/share/bash-completion/completions/zelvor /usr/lib/udev/rules.d/60-zelvor.rules \
  /usr/share/doc/zelvor/README.md /usr/share/doc/zelvor/docs/status-channel.md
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
echo "ok: $deb"

echo "== .zip"
rm -rf build-windows/packages
cpack --config build-windows/CPackConfig.cmake -G ZIP -B build-windows/packages \
  >"$scratch/cpack-zip.log" || { cat "$scratch/cpack-zip.log"; exit 1; }
zip=$(ls build-windows/packages/*.zip)
unzip -l "$zip"
files=$(unzip -Z1 "$zip" | sed 's|/$||')
has "$files" zelvor.exe ZelvorBootloader.exe README.md docs/status-channel.md
programs=$(grep -i '\.exe$' <<<"$files" | sort | paste -sd ' ')
[ "$programs" = "ZelvorBootloader.exe zelvor.exe" ] || fail "programs in the zip: $programs"
echo "ok: $zip"

exit $failed
