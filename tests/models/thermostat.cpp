// A room heated by a thermostat with hysteresis:
//   der(T) = P on - k (T - Ta)
//   on = (pre(on) and T < Tset + 0.5 b) or T < Tset - 0.5 b
// two relations with hysteresis (through crossingRelation) and one discrete variable,
// on. From T(0) = 15 with the default parameters the heater runs first: T = 40 - 25
// exp(-t/10) reaches 21 at t = 10 ln(25/19); then T falls towards 10 and the heater starts
// again at 19, every switch a state event. With chatter nonzero, on = not pre(on) instead,
// which never becomes consistent: every event iteration fails.
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/interface/relation_block.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("Ta", "ambient temperature [degC]", 10.0, 0),
    parameterEntry("P", "heating power per heat capacity [K/s]", 3.0, 1),
    parameterEntry("k", "heat loss coefficient [1/s]", 0.1, 2),
    parameterEntry("Tset", "set temperature [degC]", 20.0, 3),
    parameterEntry("b", "hysteresis band [K]", 2.0, 4),
    parameterEntry("chatter", "nonzero: on = not pre(on), never consistent", 0.0, 5),
    stateEntry("T", "room temperature [degC]", 15.0, 0),
    derivativeEntry("der(T)", "der(room temperature)"),
    auxiliaryEntry("on", "heater on", {.dataType = dataBoolean}),
};

// Element of W of the discrete variable on.
constexpr int onIndex = 0;
const DiscreteVariable discretes[] = {{"on", onIndex}};

const RelationBlock belowUpper = {1, "T < Tset+0.5*b", "T-(Tset+0.5*b)", 1};
const RelationBlock belowLower = {2, "T < Tset-0.5*b", "T-(Tset-0.5*b)", 1};

void chain(ModelCall& c) {
  const double Ta = c.DP[0], P = c.DP[1], k = c.DP[2], Tset = c.DP[3], b = c.DP[4];
  const double chatter = c.DP[5];
  const double T = c.X[0];
  const double upper = Tset + 0.5 * b;
  const double lower = Tset - 0.5 * b;
  const int belowUpperValue = evaluateRelation(belowUpper, T - upper, upper, c.Z, c.ModelControl);
  const int belowLowerValue = evaluateRelation(belowLower, T - lower, lower, c.Z, c.ModelControl);
  const bool wasOn = Model.DiscretePreValues[0] != 0;
  const bool on = chatter != 0 ? !wasOn : (wasOn && belowUpperValue) || belowLowerValue;
  c.W[onIndex] = on ? 1.0 : 0.0;
  c.F[0] = P * c.W[onIndex] - k * (T - Ta);
  int d = 1, e = Model.InitialCall, f = EventFlag, g = 0;
  storeAcceptedValues(c.time, c.X, c.XD, c.U, c.DP, c.IP, c.LP, c.F, c.Y, c.W, c.Z, c.DUSER,
                      c.ModelControl, c.stringParameters, &d, &e, &f, &g);
}

const ModelDescriptor thermostat = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .crossingFunctions = 4,
    .relations = 2,
    .anticipatedPairs = 2,
    .discretes = discretes,
    .discreteCount = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return thermostat; }
