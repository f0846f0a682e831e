#!/usr/bin/env bash
# The two helpers that make a release's Windows files repeatable, on small
# packages made here: repack_zip.py gives two archives of the same files the
# same bytes, whatever their member order, times and owners; msi_summary.py
# gives two MSIs that wixl built from the same source the same bytes, and
# refuses a summary it cannot mend.
#
#   repeatable.sh PACKAGING_DIR PYTHON3 [WIXL]
set -uo pipefail
export LC_ALL=C TZ=UTC
packaging=$(cd "$1" && pwd) python=$2 wixl=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
epoch=1798851600 # 2027-01-02 01:00:00 UTC

echo "== repack_zip.py"
# Two archives of the same files, as two builders' CPack would make them:
# other order, other times, other owners in the Unix extra field.
"$python" - <<'PY'
import struct, zipfile
files = [("zelvor.exe", b"MZ program" * 50, 0o755), ("docs/ide.md", b"# IDE\n" * 40, 0o644),
         ("README.md", b"# Zelvor\n" * 30, 0o644)]
for name, order, when, uid in (("one.zip", files, (2027, 1, 2, 3, 4, 6), 0),
                               ("two.zip", files[::-1], (2026, 5, 6, 7, 8, 10), 1000)):
    with zipfile.ZipFile(name, "w") as archive:
        for path, data, mode in order:
            info = zipfile.ZipInfo(path, date_time=when)
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            info.extra = struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, uid, 4, uid)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
PY
cmp -s one.zip two.zip && fail "the two archives were the same before repacking"
for archive in one.zip two.zip; do
  "$python" "$packaging/repack_zip.py" "$archive" "$epoch" || fail "repack_zip.py $archive failed"
done
if cmp -s one.zip two.zip; then
  echo "ok: two archives of the same files are the same bytes"
else
  fail "the repacked archives differ"
fi
listing=$(unzip -Z -l one.zip | awk 'NR > 1 && $1 ~ /^[-d]/ {print $1, $NF}')
expected='-rw-r--r-- README.md
-rw-r--r-- docs/ide.md
-rwxr-xr-x zelvor.exe'
[ "$listing" = "$expected" ] || fail "the repacked members and modes: $listing"
unzip -p one.zip zelvor.exe | cmp -s - <("$python" -c 'import sys; sys.stdout.buffer.write(b"MZ program" * 50)') ||
  fail "the program's bytes changed"
times=$(unzip -Z -T one.zip | awk '$1 ~ /^-/ {print $7}' | sort -u)
[ "$times" = 20270102.010000 ] || fail "the members' times: $times"
unzip -Z -v one.zip | grep -q 'Unix UID/GID' && fail "an owner is left in the repacked archive"
"$python" "$packaging/repack_zip.py" one.zip yesterday 2>/dev/null && fail "repack_zip.py took 'yesterday' as a time"

echo "== msi_summary.py"
if [ -z "$wixl" ]; then
  echo "wixl not found: the MSI's summary is not checked"
  exit $failed
fi
code='{0A1B2C3D-4E5F-5A6B-8C7D-9E0F1A2B3C4D}'
printf 'a file to install\n' >a.txt
touch -d @$epoch a.txt
cat >t.wxs <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="6F1C4B52-7D0A-4C55-9B8E-2A3F0D6C1E47" Name="T" Language="1033" Version="1.0.0"
           Manufacturer="Z" UpgradeCode="0C4B0E8E-2C8F-4C3B-9C5A-6F1D2E3A4B5C">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="t.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="D" Name="T">
          <Component Id="C" Guid="*" Win64="yes"><File Id="F" Source="a.txt" KeyPath="yes"/></Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C"/></Feature>
  </Product>
</Wix>
WXS
for msi in one.msi two.msi; do
  "$wixl" --arch x64 -o "$msi" t.wxs || fail "wixl made no $msi"
done
# wixl's package codes are random, so the two differ until both are mended.
cmp -s one.msi two.msi && fail "wixl made the same MSI twice before mending"
for msi in one.msi two.msi; do
  "$python" "$packaging/msi_summary.py" "$msi" "$code" "$epoch" || fail "msi_summary.py $msi failed"
done
if cmp -s one.msi two.msi; then
  echo "ok: two MSIs of the same source are the same bytes"
else
  fail "the mended MSIs differ"
fi
summary=$(msiinfo suminfo one.msi) || fail "msiinfo cannot read the mended MSI"
grep -qxF "Revision number (UUID): $code" <<<"$summary" || fail "the package code: $summary"
grep -qx 'Created: Sat Jan  2 01:00:00 2027' <<<"$summary" || fail "the creation time: $summary"
grep -qx 'Last saved: Sat Jan  2 01:00:00 2027' <<<"$summary" || fail "the last-saved time: $summary"
msiinfo export one.msi File | grep -q 'a.txt' || fail "the mended MSI's File table is unreadable"
# A summary without dates, and a file that is no MSI, are refused unchanged.
msibuild bare.msi -s "Installation Database" Z "x64;1033" "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"
cp bare.msi bare.before
"$python" "$packaging/msi_summary.py" bare.msi "$code" "$epoch" 2>/dev/null && fail "a summary without dates was taken"
cmp -s bare.msi bare.before || fail "a refused MSI was changed"
"$python" "$packaging/msi_summary.py" a.txt "$code" "$epoch" 2>/dev/null && fail "a text file was taken for an MSI"
"$python" "$packaging/msi_summary.py" one.msi "not-a-code" "$epoch" 2>/dev/null && fail "'not-a-code' was taken"
exit $failed
