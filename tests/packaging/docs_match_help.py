#!/usr/bin/env python3
"""The manual page and the docs say what the tool's help says, and the help is
made from the tables the tool parses its command line with: each command's
synopsis, the options and which commands take them, the board's faults, and
the exit statuses.

    docs_match_help.py ZELVOR MAN_PAGE DOCS_DIR
"""
import re
import shlex
import subprocess
import sys

zelvor, page_path, docs = sys.argv[1:4]
failures = []


def fail(message):
    failures.append(message)


def help_of(*args):
    return subprocess.run([zelvor, *args, "--help"], check=True, capture_output=True,
                          text=True).stdout


# --- what the help says -----------------------------------------------------

tool_help = help_of()
commands = re.findall(r"^  ([a-z][a-z-]*)  +[a-z]", tool_help, re.M)
if "write" not in commands:
    sys.exit(f"no commands in 'zelvor --help':\n{tool_help}")

OPTION_LINE = re.compile(r"^  (--[a-z-]+(?: [A-Z]+|\[=[A-Z]+\])?)  ")
synopsis = {}     # command: its synopsis, spaces collapsed
takers = {}       # option as the help writes it ("--port PORT"): commands that take it
groups = {}       # option: "options", "board faults" or "pacing"
for command in commands:
    text = help_of(command)
    lines = text.split("\n")
    block = []
    for line in lines[1:]:
        if not line.startswith(("  zelvor", "         ")):
            break
        block.append(line.strip())
    synopsis[command] = " ".join(" ".join(block).split())
    group = None
    for line in lines:
        if re.match(r"^[a-z][a-z ]*(\(.*\))?:$", line):
            group = line.split(" (")[0].rstrip(":")
        match = OPTION_LINE.match(line)
        if match and group in ("options", "board faults", "pacing"):
            takers.setdefault(match[1], set()).add(command)
            groups[match[1]] = group

exit_lines = re.findall(r"^  ([0-9])  (.+)$", tool_help, re.M)
several = re.search(r"^  (With several boards:.*?)\n(?!  )", tool_help, re.M | re.S)
several = " ".join(several[1].split()) if several else ""

# --- the manual page, as a reader sees it -------------------------------------

ESCAPES = {r"\-": "-", r"\(oq": "'", r"\(cq": "'", r"\(lq": '"', r"\(rq": '"', r"\&": "",
           r"\ ": " ", r"\e": "\\"}


def plain(text):
    for escape, char in ESCAPES.items():
        text = text.replace(escape, char)
    return text


def render(lines):
    """roff lines as text: .B and .I join their words with spaces, .BR and the
    like alternate fonts with nothing between; \\c joins the next line on."""
    out = ""
    glue = False
    for line in lines:
        joined = line.endswith("\\c")
        if joined:
            line = line[:-2]
        if line.startswith("."):
            macro, _, rest = line.partition(" ")
            words = shlex.split(rest.replace("\\", "\\\\"), posix=True)
            words = [w.replace("\\\\", "\\") for w in words]
            piece = " ".join(words) if macro in (".B", ".I") else "".join(words)
        else:
            piece = line
        piece = plain(piece)
        out += piece if glue or not out else " " + piece
        glue = joined
    return out.strip()


page = open(page_path, encoding="utf-8").read().split("\n")


def section(name):
    start = page.index(".SH " + name) + 1
    end = next(i for i in range(start, len(page)) if page[i].startswith(".SH "))
    return page[start:end]


# Synopsis: one block per command, ended by .br.
blocks = []
current = []
for line in section("SYNOPSIS"):
    if line == ".br":
        blocks.append(current)
        current = []
    else:
        current.append(line)
blocks.append(current)
page_synopsis = {}
for block in blocks:
    text = render(block)
    match = re.match(r"zelvor ([a-z][a-z-]*)\b", text)
    if match:
        page_synopsis[match[1]] = text
for command in commands:
    if command.startswith("--"):
        continue
    if command not in page_synopsis:
        fail(f"the page's synopsis has no 'zelvor {command}'")
    elif page_synopsis[command] != synopsis[command]:
        fail(f"the page's synopsis of {command} differs from its help:\n"
             f"  page: {page_synopsis[command]}\n  help: {synopsis[command]}")

