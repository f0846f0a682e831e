#!/usr/bin/env bash
# Checks scripts/release.sh on the checked-out commit: the version it takes
# from the tags, past a tag and without any; two runs in clones at
# different paths, one after the other, make files with the same SHA-256
# (diffoscope shows where two disagree); a third run, with a throwaway key
# and certificate, signs the Windows programs and the MSI so that
# osslsigncode verifies each against the certificate, and leaves the key in
# no file it made. The third run reuses the second's build trees: only the
# signing and the packages are new. lintian checks the release's .debs.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
here=$(pwd)

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
for tool in git dpkg openssl osslsigncode unzip msiextract; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "note: the work tree has changes; the release is of commit ${commit:0:12} without them"

# clone DIR: this commit, checked out in DIR.
clone() {
  git clone --quiet --no-checkout "$here" "$1"
  git -C "$1" checkout --quiet --detach "$commit"
}
first=$scratch/a/zelvor
second=$scratch/somewhere/else/entirely/zelvor-bootloader
clone "$first"
clone "$second"

# release CLONE OUT LOG [VARIABLE=VALUE...]
release() {
  local clone=$1 out=$2 log=$3
  shift 3
  local started=$SECONDS
  if env "$@" bash "$clone/scripts/release.sh" "$out" >"$log" 2>&1; then
    echo "release in $clone: $((SECONDS - started)) s"
  else
    cat "$log"
    echo "FAIL: release.sh in $clone"
    exit 1
  fi
}

echo "== the version"
# A clone of its own, whose tags the check sets: none, v1.2.3 on this
# commit, then commits past it, then v1.2.4 on the last.
tagged=$scratch/tagged
clone "$tagged"
git -C "$tagged" tag -l | xargs -r git -C "$tagged" tag -d >/dev/null
# says EXPECTED: what release.sh --version prints in that clone.
says() {
  local said
  said=$(bash "$tagged/scripts/release.sh" --version 2>&1) || said="(failed) $said"
  if [ "$said" = "$1" ]; then
    echo "ok: version $said"
  else
    fail "release.sh --version says '$said', expected '$1'"
  fi
}
# commit_at EPOCH: an empty commit of that time.
commit_at() {
  GIT_COMMITTER_DATE="@$1 +0000" GIT_AUTHOR_DATE="@$1 +0000" git -C "$tagged" \
    -c user.name=Check -c user.email=check@zelvor-bootloader.org commit --quiet --allow-empty -m "$1"
  git -C "$tagged" rev-parse --short=7 HEAD
}
# stamp EPOCH: the commit time as a version suffix gives it.
stamp() { date -u -d "@$1" +%Y%m%d.%H%M%S; }
project=$(sed -n 's/^set(zelvor_numbers \([0-9.]*\))$/\1/p' "$tagged/CMakeLists.txt")
here_time=$(git -C "$tagged" log -1 --format=%ct)
says "$project+git$(stamp "$here_time").${commit:0:7}"
git -C "$tagged" tag v1.2.3
says 1.2.3
one_time=$((here_time + 3600))
one=$(commit_at "$one_time")
says "1.2.3+git$(stamp "$one_time").$one"
two_time=$((one_time + 86400 + 61))
two=$(commit_at "$two_time")
says "1.2.3+git$(stamp "$two_time").$two"
# Debian orders them as they were made, and the next release after them.
order=(1.2.3 "1.2.3+git$(stamp "$one_time").$one" "1.2.3+git$(stamp "$two_time").$two" 1.2.4)
for i in 0 1 2; do
  dpkg --compare-versions "${order[i]}" lt "${order[i + 1]}" || fail "${order[i]} does not sort before ${order[i + 1]}"
done
git -C "$tagged" tag v1.2.4
says 1.2.4
git -C "$tagged" tag -d v1.2.4 >/dev/null
git -C "$tagged" tag v1.3
says "(failed) release: tag v1.3 is not vX.Y.Z"

