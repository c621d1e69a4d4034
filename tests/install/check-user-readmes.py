#!/usr/bin/env python3
"""Checks that the two READMEs for users say the same: README.user.md, which the Linux packages
install as README.md, and README.txt of the Windows ZIP, which is written for Windows in plain
text beside it, section for section.

    check-user-readmes.py README.user.md docs/windows/README.txt

- The sections are the same and in the same order, but for those that belong to one system.
- Every option, every status and the four records of one are named in the other.
- No build command stands before the last section, which points to the sources: a user who
  installed a package has nothing to build.
- README.txt is ASCII, so that `type` shows it right under any code page.
Exits with status 1 and names every difference.
"""

import re
import sys

# The sections that only one of them has.
ONLY_LINUX = {"Shell completions"}
ONLY_WINDOWS = {"Running it from cmd", "Running it from PowerShell", "Typing at the console",
                "Messages that differ from Linux"}
SOURCES = "The sources"
# What building the program looks like.
BUILD_COMMAND = re.compile(r"\bcmake\b|\bapt-get\b|\bmake\b|\bg\+\+|\./build/|\bctest\b")
RECORDS = ('{"key":"ctrl+s"}', '{"delay_ms":50}', '{"commit":true}')

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def markdown_sections(text):
    """(title, body) of each `## ` section, the text before the first one titled ''."""
    parts = re.split(r"^## +(.+)$", text, flags=re.M)
    return [("", parts[0])] + list(zip(parts[1::2], parts[2::2]))


def text_sections(text):
    """(title, body) of each section of a plain text whose title is underlined with dashes."""
    parts = re.split(r"^(\S[^\n]*)\n-+$", text, flags=re.M)
    return [("", parts[0])] + list(zip(parts[1::2], parts[2::2]))


def section(sections, title):
    return next((body for name, body in sections if name == title), "")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check-user-readmes.py README.user.md README.txt")
    with open(sys.argv[1], encoding="utf-8") as f:
        markdown = f.read()
    with open(sys.argv[2], "rb") as f:
        raw = f.read()
    check(all(byte < 0x80 for byte in raw), "README.txt is ASCII")
    text = raw.decode("ascii", errors="replace").replace("\r\n", "\n")

    md = markdown_sections(markdown)
    txt = text_sections(text)
    md_titles = [title for title, _ in md[1:]]
    txt_titles = [title for title, _ in txt[1:]]
    check([t for t in md_titles if t not in ONLY_LINUX] ==
          [t for t in txt_titles if t not in ONLY_WINDOWS],
          "the same sections in the same order: %s / %s" % (md_titles, txt_titles))
    for titles, name in ((md_titles, "README.user.md"), (txt_titles, "README.txt")):
        check(titles and titles[-1] == SOURCES, "%s ends with \"%s\"" % (name, SOURCES))

    # The options: those of the Markdown table's first column, named in the text's list.
    md_options = section(md, "Options")
    options = set()
    for row in re.findall(r"^\| (`-.*?) \|", md_options, flags=re.M):
        options.update(re.findall(r"`(-[^` ]*)", row))
    txt_options = section(txt, "Options")
    check({"-n", "--line-number", "--check", "--help", "--version"} <= options,
          "README.user.md lists the options: %s" % sorted(options))
    for option in sorted(options):
        check(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), txt_options) is not None,
              "README.txt's options name %s" % option)

    # The statuses, each a row of one and a paragraph of the other.
    md_statuses = re.findall(r"^\| (\d+) \|", section(md, "Statuses"), flags=re.M)
    txt_statuses = re.findall(r"^    (\d+) ", section(txt, "Statuses"), flags=re.M)
    check(md_statuses and md_statuses == txt_statuses,
          "the same statuses: %s / %s" % (md_statuses, txt_statuses))

    for record in RECORDS:
        check(record in section(md, "The records") and record in section(txt, "The records"),
              "both show the record %s" % record)
    check("examples/producer.py" in markdown and "examples\\producer.py" in text,
          "both name the producer, each with its system's path")

    for sections, name in ((md, "README.user.md"), (txt, "README.txt")):
        for title, body in sections:
            if title == SOURCES:
                continue
            found = [line for line in body.splitlines() if BUILD_COMMAND.search(line)]
            check(not found, "%s: no build command under \"%s\"%s" % (
                name, title or "the top", (": " + "; ".join(found)) if found else ""))

    if failures:
        print("%d check(s) failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
