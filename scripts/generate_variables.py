#!/usr/bin/python3
"""Compiles the built-in model's variable data file into its variable table.

    generate_variables.py VARIABLES.tsv OUTPUT_DIRECTORY

reads the data file (model/data/variables.tsv, columns described in its header) and
writes OUTPUT_DIRECTORY/builtin_variables.h and builtin_variables.cpp:

- the VariableEntry array, parameters first, then states, state derivatives, auxiliary
  variables in the order of their W elements, aliases;
- the element of every variable in its vector as a named constant (namespace slot), and
  for every family with one varying index an array indexed by that index;
- the pinned auxiliary variables with their pins and the elements given, for the
  start-up pin check.

W layout: a pinned row takes its element; the other rows fill the free elements in file
order. While there are fewer auxiliary rows than the highest pin + 1, the rows whose
pin lies beyond the table take the elements left free after them, in pin order
("pending" pins); every other pin holds.

The data are checked first: known types and data types, unique names, derivatives
in the order of their states (each named as its state with der() around the last
component), pins unique and not negative, alias targets present and no aliases
themselves, alias signs 1 or -1. A fault prints "variables.tsv:LINE: ..." and exits 1
without writing anything.
"""
import os
import re
import sys

COLUMNS = ["type", "name", "description", "start", "min", "max", "nominal", "datatype",
           "alias_target", "alias_sign", "pin", "writer"]
TYPE_CODES = {"parameter": 1, "state": 2, "derivative": 3, "auxiliary": 6, "alias": 7}
# Category of an alias target (as defineAlias takes it), by the target's type.
ALIAS_CATEGORIES = {"state": 1, "auxiliary": 5, "derivative": 6, "parameter": 7}
DATA_TYPES = {"Real": 0, "Boolean": 1, "Integer": 2}
WRITERS = ("constant", "statement")
CONSTANT_BIT = 0x20
KIND_SHIFT = 3
ATTRIBUTE_SHIFT = 6
TYPE_ORDER = ["parameter", "state", "derivative", "auxiliary", "alias"]


class DataError(Exception):
    pass


def fail(line, text):
    raise DataError(f"variables.tsv:{line}: {text}")


def read_rows(path):
    return read_table(path, COLUMNS, "variables.tsv")


def read_table(path, columns, label):
    """The rows of a tab-separated data file under a header naming the columns: dicts by
    column, with "line" their line number. Comment lines (#) and blank lines are passed
    over. A fault raises DataError("LABEL:LINE: ...")."""
    def refuse(line, text):
        raise DataError(f"{label}:{line}: {text}")

    rows = []
    header_seen = False
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, start=1):
            text = raw.rstrip("\n")
            if text.startswith("#") or not text.strip():
                continue
            fields = text.split("\t")
            if not header_seen:
                if fields != columns:
                    refuse(number, "the header must name the columns " + " ".join(columns))
                header_seen = True
                continue
            if len(fields) != len(columns):
                refuse(number, f"{len(fields)} columns, expected {len(columns)}")
            row = dict(zip(columns, fields))
            row["line"] = number
            rows.append(row)
    if not header_seen:
        refuse(0, "no header line")
    return rows


def number(row, column):
    try:
        value = float(row[column])
    except ValueError:
        fail(row["line"], f"{column} \"{row[column]}\" is not a number")
    if value != value or value in (float("inf"), float("-inf")):
        fail(row["line"], f"{column} \"{row[column]}\" is not finite")
    return value


def derivative_name(state):
    """The name of a state's derivative: der() around the last component."""
    cut = state.rfind(".")
    return f"{state[:cut + 1]}der({state[cut + 1:]})"


