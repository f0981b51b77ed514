#!/usr/bin/python3
"""Writes the built-in model's structural constants as rows of its variable data file.

    write_structural_constants.py            prints the rows
    write_structural_constants.py --write VARIABLES.tsv
                                             replaces the rows between the two marker lines
                                             of VARIABLES.tsv (model/data/variables.tsv)

The structural constants are the 5169 auxiliary variables that the model fixes at
translation and the start call stores once (links 1 to 21). They are expanded here from
their group tables: materials, constructions and the holders that carry copies of them,
tilts, convective surfaces, volumes, boundaries, draw-off tables, zero heat flows, water
constants and the other constants. Each row's start value is the decimal literal of its
table (true and false as 1 and 0), its writer "constant"; descriptions are empty and min,
max and nominal not set.
"""
import sys

import variable_rows

BEGIN = "# structural constants: rows written by scripts/write_structural_constants.py"
END = "# end of the structural constants"

SEGMENTS = range(1, 21)

# name, x, k, c, d, R, nStaReal, piMat
MATERIALS = {
    "flue": ("0.000753", "4.671", "473.0", "7801.0", "0.000161207450224791",
             "0.012116982988763", "0.669261360412676"),
    "base": ("0.003176", "4.671", "473.0", "7801.0", "0.000679940055662599",
             "0.0511069561385276", "2.82280754405134"),
    "jacket1": ("0.012", "4.671", "473.0", "7801.0", "0.00256904303147078",
                "0.193099330498215", "10.6655196878514"),
    "jacket2": ("0.002", "0.04", "1380.0", "150.0", "0.05",
                "0.0823728171351406", "4.54972526643093"),
}

# construction: its R and its materials by layer
CONSTRUCTIONS = {
    "flue": ("0.000161207450224791", ["flue"]),
    "base": ("0.000679940055662599", ["base"]),
    "jacket": ("0.0525690430314708", ["jacket1", "jacket2"]),
}

# til, isFloor, isCeiling of a holder's orientation
VERTICAL = ("1.5707963267949", "false", "false")
TOP = ("0.0", "false", "true")
BOTTOM = ("3.14159265358979", "true", "false")

Row = tuple  # (name, value text, data type)


def material(prefix, name):
    x, k, c, d, r, n_sta_real, pi_mat = MATERIALS[name]
    return [
        (prefix + "x", x, "Real"), (prefix + "k", k, "Real"), (prefix + "c", c, "Real"),
        (prefix + "d", d, "Real"), (prefix + "R", r, "Real"),
        (prefix + "nStaRef", "6", "Integer"), (prefix + "nSta", "1", "Integer"),
        (prefix + "nStaReal", n_sta_real, "Real"), (prefix + "piRef", "331.4", "Real"),
        (prefix + "piMat", pi_mat, "Real"), (prefix + "steadyState", "false", "Boolean"),
    ]


def construction(prefix, name):
    r, layers = CONSTRUCTIONS[name]
    rows = [
        (prefix + "nLay", str(len(layers)), "Integer"), (prefix + "R", r, "Real"),
        (prefix + "absIR_a", "0.9", "Real"), (prefix + "absIR_b", "0.9", "Real"),
        (prefix + "absSol_a", "0.6", "Real"), (prefix + "absSol_b", "0.6", "Real"),
        (prefix + "roughness_a", "3", "Integer"),
    ]
    for j, layer in enumerate(layers, start=1):
        rows += material(f"{prefix}material[{j}].", layer)
    return rows


def wall_fields(prefix, name, orientation):
    """The fields that wall data records and wall elements have beside their layers."""
    til, is_floor, is_ceiling = orientation
    layers = len(CONSTRUCTIONS[name][1])
    rows = [(prefix + "nLay", str(layers), "Integer")]
    rows += [(f"{prefix}nSta[{j}]", "1", "Integer") for j in range(1, layers + 1)]
    rows += [(prefix + "til", til, "Real"), (prefix + "isFloor", is_floor, "Boolean"),
             (prefix + "isCeiling", is_ceiling, "Boolean"),
             (prefix + "steadyStateInitial", "false", "Boolean")]
    return rows


def wall_record(prefix, name, orientation):
    return construction(prefix + "layers.", name) + wall_fields(prefix, name, orientation)


def wall_element(prefix, name, orientation):
    layers = CONSTRUCTIONS[name][1]
    rows = construction(prefix + "layers.", name) + construction(prefix + "opa.layers.", name)
    rows += wall_fields(prefix, name, orientation)
    rows += [(prefix + "opa.nLay", str(len(layers)), "Integer")]
    rows += [(f"{prefix}opa.nSta[{j}]", "1", "Integer") for j in range(1, len(layers) + 1)]
    rows += [(prefix + "opa.steadyStateInitial", "false", "Boolean")]
    for j, layer in enumerate(layers, start=1):
        lay = f"{prefix}opa.lay[{j}]."
        rows += material(lay + "material.", layer)
        rows += [(lay + "nSta", "1", "Integer"), (lay + "steadyStateInitial", "false", "Boolean")]
    return rows


