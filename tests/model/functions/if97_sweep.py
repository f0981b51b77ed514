"""Sweeps the IF97 equations of the probe against python3-iapws.

Usage: python3 if97_sweep.py PATH_TO_IF97PROBE

A few hundred points inside each range: the forward equations of regions 1, 2 and 3
(v or p, h, s, cp, cv, w from the derivative records), the saturation line, and the
backward equations T(p,h) of regions 1, 2a, 2b, 2c, 3a, 3b and v(p,h) of 3a, 3b, away
from the sub-region boundaries. Each value must agree within 1e-12 relative (quantities
that pass through zero, h and s of region 1, are measured against 100 kJ/kg and
0.1 kJ/(kg K); cv and cp of region 3 within 1e-11, see ILL_CONDITIONED). Also checks the sub-region choice of tph2 at exactly 4 MPa and on the
B2bc line.

Then the functions built on them: the region boundaries and enthalpy limits, the
explicit densities, the isentropic enthalpies and the saturated states within 1e-12
(1e-9 where the comparison passes through the saturation temperature); the property
record from (p, T) within 1e-9 in regions 1 and 2 and 1e-7 in region 3 (where cp is 0
by design and not compared); the record from (p, h) in regions 1 and 2 (the temperature
of the backward equation, the other fields at it) and 3 (the iterated state within
1e-7). Prints every disagreement and exits 1 when there is one.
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

# Tolerances of whole groups (label prefix: relative tolerance).
GROUP_TOLERANCE = {"pT region 1": 1e-9, "pT region 2": 1e-9, "pT region 3": 1e-7,
                   "ph region 1": 1e-9, "ph region 2": 1e-9, "ph region 3": 1e-7,
                   "saturated": 1e-9}
# Groups whose h and s are measured against the floors of FLOORS (region 1 values
# that pass through zero).
FLOORED = ("region 1", "pT region 1", "ph region 1", "hlowerofp1", "hofpT1", "saturated")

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

# ---------------------------------------------------------------------------
# Boundaries, limits and explicit densities.


def b23_temperature(p):
    """T of the B23 equation (IAPWS-IF97, Eq. 6 and Table 1) at p MPa. python3-iapws's
    _t_P carries n5 as 13.9188397787 (a digit lost from 13.918839778870)."""
    return 572.54459862746 + ((p - 13.91883977887) / 0.0010192970039326) ** 0.5



for _ in range(100):
    p = random.uniform(0.001, 100.0)
    add("hlowerofp1 %.17g" % (p * 1e6), "hlowerofp1", {"h": ref._Region1(273.15, p)["h"]},
        lambda a: {"h": a["value"] / 1000})
    add("hupperofp2 %.17g" % (p * 1e6), "hupperofp2", ref._Region2(1073.15, p)["h"] * 1e3, value)
    pb = random.uniform(16.5292, 100.0)
    add("hupperofp1 %.17g" % (pb * 1e6), "hupperofp1", ref._Region1(623.15, pb)["h"] * 1e3, value)
    add("dofp13 %.17g" % (pb * 1e6), "dofp13", 1 / ref._Region1(623.15, pb)["v"], value)
    Tb = b23_temperature(pb)
    add("boundary23ofp %.17g" % (pb * 1e6), "boundary23ofp", Tb, value)
    add("boundary23ofT %.17g" % Tb, "boundary23ofT", ref._P23_T(Tb) * 1e6, value)
    add("hlowerofp2 %.17g" % (pb * 1e6), "hlowerofp2", ref._Region2(Tb, pb)["h"] * 1e3, value)
    add("dofp23 %.17g" % (pb * 1e6), "dofp23", 1 / ref._Region2(Tb, pb)["v"], value)

def region2_state():
    """(T, p MPa) of region 2: below the saturation line or the B23 boundary, above the
    triple-point pressure."""
    T = random.uniform(274.0, 1073.15)
    pmax = ref._PSat_T(T) if T < 623.15 else (ref._P23_T(T) if T < 863.15 else 100.0)
    return T, random.uniform(max(0.000612, min(0.001, pmax * 0.5)), pmax * 0.999)


for _ in range(200):
    T = random.uniform(273.15, 623.15)
    p = random.uniform(ref._PSat_T(T) * 1.001, 100.0)
    r1 = ref._Region1(T, p)
    add("hofpT1 %.17g %.17g" % (p * 1e6, T), "hofpT1", {"h": r1["h"]},
        lambda a: {"h": a["value"] / 1000})
    add("d1n %.17g %.17g" % (p * 1e6, T), "d1n", 1 / r1["v"], value)
    T, p = region2_state()
    r2 = ref._Region2(T, p)
    add("hofpT2 %.17g %.17g" % (p * 1e6, T), "hofpT2", r2["h"] * 1e3, value)
    add("d2n %.17g %.17g" % (p * 1e6, T), "d2n", 1 / r2["v"], value)

# Saturated states below 623.15 K: the basic equations at the saturation temperature.
for _ in range(100):
    p = random.uniform(0.000612, 16.5)
    Ts = ref._TSat_P(p)
    add("hl_p %.17g" % (p * 1e6), "saturated hl_p", {"h": ref._Region1(Ts, p)["h"]},
        lambda a: {"h": a["value"] / 1000})
    add("hv_p %.17g" % (p * 1e6), "saturated hv_p", ref._Region2(Ts, p)["h"] * 1e3, value)
    T = random.uniform(273.16, 623.1)
    ps = ref._PSat_T(T)
    add("rhol_T %.17g" % T, "saturated rhol_T", 1 / ref._Region1(T, ps)["v"], value)
    add("rhov_T %.17g" % T, "saturated rhov_T", 1 / ref._Region2(T, ps)["v"], value)

# ---------------------------------------------------------------------------
# The property records.


def record_pT(a):
    return {"h": a["h"] / 1000, "rho": a["rho"], "s": a["s"] / 1000, "cp": a["cp"] / 1000,
            "cv": a["cv"] / 1000}


def expected_pT(r):
    return {"h": r["h"], "rho": 1 / r["v"], "s": r["s"], "cp": r["cp"], "cv": r["cv"]}


for _ in range(200):
    T = random.uniform(273.15, 623.15)
    p = random.uniform(ref._PSat_T(T) * 1.001, 100.0)
    add("waterBaseProp_pT %.17g %.17g 0" % (p * 1e6, T), "pT region 1",
        expected_pT(ref._Region1(T, p)), record_pT)
    T, p = region2_state()
    add("waterBaseProp_pT %.17g %.17g 0" % (p * 1e6, T), "pT region 2",
        expected_pT(ref._Region2(T, p)), record_pT)

# Region 3 states outside the two-phase dome, away from the saturation line (0.1 K) and
# the 2/3 boundary, from
# given as (rho, T); the (p, T) and (p, h) records must return to them.
count = 0
while count < 150:
    T = random.uniform(623.2, 863.0)
    rho = random.uniform(110.0, 760.0)
    try:
        r3 = ref._Region3(rho, T)
    except (ValueError, ZeroDivisionError):
        continue
    p = r3["P"]
    if not (ref._P23_T(T) * 1.0001 < p < 100.0):
        continue
    if T < 647.0 and ref.IAPWS97(T=T, x=1).rho <= rho <= ref.IAPWS97(T=T, x=0).rho:
        continue  # inside the two-phase dome: not a state of region 3
    if p < 22.064 and abs(T - ref._TSat_P(p)) < 0.1:
        continue
    count += 1
    add("waterBaseProp_pT %.17g %.17g 0" % (p * 1e6, T), "pT region 3",
        {"h": r3["h"], "rho": rho, "s": r3["s"]},
        lambda a: {"h": a["h"] / 1000, "rho": a["rho"], "s": a["s"] / 1000})
    add("waterBaseProp_ph %.17g %.17g 0 0" % (p * 1e6, r3["h"] * 1e3), "ph region 3",
        {"T": T, "rho": rho, "s": r3["s"]},
        lambda a: {"T": a["T"], "rho": a["rho"], "s": a["s"] / 1000})

# (p, h) in regions 1 and 2: T by the backward equation, the rest at that T.
for _ in range(200):
    T = random.uniform(273.16, 623.15)
    p = random.uniform(ref._PSat_T(T) * 1.001, 100.0)
    h = ref._Region1(T, p)["h"]
    Tb = ref._Backward1_T_Ph(p, h)
    r1 = ref._Region1(Tb, p)
    add("waterBaseProp_ph %.17g %.17g 0 0" % (p * 1e6, h * 1e3), "ph region 1",
        {"T": Tb, "rho": 1 / r1["v"], "s": r1["s"], "cp": r1["cp"], "cv": r1["cv"]},
        lambda a: {"T": a["T"], "rho": a["rho"], "s": a["s"] / 1000, "cp": a["cp"] / 1000,
                   "cv": a["cv"] / 1000})
    T, p = region2_state()
    h = ref._Region2(T, p)["h"]
    if abs(p - 4.0) < 0.05 or (p > 4.0 and abs(h - ref._hbc_P(p)) < 10.0):
        continue
    Tb = ref._Backward2_T_Ph(p, h)
    r2 = ref._Region2(Tb, p)
    add("waterBaseProp_ph %.17g %.17g 0 0" % (p * 1e6, h * 1e3), "ph region 2",
        {"T": Tb, "rho": 1 / r2["v"], "s": r2["s"], "cp": r2["cp"], "cv": r2["cv"]},
        lambda a: {"T": a["T"], "rho": a["rho"], "s": a["s"] / 1000, "cp": a["cp"] / 1000,
                   "cv": a["cv"] / 1000})

answers = []
run = subprocess.run([sys.argv[1], "-"], input="\n".join(calls) + "\n", capture_output=True, text=True)
if run.returncode != 0:
    # Name the calls that failed, with their answers.
    for call, text in zip(calls, run.stdout.split("\n\n")):
        if text.endswith("error") or "\nerror" in text:
            print("%s failed:\n%s" % (call, text))
    print("if97probe failed with exit code %d\n%s" % (run.returncode, run.stderr))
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
        scale = max(abs(want), FLOORS.get(name, 0.0) if label.startswith(FLOORED) else 0.0)
        error = abs(got_value - want) / scale
        tolerance = next((t for group, t in GROUP_TOLERANCE.items() if label.startswith(group)),
                         RELATIVE)
        key = label + " " + name
        worst[key] = max(worst.get(key, 0.0), error)
        if error > ILL_CONDITIONED.get((label, name), tolerance):
            failures += 1
            print("%s: %s = %.17g, python3-iapws %.17g (relative %.3g)" % (call, name, got_value, want, error))
for key in sorted(worst):
    print("%-22s largest relative difference %.3g" % (key, worst[key]))
print("%d points, %d disagreements" % (len(checks), failures))
sys.exit(1 if failures else 0)
