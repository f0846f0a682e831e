#!/usr/bin/env bash
# Makes a release of the checked-out commit:
#
#   bash scripts/release.sh OUT
#   bash scripts/release.sh --version     prints the version a release would have
#
# OUT then holds the Debian packages zelvor and zelvor-bootloader for amd64,
# zelvor for arm64 and armhf, the Windows .zip and MSI, and SHA256SUMS over
# them. The commit's files (not the work tree's) are built in build-release/
# beside the sources, with folders of their own. Two runs on the same commit
# give the same bytes, whatever the clone's path and the time.
#
# The version is the git tag's: v1.2.3 gives 1.2.3. A commit past the last
# tag (or, in a clone without tags, past the version CMakeLists.txt names)
# gets '+git' and its commit time and hash, 1.2.3+git20270102.020017.f53f549,
# which Debian orders after 1.2.3 and, commit by commit, in time; the MSI's
# product version is then 1.2.3.
#
# Signing the Windows programs and the MSI (Authenticode, osslsigncode):
#   ZELVOR_SIGNING_KEY    PEM private key
#   ZELVOR_SIGNING_CERT   PEM certificate (and chain)
#   ZELVOR_TIMESTAMP_URL  RFC 3161 time-stamp server, when one can be reached
# Without the first two the files are unsigned.
#   ZELVOR_RELEASE_REUSE=1  keeps build-release/ when it holds this commit
#                           (the release check signs a second time that way)
#   ZELVOR_RELEASE_JOBS     parallel jobs of each build (2)
set -euo pipefail
export LC_ALL=C TZ=UTC
umask 022

[ $# -eq 1 ] || { echo "usage: bash scripts/release.sh OUT | --version" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

die() {
  echo "release: $*" >&2
  exit 1
}
commit=$(git rev-parse --verify HEAD^{commit}) || die "not in a git clone"

# Every time stamp a build writes into a package is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH

project_version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^set(zelvor_numbers \([0-9.]*\))$/\1/p' | head -n1)
[ -n "$project_version" ] || die "no project version in CMakeLists.txt"
if tag=$(git describe --tags --exact-match --match 'v[0-9]*' "$commit" 2>/dev/null); then
  version=${tag#v}
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "tag $tag is not vX.Y.Z"
elif tag=$(git describe --tags --abbrev=0 --match 'v[0-9]*' "$commit" 2>/dev/null); then
  version=${tag#v}+git$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d.%H%M%S).${commit:0:7}
else
  version=$project_version+git$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d.%H%M%S).${commit:0:7}
fi
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7})?$ ]] ||
  die "'$version' is no version for a release"
numbers=${version%%+*}
if [ "$1" = --version ]; then
  echo "$version"
  exit 0
fi

for tool in git cmake ninja cpack sha256sum x86_64-w64-mingw32-g++-posix wixl msibuild; do
  command -v "$tool" >/dev/null || die "$tool is needed (scripts/test-all.sh installs what a release needs)"
done
mkdir -p "$1"
out=$(cd "$1" && pwd)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "release: the work tree has changes; the release is of commit ${commit:0:12} without them"

signing=no
if [ -n "${ZELVOR_SIGNING_KEY:-}" ] || [ -n "${ZELVOR_SIGNING_CERT:-}" ]; then
  [ -r "${ZELVOR_SIGNING_KEY:-}" ] && [ -r "${ZELVOR_SIGNING_CERT:-}" ] ||
    die "ZELVOR_SIGNING_KEY and ZELVOR_SIGNING_CERT must both name readable PEM files"
  command -v osslsigncode >/dev/null || die "osslsigncode is needed to sign"
  signing=yes
fi

# The command line for the lab's ARM hosts is built with presets of its own.
presets=$(git show "$commit:CMakePresets.json")
for arch in arm64 armhf; do
  grep -q "\"name\": \"$arch\"" <<<"$presets" || die "CMakePresets.json has no preset $arch"
done

# The commit's files, as git has them, in a tree of their own; every
# build folder is inside it.
work=$root/build-release
src=$work/src
if [ "${ZELVOR_RELEASE_REUSE:-}" = 1 ] && [ "$(cat "$work/commit" 2>/dev/null)" = "$commit" ]; then
  echo "release: reusing the build trees in $work"
else
  rm -rf "$work"
  mkdir -p "$src"
  git archive --format=tar "$commit" | tar -x -C "$src"
  echo "$commit" >"$work/commit"