# til, sinTil, cosTil, isCeiling, isFloor of a convective surface
SURFACE_VERTICAL = ("1.5707963267949", "1.0", "6.12323399573677e-17", "false", "false")
SURFACE_TOP = ("0.0", "0.0", "1.0", "true", "false")
SURFACE_BOTTOM = ("3.14159265358979", "1.22464679914735e-16", "-1.0", "false", "true")


def surface(prefix, geometry, ambient=False):
    til, sin_til, cos_til, is_ceiling, is_floor = geometry
    rows = [(prefix + "til", til, "Real"), (prefix + "sinTil", sin_til, "Real"),
            (prefix + "cosTil", cos_til, "Real"), (prefix + "isCeiling", is_ceiling, "Boolean"),
            (prefix + "isFloor", is_floor, "Boolean"), (prefix + "conMod", "2", "Integer")]
    if ambient:
        rows += [(prefix + "dT0", "2.0", "Real"),
                 (prefix + "homotopyInitialization", "true", "Boolean")]
    return rows


MOLAR_MASS = "0.018015268"
GAS_CONSTANT = "461.523636506545"


def volume(prefix):
    rows = [(prefix + f, "1", "Integer") for f in
            ("energyDynamics", "massDynamics", "substanceDynamics", "traceDynamics", "nPorts")]
    rows += [(prefix + "useSteadyStateTwoPort", "false", "Boolean"),
             (prefix + "allowFlowReversal", "true", "Boolean"),
             (prefix + "homotopyInitialization", "true", "Boolean"),
             (prefix + "prescribedHeatFlowRate", "false", "Boolean"),
             (prefix + "p_start", "101325.0", "Real"), (prefix + "T_start", "328.15", "Real"),
             (prefix + "state_start.p", "101325.0", "Real"),
             (prefix + "state_start.T", "328.15", "Real"),
             (prefix + "state_start.phase", "1", "Integer")]
    rows += [(prefix + "dynBal." + f, "1", "Integer") for f in
             ("energyDynamics", "massDynamics", "substanceDynamics", "traceDynamics", "nPorts")]
    medium = prefix + "dynBal.medium."
    rows += [(prefix + "dynBal.p_start", "101325.0", "Real"),
             (prefix + "dynBal.T_start", "328.15", "Real"),
             (medium + "preferredMediumStates", "true", "Boolean"),
             (medium + "standardOrderComponents", "true", "Boolean"),
             (medium + "MM", MOLAR_MASS, "Real"), (medium + "R", GAS_CONSTANT, "Real"),
             (medium + "X[1]", "1.0", "Real")]
    return rows


def boundary(prefix):
    return [(prefix + "nPorts", "1", "Integer"), (prefix + "flowDirection", "3", "Integer"),
            (prefix + "use_p", "true", "Boolean"), (prefix + "use_T", "true", "Boolean"),
            (prefix + "medium.preferredMediumStates", "false", "Boolean"),
            (prefix + "medium.standardOrderComponents", "true", "Boolean"),
            (prefix + "medium.MM", MOLAR_MASS, "Real"),
            (prefix + "medium.R", GAS_CONSTANT, "Real"),
            (prefix + "medium.X[1]", "1.0", "Real"), (prefix + "state.phase", "1", "Integer")]


WATER_VALUES = [
    ("molarMass", MOLAR_MASS), ("criticalTemperature", "647.096"),
    ("criticalPressure", "22064000.0"), ("criticalMolarVolume", "5.59480372670807e-05"),
    ("acentricFactor", "0.344"), ("triplePointTemperature", "273.16"),
    ("triplePointPressure", "611.657"), ("meltingPoint", "273.15"),
    ("normalBoilingPoint", "373.124"), ("dipoleMoment", "1.8"), ("HCRIT0", "0.0"),
    ("SCRIT0", "0.0"), ("deltah", "0.0"), ("deltas", "0.0"),
]
WATER_FLAGS = [
    ("hasCriticalData", "true"), ("hasIdealGasHeatCapacity", "false"),
    ("hasDipoleMoment", "false"), ("hasFundamentalEquation", "false"),
    ("hasLiquidHeatCapacity", "false"), ("hasSolidHeatCapacity", "false"),
    ("hasAccurateViscosityData", "false"), ("hasAccurateConductivityData", "false"),
    ("hasVapourPressureCurve", "false"), ("hasAcentricFactor", "false"),
]


def water_record(prefix):
    return ([(prefix + f, v, "Real") for f, v in WATER_VALUES] +
            [(prefix + f, v, "Boolean") for f, v in WATER_FLAGS])


