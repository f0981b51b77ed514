"""Dense sweep of the region 3 density iteration (dofpt3, through waterBaseProp_pT) and
the region 5 temperature iteration (tofph5, and waterBaseProp_ph) against python3-iapws.

Usage: python3 if97_inverse_sweep.py PATH_TO_IF97PROBE

Region 3, (p, T) states:
  - near the critical point: 60 x 60 states of 22.09-23.56 MPa, 630-647.7 K, and a
    grid closer round the critical point on both sides of the critical temperature and
    pressure;
  - the whole region: 16.5292-100 MPa from 623.15 K to just below the B23 temperature;
  - the 1/3 boundary: 623.15 K and up to 10 mK above it, 16.53-100 MPa;
  - both sides of the saturation line, 1e-6 K to 1 K from it, 16.53-22.06 MPa.
The reference density solves python3-iapws's region 3 equation p(rho, T) = p from
its backward equation v(p, T) (scipy's Newton, as python3-iapws does), on the branch
of the state: below the critical temperature the liquid root lies above the critical
density, the vapour root below it, and p rises with rho at both. Where that Newton
lands elsewhere, scipy's brentq finds the branch's root on a scan of the branch.

Region 5 (1073.15-2273.15 K, up to 10 MPa): the enthalpy of the 1997 release's
equation (python3-iapws's ideal-gas part with the 1997 residual part, which its own
region 5 replaced by the 2007 revision) and the temperature it came from.

Each density must agree within 1e-9 relative or, round the critical point where rho(p)
is ill-conditioned, give python3-iapws's pressure within 1e-7 (the tolerance the
property functions ask of the iteration); h must be python3-iapws's h at the density
found within 1e-9, each region 5 temperature within 1e-10. Prints every failure and
disagreement, the largest differences, and exits 1 when there is one.
"""
import functools
import math
import subprocess
import sys

import numpy as np
from scipy.optimize import brentq, newton

from iapws import iapws97 as ref

PC, TC, RHOC = 22.064, 647.096, 322.0
R = 0.461526
TOLERANCE = {"rho": 1e-9, "p at rho": 1e-7, "h": 1e-9, "T": 1e-10}


def b23_temperature(p):
    """T of the B23 equation (IAPWS-IF97, Eq. 6) at p MPa."""
    return 572.54459862746 + ((p - 13.91883977887) / 0.0010192970039326) ** 0.5


def branch(p, T):
    if T >= TC:
        return "unique"
    return "liquid" if p > PC or T < ref._TSat_P(p) else "vapour"


# python3-iapws's region 3 also forms the speed of sound, whose square is negative
# where p falls with rho (the loop below the critical temperature): it is nan there.
ref.sqrt = lambda x: math.sqrt(x) if x >= 0 else math.nan


@functools.lru_cache(maxsize=4)
def pressure(rho, T):
    """p (MPa) and dp/drho of python3-iapws's region 3 equation."""
    props = ref._Region3(rho, T)
    return props["P"], 1.0 / (rho * props["kt"])


def on_branch(rho, T, side):
    if side == "liquid" and rho <= RHOC or side == "vapour" and rho >= RHOC:
        return False
    return side == "unique" or pressure(rho, T)[1] > 0


def reference_density(p, T):
    side = branch(p, T)
    rho = newton(lambda r: pressure(r, T)[0] - p, 1 / ref._Backward3_v_PT(p, T),
                 fprime=lambda r: pressure(r, T)[1], tol=1e-300, rtol=1e-14, maxiter=100,
                 disp=False)
    if math.isfinite(rho) and abs(pressure(rho, T)[0] - p) <= 1e-12 * p and on_branch(rho, T, side):
        return rho
    # The branch's root on a scan of the branch.
    fallbacks.append((p, T))
    low, high = {"liquid": (RHOC, 900.0), "vapour": (50.0, RHOC), "unique": (50.0, 900.0)}[side]
    grid = np.linspace(low, high, 2001)
    values = [pressure(r, T)[0] - p for r in grid]
    roots = [(a, b) for a, b, fa, fb in zip(grid, grid[1:], values, values[1:])
             if fa * fb <= 0 and on_branch(b if side != "vapour" else a, T, side)]
    a, b = roots[-1] if side == "liquid" else roots[0]
    return brentq(lambda r: pressure(r, T)[0] - p, a, b, xtol=1e-14, rtol=1e-15,
                  maxiter=500)


fallbacks = []


# Region 5 of the 1997 release: residual part (IAPWS-IF97 (1997), Table 38).
R5_I = [1, 1, 1, 2, 3]
R5_J = [0, 1, 3, 9, 3]
R5_N = [-0.12563183589592e-3, 0.21774678714571e-2, -0.45942820899910e-2,
        -0.39724828359569e-5, 0.12919228289784e-6]


def region5_1997_enthalpy(T, p):
    """h in kJ/kg at T K and p MPa."""
    tau = 1000.0 / T
    got = ref.Region5_cp0(tau, p)[3]
    grt = sum(n * j * p ** i * tau ** (j - 1) for i, j, n in zip(R5_I, R5_J, R5_N))
    return R * T * tau * (got + grt)


# The 1997 release's table of region 5: h at (1500 K, 0.5 MPa), (1500 K, 8 MPa),
# (2000 K, 8 MPa).
for T, p, h in ((1500, 0.5, 5219.76332), (1500, 8, 5206.09634), (2000, 8, 6583.80291)):
    assert abs(region5_1997_enthalpy(T, p) - h) < 1e-5, (T, p)

