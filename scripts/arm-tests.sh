#!/usr/bin/env bash
# Cross-builds the command line for 64-bit ARM (arm64) and 32-bit ARM with
# hardware floating point (armhf) with Debian's cross compilers, into
# build-arm64/ and build-armhf/, and runs on this machine under qemu-user what
# can run there: the unit tests, the end-to-end scripts against the simulated
# board and the package tests (ctest starts each through the emulator). Then
# makes each tree's .deb into packages/ inside it and checks it as a lab's ARM
# computer would get it: the architecture it says and the one its program is
# for, that it asks for nothing but the C library, lintian, and the packaged
# program writing the built-in simulated board under the emulator.
# Arguments name the architectures to do (arm64, armhf; both by default).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

started=$SECONDS
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Everything in libc6 a program may link against.
libc6_libraries='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|libutil\.so\.1|ld-linux[-a-z0-9]*\.so\.[0-9])$'

# check_package ARCH TRIPLE MACHINE EMULATOR
check_package() {
  local arch=$1 triple=$2 machine=$3 emulator=$4
  local tree=build-$arch version deb root said needed libc asked newest
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
  echo "== .deb for $arch"
  rm -rf "$tree/packages"
  cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$tree/packages" >"$scratch/cpack-$arch.log" ||
    { cat "$scratch/cpack-$arch.log"; fail "cpack in $tree"; return; }
  deb=$(ls "$tree"/packages/*.deb)
  dpkg-deb --info "$deb"
  [ "$(dpkg-deb -f "$deb" Package)" = zelvor ] || fail "$arch: package name $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$arch: package version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    fail "$arch: the package says Architecture $(dpkg-deb -f "$deb" Architecture)"
  [[ $(basename "$deb") == zelvor_${version}_$arch.deb ]] || fail "$arch: package file $(basename "$deb")"

  local files
  files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||')
  for path in /usr/bin/zelvor /usr/share/man/man1/zelvor.1.gz \
    /usr/share/bash-completion/completions/zelvor /usr/lib/udev/rules.d/60-zelvor.rules \
    /usr/share/doc/zelvor/copyright /usr/share/doc/zelvor/changelog.gz; do
    grep -qxF -- "$path" <<<"$files" || fail "$arch: $path is missing"
  done
  said=$(grep '^/usr/bin/.' <<<"$files" | paste -sd ' ' || true)
  [ "$said" = /usr/bin/zelvor ] || fail "$arch: programs in the package: $said"

  root=$scratch/root-$arch
  dpkg-deb -x "$deb" "$root"
  local program=$root/usr/bin/zelvor
  said=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  [ "$said" = "$machine" ] || fail "$arch: the packaged program is for '$said', expected '$machine'"
  if [ "$arch" = armhf ]; then
    readelf -h "$program" | grep -q 'hard-float ABI' || fail "armhf: the packaged program is not hard-float"
  fi
  # The C++ runtime is inside the program; what it still loads must all come
  # from libc6, at a version no newer than the package asks for.
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || fail "$arch: the packaged program needs no library at all"
  while read -r library; do
    [[ $library =~ $libc6_libraries ]] || fail "$arch: the packaged program needs $library"
  done <<<"$needed"
  libc=$(dpkg-deb -f "$deb" Depends)
  asked=$(sed -n 's/^libc6 (>= \([0-9.]*\))$/\1/p' <<<"$libc")
  newest=$(readelf --dyn-syms -W "$program" | grep -o '@GLIBC_[0-9.]*' | sed 's/@GLIBC_//' |
    sort -uV | tail -n1)
  if [ -z "$asked" ]; then
    fail "$arch: Depends is '$libc', expected libc6 alone, with its version"
  elif [ "$(printf '%s\n' "$newest" "$asked" | sort -V | tail -n1)" != "$asked" ]; then
    fail "$arch: the program needs GLIBC_$newest, the package asks for '$libc'"
  fi

  local run=("$emulator" -L "/usr/$triple" "$program")
  said=$("${run[@]}" --version) || fail "$arch: the packaged zelvor --version failed"
  [ "$said" = "zelvor $version" ] || fail "$arch: the packaged zelvor says '$said', expected 'zelvor $version'"
  "${run[@]}" udev-rule | cmp - packaging/60-zelvor.rules ||
    fail "$arch: the packaged zelvor prints another udev rule"
  "${run[@]}" completion | cmp - "$root/usr/share/bash-completion/completions/zelvor" ||
    fail "$arch: the packaged bash completion is not what the packaged zelvor prints"
  if "${run[@]}" write examples/blink.hex --port sim </dev/null >"$scratch/write-$arch.out" \
    2>"$scratch/write-$arch.log"; then
    said=$(tr '\r' '\n' <"$scratch/write-$arch.log" | grep -v '^$' | grep -v '%$' | tail -n1)
    [ "$said" = "Program Written Successfully" ] ||
      fail "$arch: the packaged zelvor's write ended with '$said'"
    grep -qx 'Simulated board: 1 handshake(s), 3 code frame(s), 0 EEPROM frame(s) accepted, 0 refused.' \
      "$scratch/write-$arch.out" || { cat "$scratch/write-$arch.out"; fail "$arch: the board's tally"; }
  else
    cat "$scratch/write-$arch.log"
    fail "$arch: the packaged zelvor could not write examples/blink.hex to the simulated board"
  fi

  echo "== lintian for $arch"
  # The tags of the native package's check: errors and warnings fail.
  lintian --fail-on error,warning --display-info --pedantic "$deb" 2>"$scratch/lintian.err" ||
    { grep -v 'root privileges' "$scratch/lintian.err" || true; fail "lintian complains of $deb"; }
  echo "ok: $deb ($(stat -c %s "$deb") bytes, $(dpkg-deb -f "$deb" Installed-Size) KiB installed)"
}

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(arm64 armhf)
for arch in "${architectures[@]}"; do
  case $arch in
    arm64) triple=aarch64-linux-gnu machine=AArch64 emulator=qemu-aarch64 ;;
    armhf) triple=arm-linux-gnueabihf machine=ARM emulator=qemu-arm ;;
    *) echo "unknown architecture '$arch' (arm64 or armhf)"; exit 2 ;;
  esac
  step=$SECONDS
  echo "== build and tests for $arch"
  cmake --preset "$arch"
  cmake --build --preset "$arch"
  ctest --preset "$arch" || fail "the tests of $arch under $emulator"
  check_package "$arch" "$triple" "$machine" "$emulator"
  echo "$arch: $((SECONDS - step)) s"
done
echo "ARM builds, tests and packages: $((SECONDS - started)) s"
exit $failed
