#!/usr/bin/python3
"""Signal acceptance check of a built tree.

Runs tarvrun-oscillator with RKFIX4 (fixed step 1e-5, stop time 1e4, a result row
every 10 steps) and ends each run by a signal sent at a random moment of its row
stream: SIGTERM once per run (--runs times), then bursts of five SIGINTs 20 ms apart
(--bursts times). Every run must end within one second of its first signal with exit
code 2, the termination line in the log, "failure" and "status" written ("Failed"),
no "success", and a result file that scipy.io.loadmat loads whole (without
variable_names, which refuses bytes after the last row its header counts).

Usage: scripts/signal_acceptance.py [--bin build/bin] [--runs 500] [--bursts 20]
                                    [--seed N] [--max-delay 0.3]
Exit code 0 when every run passed, 1 otherwise (the failures are listed).
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.io

STEP = "1e-5"
STOP_TIME = "1e4"
# A row every 10 steps of 1e-5 over 1e4 seconds.
INTERVALS = "100000000"
RKFIX4 = "14"
END_WITHIN = 1.0
# The presses of a burst follow each other this many seconds apart, as quick presses of
# the key do: signals sent with no gap at all merge while one is still pending (POSIX
# keeps one pending instance per signal) and would arrive as a single press.
BURST_GAP = 0.02

TERM_LINE = {
    signal.SIGTERM: "terminated since signal 15 raised (= SIGTERM; kill <process-ID>).\n",
    signal.SIGINT: "terminated since signal 2 raised (= SIGINT; <CTRL> C).\n",
}


def set_input_value(text, setting, value):
    """Replaces the value of the input-file row whose comment names the setting."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if ("# " + setting + " ") in line:
            stripped = line.lstrip(" ")
            indent = line[: len(line) - len(stripped)]
            lines[i] = indent + value + stripped[stripped.index(" "):]
            return "\n".join(lines)
    raise SystemExit("input file has no row for " + setting)


def prepare_input(program, work):
    subprocess.run([program, "-i"], cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    path = os.path.join(work, "trin.txt")
    with open(path) as f:
        text = f.read()
    for setting, value in (("StopTime", STOP_TIME), ("nInterval", INTERVALS),
                           ("MaxFixedStep", STEP), ("Algorithm", RKFIX4)):
        text = set_input_value(text, setting, value)
    with open(path, "w") as f:
        f.write(text)


def check_result_file(path):
    """None when loadmat loads the file whole and data_2 holds the rows its header counts."""
    try:
        m = scipy.io.loadmat(path)
    except Exception as e:  # the reader's own refusal is the failure being looked for
        return "loadmat refused the result file: %s" % e
    names = sorted(k for k in m if not k.startswith("__"))
    if names != ["Aclass", "dataInfo", "data_1", "data_2", "description", "name"]:
        return "the result file holds the matrices %s" % names
    rows = m["data_2"]
    if rows.size and not np.all(np.isfinite(rows)):
        return "data_2 holds non-finite values"
    return None


def one_run(program, template, work, sig, count, max_delay, rng, took):
    """None when the run passed, else what went wrong; appends its end time to took."""
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    shutil.copy(template, os.path.join(work, "trin.txt"))
    with open(os.path.join(work, "run.out"), "w") as out, \
         open(os.path.join(work, "run.err"), "w") as err:
        proc = subprocess.Popen([program, "-s"], cwd=work, stdout=out, stderr=err)
        result = os.path.join(work, "trres.mat")
        deadline = time.monotonic() + 30
        # The row stream has begun once the result file is on disk.
        while not os.path.exists(result) and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        time.sleep(rng.uniform(0.0, max_delay))
        if proc.poll() is not None:
            return "ended before the signal with exit code %s" % proc.returncode
        sent = time.monotonic()
        for k in range(count):
            if k > 0:
                time.sleep(BURST_GAP)
            proc.send_signal(sig)
        try:
            code = proc.wait(timeout=END_WITHIN)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return "did not end within %.1f s of the signal" % END_WITHIN
        took.append(time.monotonic() - sent)
    problems = []
    if code != 2:
        problems.append("exit code %s" % code)
    for name in ("failure", "status"):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            problems.append('no "%s"' % name)
        elif open(path).read() != "Failed\n\n":
            problems.append('"%s" does not say Failed' % name)
    if os.path.exists(os.path.join(work, "success")):
        problems.append('"success" written')
    log_path = os.path.join(work, "trlog.txt")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    if TERM_LINE[sig] not in log:
        problems.append("no termination line in the log")
    problem = check_result_file(os.path.join(work, "trres.mat"))
    if problem:
        problems.append(problem)
    if problems:
        return "; ".join(problems) + " (ended %.3f s after the signal)" % took[-1]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--runs", type=int, default=500)
    parser.add_argument("--bursts", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--max-delay", type=float, default=0.3)
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.bin, "tarvrun-oscillator"))
    if not os.access(program, os.X_OK):
        raise SystemExit("no program " + program + " (build the tree first)")
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    top = tempfile.mkdtemp(prefix="tarvrun-signals-")
    failures = []
    took = []
    try:
        prepare_input(program, top)
        template = os.path.join(top, "trin.template")
        shutil.move(os.path.join(top, "trin.txt"), template)
        work = os.path.join(top, "run")
        os.mkdir(work)
        plan = [(signal.SIGTERM, 1)] * args.runs + [(signal.SIGINT, 5)] * args.bursts
        for k, (sig, count) in enumerate(plan):
            problem = one_run(program, template, work, sig, count, args.max_delay, rng, took)
            if problem:
                what = "SIGTERM" if sig == signal.SIGTERM else "5 x SIGINT"
                failures.append("run %d (%s): %s" % (k + 1, what, problem))
                print(failures[-1], flush=True)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("seed %d: %d SIGTERM runs, %d SIGINT bursts, %d failed" %
          (seed, args.runs, args.bursts, len(failures)))
    if took:
        took.sort()
        print("time from the first signal to the end: median %.3f s, slowest %.3f s" %
              (took[len(took) // 2], took[-1]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