fi
rm -rf "$work"/packages-* "$work/msi" "$work"/*.log

# configure PRESET [CMAKE ARGUMENT...]: a tree of the preset's, without tests.
configure() {
  local preset=$1
  shift
  (cd "$src" && cmake --preset "$preset" -DBUILD_TESTING=OFF -DZELVOR_VERSION="$version" "$@") \
    >"$work/$preset.log" 2>&1 || { cat "$work/$preset.log" >&2; die "configuring $preset failed"; }
}
# build PRESET [TARGET...]
build() {
  local preset=$1 targets=()
  shift
  [ $# -eq 0 ] || targets=(--target "$@")
  (cd "$src" && cmake --build --preset "$preset" -j "${ZELVOR_RELEASE_JOBS:-2}" "${targets[@]}") \
    >>"$work/$preset.log" 2>&1 || { tail -n 40 "$work/$preset.log" >&2; die "building $preset failed"; }
}
# package TREE GENERATOR: the tree's CPack packages, into OUT.
package() {
  (cd "$src" && cpack --config "$1/CPackConfig.cmake" -G "$2" -B "$work/packages-$1") \
    >>"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; die "cpack $2 in $1 failed"; }
  cp "$work/packages-$1"/*."${2,,}" "$out/"
}
# sign FILE: Authenticode, in place. The key and certificate stay where
# they are; osslsigncode's own output, which names them, goes nowhere.
sign() {
  local args=(-certs "$ZELVOR_SIGNING_CERT" -key "$ZELVOR_SIGNING_KEY" -h sha256
    -n "Zelvor Bootloader" -i "https://zelvor-bootloader.org/")
  if [ -n "${ZELVOR_TIMESTAMP_URL:-}" ]; then
    args+=(-ts "$ZELVOR_TIMESTAMP_URL")
  else
    # Without a time-stamp server the signature carries the commit's time.
    args+=(-time "$SOURCE_DATE_EPOCH")
  fi
  osslsigncode sign "${args[@]}" -in "$1" -out "$1.signed" >/dev/null 2>&1 ||
    { rm -f "$1.signed"; die "signing $(basename "$1") failed"; }
  mv "$1.signed" "$1"
}

echo "release: zelvor $version from ${commit:0:12}"
rm -f "$out"/zelvor*.deb "$out"/zelvor*.zip "$out"/zelvor*.msi "$out/SHA256SUMS"

echo "release: Linux, amd64"
configure linux
build linux
package build DEB

# The programs are stripped as they are linked, so that the very files
# signed are the ones the .zip and the MSI hold.
echo "release: Windows"
configure windows -DCMAKE_EXE_LINKER_FLAGS=-s -DZELVOR_STRIP_ON_INSTALL=OFF
# Linked afresh every time: a reused tree may hold them signed.
rm -f "$src"/build-windows/bin/*.exe
build windows zelvor ZelvorBootloader
if [ $signing = yes ]; then
  for exe in zelvor.exe ZelvorBootloader.exe; do sign "$src/build-windows/bin/$exe"; done
fi
package build-windows ZIP
(cd "$src" && cmake -DVERSION="$numbers" -DLABEL="$version" -DOUTPUT_DIR="$work/msi" \
  -P build-windows/packaging/make-msi.cmake) >>"$work/windows.log" 2>&1 ||
  { tail -n 40 "$work/windows.log" >&2; die "making the MSI failed"; }
msi=$(ls "$work"/msi/*.msi)
if [ $signing = yes ]; then sign "$msi"; fi
cp "$msi" "$out/"

for arch in arm64 armhf; do
  echo "release: Linux, $arch (the command line)"
  configure "$arch"
  build "$arch"
  package "build-$arch" DEB
done

(cd "$out" && sha256sum -- zelvor*.deb zelvor*.zip zelvor*.msi >SHA256SUMS)
if [ $signing = yes ]; then
  echo "release: zelvor.exe, ZelvorBootloader.exe and the MSI are signed"
else
  echo "release: unsigned (ZELVOR_SIGNING_KEY and ZELVOR_SIGNING_CERT are not set)"
fi
echo "release: made in $out:"
(cd "$out" && for file in zelvor*.deb zelvor*.zip zelvor*.msi SHA256SUMS; do
  printf '  %-56s %9s bytes\n' "$file" "$(stat -c %s "$file")"
done)
