#!/usr/bin/python3
"""Writes the rows of the bound-parameter block's variables into the variable data file.

    write_bound_parameter_rows.py            prints the rows
    write_bound_parameter_rows.py --write VARIABLES.tsv
                                             replaces the rows between the two marker lines
                                             of VARIABLES.tsv (model/data/variables.tsv)

The block from link 21 to the first rows of link 27 reads 43 parameters and writes 1371
auxiliary variables: the parameter hand-down and burner data, the 42 wall elements, the
convective surfaces, the volumes' nominal and start data, the surface elements, the
boundary defaults, the balances' start data and the 63 layers' conductances and heat
capacities. The parameters come first, in the order in which the block first reads them,
with their defaults; then the auxiliary variables in the order in which the block writes
them, so that they take consecutive W elements after the structural constants. A
description is given where the model's documentation gives the variable's meaning; the
parameters a user sets carry their unit in brackets at the end of the description and
limits that the range check of an input file enforces (a lower limit; topMix also an upper
one). Nominal values are not set.
"""
import sys

import variable_rows

BEGIN = "# bound-parameter block: rows written by scripts/write_bound_parameter_rows.py"
END = "# end of the bound-parameter block"

SEGMENTS = range(1, 21)

# No upper limit. A limit is checked only where min < max, so a parameter with a lower limit
# alone takes this as its max.
UNBOUNDED = "1e100"

# Parameters in the order of their first read: name, default, description, and for the
# parameters a user sets, the lower limit (max UNBOUNDED) or the lower and the upper limit.
# The limits are inclusive: a quantity that must be above 0 gets min 0, and its value 0 ends
# the run with a model error or runs without a fault. topMix numbers one of the 20 volumes
# (the first of those that mix during a draw-off), so it lies from 1 to 20.
PARAMETERS = [
    ("system.p_ambient", "101325.0", "ambient pressure [Pa]", "0"),
    ("system.T_ambient", "293.15", "ambient temperature [K]", "0"),
    ("Q_Burner", "10550.0", "heat input of the burner while it fires, besides the pilot [W]",
     "0"),
    ("Deadband", "12.0", "width of the thermostat's band, centred on T_Set [K]", "0"),
    ("T_Set", "323.15", "set-point temperature of the thermostat [K]", "0"),
    ("T_DB", "294.15", "dry-bulb temperature of the room air [K]", "0"),
    ("TMeaRad", "294.15", "mean radiant temperature of the room [K]", "0"),
    ("T_Floor", "288.15", "temperature of the floor below the burner [K]", "0"),
    ("Q_P", "205.0", "heat input of the pilot flame [W]", "0"),
    ("TankDiameter", "0.4", "diameter of the tank [m]", "0"),
    ("FlueDiameter", "0.075", "diameter of the flue [m]", "0"),
    ("GasToBaseConvectionCoefficient", "210.0",
     "convection coefficient between the hot gas and the tank's base [W/(m2.K)]", "0"),
    ("FuelHigherHeatingValue", "51172000.0", "higher heating value of the fuel [J/kg]", "0"),
    ("FuelLowerHeatingValue", "46520000.0", "lower heating value of the fuel [J/kg]", "0"),
    ("StoichiometricAirFuelRatio", "16.2",
     "stoichiometric mass ratio of combustion air to fuel [kg/kg]", "0"),
    ("ExcessAir", "0.5", "excess air as a fraction of the stoichiometric air [1]", "0"),
    ("GasSpecificHeat", "1172.0", "specific heat capacity of the combustion gas [J/(kg.K)]",
     "0"),
    ("burn.datTanEnvBot.A", "0.12", ""),
    ("burn.hFixed", "3.0", ""),
    ("TankVolume", "0.136", "volume of the tank [m3]", "0"),
    ("FlueLength", "1.0", "length of the flue [m]", "0"),
    ("InletWaterTemp", "288.75", "temperature of the cold water drawn into the tank [K]", "0"),
    ("topMix", "15.0", "number of the top volume of the zone that mixes during a draw-off [1]",
     "1", "20"),
    ("tan.datFlueWall.A", "0.236", "heat-transfer area of the flue wall"),
    ("tan.datFlueWall.T_a_start", "333.15", ""),
    ("tan.datFlueWall.T_b_start", "333.15", ""),
    ("tan.hFixed", "3.0", "constant convection coefficient for opaque constructions"),
    ("tan.datTanEnv.A", "1.75", "heat-transfer area of the jacket"),
    ("tan.datTanEnv.T_a_start", "333.15", ""),
    ("tan.datTanEnv.T_b_start", "333.15", ""),
    ("tan.X_start[1]", "1.0", "start mass fraction"),
    ("tan.m_flow_nominal", "0.001", "nominal mass flow"),
    ("tan.datTanEnvTop.A", "0.04", "heat-transfer area of the top"),
    ("tan.datTanEnvTop.T_a_start", "333.15", ""),
    ("tan.datTanEnvTop.T_b_start", "333.15", ""),
    ("tan.datTanEnvBot.A", "0.12", ""),
    ("tan.datTanEnvBot.T_a_start", "333.15", ""),
    ("tan.datTanEnvBot.T_b_start", "333.15", ""),
    ("FlueToWaterConvectionCoefficient", "14.8",
     "convection coefficient between the flue wall and the water [W/(m2.K)]", "0"),
    ("tan.c_sr", "110000.0", "scaling factor of the secondary recirculation"),
    ("tan.m_flow_sr", "0.00063", "secondary recirculation mass flow"),
    ("GasToFlueConvectionCoefficient", "79.0",
     "convection coefficient between the flue gas and the flue wall [W/(m2.K)]", "0"),
    ("tan.mDotMix", "0.3", "mass flow rate in kg/s of the zone which mixes during a draw"),
]

