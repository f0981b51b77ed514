#!/usr/bin/python3
"""Checks the links of the manual, README.md and the guide's pages docs/*.md.

Every relative link ([text](target), outside code) must lead to a file that exists, and
every "#anchor" (alone, or after a path to a Markdown file) to a heading of that file, its
anchor formed by GitHub's rule: lower case, blanks to "-", punctuation other than "-" and
"_" dropped, a repeated heading numbered "-1", "-2", ... README.md must link every page of
docs/, and must name no system call, open flag or inode (the guide's pages name them only
where they quote a message a user sees).

SOURCE_DIR is the repository, or any tree with a README.md and a docs/ beside it (the small
manuals of manual_links_fixture_test.py).

Usage: manual_links_test.py SOURCE_DIR
Exit code 0 when every check holds, 1 otherwise (each fault listed on its own line).
"""
import glob
import os
import re
import sys

# Words of the system's interface that a user of the program never needs on the front page.
SYSTEM_WORDS = re.compile(
    r"\b(O_[A-Z]+|AT_[A-Z_]+|RENAME_[A-Z]+|fdatasync|fsync|linkat|renameat2?|ftruncate|"
    r"fallocate|lstat|fstat|fstatfs|openat|unlinkat|fchown|fchmod|flock|dlopen|[Ii]nodes?)\b")

LINK = re.compile(r"\[([^\]]*)\]\(([^()\s]+)\)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.DOTALL)
HEADING = re.compile(r"^(#{1,6}) +(.*?)[ #]*$")


def prose_lines(text):
    """The lines of a Markdown text with its code blocks (fenced, or indented by four blanks
    after a blank line) blanked out, so that line numbers stay."""
    lines = text.split("\n")
    out = []
    fenced = False
    indented = False
    previous_blank = True
    for line in lines:
        stripped = line.lstrip(" ")
        if stripped.startswith("```"):
            fenced = not fenced
            out.append("")
            previous_blank = False
            continue
        if fenced:
            out.append("")
            continue
        if line.startswith("    ") and (previous_blank or indented):
            indented = True
            out.append("")
            continue
        if line.strip():
            indented = False
        previous_blank = not line.strip()
        out.append(line)
    return out


def anchor_of(title):
    """GitHub's anchor of a heading's text."""
    title = CODE_SPAN.sub(lambda m: m.group(2), title)
    kept = "".join(c for c in title.lower() if c.isalnum() or c in " -_")
    return kept.replace(" ", "-")


def anchors(path):
    """The anchors of every heading of a Markdown file."""
    seen = {}
    result = set()
    for line in prose_lines(open(path, encoding="utf-8").read()):
        match = HEADING.match(line)
        if not match:
            continue
        base = anchor_of(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else "%s-%d" % (base, count))
    return result


def links(path):
    """(line number, target) of every inline link of a Markdown file outside code."""
    text = "\n".join(prose_lines(open(path, encoding="utf-8").read()))
    # Code spans hide what looks like links; their line ends are kept for the numbers.
    text = CODE_SPAN.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return [(text.count("\n", 0, m.start()) + 1, m.group(2)) for m in LINK.finditer(text)]


def check(source):
    faults = []
    readme = os.path.join(source, "README.md")
    if not os.path.isfile(readme):
        return 0, ["README.md: no such file in %s" % source]
    pages = sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    if not pages:
        faults.append("docs/: no page of the guide")
    heading_anchors = {}
    linked_from_readme = set()
    count = 0
    for page in [readme] + pages:
        name = os.path.relpath(page, source)
        for number, target in links(page):
            count += 1
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue   # a URL: not checked here
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = "%s:%d: link to %s" % (name, number, target)
            if not os.path.exists(resolved):
                faults.append("%s: no file %s" % (where, os.path.relpath(resolved, source)))
                continue
            if page == readme:
                linked_from_readme.add(resolved)
            if not anchor:
                continue
            if not resolved.endswith(".md"):
                faults.append("%s: an anchor in a file that is no Markdown page" % where)
                continue
            if resolved not in heading_anchors:
                heading_anchors[resolved] = anchors(resolved)
            if anchor not in heading_anchors[resolved]:
                faults.append('%s: no heading "#%s" in %s'
                              % (where, anchor, os.path.relpath(resolved, source)))
    for page in pages:
        if os.path.normpath(page) not in linked_from_readme:
            faults.append("README.md: no link to %s" % os.path.relpath(page, source))
    for number, line in enumerate(open(readme, encoding="utf-8").read().split("\n"), 1):
        for word in SYSTEM_WORDS.findall(line):
            faults.append('README.md:%d: names "%s"' % (number, word))
    return count, faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split("\n")[-2], file=sys.stderr)
        return 2
    count, faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    print("%d links in README.md and docs/*.md, %d faults" % (count, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