calls = []   # probe input lines
checks = []  # (group, {field: expected}, scale of each field)


def add(call, group, expected):
    calls.append(call)
    checks.append((call, group, expected))


def add_region3(group, p, T):
    """p in MPa. The density found is checked as a root (see check_region3); h must be
    python3-iapws's h at that density."""
    add("waterBaseProp_pT %.17g %.17g 0" % (p * 1e6, T), group,
        {"rho": reference_density(p, T), "p": p, "T": T})


# Round the critical point: the 60 x 60 grid, and closer.
for p in np.linspace(22.09, 23.56, 60):
    for T in np.linspace(630.0, 647.7, 60):
        add_region3("region 3 critical", p, T)
offsets = [-1.0, -0.1, -1e-2, -1e-3, -1e-4, -1e-6, 1e-6, 1e-4, 1e-3, 1e-2, 0.1, 1.0]
for dp in offsets:
    for dT in offsets:
        p, T = PC * (1 + dp * 1e-2), TC + dT
        if p > PC or T < ref._TSat_P(p) - 1e-6 or T > ref._TSat_P(p) + 1e-6:
            add_region3("region 3 critical", p, T)

# The whole region.
for p in np.geomspace(16.5292, 100.0, 60):
    for T in np.linspace(623.15, b23_temperature(p) - 1e-7, 60):
        if p <= PC and abs(T - ref._TSat_P(p)) < 1e-6:
            continue
        add_region3("region 3", p, T)

# The 1/3 boundary, at and just above 623.15 K.
for p in np.geomspace(16.53, 100.0, 100):
    for T in (623.15, 623.151, 623.155, 623.16):
        if T < b23_temperature(p) - 1e-7:
            add_region3("region 3 at 623.15 K", p, T)

# Both sides of the saturation line.
for p in np.linspace(16.6, 22.06, 100):
    Ts = ref._TSat_P(p)
    for dT in (-1.0, -1e-2, -1e-4, -1e-6, 1e-6, 1e-4, 1e-2, 1.0):
        T = Ts + dT
        if 623.15 <= T < b23_temperature(p):
            add_region3("region 3 saturation", p, T)

# Region 5: tofph5 and the (p, h) record, densest near the top of the region.
for p in np.geomspace(0.000612, 10.0, 40):
    temperatures = list(np.linspace(1073.16, 2273.15, 80)) + list(np.linspace(2220.0, 2273.15, 40))
    for T in temperatures:
        h = region5_1997_enthalpy(T, p) * 1e3
        add("tofph5 %.17g %.17g 1e-7" % (p * 1e6, h), "region 5 tofph5", {"T": T})
        if T < 2273.15 and p < 10.0:
            add("waterBaseProp_ph %.17g %.17g 0 0" % (p * 1e6, h), "region 5 ph", {"T": T})

run = subprocess.run([sys.argv[1], "-"], input="\n".join(calls) + "\n", capture_output=True,
                     text=True)
answers = []
current = {}
for line in run.stdout.split("\n"):
    if line == "":
        answers.append(current)
        current = {}
    elif line == "error":
        current["failed"] = True
    elif " = " in line:
        name, text = line.split(" = ", 1)
        try:
            current[name] = float(text)
        except ValueError:
            pass
answers = answers[:len(checks)]
if len(answers) != len(checks):
    print("expected %d answers, got %d\n%s" % (len(checks), len(answers), run.stderr))
    sys.exit(1)

def differences(group, expected, answer):
    """(name, found, wanted, relative difference, tolerance) of each field compared."""
    if "T" in expected and "rho" not in expected:
        return [("T", answer["T"], expected["T"], abs(answer["T"] / expected["T"] - 1),
                 TOLERANCE["T"])]
    rho, p, T = answer["rho"], expected["p"], expected["T"]
    found = []
    # Round the critical point rho(p) is ill-conditioned (p hardly changes with rho):
    # there the density passes when python3-iapws's pressure at it is p within the
    # tolerance that the property functions ask of the iteration.
    error = abs(rho / expected["rho"] - 1)
    if error <= TOLERANCE["rho"]:
        found.append(("rho", rho, expected["rho"], error, TOLERANCE["rho"]))
    else:
        at = pressure(rho, T)[0]
        found.append(("p at rho", at * 1e6, p * 1e6, abs(at / p - 1), TOLERANCE["p at rho"]))
    h = ref._Region3(rho, T)["h"] * 1e3
    found.append(("h", answer["h"], h, abs(answer["h"] / h - 1), TOLERANCE["h"]))
    return found


failed = {}
disagreements = 0
worst = {}
counts = {}
for (call, group, expected), answer in zip(checks, answers):
    counts[group] = counts.get(group, 0) + 1
    if "failed" in answer:
        failed[group] = failed.get(group, 0) + 1
        print("%s failed" % call)
        continue
    for name, got, want, error, tolerance in differences(group, expected, answer):
        key = group + " " + name
        worst[key] = max(worst.get(key, 0.0), error)
        if error > tolerance:
            disagreements += 1
            print("%s: %s = %.17g, python3-iapws %.17g (relative %.3g)"
                  % (call, name, got, want, error))
for group in counts:
    print("%-24s %6d states, %d failed" % (group, counts[group], failed.get(group, 0)))
for key in sorted(worst):
    print("%-28s largest relative difference %.3g" % (key, worst[key]))
total_failed = sum(failed.values())
print("%d states, %d failed, %d disagreements (%d reference densities by scan)"
      % (len(checks), total_failed, disagreements, len(fallbacks)))
sys.exit(1 if total_failed or disagreements else 0)
