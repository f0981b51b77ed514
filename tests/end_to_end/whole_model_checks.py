#!/usr/bin/python3
"""Checks of a simulated day of the water heater, from outside the model's code.

    whole_model_checks.py RESULT OUTPUT

RESULT is the result file of `tarvrun -s` written with lprec 1 and lxd 1; OUTPUT the
program's messages of that run (Debug 1, PriDebug 5: the relation and variable changes
of every event). Prints one line per group of checks and every failure; exit code 0
when all pass, 1 otherwise. The energy diagnostic's figures follow (not judged, but its
first row must show the mixed tank's residual).

Every expected value comes from the identities the model's equations state (written
out below), from physical ranges, or from python3-iapws (IAPWS-IF97), never from the
model's own code.
"""
import math
import re
import sys

import numpy as np
from iapws.iapws97 import IAPWS97, _Backward1_T_Ph, _Region1

from energy_diagnostic import Result, report

VOLUMES = range(1, 21)
SECTIONS = range(1, 21)
SWITCH_ON = 317.15    # K: the set point 323.15 K less half the 12 K band
SWITCH_OFF = 329.15   # K: the set point plus half the band
FLUE_COEFFICIENT = [math.pi * (21 - k) / 20.0 for k in SECTIONS]   # c_k of section k

failures = []


def check(ok_per_row, what, r, detail=None):
    """Records the rows where ok_per_row is false (at most three shown)."""
    bad = np.nonzero(~np.asarray(ok_per_row, dtype=bool))[0]
    if len(bad):
        shown = ", ".join(f"t={r.t[i]:.9g}" + (f" ({detail(i)})" if detail else "")
                          for i in bad[:3])
        failures.append(f"{what}: {len(bad)} rows, first {shown}")


def volume_balances(r):
    for k in VOLUMES:
        v = f"tan.vol[{k}]"
        der_u = r.signal(v + ".dynBal.der(U)")
        hb = r.signal(v + ".dynBal.Hb_flow")
        q = r.signal(v + ".heatPort.Q_flow")
        err = np.abs(der_u - (hb + q))
        check(err <= 1e-6 * (np.abs(hb) + np.abs(q)) + 1e-9, f"{v} der(U) = Hb_flow + Q", r,
              lambda i: f"{err[i]:.3g} W")


def layer_balance(r, layer, flows, what):
    c = r.signal(layer + ".C")
    lhs = c * r.signal(layer + ".der(T[1])")
    net = sum(sign * r.signal(n) for sign, n in flows)
    largest = np.max(np.abs([r.signal(n) for _, n in flows]), axis=0)
    err = np.abs(lhs - net)
    check(err <= 1e-9 * largest + 1e-12, what, r, lambda i: f"{err[i]:.3g} of {largest[i]:.3g} W")


def wall_balances(r):
    for k in SECTIONS:
        f = f"tan.flueWall[{k}]"
        layer_balance(r, f + ".opa.lay[1]",
                      [(1, f"tan.buoHeaTra.QDotFlu[{k}]"), (1, f + ".opa_b.Q_flow")],
                      f"{f} C*der(T)")
    for w in [f"tan.tanJac[{k}]" for k in SECTIONS] + ["tan.tanTop"]:
        layer_balance(r, w + ".opa.lay[2]",
                      [(1, w + ".opa.Q_flow[2]"), (1, w + ".opa_b.Q_flow")],
                      f"{w} outer layer C*der(T)")
        layer_balance(r, w + ".opa.lay[1]",
                      [(1, w + ".opa_a.Q_flow"), (-1, w + ".opa.Q_flow[2]")],
                      f"{w} inner layer C*der(T)")
    layer_balance(r, "tan.tanBas.opa.lay[1]",
                  [(1, "tan.tanBas.opa_a.Q_flow"), (-1, "burn.Q_B")], "tan.tanBas C*der(T)")


def outer_surfaces(r):
    ambient = r.signal("TDryBul.k")
    surfaces = [(f"tan.tanJac[{k}]", f"tan.convJacAmb[{k}]", f"tan.radJacAmb[{k}]")
                for k in SECTIONS] + [("tan.tanTop", "tan.convTopAmb", "tan.radTopAmb")]
    for wall, conv, rad in surfaces:
        total = (r.signal(conv + ".Q_flow") + r.signal(rad + ".port.Q_flow")
                 + r.signal(wall + ".opa_b.Q_flow"))
        check(np.abs(total) <= 1e-3, f"{wall} surface Qc + Qr + Qb = 0", r,
              lambda i: f"{total[i]:.3g} W")
        surface = r.signal(wall + ".opa_b.T")
        node = r.signal(wall + ".opa.lay[2].T[1]")
        low = np.minimum(ambient, node) - 1e-9
        high = np.maximum(ambient, node) + 1e-9
        check((surface >= low) & (surface <= high), f"{wall} surface between ambient and node",
              r, lambda i: f"{surface[i]:.9g} K")