# Descriptions of written variables by the last components of their names.
DESCRIPTIONS = {
    "opa.lay[j].UA": "thermal conductance of the layer",
    "opa.lay[j].U": "U-value of the layer",
    "opa.lay[j].C": "heat capacity associated with each temperature state",
    "opa.lay[j].UAnSta": "thermal conductance between nodes",
    "opa.lay[j].UAnSta2": "thermal conductance between nodes and surface boundary",
    "opa.lay[j].A": "area of layer j",
    "opa.lay[j].R": "thermal resistance of layer j",
}
ELEMENT_DESCRIPTIONS = {
    ".A": "heat transfer area of the element",
    ".AOpa": "area of the opaque construction",
    ".T_a_start": "start temperature at port a",
    ".T_b_start": "start temperature at port b",
    ".opa.A": "area of the construction",
    ".opa.R": "thermal resistance of the construction",
    ".opa.UA": "thermal conductance of the construction",
    ".opa.U": "U-value of the construction",
    ".opa.T_a_start": "start temperature at port a handed down to the construction",
    ".opa.T_b_start": "start temperature at port b handed down to the construction",
}


def hand_down():
    return (["system.p_start", "system.T_start", "QBurner.k", "onOffController.bandwidth",
             "T_switch.k", "TDryBul.k", "TRadMea.k", "TFloor.k", "QPilot.k", "burn.DTan",
             "burn.DFlu", "burn.h_GB", "burn.deltaHc_H", "burn.deltaHc_L", "burn.stoich",
             "burn.EA", "burn.cp_G"] +
            ["burn.T_AD_flame." + n for n in ("deltaHc_H", "cp_G", "stoich", "EA", "const.k")] +
            ["burn.heaGasBas.A", "burn.heaGasBas.hFixed", "burn.radGasFlr.A",
             "burn.hotGasTemp.A_B"] +
            ["burn.T_F0.deltaHc_L", "burn.T_F0.deltaHc_H", "burn.T_F0.gain1.k"] +
            ["burn.h_CB." + n for n in ("DT", "DF", "DM", "Xn")] +
            ["tan.VTan", "tan.DFlu", "tan.LFlu", "tan.TIn", "tan.topMix"])


def element(name, layers):
    """The stores of one element step, each with its description."""
    rows = [(name + s, ELEMENT_DESCRIPTIONS[s])
            for s in (".A", ".AOpa", ".T_a_start", ".T_b_start", ".opa.A")]
    for j in range(1, layers + 1):
        for s in ("A", "R"):
            rows.append((f"{name}.opa.lay[{j}].{s}",
                         DESCRIPTIONS["opa.lay[j]." + s].replace("layer j", f"layer {j}")))
    rows += [(name + s, ELEMENT_DESCRIPTIONS[s])
             for s in (".opa.R", ".opa.UA", ".opa.U", ".opa.T_a_start", ".opa.T_b_start")]
    return rows


