"""Sweeps the IF97 equations of the probe against python3-iapws.

Usage: python3 if97_sweep.py PATH_TO_IF97PROBE

A few hundred points inside each range: the forward equations of regions 1, 2 and 3
(v or p, h, s, cp, cv, w from the derivative records), the saturation line, and the
backward equations T(p,h) of regions 1, 2a, 2b, 2c, 3a, 3b and v(p,h) of 3a, 3b, away
from the sub-region boundaries. Each value must agree within 1e-12 relative (quantities
that pass through zero, h and s of region 1, are measured against 100 kJ/kg and
0.1 kJ/(kg K); cv and cp of region 3 within 1e-11, see ILL_CONDITIONED). Also checks the sub-region choice of tph2 at exactly 4 MPa and on the
B2bc line. Prints every disagreement and exits 1 when there is one.
"""
import math
import random
import subprocess
import sys

from iapws import iapws97 as ref

RELATIVE = 1e-12
FLOORS = {"h": 100.0, "s": 0.1}
# In region 3 the sum for d2phi/dtau2, on which cv and cp rest, cancels up to 1e4-fold
# near the saturation line: at (682.48 kg/m3, 629.59 K) the terms sum to 14396 times the
# result, and python3-iapws itself differs from exact rational arithmetic by 1.2e-12
# there. These two are compared within 1e-11.
ILL_CONDITIONED = {("region 3", "cv"): 1e-11, ("region 3", "cp"): 1e-11}

random.seed(19)
calls = []   # probe input lines
checks = []  # (label, expected dict or value, evaluator of the answer)


def gibbs_properties(a):
    R, T, p, pi, tau = a["R"] / 1000, a["T"], a["p"] / 1e6, a["pi"], a["tau"]
    g, gp, gpp, gt, gtt, gpt = a["g"], a["gpi"], a["gpipi"], a["gtau"], a["gtautau"], a["gtaupi"]
    return {
        "v": pi * gp * R * T / p / 1000,
        "h": tau * gt * R * T,
        "s": R * (tau * gt - g),
        "cp": -R * tau ** 2 * gtt,
        "cv": R * (-tau ** 2 * gtt + (gp - tau * gpt) ** 2 / gpp),
        "w": math.sqrt(R * T * 1000 * gp ** 2 / ((gp - tau * gpt) ** 2 / (tau ** 2 * gtt) - gpp)),
    }


def helmholtz_properties(a):
    R, T, rho, d, tau = a["R"] / 1000, a["T"], a["d"], a["delta"], a["tau"]
    f, fd, fdd, ft, ftt, fdt = a["f"], a["fdelta"], a["fdeltadelta"], a["ftau"], a["ftautau"], a["fdeltatau"]
    return {
        "P": d * fd * R * T * rho / 1000,
        "h": R * T * (tau * ft + d * fd),
        "s": R * (tau * ft - f),
        "cp": R * (-tau ** 2 * ftt + (d * fd - d * tau * fdt) ** 2 / (2 * d * fd + d ** 2 * fdd)),
        "cv": -R * tau ** 2 * ftt,
        "w": math.sqrt(R * T * 1000 * (2 * d * fd + d ** 2 * fdd - (d * fd - d * tau * fdt) ** 2 / tau ** 2 / ftt)),
    }


def add(call, label, expected, evaluate):
    calls.append(call)
    checks.append((call, label, expected, evaluate))


def value(a):
    return a["value"]


def add_forward(region, call, expected, properties):
    names = ("P" if region == 3 else "v", "h", "s", "cp", "cv", "w")
    add(call, "region %d" % region, {k: expected[k] for k in names}, properties)


# Region 1: 273.15 K <= T <= 623.15 K, psat(T) < p <= 100 MPa.
for _ in range(300):
    T = random.uniform(273.15, 623.15)
    p = random.uniform(ref._PSat_T(T) * 1.001, 100.0)
    add_forward(1, "g1 %.17g %.17g" % (p * 1e6, T), ref._Region1(T, p), gibbs_properties)

# Region 2: up to 1073.15 K, below the saturation line or the B23 boundary.
for _ in range(300):
    T = random.uniform(273.16, 1073.15)
    pmax = ref._PSat_T(T) if T < 623.15 else (ref._P23_T(T) if T < 863.15 else 100.0)
    p = random.uniform(0.001, pmax * 0.999)
    add_forward(2, "g2 %.17g %.17g" % (p * 1e6, T), ref._Region2(T, p), gibbs_properties)

# Region 3: 623.15 K to 863.15 K, densities of the region outside the two-phase dome.
count = 0
while count < 300:
    T = random.uniform(623.15, 863.15)
    rho = random.uniform(100.0, 760.0)
    try:
        expected = ref._Region3(rho, T)
    except (ValueError, ZeroDivisionError):
        continue
    if expected["P"] < ref._P23_T(T) or expected["P"] > 100.0:
        continue
    if T < 647.0 and ref.IAPWS97(T=T, x=1).rho <= rho <= ref.IAPWS97(T=T, x=0).rho:
        continue  # inside the two-phase dome: not a state of region 3
    count += 1
    add_forward(3, "f3 %.17g %.17g" % (rho, T), expected, helmholtz_properties)

# Saturation line.
for _ in range(200):
    T = random.uniform(273.16, 647.096)
    add("psat %.17g" % T, "psat", ref._PSat_T(T) * 1e6, value)
    p = random.uniform(611.7e-6, 22.064)
    add("tsat %.17g" % (p * 1e6), "tsat", ref._TSat_P(p), value)