def check_rows(rows):
    names = {}
    for row in rows:
        line = row["line"]
        if row["type"] not in TYPE_CODES:
            fail(line, f"unknown type \"{row['type']}\"")
        if not row["name"] or any(c in row["name"] for c in " \"\\"):
            fail(line, f"bad name \"{row['name']}\"")
        if row["name"] in names:
            fail(line, f"duplicate name \"{row['name']}\" (first on line {names[row['name']]})")
        names[row["name"]] = line
        if row["datatype"] not in DATA_TYPES:
            fail(line, f"unknown data type \"{row['datatype']}\"")
        if row["writer"] not in WRITERS:
            fail(line, f"writer must be constant or statement, not \"{row['writer']}\"")
        for column in ("start", "min", "max", "nominal"):
            row[column + "_value"] = number(row, column)
        if row["pin"]:
            if row["type"] != "auxiliary":
                fail(line, "only auxiliary variables are pinned")
            if not re.fullmatch(r"[0-9]+", row["pin"]):
                fail(line, f"pin \"{row['pin']}\" is not an element number")
        is_alias = row["type"] == "alias"
        if is_alias != bool(row["alias_target"]) or is_alias != bool(row["alias_sign"]):
            fail(line, "an alias, and only an alias, names a target and a sign")
        if is_alias and row["alias_sign"] not in ("1", "-1"):
            fail(line, f"alias sign must be 1 or -1, not \"{row['alias_sign']}\"")
    by_name = {row["name"]: row for row in rows}
    for row in rows:
        if row["type"] != "alias":
            continue
        target = by_name.get(row["alias_target"])
        if target is None:
            fail(row["line"], f"alias target \"{row['alias_target']}\" is not in the table")
        if target["type"] == "alias":
            fail(row["line"], f"alias target \"{row['alias_target']}\" is an alias itself")
    states = [r for r in rows if r["type"] == "state"]
    derivatives = [r for r in rows if r["type"] == "derivative"]
    if len(states) != len(derivatives):
        fail(0, f"{len(states)} states but {len(derivatives)} derivatives")
    for state, derivative in zip(states, derivatives):
        if derivative["name"] != derivative_name(state["name"]):
            fail(derivative["line"], f"derivative \"{derivative['name']}\" is not that of "
                 f"state \"{state['name']}\" at the same position")
    pins = {}
    for row in rows:
        if row["pin"]:
            pin = int(row["pin"])
            if pin in pins:
                fail(row["line"], f"pin {pin} taken twice (first on line {pins[pin]})")
            pins[pin] = row["line"]


def lay_out(rows):
    """Gives every row its element: DP, X/F, W, or its target's for an alias."""
    for kind in ("parameter", "state", "derivative"):
        for element, row in enumerate(r for r in rows if r["type"] == kind):
            row["element"] = element
    aux = [r for r in rows if r["type"] == "auxiliary"]
    count = len(aux)
    taken = [None] * count
    pending = []
    for row in aux:
        if row["pin"]:
            pin = int(row["pin"])
            if pin < count:
                taken[pin] = row
            else:
                pending.append(row)
    free = (e for e in range(count) if taken[e] is None)
    for row in aux:
        if not row["pin"]:
            taken[next(free)] = row
    for row in sorted(pending, key=lambda r: int(r["pin"])):
        taken[next(free)] = row
    for element, row in enumerate(taken):
        row["element"] = element
    by_name = {row["name"]: row for row in rows}
    for row in rows:
        if row["type"] == "alias":
            target = by_name[row["alias_target"]]
            row["element"] = target["element"]
            row["category"] = ALIAS_CATEGORIES[target["type"]]
    return taken


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_double(value):
    text = repr(float(value))
    return text if ("." in text or "e" in text or "n" in text) else text + ".0"


def identifier(name):
    return re.sub(r"_+", "_", re.sub(r"[^A-Za-z0-9]", "_", name)).strip("_")


def entry_line(row):
    code = TYPE_CODES[row["type"]]
    if row["type"] == "alias":
        flags = code | (row["category"] << KIND_SHIFT)
        value = float(row["alias_sign"])
        limits = "0.0, 0.0, 0.0"
    else:
        flags = code
        if row["writer"] == "constant" and row["type"] == "auxiliary":
            flags |= CONSTANT_BIT
        value = row["start_value"]
        limits = ", ".join(c_double(row[c + "_value"]) for c in ("min", "max", "nominal"))
    flags |= DATA_TYPES[row["datatype"]] << ATTRIBUTE_SHIFT
    index = row["element"] if row["type"] in ("parameter", "state", "alias") else 0
    return (f"    {{{flags}, {c_string(row['name'])}, {c_string(row['description'])}, "
            f"{c_double(value)}, {limits}, {index}}},")


def families(rows):
    """Families of one varying index: the name with its first [n] read as [k]."""
    groups = {}
    for row in rows:
        if row["type"] == "alias":
            continue
        match = re.search(r"\[([0-9]+)\]", row["name"])
        if not match:
            continue
        key = row["name"][:match.start()] + "[k]" + row["name"][match.end():]
        groups.setdefault(key, []).append((int(match.group(1)), row))
    return {key: members for key, members in groups.items() if len(members) > 1}


