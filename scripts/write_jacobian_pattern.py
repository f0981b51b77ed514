#!/usr/bin/python3
"""Measures the structural pattern of the built-in model's state Jacobian and writes it as
the model's data file.

    write_jacobian_pattern.py BIN_DIR            prints the data file
    write_jacobian_pattern.py BIN_DIR --write PATTERN.tsv
                                                 writes it (model/data/jacobian_pattern.tsv)

BIN_DIR holds the test-only probe jacobianprobe (build/bin). The probe runs the program
on each case below, in a fresh working directory with the shipped draw profile, and at
its samples perturbs every state alone (see tests/probe/jacobianprobe.cpp); the pattern
is the union of every sample's nonzeros. The cases cover the regimes of the water heater:
the main job's day (start, firing, pilot only, the draw-offs, the stratified tank after
them, every burner switch), a set point that keeps the burner firing, one that leaves the
pilot alone, stratified and inverted starts, and a second day started from the first
day's final state. Per case the script prints the samples, the smallest and largest
number of nonzeros of one sample, the samples with an unsteady unperturbed value or a
failed perturbed call, and those where the groups built into the probe give another
matrix than the columns one by one (stderr). Exits 1 when a probe run fails or a sample
is unsteady.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROFILE = os.path.join(ROOT, "model", "data", "StorageTankDrawProfile.txt")
VARIABLES = os.path.join(ROOT, "model", "data", "variables.tsv")

# Specific enthalpy of liquid water at the tank's pressure, roughly, in J/kg.
def enthalpy(kelvin):
    return 4186.0 * (kelvin - 273.15)


def graded(top, bottom):
    """Start values of the 20 volumes from bottom (volume 1) to top (volume 20)."""
    return {f"tan.vol[{k}].dynBal.medium.h": enthalpy(bottom + (top - bottom) * (k - 1) / 19)
            for k in range(1, 21)}


# name, experiment settings, start or parameter values, sampling interval (model seconds)
CASES = [
    ("day", {"StopTime": 86400, "hmax": 10}, {}, 60),
    ("firing", {"StopTime": 14400, "hmax": 10}, {"T_Set": 373.15}, 30),
    ("pilot only", {"StopTime": 86400, "hmax": 10}, {"T_Set": 283.15}, 120),
    ("stratified", {"StopTime": 7200, "hmax": 10}, graded(340.0, 295.0), 20),
    ("inverted", {"StopTime": 3600, "hmax": 10}, graded(295.0, 340.0), 10),
]


def set_experiment(text, name, value):
    out, n = re.subn(r"(?m)^( *)\S+( +# " + re.escape(name) + r" )", r"\g<1>" + str(value) + r"\2",
                     text, count=1)
    if n != 1:
        raise RuntimeError(f"no input-file line for {name}")
    return out


def set_initial_value(text, name, value):
    pattern = r"(?m)^( *-?\d+ +)\S+(.*# " + re.escape(name) + r")$"
    out, n = re.subn(pattern, r"\g<1>" + repr(float(value)) + r"\2", text, count=1)
    if n != 1:
        raise RuntimeError(f"no initial value for {name}")
    return out


def probe(bin_dir, work, output, every, arguments):
    result = subprocess.run([os.path.join(bin_dir, "jacobianprobe"), output, "--every",
                             str(every), "--"] + arguments, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"jacobianprobe {' '.join(arguments)} failed ({result.returncode}): "
                           f"{result.stderr.strip()[-400:]}")


def read_probe(path):
    samples, differing, pairs = [], 0, set()
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if words[0] == "sample":
                samples.append((float(words[1]), int(words[2]), int(words[3]), int(words[4])))
            elif words[0] == "compare":
                differing += int(words[3]) != 0
            elif words[0] not in ("samples", "pattern"):
                pairs.add((int(words[0]), int(words[1])))
    return samples, differing, pairs


def report(name, samples, differing):
    counts = [s[1] for s in samples]
    unsteady = [s for s in samples if s[2] != 0]
    failed = [s for s in samples if s[3] != 0]
    print(f"{name}: {len(samples)} samples, nonzeros {min(counts)} to {max(counts)}, "
          f"unsteady {len(unsteady)}, failed calls {len(failed)}, samples where the present "
          f"groups differ from the columns {differing}", file=sys.stderr)
    for s in unsteady[:5] + failed[:5]:
        print(f"  t = {s[0]:.6g}: nonzeros {s[1]}, unsteady rows {s[2]}, failed {s[3]}",
              file=sys.stderr)
    return not unsteady


def run_case(bin_dir, name, settings, values, every, start_from=None):
    work = tempfile.mkdtemp(prefix="jacobianprobe-")
    try:
        shutil.copy(PROFILE, work)
        output = os.path.join(work, "pattern.txt")
        if start_from is None:
            probe(bin_dir, work, output, every, ["-i"])
        else:
            shutil.copy(start_from, os.path.join(work, "trin.txt"))
        path = os.path.join(work, "trin.txt")
        with open(path, encoding="latin-1") as f:
            text = f.read()
        for key, value in settings.items():
            text = set_experiment(text, key, value)
        for key, value in values.items():
            text = set_initial_value(text, key, value)
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
        probe(bin_dir, work, output, every, ["-s"])
        samples, differing, pairs = read_probe(output)
        final = work + "-final.txt"
        shutil.copy(os.path.join(work, "trfinal.txt"), final)
        return report(name, samples, differing), pairs, final
    finally:
        shutil.rmtree(work, ignore_errors=True)


def state_names():
    names = []
    with open(VARIABLES, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "state":
                names.append(fields[1])
    return names


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--write"):
        print("usage: write_jacobian_pattern.py BIN_DIR [--write PATTERN.tsv]", file=sys.stderr)
        return 2
    # The probes run in working directories of their own: a relative BIN_DIR (build/bin,
    # run from the repository) is taken from the directory the script was started in.
    bin_dir = os.path.abspath(argv[1])
    union = set()
    steady = True
    day_final = None
    try:
        for name, settings, values, every in CASES:
            ok, pairs, final = run_case(bin_dir, name, settings, values, every)
            steady = steady and ok
            union |= pairs
            if name == "day":
                day_final = final
            else:
                os.remove(final)
        # the second day from the first day's final state
        with open(day_final, encoding="latin-1") as f:
            start = float(re.search(r"(?m)^ *(\S+) +# StartTime ", f.read()).group(1))
        ok, pairs, final = run_case(bin_dir, "known start", {"StopTime": start + 43200},
                                    {}, 60, start_from=day_final)
        steady = steady and ok
        union |= pairs
        os.remove(final)
        os.remove(day_final)
    except RuntimeError as error:
        print(f"write_jacobian_pattern.py: {error}", file=sys.stderr)
        return 1
    names = state_names()
    print(f"pattern: {len(union)} nonzeros", file=sys.stderr)
    lines = [
        "# The structural pattern of the built-in model's state Jacobian: one nonzero per line,",
        "# the state whose derivative depends (row) on the state named second (column).",
        "# Measured by scripts/write_jacobian_pattern.py (the union over runs in every regime);",
        "# scripts/generate_column_groups.py compiles it into the column groups at build time.",
        "row\tcolumn",
    ] + [f"{names[r - 1]}\t{names[c - 1]}" for r, c in sorted(union)]
    text = "\n".join(lines) + "\n"
    if len(argv) == 4:
        with open(argv[3], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0 if steady else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