echo "== two unsigned releases"
release "$first" "$scratch/out-a" "$scratch/a.log" TZ=UTC
# Another path, another time, another zone and locale, a tighter umask.
(umask 077 && release "$second" "$scratch/out-b" "$scratch/b.log" TZ=Pacific/Auckland LANG=C.UTF-8)
cat "$scratch/b.log"
unsigned=$(grep -c '^release: unsigned' "$scratch/b.log" || true)
[ "$unsigned" = 1 ] || fail "an unsigned release says so in $unsigned lines, not one"
(cd "$scratch/out-a" && sha256sum -c --quiet SHA256SUMS) || fail "the first release's SHA256SUMS do not hold"
made=$(cd "$scratch/out-a" && ls | paste -sd ' ')
for pattern in 'zelvor_*_amd64.deb' 'zelvor-bootloader_*_amd64.deb' 'zelvor_*_arm64.deb' \
  'zelvor_*_armhf.deb' 'zelvor-*-win64.zip' 'zelvor-*-win64.msi' SHA256SUMS; do
  compgen -G "$scratch/out-a/$pattern" >/dev/null || fail "the release holds no $pattern ($made)"
done
if cmp -s "$scratch/out-a/SHA256SUMS" "$scratch/out-b/SHA256SUMS"; then
  echo "ok: two releases are byte for byte the same"
  cat "$scratch/out-a/SHA256SUMS"
else
  fail "two releases of ${commit:0:12} differ"
  diff "$scratch/out-a/SHA256SUMS" "$scratch/out-b/SHA256SUMS" || true
  for file in "$scratch"/out-a/*; do
    name=$(basename "$file")
    cmp -s "$file" "$scratch/out-b/$name" && continue
    if command -v diffoscope >/dev/null; then
      diffoscope --text - --max-text-report-size 200000 "$file" "$scratch/out-b/$name" || true
    fi
  done
fi

# The release's own version (past a tag, with its suffix) is one Debian takes.
if command -v lintian >/dev/null; then
  for deb in "$scratch"/out-a/*.deb; do
    lintian --fail-on error,warning "$deb" 2>/dev/null >"$scratch/lintian.log" ||
      { cat "$scratch/lintian.log"; fail "lintian complains of $(basename "$deb")"; }
  done
fi

echo "== a signed release"
keys=$scratch/keys
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Zelvor throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
release "$second" "$scratch/out-signed" "$scratch/signed.log" ZELVOR_RELEASE_REUSE=1 \
  ZELVOR_SIGNING_KEY="$keys/key.pem" ZELVOR_SIGNING_CERT="$keys/cert.pem"
grep -q '^release: unsigned' "$scratch/signed.log" && fail "a signed release says it is unsigned"
(cd "$scratch/out-signed" && sha256sum -c --quiet SHA256SUMS) || fail "the signed release's SHA256SUMS do not hold"

# verify FILE: osslsigncode accepts FILE's signature against the certificate.
verify() {
  if osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$scratch/verify.log" 2>&1 &&
    grep -q '^Signature verification: ok' "$scratch/verify.log"; then
    echo "ok: $(basename "$1") is signed"
  else
    cat "$scratch/verify.log"
    fail "$(basename "$1") is not signed with the certificate"
  fi
}
msi=$(ls "$scratch"/out-signed/zelvor-*-win64.msi)
zip=$(ls "$scratch"/out-signed/zelvor-*-win64.zip)
verify "$msi"
# The programs in the .zip and the very same ones in the MSI.
mkdir -p "$scratch/zip" "$scratch/msi"
unzip -q "$zip" zelvor.exe ZelvorBootloader.exe -d "$scratch/zip"
(cd "$scratch/msi" && msiextract "$msi" >/dev/null)
for exe in zelvor.exe ZelvorBootloader.exe; do
  verify "$scratch/zip/$exe"
  in_msi=$(find "$scratch/msi" -name "$exe" | head -n1)
  if [ -z "$in_msi" ]; then
    fail "the MSI holds no $exe"
  else
    cmp -s "$in_msi" "$scratch/zip/$exe" || fail "the MSI's $exe is not the .zip's"
  fi
done
# The Debian packages are not signed and stay as they were.
for deb in "$scratch"/out-a/*.deb; do
  cmp -s "$deb" "$scratch/out-signed/$(basename "$deb")" || fail "signing changed $(basename "$deb")"
done

# The key's own lines are nowhere in what the releases made or logged, nor
# in the clone; its path is in no log.
secret=$(sed -n '2p' "$keys/key.pem")
if grep -rlF -- "$secret" "$scratch/out-signed" "$second" "$scratch/signed.log" 2>/dev/null; then
  fail "the signing key was copied"
fi
if grep -rlF -- "$keys/key.pem" "$second/build-release" "$scratch/signed.log" 2>/dev/null; then
  fail "a log names the signing key"
fi
exit $failed
