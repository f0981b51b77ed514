#!/usr/bin/python3
"""Runs the manual's link checker (manual_links_test.py) on small manuals made for it: a
clean one must pass, and each one that carries a single fault (a link to no file, an anchor
that no heading has, a page of docs/ that README.md does not link, a system call named in
README.md) must fail with exit code 1 and that fault's line.

Usage: manual_links_fixture_test.py CHECKER
Exit code 0 when every case holds, 1 otherwise (each failed case listed).
"""
import os
import subprocess
import sys
import tempfile

# The clean manual: each page linked from README.md, anchors of headings with code spans,
# punctuation and a repeated title (GitHub numbers the second "-1"), a link in a code block
# and one in a code span (neither read), a URL (not checked), a link into a directory of
# the tree, and a guide page that names system calls (only README.md may not).
CLEAN = {
    "README.md": (
        "# A program\n"
        "\n"
        "See [the guide](docs/guide.md), [its limits](docs/guide.md#limits-and-waits-o_excl),\n"
        "[the second notes](docs/guide.md#notes-1), [the other page](docs/other.md) and\n"
        "[the site](https://example.org/x.md#nowhere).\n"
        "\n"
        "    [not a link](docs/missing.md)\n"
        "\n"
        "A span `[not a link](docs/missing.md)` and [the models](models/).\n"
        "\n"
        "## Exit codes\n"),
    "docs/guide.md": (
        "# The guide\n"
        "\n"
        "## Limits and waits: `O_EXCL`\n"
        "\n"
        "The run calls fsync and renameat2; back to [the codes](../README.md#exit-codes).\n"
        "\n"
        "## Notes\n"
        "\n"
        "## Notes\n"
        "\n"
        "```\n"
        "[not a link](nowhere.md#none)\n"
        "```\n"),
    "docs/other.md": "# Other\n\n[Above](#other), [the notes](guide.md#notes).\n",
    "models/model.txt": "a file\n",
}

# Each case: what it changes in the clean manual (a file's new text, None to leave it
# out) and the fault line the checker must print.
CASES = [
    ("a link to no file",
     {"docs/other.md": "# Other\n\nSee [a page](gone.md).\n"},
     "docs/other.md:3: link to gone.md: no file docs/gone.md"),
    ("an anchor no heading has",
     {"docs/other.md": "# Other\n\nSee [the notes](guide.md#note).\n"},
     'docs/other.md:3: link to guide.md#note: no heading "#note" in docs/guide.md'),
    ("an anchor of a page's own with no heading",
     {"docs/other.md": "# Other\n\n[Up](#top)\n"},
     'docs/other.md:3: link to #top: no heading "#top" in docs/other.md'),
    ("a page README.md does not link",
     {"docs/third.md": "# Third\n\n[The guide](guide.md)\n"},
     "README.md: no link to docs/third.md"),
    ("a system call named in README.md",
     {"README.md": CLEAN["README.md"] + "\nThe result is flushed with fdatasync.\n"},
     'README.md:13: names "fdatasync"'),
    ("an open flag named in README.md",
     {"README.md": CLEAN["README.md"] + "\nOpened with O_NOFOLLOW.\n"},
     'README.md:13: names "O_NOFOLLOW"'),
]


def make_manual(root, changes):
    files = dict(CLEAN)
    files.update(changes)
    for name, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(checker, root):
    done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines(), done.stderr


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split("\n")[-2], file=sys.stderr)
        return 2
    checker = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory() as scratch:
        clean = os.path.join(scratch, "clean")
        make_manual(clean, {})
        code, lines, errors = run_checker(checker, clean)
        if code != 0 or not lines or not lines[-1].endswith(" 0 faults"):
            failed.append("the clean manual: exit code %d\n%s%s"
                          % (code, "\n".join(lines), errors))
        for number, (name, changes, fault) in enumerate(CASES):
            root = os.path.join(scratch, "case%d" % number)
            make_manual(root, changes)
            code, lines, errors = run_checker(checker, root)
            if code != 1 or lines[:-1] != [fault]:
                failed.append("%s: exit code %d, expected 1 and the one line\n  %s\n"
                              "printed:\n%s%s" % (name, code, fault, "\n".join(lines), errors))
    for failure in failed:
        print(failure)
    print("%d of %d manuals checked as expected" % (len(CASES) + 1 - len(failed), len(CASES) + 1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