def generate(rows, out_dir):
    lay_out(rows)
    counts = {kind: sum(1 for r in rows if r["type"] == kind) for kind in TYPE_ORDER}
    w_rows = sorted((r for r in rows if r["type"] == "auxiliary"), key=lambda r: r["element"])
    ordered = ([r for r in rows if r["type"] == "parameter"] +
               [r for r in rows if r["type"] == "state"] +
               [r for r in rows if r["type"] == "derivative"] + w_rows +
               [r for r in rows if r["type"] == "alias"])
    pinned = sorted((r for r in rows if r["pin"]), key=lambda r: int(r["pin"]))

    identifiers = {}
    constants = []
    for row in rows:
        if row["type"] == "alias":
            continue
        ident = identifier(row["name"])
        if ident in identifiers:
            raise DataError(f"variables.tsv:{row['line']}: name \"{row['name']}\" gives the "
                            f"same constant as \"{identifiers[ident]}\"")
        identifiers[ident] = row["name"]
        constants.append(f"constexpr int {ident} = {row['element']};  // {row['name']}")
    family_lines = []
    for key, members in families(rows).items():
        ident = identifier(key)
        if ident in identifiers:
            raise DataError(f"family \"{key}\" gives the same constant as \"{identifiers[ident]}\"")
        identifiers[ident] = key
        size = max(k for k, _ in members) + 1
        elements = [-1] * size
        for k, row in members:
            elements[k] = row["element"]
        family_lines.append(f"// {key}: the element of member k (-1: no such member).")
        family_lines.append(f"constexpr int {ident}[{size}] = {{"
                            + ", ".join(str(e) for e in elements) + "};")

    header = [
        "// The built-in model's variable table, generated by scripts/generate_variables.py",
        "// from model/data/variables.tsv. Do not edit: change the data file.",
        "#pragma once",
        "",
        '#include "model/interface/variable_table.h"',
        "",
        "namespace builtin {",
        "",
        "// Rows of each type.",
        f"constexpr int parameterRows = {counts['parameter']};",
        f"constexpr int stateRows = {counts['state']};",
        f"constexpr int derivativeRows = {counts['derivative']};",
        f"constexpr int auxiliaryRows = {counts['auxiliary']};",
        f"constexpr int aliasRows = {counts['alias']};",
        f"constexpr int variableRows = {len(rows)};",
        "",
        "// The table: parameters, states, derivatives, auxiliary variables by W element, aliases.",
        "extern const VariableEntry variableEntries[variableRows];",
        "",
        "// A pinned auxiliary variable: its pin and the W element it was given.",
        "struct PinnedElement {",
        "  const char* name;",
        "  int pin;",
        "  int element;",
        "};",
        f"constexpr int pinnedRows = {len(pinned)};",
        "// In pin order, closed by a row with a null name.",
        "extern const PinnedElement pinnedElements[pinnedRows + 1];",
        "",
        "}  // namespace builtin",
        "",
        "// The element of every variable in its vector: W for auxiliary variables, X (and F",
        "// for the derivatives) for states, DP for parameters.",
        "namespace slot {",
        "",
    ] + constants + [""] + family_lines + ["", "}  // namespace slot", ""]

    source = [
        "// The built-in model's variable table, generated by scripts/generate_variables.py",
        "// from model/data/variables.tsv. Do not edit: change the data file.",
        '#include "builtin_variables.h"',
        "",
        "namespace builtin {",
        "",
        "const VariableEntry variableEntries[variableRows] = {",
    ] + [entry_line(r) for r in ordered] + [
        "};",
        "",
        "const PinnedElement pinnedElements[pinnedRows + 1] = {",
    ] + [f"    {{{c_string(r['name'])}, {r['pin']}, {r['element']}}}," for r in pinned] + [
        "    {nullptr, -1, -1},",
        "};",
        "",
        "}  // namespace builtin",
        "",
    ]
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "builtin_variables.h"), "\n".join(header))
    write_if_changed(os.path.join(out_dir, "builtin_variables.cpp"), "\n".join(source))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        print("usage: generate_variables.py VARIABLES.tsv OUTPUT_DIRECTORY", file=sys.stderr)
        return 2
    try:
        rows = read_rows(argv[1])
        check_rows(rows)
        generate(rows, argv[2])
    except DataError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print(f"generate_variables.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