# The other constants: names, value, data type.
OTHER = [
    (["nSeg", "tan.nSeg", "tan.draHeaTra.nSeg", "tan.buoHeaTra.nSeg",
      "tan.buoHeaTra.strLay.nSeg", "tan.buoHeaTra.qIn.nSeg", "tan.buoHeaTra.heaSum1.nSeg",
      "tan.theCol.m", "tan.replicator1.nout"], "20", "Integer"),
    (["nStaRef"], "6", "Integer"),
    (["system.momentumDynamics"], "4", "Integer"),
    (["system.energyDynamics", "system.massDynamics", "system.substanceDynamics",
      "system.traceDynamics", "tan.nPorts", "tan.conMod"], "2", "Integer"),
    (["tan.energyDynamics", "tan.massDynamics"], "1", "Integer"),
    (["system.allowFlowReversal"], "true", "Boolean"),
    (["tan.allowFlowReversal"], "false", "Boolean"),
    (["InitialTemp", "tan.T_Initial"], "328.15", "Real"),
    (["tan.p_start"], "101325.0", "Real"),
    (["tan.smoDel"], "1e-05", "Real"),
    (["tan.draHeaTra.smoDel", "tan.buoHeaTra.strLay.smoDel", "tan.buoHeaTra.qIn.smoDel",
      "tan.buoHeaTra.heaSum1.smoDel"], "0.0001", "Real"),
    (["tan.buoHeaTra.strLay.strLay[20]", "tan.buoHeaTra.qIn.strLay[20]",
      "tan.buoHeaTra.heaSum1.strLay[20]"], "0.0", "Real"),
    ([f"tan.finCoef[{k}].y" for k in SEGMENTS], "0.2", "Real"),
    ([f"tan.radJacAmb[{k}].u" for k in SEGMENTS] + ["tan.radTopAmb.u", "tan.absIRJac1.y"] +
     [f"tan.absIRJac2[{k}].y" for k in SEGMENTS], "0.9", "Real"),
    ([f"tan.heaWatFit[{k}].u" for k in SEGMENTS], "0.2", "Real"),
]

ZERO_FLOWS = ["tan.heaPor[{k}].Q_flow", "tan.temperatureSensor[{k}].port.Q_flow",
              "tan.T_WL[{k}].port.Q_flow", "tan.buoHeaTra.TWat[{k}].Q_flow",
              "tan.buoHeaTra.WatT[{k}].port.Q_flow"]


def structural_constants():
    """The rows, group by group."""
    rows = construction("matLayFlue.", "flue") + construction("matLayTanBot.", "base")
    rows += construction("matLayExt.", "jacket")
    for prefix, name, orientation in [
            ("tan.datFlueWall.", "flue", VERTICAL), ("tan.datTanEnv.", "jacket", VERTICAL),
            ("tan.datTanEnvTop.", "jacket", TOP), ("burn.datTanEnv.", "jacket", VERTICAL),
            ("tan.datTanEnvBot.", "base", BOTTOM), ("burn.datTanEnvBot.", "base", BOTTOM)]:
        rows += wall_record(prefix, name, orientation)
    for k in SEGMENTS:
        rows += wall_element(f"tan.flueWall[{k}].", "flue", VERTICAL)
    for k in SEGMENTS:
        rows += wall_element(f"tan.tanJac[{k}].", "jacket", VERTICAL)
    rows += wall_element("tan.tanTop.", "jacket", TOP)
    rows += wall_element("tan.tanBas.", "base", BOTTOM)
    for family in ("tan.heaFluWat", "tan.heaGasFlu", "tan.heaWatJac", "tan.heaWatFit",
                   "tan.convJacAmb"):
        for k in SEGMENTS:
            rows += surface(f"{family}[{k}].", SURFACE_VERTICAL, family == "tan.convJacAmb")
    rows += surface("tan.convTopAmb.", SURFACE_TOP, ambient=True)
    rows += surface("tan.convConBou3.", SURFACE_TOP)
    rows += surface("tan.heaBasWat.", SURFACE_BOTTOM)
    rows += surface("burn.heaGasBas.", SURFACE_BOTTOM)
    for k in SEGMENTS:
        rows += volume(f"tan.vol[{k}].")
    for k in SEGMENTS:
        rows += boundary(f"tan.boundary[{k}].")
    for k in SEGMENTS:
        table = f"combiTable1Ds[{k}]."
        rows += [(table + "tableOnFile", "true", "Boolean"), (table + "nout", "1", "Integer"),
                 (table + "columns[1]", "2", "Integer")]
    for pattern in ZERO_FLOWS:
        rows += [(pattern.format(k=k), "0.0", "Real") for k in SEGMENTS]
    rows += [("T_sensor.port.Q_flow", "0.0", "Real"), ("burn.TtanBot.port.Q_flow", "0.0", "Real")]
    rows += water_record("_GlobalScope.Modelica.Media.Water.waterConstants[1].")
    rows += water_record("_GlobalScope.Modelica.Media.Water.WaterIF97_base.fluidConstants[1].")
    rows += [("_GlobalScope.Modelica.Media.Interfaces.PartialPureSubstance.X_default[1]", "1.0",
              "Real")]
    for names, value, datatype in OTHER:
        rows += [(name, value, datatype) for name in names]
    return rows


def start_text(value):
    return {"true": "1", "false": "0"}.get(value, value)


def lines():
    return [f"auxiliary\t{name}\t\t{start_text(value)}\t0\t0\t0\t{datatype}\t\t\t\tconstant"
            for name, value, datatype in structural_constants()]


def main(argv):
    return variable_rows.run(argv, lines(), BEGIN, END)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
