#!/usr/bin/python3
"""Energy diagnostic of the water heater from a result file (test-only, not pass/fail).

    energy_diagnostic.py [RESULT]        (default: trres.mat; e.g. run/trres.mat)

The result needs the state derivatives (lxd 1) and the auxiliaries; double rows (lprec 1)
give the figures to full precision.

Per row it forms the rate of change of the tank's stored energy
    E' = sum over the 20 volumes of tan.vol[k].dynBal.der(U)
       + sum over the 63 wall layers of C * der(T)
and the flows across the tank's boundary as the model books them
    B = sum_k tan.flueWall[k].opa_b.Q_flow - burn.Q_B
      + sum_k tan.tanJac[k].opa_b.Q_flow + tan.tanTop.opa_b.Q_flow
      + sum_k tan.heaWatFit[k].Q_flow + sum_k tan.draHeaTra.draHeaTra[k]
      + sum_k tan.vol[k].dynBal.Hb_flow
and prints the residual R = E' - B: its largest magnitude (with the time), its mean over
the rows and its integral over the run (trapezoid rule), beside the integral of the
burner's input to the water (sum_k tan.flueWall[k].opa_b.Q_flow - burn.Q_B). The model's
bookkeeping does not close (R is about -2 * tan.tanTop.opa_b.Q_flow in a mixed tank), so
R is reported, not judged.

It also prints the pilot-only figures (rows with onOffController.y = 0): the flue inlet
temperature burn.T_F0_y and tan.T_F[1] against the ambient TDryBul.k, and the burner's
input to the water.
"""
import sys

import numpy as np
import scipy.io

VOLUMES = range(1, 21)
SECTIONS = range(1, 21)

# The 63 wall layers: (layer prefix) with C and der(T[1]) below it.
WALL_LAYERS = ([f"tan.flueWall[{k}].opa.lay[1]" for k in SECTIONS]
               + [f"tan.tanJac[{k}].opa.lay[{i}]" for k in SECTIONS for i in (1, 2)]
               + ["tan.tanTop.opa.lay[1]", "tan.tanTop.opa.lay[2]", "tan.tanBas.opa.lay[1]"])


class Result:
    """A result file of class Atrajectory: every matrix after the class matrix is stored
    transposed; signal(name) gives a signal's values per row (constants repeated)."""

    def __init__(self, path):
        m = scipy.io.loadmat(path, chars_as_strings=False,
                             variable_names=["name", "dataInfo", "data_1", "data_2"])
        names = ["".join(r).rstrip() for r in m["name"].T]
        self.index = {n: i for i, n in enumerate(names)}
        self.info = m["dataInfo"].T.astype(int)
        self.d1 = m["data_1"].T.astype(float)
        self.d2 = m["data_2"].T.astype(float)
        self.t = self.d2[:, 0]

    def has(self, name):
        return name in self.index

    def signal(self, name):
        if name not in self.index:
            raise KeyError(f"result has no signal {name}")
        j, k = self.info[self.index[name]][:2]
        data = self.d1 if j == 1 else self.d2
        col = data[:, abs(k) - 1] * (1.0 if k > 0 else -1.0)
        return np.full(len(self.t), col[0]) if j == 1 else col

    def total(self, names):
        return sum(self.signal(n) for n in names)


def integral(t, v):
    # Trapezoid rule; the two rows of an event have equal times and add nothing.
    return float(np.sum(0.5 * (v[1:] + v[:-1]) * np.diff(t)))


def stored_energy_rate(r):
    e = r.total(f"tan.vol[{k}].dynBal.der(U)" for k in VOLUMES)
    for layer in WALL_LAYERS:
        e = e + r.signal(layer + ".C") * r.signal(layer + ".der(T[1])")
    return e


def burner_input(r):
    return r.total(f"tan.flueWall[{k}].opa_b.Q_flow" for k in SECTIONS) - r.signal("burn.Q_B")


def boundary_flows(r):
    return (burner_input(r)
            + r.total(f"tan.tanJac[{k}].opa_b.Q_flow" for k in SECTIONS)
            + r.signal("tan.tanTop.opa_b.Q_flow")
            + r.total(f"tan.heaWatFit[{k}].Q_flow" for k in VOLUMES)
            + r.total(f"tan.draHeaTra.draHeaTra[{k}]" for k in VOLUMES)
            + r.total(f"tan.vol[{k}].dynBal.Hb_flow" for k in VOLUMES))


def residual(r):
    return stored_energy_rate(r) - boundary_flows(r)


def report(r):
    """Prints the energy and pilot-only figures; returns the residual per row."""
    t = r.t
    res = residual(r)
    worst = int(np.argmax(np.abs(res)))
    burner = burner_input(r)
    print(f"rows {len(t)}, time {t[0]:g} to {t[-1]:g} s")
    print(f"R largest magnitude {res[worst]:.6g} W at t = {t[worst]:.6g} s")
    print(f"R mean {np.mean(res):.6g} W")
    print(f"R integral {integral(t, res):.6g} J")
    print(f"burner input to the water integral {integral(t, burner):.6g} J")
    print(f"R first row {res[0]:.10g} W, -2*tan.tanTop.opa_b.Q_flow "
          f"{-2.0 * r.signal('tan.tanTop.opa_b.Q_flow')[0]:.10g} W")
    firing = r.signal("onOffController.y") != 0.0
    pilot = ~firing
    print(f"firing rows {int(np.sum(firing))}, pilot-only rows {int(np.sum(pilot))}")
    if np.any(pilot):
        ambient = r.signal("TDryBul.k")[pilot]
        inlet = r.signal("burn.T_F0_y")[pilot]
        first = r.signal("tan.T_F[1]")[pilot]
        print(f"pilot only: TDryBul.k {ambient.min():.6g} to {ambient.max():.6g} K, "
              f"burn.T_F0_y {inlet.min():.6g} to {inlet.max():.6g} K, "
              f"tan.T_F[1] {first.min():.6g} to {first.max():.6g} K")
        print(f"pilot only: burner input to the water {burner[pilot].min():.6g} "
              f"to {burner[pilot].max():.6g} W")
    if np.any(firing):
        print(f"firing: burn.T_F0_y {r.signal('burn.T_F0_y')[firing].min():.6g} to "
              f"{r.signal('burn.T_F0_y')[firing].max():.6g} K, burner input to the water "
              f"{burner[firing].min():.6g} to {burner[firing].max():.6g} W")
    return res


def main(argv):
    path = argv[1] if len(argv) > 1 else "trres.mat"
    try:
        report(Result(path))
    except (KeyError, OSError) as failure:
        print(f"energy_diagnostic.py: {path}: {failure}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
