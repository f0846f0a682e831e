#!/usr/bin/env python3
"""'zelvor udev-rule' prints the packaged rule file byte for byte, and that file
is a well-formed udev rules file: every line blank, a comment, or a rule made
of KEY op "value" pairs whose keys, operators and substitutions udev knows.
With udevadm verify at hand, udev checks the file as well."""
import re
import shutil
import subprocess
import sys

zelvor, rules_path = sys.argv[1], sys.argv[2]
failures = []

with open(rules_path, "rb") as f:
    packaged = f.read()
printed = subprocess.run([zelvor, "udev-rule"], capture_output=True, check=True).stdout
if printed != packaged:
    failures.append("'zelvor udev-rule' differs from %s" % rules_path)

MATCH = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER",
         "DRIVERS", "ATTRS", "TAGS", "TEST", "PROGRAM", "RESULT", "CONST"}
ASSIGN = {"OWNER", "GROUP", "MODE", "SECLABEL", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS"}
BOTH = {"ATTR", "SYSCTL", "ENV", "TAG", "NAME", "SYMLINK"}
NEEDS_ATTRIBUTE = {"ATTR", "ATTRS", "SYSCTL", "ENV", "IMPORT", "SECLABEL", "CONST"}
PAIR = re.compile(r'\s*([A-Z]+)(?:\{([^{}"]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*(,|$)')
# udev's own substitutions; anything else after % or $ is a mistake (a shell
# variable, say, that udev would try to expand).
SUBSTITUTION = re.compile(
    r"%[knpbMmcPNrSE%]|%[sc]\{[^}]+\}|%E\{[^}]+\}|\$\$|"
    r"\$(?:kernel|number|devpath|id|driver|major|minor|result|parent|name|links|root|sys|devnode)\b|"
    r"\$(?:attr|env)\{[^}]+\}|\$result\{[^}]+\}")

for number, line in enumerate(packaged.decode("utf-8").split("\n"), 1):
    where = "line %d" % number
    if not line.strip() or line.lstrip().startswith("#"):
        continue
    if line.endswith("\\"):
        failures.append(where + ": continued line")
        continue
    position, assigns, parsed = 0, 0, True
    while position < len(line):
        pair = PAIR.match(line, position)
        if not pair:
            failures.append("%s: not KEY op \"value\" at column %d" % (where, position + 1))
            parsed = False
            break
        key, attribute, op, value, _ = pair.groups()
        is_match = op in ("==", "!=")
        if key not in MATCH | ASSIGN | BOTH:
            failures.append("%s: unknown key %s" % (where, key))
        elif is_match and key in ASSIGN or not is_match and key in MATCH:
            failures.append("%s: %s does not take %s" % (where, key, op))
        if key in NEEDS_ATTRIBUTE and not attribute:
            failures.append("%s: %s needs {name}" % (where, key))
        if key == "RUN" and attribute not in (None, "program", "builtin"):
            failures.append("%s: RUN{%s}" % (where, attribute))
        if not is_match:
            assigns += 1
            rest = SUBSTITUTION.sub("", value)
            if "%" in rest or "$" in rest:
                failures.append("%s: %s has a substitution udev does not know: %s" % (where, key, value))
        if value.count("'") % 2:
            failures.append("%s: unbalanced single quotes in %s" % (where, key))
        position = pair.end()
    if parsed and assigns == 0:
        failures.append(where + ": a rule that assigns nothing")

udevadm = shutil.which("udevadm")
if udevadm and subprocess.run([udevadm, "verify", "--help"], capture_output=True).returncode == 0:
    verified = subprocess.run([udevadm, "verify", rules_path], capture_output=True, text=True)
    if verified.returncode != 0:
        failures.append("udevadm verify: " + verified.stdout + verified.stderr)

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
