#!/usr/bin/env python3
"""Checks that every link of the given documents leads somewhere, as a reader would follow it.

    check-links.py DOCUMENT...

In a Markdown document, every inline link and image, `[text](target)` and `![text](target)`,
must name a file or folder that exists relative to the document, and a `#fragment`, alone or
after a Markdown file, a heading of that file (as a Markdown viewer makes its anchors: lower
case, punctuation dropped, spaces as hyphens). In a plain-text document (.txt), the paths it
names with backslashes, as a Windows reader types them (`docs\\protocol.md`, `examples\\`), must
exist. Links with a scheme (https:, mailto:) are not followed: nothing here may reach the
network. Exits with status 1 and names every dead link.
"""

import os
import re
import sys

# An inline link or image; the target ends at the first space (a title may follow) or `)`.
MARKDOWN_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
# A relative Windows path: at least one folder and a backslash, then a file name or nothing.
WINDOWS_PATH = re.compile(r"(?<![\w\\.$%])((?:[A-Za-z0-9_][A-Za-z0-9_.-]*\\)+[A-Za-z0-9_.-]*)")


def prose_lines(text):
    """The lines of a Markdown text outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield line


def anchors(path):
    """The anchors that the headings of a Markdown file get, repeated ones numbered."""
    seen = {}
    result = set()
    with open(path, encoding="utf-8") as f:
        for line in prose_lines(f.read()):
            match = HEADING.match(line)
            if not match:
                continue
            title = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", match.group(2))
            slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


def strip_code_spans(line):
    return re.sub(r"(`+).*?\1", "", line)


def markdown_links(document, text):
    """(target, path, fragment) for every inline link and image of a Markdown text that has no
    scheme; a link's text may run over several lines."""
    prose = "\n".join(strip_code_spans(line) for line in prose_lines(text))
    for target in MARKDOWN_LINK.findall(prose):
        if not SCHEME.match(target):
            path, _, fragment = target.partition("#")
            yield target, os.path.join(os.path.dirname(document), path) if path else document, \
                fragment


def windows_paths(document, text):
    """(target, path, no fragment) for every relative Windows path that a plain text names."""
    for target in WINDOWS_PATH.findall(text):
        yield target, os.path.join(os.path.dirname(document),
                                   *target.rstrip("\\").split("\\")), ""


def check(document):
    """The number of links of a document, and a description of each dead one."""
    with open(document, encoding="utf-8") as f:
        text = f.read()
    find = windows_paths if document.endswith(".txt") else markdown_links
    links = list(find(document, text))
    failures = []
    for target, path, fragment in links:
        path = os.path.normpath(path)
        if not os.path.exists(path):
            failures.append("%s: %s: no such file or folder" % (document, target))
        elif fragment and path.endswith(".md") and fragment not in anchors(path):
            failures.append("%s: %s: no heading with this anchor in %s" % (
                document, target, path))
    return len(links), failures


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: check-links.py DOCUMENT...")
    failures = []
    for document in sys.argv[1:]:
        checked, found = check(document)
        failures.extend(found)
        print("%s: %d links, %d dead" % (document, checked, len(found)))
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