def flue_sections(r):
    # Row k of the flue system solved for T_F[k]: the gas leaves section k at its wall
    # temperature plus E_k times the inlet's excess over the mean wall temperature of
    # sections k to 20, E_k = exp(-c_k * h * D * L / C_dotG).
    g = r.signal("tan.h_cv_F") * r.signal("tan.DFlu") * r.signal("tan.LFlu")
    c_dot = r.signal("burn.h_CB.C_dotG")
    inlet = r.signal("burn.T_F0_y")
    for k in SECTIONS:
        e = np.exp(-FLUE_COEFFICIENT[k - 1] * g / c_dot)
        wall = r.signal("tan.T_WL_avg[20]" if k == 20 else f"tan.flueWall[{k}].opa_b.T")
        expected = wall + e * (inlet - r.signal(f"tan.T_WL_avg[{k}]"))
        actual = r.signal(f"tan.T_F[{k}]")
        err = np.abs(actual - expected)
        check(err <= 1e-8 * np.abs(actual), f"tan.T_F[{k}] flue section", r,
              lambda i: f"{actual[i]:.12g} against {expected[i]:.12g}")


def ranges(r):
    temperatures = {"T_sensor.T": r.signal("T_sensor.T")}
    for k in VOLUMES:
        temperatures[f"tan.vol[{k}].dynBal.medium.T"] = r.signal(f"tan.vol[{k}].dynBal.medium.T")
        phase = r.signal(f"tan.vol[{k}].dynBal.medium.state.phase")
        check(phase == 1.0, f"tan.vol[{k}] state.phase 1", r)
    for name, T in temperatures.items():
        check((T >= 288.0) & (T <= 345.0), f"{name} in 288 to 345 K", r, lambda i: f"{T[i]:.6g} K")
    firing = r.signal("onOffController.y") == 1.0
    coldest = np.min([temperatures[f"tan.vol[{k}].dynBal.medium.T"] for k in VOLUMES], axis=0)
    flue = r.signal("tan.T_F[1]")
    flame = r.signal("burn.T_AD_flame.y")
    check(~firing | ((flue >= coldest) & (flue <= flame)),
          "while firing tan.T_F[1] between the coldest water and the flame", r,
          lambda i: f"{coldest[i]:.6g} <= {flue[i]:.6g} <= {flame[i]:.6g}")


# Absolute temperatures: a last name part T, T[k] or T_<name> (not the Celsius reading
# T_degC), and the burner's temperature outputs.
ABSOLUTE_TEMPERATURE = re.compile(r"(^|\.)T(_(?!degC)[A-Za-z0-9_]+)?(\[\d+\])*$")
BURNER_TEMPERATURES = ("burn.T_F0_y", "burn.T_AD_flame.y", "TDryBul.k")


def burner_physics(r):
    for name in r.index:
        if ABSOLUTE_TEMPERATURE.search(name) or name in BURNER_TEMPERATURES:
            T = r.signal(name)
            check(T > 0.0, f"{name} a positive absolute temperature", r, lambda i: f"{T[i]:.6g} K")
    firing = r.signal("onOffController.y") == 1.0
    inlet = r.signal("burn.T_F0_y")
    ambient = r.signal("TDryBul.k")
    check(firing | (inlet > ambient), "with the pilot alone burn.T_F0_y above the ambient", r,
          lambda i: f"{inlet[i]:.6g} K against {ambient[i]:.6g} K")
    check(~firing | ((inlet >= 1000.0) & (inlet <= 2300.0)),
          "while firing burn.T_F0_y in 1000 to 2300 K", r, lambda i: f"{inlet[i]:.6g} K")
    base = r.signal("tan.tanBas.opa.lay[1].T[1]")
    check(~firing | (base < 500.0), "while firing the base below 500 K", r,
          lambda i: f"{base[i]:.6g} K")
    for k in SECTIONS:
        wall = r.signal(f"tan.flueWall[{k}].opa.lay[1].T[1]")
        check(~firing | (wall < 800.0), f"while firing tan.flueWall[{k}] below 800 K", r,
              lambda i: f"{wall[i]:.6g} K")