# T(p,h) of region 1 at states of region 1.
for _ in range(300):
    T = random.uniform(273.15, 623.15)
    p = random.uniform(ref._PSat_T(T) * 1.001, 100.0)
    h = ref._Region1(T, p)["h"]
    add("tph1 %.17g %.17g" % (p * 1e6, h * 1e3), "tph1", ref._Backward1_T_Ph(p, h), value)

# T(p,h) of region 2 at states of region 2, at least 0.05 MPa from 4 MPa and 10 kJ/kg
# from the B2bc line.
counts = {"2a": 0, "2b": 0, "2c": 0}
while min(counts.values()) < 150:
    T = random.uniform(273.16, 1073.15)
    pmax = ref._PSat_T(T) if T < 623.15 else (ref._P23_T(T) if T < 863.15 else 100.0)
    p = random.uniform(0.001, pmax * 0.999)
    h = ref._Region2(T, p)["h"]
    if abs(p - 4.0) < 0.05:
        continue
    if p < 4.0:
        sub, backward = "2a", ref._Backward2a_T_Ph
    elif p < 6.5:  # below the lowest pressure of B2bc
        sub, backward = "2b", ref._Backward2b_T_Ph
    elif abs(h - ref._hbc_P(p)) < 10.0:
        continue
    elif h > ref._hbc_P(p):
        sub, backward = "2b", ref._Backward2b_T_Ph
    else:
        sub, backward = "2c", ref._Backward2c_T_Ph
    if counts[sub] >= 150:
        continue
    counts[sub] += 1
    add("tph2 %.17g %.17g" % (p * 1e6, h * 1e3), "tph2 " + sub, backward(p, h), value)

# Region 3 backward equations on either side of h3ab(p), 10 kJ/kg away from it.
for _ in range(150):
    p = random.uniform(16.6, 100.0)
    hab = ref._h_3ab(p)
    h = random.uniform(1600.0, hab - 10.0)
    add("T3a_ph %.17g %.17g" % (p * 1e6, h * 1e3), "T3a_ph", ref._Backward3a_T_Ph(p, h), value)
    add("v3a_ph %.17g %.17g" % (p * 1e6, h * 1e3), "v3a_ph", ref._Backward3a_v_Ph(p, h), value)
    h = random.uniform(hab + 10.0, 2800.0)
    add("T3b_ph %.17g %.17g" % (p * 1e6, h * 1e3), "T3b_ph", ref._Backward3b_T_Ph(p, h), value)
    add("v3b_ph %.17g %.17g" % (p * 1e6, h * 1e3), "v3b_ph", ref._Backward3b_v_Ph(p, h), value)
    add("h3ab_p %.17g" % (p * 1e6), "h3ab_p", hab * 1e3, value)

# tph2's sub-region choice: exactly 4 MPa is 2b or 2c, just below it 2a.
below4 = math.nextafter(4e6, 0.0)
for h in (2800.0, 3200.0, 3600.0):
    add("tph2 4000000 %.17g" % (h * 1e3), "tph2 at 4 MPa", ref._Backward2b_T_Ph(4.0, h), value)
    add("tph2 %.17g %.17g" % (below4, h * 1e3), "tph2 below 4 MPa",
        ref._Backward2a_T_Ph(below4 * 1e-6, h), value)
# A point exactly on B2bc (pressure form, as the probe evaluates it) is 2c.
on_line = 0
for k in range(2000):
    hk = 2800.0 + 0.37 * k
    pi = 905.84278514723 - 0.67955786399241 * hk + 0.00012809002730136 * hk * hk
    p = pi * 1e6
    h = hk / 0.001
    if 4.0 < pi < 100.0 and p * 1e-6 == pi and h * 0.001 == hk:
        add("tph2 %.17g %.17g" % (p, h), "tph2 on B2bc", ref._Backward2c_T_Ph(pi, h * 5e-7 * 2000), value)
        on_line += 1
        if on_line == 3:
            break

answers = []
run = subprocess.run([sys.argv[1], "-"], input="\n".join(calls) + "\n", capture_output=True, text=True)
if run.returncode != 0:
    print("if97probe failed with exit code %d:\n%s%s" % (run.returncode, run.stdout[-2000:], run.stderr))
    sys.exit(1)
current = {}
for line in run.stdout.split("\n"):
    if line == "":
        answers.append(current)
        current = {}
    elif " = " in line:
        name, text = line.split(" = ", 1)
        current[name] = float(text)
answers = answers[:len(checks)]
if len(answers) != len(checks) or on_line < 3:
    print("expected %d answers and 3 points on B2bc, got %d and %d" % (len(checks), len(answers), on_line))
    sys.exit(1)

failures = 0
worst = {}
for (call, label, expected, evaluate), answer in zip(checks, answers):
    got = evaluate(answer)
    pairs = got.items() if isinstance(got, dict) else [("value", got)]
    for name, got_value in pairs:
        want = expected[name] if isinstance(expected, dict) else expected
        scale = max(abs(want), FLOORS.get(name, 0.0) if label == "region 1" else 0.0)
        error = abs(got_value - want) / scale
        key = label + " " + name
        worst[key] = max(worst.get(key, 0.0), error)
        if error > ILL_CONDITIONED.get((label, name), RELATIVE):
            failures += 1
            print("%s: %s = %.17g, python3-iapws %.17g (relative %.3g)" % (call, name, got_value, want, error))
for key in sorted(worst):
    print("%-22s largest relative difference %.3g" % (key, worst[key]))
print("%d points, %d disagreements" % (len(checks), failures))
sys.exit(1 if failures else 0)
