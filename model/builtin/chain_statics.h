// The statics of the built-in model's equation chain, in one record, and the map of the
// slots that its statements keep in ChainTemporaries and SavedInitialValues.
//
// The function-call trace's equation frame (EquationCallFrame) is the one the model-side
// error report prints; it lives with that report (common/model_error.h).
#pragma once

constexpr int chainTemporarySlots = 3003;     // ChainTemporaries
constexpr int savedInitialValueSlots = 10021;   // SavedInitialValues

struct ChainStatics {
  int BlockCondition = 1;   // condition of the block now open; written only by openings
  // Values one statement computes and later statements read, in the same pass or in later
  // ones (cached property records); one writing statement per slot.
  double ChainTemporaries[chainTemporarySlots] = {};
  // Values the initialization computes for later sections (see savedSlot below).
  double SavedInitialValues[savedInitialValueSlots] = {};
};

// The chain's statics (one instance for the process).
extern ChainStatics Chain;

// Zeroes ChainTemporaries and SavedInitialValues (resetModelState, between runs).
void resetChainStatics();

// Fields of the cached IF97BaseTwoPhase record, one slot each, in stored order.
enum If97RecordField {
  if97R = 0, if97T, if97cp, if97cv, if97dpT, if97h, if97p, if97pd, if97phase, if97pt,
  if97region, if97rho, if97s, if97vp, if97vt, if97x,
  if97RecordSlots   // 16
};

// Fields of the cached BoundaryCurveProperties record that the chain reads.
enum BoundaryCurveField {
  curveR = 0,          // specific gas constant
  curveT = 1,          // saturation temperature
  curveH = 6,          // specific enthalpy on the curve
  curveAbove623 = 9,   // the Boolean: saturation temperature above 623.15 K
  curveRecordSlots = 13
};

// ChainTemporaries slots of the constant and parameter sections. Volumes and sources are
// numbered k = 1..20.
namespace chainSlot {

// |tan.vol[k].m_flow_nominal| of the bound-parameter volume step: every 17th slot.
constexpr int volumeFlowStride = 17;
constexpr int volumeFlowNominal(int k) { return volumeFlowStride * (k - 1); }

// The default water state's IF97 record, for tan.draHeaTra.c_p and for tan.c_p.
constexpr int drawOffDefaultState = 661;
constexpr int tankDefaultState = 998;

// The IF97 record of source k at its pressure and temperature, cached in the order
// 14, 13, ..., 1, 19, 18, 17, 16, 20, 15.
constexpr int inflowRecordFirst = 677;
constexpr int inflowOrder[20] = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 19, 18, 17, 16, 20, 15};
constexpr int inflowRecord(int k) {
  int position = 0;
  while (inflowOrder[position] != k) ++position;
  return inflowRecordFirst + if97RecordSlots * position;
}

// The medium of source k: boiling curve, its enthalpy, dew curve, its enthalpy and the IF97
// record at the source's pressure and outflow enthalpy, 44 slots from mediumFirst(k).
constexpr int mediumStride = 44;
constexpr int mediumBase = 1014;
constexpr int mediumFirst(int k) { return mediumBase + mediumStride * (k - 1); }
enum MediumOffset {
  mediumBoilingCurve = 0,
  mediumLiquidEnthalpy = 13,
  mediumDewCurve = 14,
  mediumVapourEnthalpy = 27,
  mediumRecord = 28,
};

// The dynamic sections' slots begin here.
constexpr int dynamicSectionsFirst = 1894;

// The initial surface systems m = 1..21: the convection branch and three Jacobian terms.
constexpr int surfaceLossSystems = 21;
constexpr int surfaceLossStride = 4;
constexpr int surfaceLossFirst(int m) { return dynamicSectionsFirst + surfaceLossStride * (m - 1); }

// The IF97 record of volume 15 at its boundary pressure, from the level-2 opening of the
// section switch (T_sensor.T is its T field).
constexpr int sensorRecord = 1978;

// The IF97 record of water layer k (k = 1..20), in the 16 slots after the layer's nominal
// mass flow: written by the layer's block at every run, read by its volume system and by the
// all-variables section.
constexpr int layerRecord(int k) { return volumeFlowNominal(k) + 1; }

// Three scratch values of the volume system of layer k.
constexpr int volumeScratchStride = 3;
constexpr int volumeScratchFirst = 340;   // after the last layer record (324 .. 339)
constexpr int volumeScratch(int k) { return volumeScratchFirst + volumeScratchStride * (k - 1); }

// The controller and burner links keep their values in these slots: the tangent of the
// flame cone's half angle (kept between parameter changes) with the intermediate values of
// the gas-side coefficient, and the values of system 31's residual that its Jacobian reads.
constexpr int burnerFirst = 2510;
enum BurnerOffset {
  burnerTangent = 0, burnerDiameter, burnerReynolds, burnerViscosityInverse, burnerLengthInverse,
  burnerT1, burnerT2, burnerT3, burnerT4, burnerT5, burnerT6, burnerT7,
  burnerSlots   // 12
};

}  // namespace chainSlot

// SavedInitialValues slots.
namespace savedSlot {
// tan.boundary[k].ports[1].h_outflow, k = 1..20.
constexpr int sourceOutflowEnthalpy(int k) { return k - 1; }
// The start value of the on-off controller's previous output.
constexpr int controllerStart = 20;
}  // namespace savedSlot

// A run of slots that one owner writes.
enum SlotArray { slotsOfTemporaries = 0, slotsOfSavedValues = 1 };
struct SlotRange {
  const char* owner;
  int array;    // SlotArray
  int first;
  int length;
};

// The map above as ranges (at most capacity); returns their number.
int chainSlotRanges(SlotRange* ranges, int capacity);

// Checks ranges: each inside its array, no two overlapping. Returns 0, or 1 after printing
// "Chain slots: ..." naming the first faulty range.
int checkSlotRanges(const SlotRange* ranges, int count);