def controller(r, output):
    """The switching rows; checks them and the event messages of each switch."""
    y = r.signal("onOffController.y")
    sensor = r.signal("T_sensor.T")
    t = r.t
    switches = []
    for i in range(1, len(t)):
        if y[i] == y[i - 1]:
            continue
        switches.append((t[i], y[i], sensor[i]))
        if t[i] != t[i - 1]:
            failures.append(f"onOffController.y changes between t={t[i - 1]:.9g} and t={t[i]:.9g}"
                            " without an event")
        threshold = SWITCH_ON if y[i] == 1.0 else SWITCH_OFF
        if abs(sensor[i] - threshold) > 1e-6:
            failures.append(f"switch to {y[i]:g} at t={t[i]:.9g} with T_sensor.T = "
                            f"{sensor[i]:.12g} K, not {threshold} K")
    if not any(on == 1.0 for _, on, _ in switches) and not np.any(y == 1.0):
        failures.append("the burner never fires")
    became = {1.0: "Expression T_sensor.T < T_switch.k-0.5*onOffController.bandwidth "
                   "became true ( ",
              0.0: "Expression T_sensor.T < T_switch.k+0.5*onOffController.bandwidth "
                   "became false ( "}
    changes = [(float(v), float(at)) for v, at in re.findall(
        r"  Variable onOffController\.y = ([-0-9.e+]+) at time ([-0-9.e+]+)", output)]
    for on, text in became.items():
        wanted = sum(1 for _, to, _ in switches if to == on)
        if output.count(text) < wanted:
            failures.append(f"{output.count(text)} messages \"{text.strip()}\" for {wanted} "
                            f"switches to {on:g}")
    for at, on, _ in switches:
        if not any(v == on and abs(when - at) <= 1e-5 * max(1.0, at) for v, when in changes):
            failures.append(f"no message \"  Variable onOffController.y = {on:g} at time\" "
                            f"for the switch at t={at:.9g}")
    ons = sum(1 for _, on, _ in switches if on == 1.0)
    print(f"controller: {len(switches)} switches ({ons} on), "
          f"{len(changes)} logged changes of onOffController.y")
    for at, on, T in switches:
        print(f"  t = {at:.9g} s: onOffController.y -> {on:g}, T_sensor.T = {T:.9f} K")


def water_properties(r):
    """T and d of every volume by the model's route (backward equation T(p, h), then the
    region-1 density at (T, p)), and T against IAPWS97's own (p, h) inversion."""
    worst_route = 0.0
    worst_iapws = 0.0
    for k in VOLUMES:
        v = f"tan.vol[{k}].dynBal.medium"
        p, h = r.signal(v + ".p") / 1e6, r.signal(v + ".h") / 1e3   # MPa, kJ/kg
        T, d = r.signal(v + ".T"), r.signal(v + ".d")
        t_route = np.array([_Backward1_T_Ph(p[i], h[i]) for i in range(len(p))])
        d_route = np.array([1.0 / _Region1(t_route[i], p[i])["v"] for i in range(len(p))])
        t_iapws = np.array([IAPWS97(P=p[i], h=h[i]).T for i in range(len(p))])
        e_t = np.abs(T - t_route) / t_route
        e_d = np.abs(d - d_route) / d_route
        off = np.abs(T - t_iapws)
        worst_route = max(worst_route, float(np.max(e_t)), float(np.max(e_d)))
        worst_iapws = max(worst_iapws, float(np.max(off)))
        check((e_t <= 1e-9) & (e_d <= 1e-9), f"{v} T and d by the backward route", r,
              lambda i: f"T {T[i]:.12g} d {d[i]:.12g} against {t_route[i]:.12g}, "
                        f"{d_route[i]:.12g}")
        check(off <= 0.025, f"{v}.T within 0.025 K of IAPWS97(p, h)", r,
              lambda i: f"{T[i]:.9g} K against {t_iapws[i]:.9g} K")
    print(f"water: largest relative difference from the backward route {worst_route:.3g}, "
          f"largest |T - IAPWS97(p, h).T| {worst_iapws:.3g} K")


def energy(r):
    res = report(r)
    expected = -2.0 * r.signal("tan.tanTop.opa_b.Q_flow")[0]
    if abs(res[0] - expected) > 1e-6 * abs(expected):
        failures.append(f"energy residual at the first row {res[0]:.10g} W, "
                        f"not -2*tan.tanTop.opa_b.Q_flow = {expected:.10g} W")


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    r = Result(argv[1])
    with open(argv[2], encoding="latin-1") as f:
        output = f.read()
    print(f"rows {len(r.t)}, time {r.t[0]:.9g} to {r.t[-1]:.9g} s")
    for step in (volume_balances, wall_balances, outer_surfaces, flue_sections, ranges,
                 burner_physics, water_properties):
        try:
            step(r)
        except KeyError as missing:
            failures.append(f"{step.__name__}: {missing}")
    try:
        controller(r, output)
        energy(r)
    except KeyError as missing:
        failures.append(str(missing))
    for f in failures[:200]:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
