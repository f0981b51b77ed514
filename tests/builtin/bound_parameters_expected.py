#!/usr/bin/python3
"""Expected values of the bound-parameter block, computed from the model's equations in
their order and grouping (Python floats are IEEE doubles, without contraction).

    bound_parameters_expected.py [NAME=VALUE]...

takes parameter values over the defaults and prints "NAME VALUE" (VALUE by repr) for every
variable the block writes in links 21 to 27.
"""
import sys

P = {
    "system.p_ambient": 101325.0, "system.T_ambient": 293.15, "T_DB": 294.15,
    "TMeaRad": 294.15, "T_Floor": 288.15, "Q_P": 205.0, "Q_Burner": 10550.0,
    "T_Set": 323.15, "Deadband": 12.0, "TankVolume": 0.136, "FlueDiameter": 0.075,
    "FlueLength": 1.0, "InletWaterTemp": 288.75, "TankDiameter": 0.4,
    "GasToBaseConvectionCoefficient": 210.0, "FuelHigherHeatingValue": 51172000.0,
    "FuelLowerHeatingValue": 46520000.0, "StoichiometricAirFuelRatio": 16.2,
    "ExcessAir": 0.5, "GasSpecificHeat": 1172.0, "topMix": 15.0, "burn.hFixed": 3.0,
    "burn.datTanEnvBot.A": 0.12, "tan.hFixed": 3.0, "FlueToWaterConvectionCoefficient": 14.8,
    "GasToFlueConvectionCoefficient": 79.0, "tan.X_start[1]": 1.0,
    "tan.m_flow_nominal": 0.001, "tan.c_sr": 110000.0, "tan.m_flow_sr": 0.00063,
    "tan.mDotMix": 0.3,
}
RECORDS = {"tan.datFlueWall": 0.236, "tan.datTanEnv": 1.75, "tan.datTanEnvTop": 0.04,
           "tan.datTanEnvBot": 0.12}
for record, area in RECORDS.items():
    P[record + ".A"] = area
    P[record + ".T_a_start"] = 333.15
    P[record + ".T_b_start"] = 333.15
for arg in sys.argv[1:]:
    name, value = arg.split("=")
    assert name in P, name
    P[name] = float(value)

# Layer materials: thickness, conductivity, density, heat capacity, resistance of a unit
# area as the model stores it.
FLUE = (0.000753, 4.671, 7801.0, 473.0, 0.000161207450224791)
STEEL = (0.012, 4.671, 7801.0, 473.0, 0.00256904303147078)
INSULATION = (0.002, 0.04, 150.0, 1380.0, 0.05)
BASE = (0.003176, 4.671, 7801.0, 473.0, 0.000679940055662599)

out = []


def put(name, value):
    out.append((name, value))


for w, p in [("system.p_start", "system.p_ambient"), ("system.T_start", "system.T_ambient"),
             ("QBurner.k", "Q_Burner"), ("onOffController.bandwidth", "Deadband"),
             ("T_switch.k", "T_Set"), ("TDryBul.k", "T_DB"), ("TRadMea.k", "TMeaRad"),
             ("TFloor.k", "T_Floor"), ("QPilot.k", "Q_P"), ("burn.DTan", "TankDiameter"),
             ("burn.DFlu", "FlueDiameter"), ("burn.h_GB", "GasToBaseConvectionCoefficient"),
             ("burn.deltaHc_H", "FuelHigherHeatingValue"),
             ("burn.deltaHc_L", "FuelLowerHeatingValue"),
             ("burn.stoich", "StoichiometricAirFuelRatio"), ("burn.EA", "ExcessAir"),
             ("burn.cp_G", "GasSpecificHeat")]:
    put(w, P[p])
H, cp, st, EA = (P["FuelHigherHeatingValue"], P["GasSpecificHeat"],
                 P["StoichiometricAirFuelRatio"], P["ExcessAir"])
put("burn.T_AD_flame.deltaHc_H", H)
put("burn.T_AD_flame.cp_G", cp)
put("burn.T_AD_flame.stoich", st)
put("burn.T_AD_flame.EA", EA)
put("burn.T_AD_flame.const.k", (H / cp) / ((1 + EA) * (1 + st)))
for n in ("burn.heaGasBas.A", "burn.radGasFlr.A", "burn.hotGasTemp.A_B"):
    put(n, P["burn.datTanEnvBot.A"])