def layer(prefix):
    return [(f"{prefix}.{s}", DESCRIPTIONS["opa.lay[j]." + s])
            for s in ("UA", "U", "C", "UAnSta", "UAnSta2")]


def plain(names):
    return [(n, "") for n in names]


def surface(name, what, coefficient=True):
    rows = [(name + ".A", f"area of the convection {what}")]
    if coefficient:
        rows.append((name + ".hFixed", "its fixed convection coefficient"))
    return rows


def written():
    """The written variables in chain order (links 21 to 27)."""
    rows = plain(hand_down())
    for k in SEGMENTS:
        rows += element(f"tan.flueWall[{k}]", 1)
    for k in SEGMENTS:
        rows += surface(f"tan.heaFluWat[{k}]", f"between flue wall segment {k} and water")
    for k in SEGMENTS:
        rows += element(f"tan.tanJac[{k}]", 2)
    for k in SEGMENTS:
        rows += plain(f"tan.vol[{k}].{s}" for s in (
            "X_start[1]", "m_flow_nominal", "m_flow_small", "V", "state_start.h",
            "state_start.d", "rho_nominal"))
    rows += element("tan.tanTop", 2) + element("tan.tanBas", 1)
    rows.append(("tan.h_WF_cons", "convection coefficient between water and flue wall"))
    rows += plain(f"tan.m_flow_C[{k}]" for k in SEGMENTS)
    rows.append(("tan.h_cv_F", "convection coefficient between flue gas and flue wall"))
    rows += surface("tan.heaBasWat", "between base and water")
    rows += surface("tan.convConBou3", "at the top")
    for k in SEGMENTS:
        rows += surface(f"tan.heaWatJac[{k}]", f"between water and jacket segment {k}")
    rows += plain(["tan.draHeaTra.TIn", "tan.draHeaTra.topMix", "tan.draHeaTra.mDotMix"])
    for family in ("heaWatFit", "convJacAmb", "radJacAmb", "heaGasFlu"):
        for k in SEGMENTS:
            rows += plain([f"tan.{family}[{k}].A"])
            if family != "radJacAmb":
                rows += plain([f"tan.{family}[{k}].hFixed"])
    rows += plain(["tan.convTopAmb.A", "tan.convTopAmb.hFixed", "tan.radTopAmb.A"])
    for k in SEGMENTS:
        rows += [(f"tan.boundary[{k}].d", "boundary density [kg/m3]"),
                 (f"tan.boundary[{k}].h", "boundary specific enthalpy [J/kg]")]
    layers = ([f"tan.flueWall[{k}].opa.lay[1]" for k in SEGMENTS] +
              [f"tan.tanJac[{k}].opa.lay[{j}]" for k in SEGMENTS for j in (1, 2)])
    for prefix in layers:
        rows += layer(prefix)
    balance = []
    for k in SEGMENTS:
        balance += [(f"tan.vol[{k}].dynBal.X_start[1]",
                     "start mass fraction of the dynamic balance"),
                    (f"tan.vol[{k}].dynBal.rho_nominal",
                     "density used to compute the fluid mass of the dynamic balance [kg/m3]")]
    rows += balance
    for prefix in ("tan.tanTop.opa.lay[1]", "tan.tanTop.opa.lay[2]", "tan.tanBas.opa.lay[1]"):
        rows += layer(prefix)
    return rows


def limits(given):
    """min and max of a parameter's row from its given limits: none (not set), the lower
    limit alone (no upper limit) or both."""
    if not given:
        return {"minimum": "0", "maximum": "0"}
    return {"minimum": given[0], "maximum": given[1] if len(given) > 1 else UNBOUNDED}


def rows():
    return ([variable_rows.row("parameter", name, description, default, **limits(given))
             for name, default, description, *given in PARAMETERS] +
            [variable_rows.row("auxiliary", name, description)
             for name, description in written()])


def main(argv):
    return variable_rows.run(argv, rows(), BEGIN, END)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
