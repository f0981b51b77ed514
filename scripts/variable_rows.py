"""Shared by the scripts that write regions of model/data/variables.tsv: the form of a row
and the command line (print the rows, or --write them between the region's two marker
lines)."""
import sys


def row(kind, name, description="", start="0", datatype="Real", target="", sign="",
        minimum="0", maximum="0"):
    """One row of the variable file: no pin, nominal not set, written by a statement; min and
    max not set unless given."""
    return "\t".join([kind, name, description, start, minimum, maximum, "0", datatype, target,
                      sign, "", "statement"])


def run(argv, lines, begin, end, after=None):
    """Prints the lines, or with --write FILE puts them between the marker lines begin and
    end of FILE. Where the markers are missing they go right after the line after (if
    given); otherwise that is an error."""
    script = argv[0].rsplit("/", 1)[-1]
    if len(argv) == 1:
        sys.stdout.write("".join(line + "\n" for line in lines))
        return 0
    if len(argv) != 3 or argv[1] != "--write":
        print(f"usage: {script} [--write VARIABLES.tsv]", file=sys.stderr)
        return 2
    path = argv[2]
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    if begin not in text and after is not None and after in text:
        at = text.index(after) + 1
        text[at:at] = [begin, end]
    if begin not in text or end not in text:
        print(f"{path}: the marker lines are missing", file=sys.stderr)
        return 1
    first = text.index(begin)
    last = text.index(end)
    text[first + 1:last] = lines
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(text))
    return 0