put("burn.heaGasBas.hFixed", P["burn.hFixed"])
put("burn.T_F0.deltaHc_L", P["FuelLowerHeatingValue"])
put("burn.T_F0.deltaHc_H", H)
put("burn.T_F0.gain1.k", P["FuelLowerHeatingValue"] / H)
DT, DF = P["TankDiameter"], P["FlueDiameter"]
put("burn.h_CB.DT", DT)
put("burn.h_CB.DF", DF)
put("burn.h_CB.DM", (DT + DF) * 0.5)
put("burn.h_CB.Xn", (DT - DF) * 0.5)
for w, p in [("tan.VTan", "TankVolume"), ("tan.DFlu", "FlueDiameter"), ("tan.LFlu", "FlueLength"),
             ("tan.TIn", "InletWaterTemp"), ("tan.topMix", "topMix")]:
    put(w, P[p])


def element(name, record, factor, materials):
    A = factor * P[record + ".A"] if factor is not None else P[record + ".A"]
    for s in (".A", ".AOpa", ".opa.A"):
        put(name + s, A)
    R = 0.0
    for j, m in enumerate(materials, start=1):
        put(f"{name}.opa.lay[{j}].A", A)
        r = m[4] / A
        put(f"{name}.opa.lay[{j}].R", r)
        R = r if j == 1 else R + r
        layer(f"{name}.opa.lay[{j}]", A, r, m)
    put(name + ".opa.R", R)
    UA = 1 / R
    put(name + ".opa.UA", UA)
    put(name + ".opa.U", UA / A)
    for s in (".T_a_start", ".opa.T_a_start"):
        put(name + s, P[record + ".T_a_start"])
    for s in (".T_b_start", ".opa.T_b_start"):
        put(name + s, P[record + ".T_b_start"])


def layer(L, A, R, m):
    UA = 1 / R
    put(L + ".UA", UA)
    put(L + ".U", UA / A)
    put(L + ".C", (((A * m[0]) * m[2]) * m[3]) / 1)
    put(L + ".UAnSta", UA * 1)
    put(L + ".UAnSta2", 2.0 * (UA * 1))


for k in range(1, 21):
    element(f"tan.flueWall[{k}]", "tan.datFlueWall", 0.05, [FLUE])
    element(f"tan.tanJac[{k}]", "tan.datTanEnv", 0.05, [STEEL, INSULATION])
element("tan.tanTop", "tan.datTanEnvTop", None, [STEEL, INSULATION])
element("tan.tanBas", "tan.datTanEnvBot", None, [BASE])

segment = {"heaFluWat": "tan.datFlueWall", "heaWatJac": "tan.datTanEnv",
           "heaWatFit": "tan.datTanEnv", "convJacAmb": "tan.datTanEnv",
           "radJacAmb": "tan.datTanEnv", "heaGasFlu": "tan.datFlueWall"}
for k in range(1, 21):
    for family, record in segment.items():
        put(f"tan.{family}[{k}].A", 0.05 * P[record + ".A"])
        if family != "radJacAmb":
            put(f"tan.{family}[{k}].hFixed", P["tan.hFixed"])
    put(f"tan.vol[{k}].X_start[1]", P["tan.X_start[1]"])
    put(f"tan.vol[{k}].m_flow_nominal", P["tan.m_flow_nominal"])
    put(f"tan.vol[{k}].m_flow_small", 0.0001 * abs(P["tan.m_flow_nominal"]))
    put(f"tan.vol[{k}].V", 0.05 * P["TankVolume"])
    put(f"tan.vol[{k}].state_start.h", 230313.82555502)
    put(f"tan.vol[{k}].state_start.d", 985.707007424608)
    put(f"tan.vol[{k}].rho_nominal", 985.707007424608)
    put(f"tan.m_flow_C[{k}]", P["tan.c_sr"] * P["tan.m_flow_sr"] if k < 20 else P["tan.m_flow_sr"])
    put(f"tan.boundary[{k}].d", 998.206092467947)
    put(f"tan.boundary[{k}].h", 84013.0581525969)
    put(f"tan.vol[{k}].dynBal.X_start[1]", P["tan.X_start[1]"])
    put(f"tan.vol[{k}].dynBal.rho_nominal", 985.707007424608)
put("tan.h_WF_cons", P["FlueToWaterConvectionCoefficient"])
put("tan.h_cv_F", P["GasToFlueConvectionCoefficient"])
put("tan.heaBasWat.A", P["tan.datTanEnvBot.A"])
put("tan.convConBou3.A", P["tan.datTanEnvTop.A"])
put("tan.convTopAmb.A", P["tan.datTanEnvTop.A"])
put("tan.radTopAmb.A", P["tan.datTanEnvTop.A"])
for n in ("tan.heaBasWat.hFixed", "tan.convConBou3.hFixed", "tan.convTopAmb.hFixed"):
    put(n, P["tan.hFixed"])
put("tan.draHeaTra.TIn", P["InletWaterTemp"])
put("tan.draHeaTra.topMix", P["topMix"])
put("tan.draHeaTra.mDotMix", P["tan.mDotMix"])

for name, value in out:
    print(name, repr(value))
