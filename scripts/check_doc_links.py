#!/usr/bin/env python3
# Checks the links of README.md and docs/*.md: every relative link and picture leads to a file of
# the tree, and every "#part" names a heading of the page it leads to (headings become anchors as
# the Markdown viewers of code hosts make them: lower case, punctuation dropped, blanks turned
# into '-', a repeated heading numbered -1, -2 ...). Web addresses are left alone. Prints each
# broken link with its page and line; exits 1 when there is one.
#
#   python3 scripts/check_doc_links.py [ROOT]
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(path):
    """(number, line) of the page's lines outside fenced code blocks."""
    inside = False
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchor(heading):
    text = re.sub(r"`|\*\*|\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    found = set()
    for _, line in prose_lines(path):
        match = HEADING.match(line)
        if not match:
            continue
        base = anchor(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def broken_links(root):
    pages = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    cache = {}
    for page in pages:
        for number, line in prose_lines(page):
            # Inline code is no link.
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"^[a-z]+:", target):
                    continue
                file_part, _, part = target.partition("#")
                dest = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
                where = f"{os.path.relpath(page, root)}:{number}"
                if not os.path.exists(dest):
                    yield f"{where}: {target}: no such file"
                elif part and dest.endswith(".md"):
                    if dest not in cache:
                        cache[dest] = anchors(dest)
                    if part not in cache[dest]:
                        yield f"{where}: {target}: no heading #{part} in {os.path.relpath(dest, root)}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    broken = list(broken_links(root))
    for line in broken:
        print(line)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
