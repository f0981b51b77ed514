#!/usr/bin/python3
"""Writes the rows of link 27's media, mixing weights and burner terms and of the head of
link 28 into the variable data file.

    write_media_rows.py            prints the rows
    write_media_rows.py --write VARIABLES.tsv
                                   replaces the rows between the two marker lines of
                                   VARIABLES.tsv (model/data/variables.tsv)

The rest of the bound-parameter block, from the third run of link 27 to the head of link
28: the boundary sources' inflow states and media, the default water state's heat
capacity, the draw-off mixing weights, the flue-water convection inputs and the burner's
flame and floor-radiation terms, then the volumes' saturation data. The parameters come
first, in the order in which these statements first read them, with their defaults; then
the auxiliary variables in the order in which the statements write them; then the two
aliases of tan.convConBou3.u.
"""
import sys

import variable_rows

BEGIN = "# link 27 media and burner terms, head of link 28: rows written by scripts/write_media_rows.py"
END = "# end of link 27 and the head of link 28"

B_ORDER = list(range(14, 0, -1)) + [19, 18, 17, 16, 20]


def boundary_parameters(k):
    return [(f"tan.boundary[{k}].p", "347700.0", "pressure of the boundary source"),
            (f"tan.boundary[{k}].T", "293.15", "temperature of the boundary source")]


def gain(k):
    return (f"tan.gain2[{k}].k", "2.0", "gain of the convection-coefficient input")


def parameters():
    rows = [(f"tan.boundary[15].p", "347700.0", "pressure of the boundary source"), gain(15),
            ("burn.T_AD_flame.add.k1", "1.0", "gain of the first input of the sum"),
            ("burn.T_AD_flame.add.k2", "1.0", "gain of the second input of the sum"), gain(20)]
    rows += [gain(k) for k in range(1, 15)]
    for k in range(14, 0, -1):
        rows += boundary_parameters(k)
    rows += [gain(k) for k in range(16, 20)]
    for k in (19, 18, 17, 16, 20):
        rows += boundary_parameters(k)
    rows += [("burn.cdot_G.add.k1", "1.0", "gain of the first input of the sum"),
             ("burn.cdot_G.add.k2", "-1.0", "gain of the second input of the sum"),
             ("burn.absIR_Fla", "0.07", "absorptivity of the flame"),
             ("burn.fv", "0.2", "view factor between flame and shield"),
             ("burn.absIR_FS", "0.2", "absorptivity of the floor shield"),
             ("tan.boundary[15].T", "293.15", "temperature of the boundary source")]
    return rows


def inflow(k):
    return [(f"tan.vol[{k}].dynBal.medium.p", "Real", "pressure of the medium"),
            (f"tan.boundary[{k}].ports[1].h_outflow", "Real",
             "specific enthalpy of the flow leaving the source")]


def flue_input(k):
    name = "tan.convConBou3.u" if k == 1 else f"tan.heaFluWat[{k}].u"
    return (name, "Real", "convection coefficient input")


def weight(k):
    return (f"tan.draHeaTra.mixZon[{k}]", "Real", "weight of the segment in the mixing zone")


def medium(k):
    b = f"tan.boundary[{k}]"
    return [(b + ".medium.state.phase", "Integer", "1 one-phase, 2 two-phase"),
            (b + ".medium.d", "Real", "density of the medium"),
            (b + ".medium.T", "Real", "temperature of the medium"),
            (b + ".medium.u", "Real", "specific internal energy of the medium"),
            (b + ".medium.T_degC", "Real", "temperature of the medium in degrees Celsius"),
            (b + ".medium.p_bar", "Real", "pressure of the medium in bar"),
            (b + ".medium.sat.Tsat", "Real", "saturation temperature"),
            (b + ".state.d", "Real", "density at the source's pressure and temperature")]


def written():
    """The written variables in chain order."""
    heat_capacity = "specific heat capacity at constant pressure of the default state"
    rows = inflow(15)[:1] + [flue_input(15),
                             ("burn.T_AD_flame.y", "Real", "adiabatic flame temperature"),
                             flue_input(20), weight(20),
                             ("tan.draHeaTra.c_p", "Real", heat_capacity)]
    for k in range(1, 15):
        rows += [flue_input(k), weight(k)]
    for k in range(14, 0, -1):
        rows += inflow(k)
    for k in range(16, 20):
        rows += [flue_input(k), weight(k)]
    for k in (19, 18, 17, 16, 20):
        rows += inflow(k)
    rows += [("burn.cdot_G.add.y", "Real", "flame temperature minus ambient temperature"),
             ("burn.radGasFlr.u", "Real", "radiation exchange factor between flame and floor shield"),
             ("TBCBot.port.Q_flow", "Real", "heat flow into the floor boundary"),
             weight(15), inflow(15)[1], ("tan.c_p", "Real", heat_capacity)]
    for k in range(1, 21):
        rows += medium(k)
    for k in range(1, 21):
        rows += [(f"tan.vol[{k}].dynBal.medium.p_bar", "Real", "pressure of the medium in bar"),
                 (f"tan.vol[{k}].dynBal.medium.sat.Tsat", "Real", "saturation temperature")]
    return rows


ALIASES = [("tan.heaFluWat[1].u", "tan.convConBou3.u"), ("tan.gain2[1].y", "tan.convConBou3.u")]


def rows():
    return ([variable_rows.row("parameter", name, description, default)
             for name, default, description in parameters()] +
            [variable_rows.row("auxiliary", name, description, datatype=datatype)
             for name, datatype, description in written()] +
            [variable_rows.row("alias", name, target=target, sign="1")
             for name, target in ALIASES])


def main(argv):
    # First writing: the markers go right after the bound-parameter block's rows.
    return variable_rows.run(argv, rows(), BEGIN, END, after="# end of the bound-parameter block")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