# Options: an entry (.TP) per option, and the commands it names in brackets.
entries = {}
subsection = "options"
intro = {}
lines = section("OPTIONS")
i = 0
while i < len(lines):
    if lines[i].startswith(".SS "):
        subsection = render([lines[i][4:]]).lower()
        j = i + 1
        body = []
        while j < len(lines) and lines[j] != ".TP":
            body.append(lines[j])
            j += 1
        intro[subsection] = render(body)
    if lines[i] == ".TP":
        head = [lines[i + 1]]
        k = i + 2
        while head[-1].endswith("\\c"):
            head.append(lines[k])
            k += 1
        body = []
        while k < len(lines) and lines[k] != ".TP" and not lines[k].startswith(".S"):
            body.append(lines[k])
            k += 1
        entries[render(head)] = (subsection, render(body))
    i += 1

for option, who in takers.items():
    if option not in entries:
        fail(f"the page has no entry for {option}")
        continue
    where, body = entries[option]
    if where != groups[option]:
        fail(f"the page lists {option} under {where}, the help under {groups[option]}")
    if where == "options":
        named = re.search(r"\(((?:[a-z-]+, )*[a-z-]+)\)\.", body)
        said = set(named[1].split(", ")) if named else set()
        if said != who:
            fail(f"the page says {option} is for {sorted(said)}, the help for {sorted(who)}")
for option in entries:
    if option not in takers:
        fail(f"the page has an entry for {option}, which no command takes")
for group in ("board faults", "pacing"):
    who = set.union(*(c for o, c in takers.items() if groups[o] == group))
    for command in who:
        if not re.search(rf"\b{command}\b", intro.get(group, "")):
            fail(f"the page's {group} do not say that {command} takes them")

# --quiet, whose word decides what a user sees, as the help gives it.
quiet_help = re.search(r"^  --quiet +(.*(?:\n {10,}.*)*)", help_of("write"), re.M)
quiet_help = " ".join(quiet_help[1].split()) if quiet_help else ""
quiet_page = entries.get("--quiet", ("", ""))[1]
# The page says what an option does ("Prints"), the help bids it ("print").
if not re.sub(r"^(\w+?)s\b", r"\1", quiet_page.lower()).startswith(quiet_help.lower()):
    fail(f"the page's --quiet says '{quiet_page}', the help '{quiet_help}'")

# Exit statuses: the same numbers with the same words.
page_exits = []
lines = section("EXIT STATUS")
i = 0
while i < len(lines):
    if lines[i] == ".TP":
        number = render([lines[i + 1]])
        body = []
        k = i + 2
        while k < len(lines) and lines[k] not in (".TP", ".PP"):
            body.append(lines[k])
            k += 1
        page_exits.append((number, render(body)))
        i = k
    else:
        i += 1


def same_words(a, b):
    return a.rstrip(".").lower() == b.rstrip(".").lower()


if [n for n, _ in page_exits] != [n for n, _ in exit_lines]:
    fail(f"the page's exit statuses are {[n for n, _ in page_exits]}, "
         f"the help's {[n for n, _ in exit_lines]}")
for (number, said), (_, meaning) in zip(page_exits, exit_lines):
    if not same_words(said, meaning):
        fail(f"the page says exit {number} is '{said}', the help '{meaning}'")
after = render(lines[lines.index(".PP") + 1:]) if ".PP" in lines else ""
if not same_words(after, several):
    fail(f"the page says of several boards '{after}', the help '{several}'")

# --- the docs -------------------------------------------------------------------

command_line = open(f"{docs}/command-line.md", encoding="utf-8").read()
rows = re.findall(r"^  \| ([0-9]) \| (.*) \|$", command_line, re.M)
if [(n, m.replace("`", "")) for n, m in rows] != exit_lines:
    fail(f"docs/command-line.md's exit table differs from the help:\n  docs: {rows}\n"
         f"  help: {exit_lines}")

faults = open(f"{docs}/faults-and-reliability.md", encoding="utf-8").read()
fault_table = "\n".join(line for line in faults.split("\n") if line.startswith("| `--"))
codes = {n for n, _ in exit_lines}
for line in faults.split("\n"):
    cells = [c.strip() for c in line.split("|")]
    if len(cells) == 9 and cells[1] not in ("case", "---") and cells[4] not in codes:
        fail(f"docs/faults-and-reliability.md gives exit '{cells[4]}' for '{cells[1]}'")
for option, who in takers.items():
    if groups[option] != "board faults":
        continue
    name = option.split(" ")[0]
    if f"`{name}" not in command_line:
        fail(f"docs/command-line.md does not name the board fault {name}")
    if f"`{name}" not in fault_table:
        fail(f"docs/faults-and-reliability.md's table of faults lacks {name}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print(f"ok: {len(page_synopsis)} synopses, {len(takers)} options, {len(exit_lines)} exit "
          "statuses agree with the help")
sys.exit(1 if failures else 0)
