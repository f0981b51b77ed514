// if97probe: evaluates the compiled water-property and utility functions one call at a
// time, so that tests can check them from outside.
//
//   if97probe FUNCTION ARG...   one call
//   if97probe -                 one call per line of standard input
//   if97probe --list            the functions with their argument lists
//
// Each answer is one line "name = value" per result (%.17g for a Real, %d for an
// Integer; a record's fields in stored order, a scalar as "value"), then an empty line.
// A model error prints the model's error report and the answer "error". After every
// call the function-call trace and the work-memory and string marks must be back
// where they were. Exit code: 0 all calls succeeded, 1 a call failed, 2 usage error,
// 3 a call did not restore the trace or a mark.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/functions/if97_basic.h"
#include "model/functions/if97_inverses.h"
#include "model/functions/if97_regions.h"
#include "model/functions/if97_water_properties.h"
#include "model/functions/medium_state.h"
#include "model/functions/property_records.h"
#include "model/functions/records.h"
#include "model/functions/utility_functions.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

namespace {

namespace Basic = Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic;
namespace Regions = Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions;
namespace Inverses = Modelica::Media::Water::IF97_Utilities::BaseIF97::Inverses;
namespace Isentropic = Modelica::Media::Water::IF97_Utilities::BaseIF97::Isentropic;
namespace Water = Modelica::Media::Water::IF97_Utilities;
namespace Medium = Modelica::Media::Water::WaterIF97_ph;
namespace Common = Modelica::Media::Common;
namespace Splice = Buildings::Utilities::Math::Functions;
namespace Fluid = Modelica::Fluid::Utilities;

// Exit codes.
constexpr int probeOk = 0;             // every call succeeded
constexpr int probeCallFailed = 1;     // a call ended in a model error or had bad arguments
constexpr int probeUsage = 2;          // no function named on the command line
constexpr int probeNotRestored = 3;    // a call left the trace or a mark changed

// One argument, converted according to its kind. A vector is also wrapped as an
// array of the run time (its dims in the work memory).
struct ProbeArgument {
  double real = 0.0;
  int integer = 0;
  std::string text;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<const char*> textPointers;
  RealArray realArray{};
  StringArray stringArray{};
};

// Argument kinds: 'R' Real, 'I' Integer, 'S' String, 'V' Real vector, 'W' String
// vector (vectors as comma-separated lists, optionally in braces; "{}" is empty); a
// record as the list of its fields in stored order: 'G' GibbsDerivativeRecord, 'H'
// HelmholtzDerivativeRecord, 'P' PhaseBoundaryRecord, 'C' BoundaryCurveProperties, 'B'
// IF97BaseTwoPhase (Integer and Boolean fields as whole numbers).
struct ProbeFunction {
  const char* name;
  const char* kinds;
  const char* arguments;  // the argument list shown by --list
  void (*call)(const ProbeArgument* a);
};

// ---------------------------------------------------------------------------
// Printing results.

struct FieldRow {
  const char* name;
  std::size_t offset;
  bool integer;  // an Integer or Boolean in the first half of its slot
};

#define REAL_FIELD(record, field) {#field, offsetof(record, field), false}
#define INTEGER_FIELD(record, field) {#field, offsetof(record, field), true}

constexpr FieldRow gibbsFields[] = {
    REAL_FIELD(GibbsDerivativeRecord, R),       REAL_FIELD(GibbsDerivativeRecord, T),
    REAL_FIELD(GibbsDerivativeRecord, g),       REAL_FIELD(GibbsDerivativeRecord, gpi),
    REAL_FIELD(GibbsDerivativeRecord, gpipi),   REAL_FIELD(GibbsDerivativeRecord, gtau),
    REAL_FIELD(GibbsDerivativeRecord, gtaupi),  REAL_FIELD(GibbsDerivativeRecord, gtautau),
    REAL_FIELD(GibbsDerivativeRecord, p),       REAL_FIELD(GibbsDerivativeRecord, pi),
    REAL_FIELD(GibbsDerivativeRecord, tau),
};

constexpr FieldRow helmholtzFields[] = {
    REAL_FIELD(HelmholtzDerivativeRecord, R),
    REAL_FIELD(HelmholtzDerivativeRecord, T),
    REAL_FIELD(HelmholtzDerivativeRecord, d),
    REAL_FIELD(HelmholtzDerivativeRecord, delta),
    REAL_FIELD(HelmholtzDerivativeRecord, f),
    REAL_FIELD(HelmholtzDerivativeRecord, fdelta),
    REAL_FIELD(HelmholtzDerivativeRecord, fdeltadelta),
    REAL_FIELD(HelmholtzDerivativeRecord, fdeltatau),
    REAL_FIELD(HelmholtzDerivativeRecord, ftau),
    REAL_FIELD(HelmholtzDerivativeRecord, ftautau),
    REAL_FIELD(HelmholtzDerivativeRecord, tau),
};

constexpr FieldRow phaseBoundaryFields[] = {
    REAL_FIELD(PhaseBoundaryRecord, cp), REAL_FIELD(PhaseBoundaryRecord, cv),
    REAL_FIELD(PhaseBoundaryRecord, d),  REAL_FIELD(PhaseBoundaryRecord, h),
    REAL_FIELD(PhaseBoundaryRecord, pd), REAL_FIELD(PhaseBoundaryRecord, pt),
    REAL_FIELD(PhaseBoundaryRecord, s),  REAL_FIELD(PhaseBoundaryRecord, u),
};

constexpr FieldRow boundaryCurveFields[] = {
    REAL_FIELD(BoundaryCurveProperties, R),
    REAL_FIELD(BoundaryCurveProperties, T),
    REAL_FIELD(BoundaryCurveProperties, cp),
    REAL_FIELD(BoundaryCurveProperties, cv),
    REAL_FIELD(BoundaryCurveProperties, d),
    REAL_FIELD(BoundaryCurveProperties, dpT),
    REAL_FIELD(BoundaryCurveProperties, h),
    REAL_FIELD(BoundaryCurveProperties, pd),
    REAL_FIELD(BoundaryCurveProperties, pt),
    INTEGER_FIELD(BoundaryCurveProperties, region3boundary),
    REAL_FIELD(BoundaryCurveProperties, s),
    REAL_FIELD(BoundaryCurveProperties, vp),
    REAL_FIELD(BoundaryCurveProperties, vt),
};

constexpr FieldRow baseTwoPhaseFields[] = {
    REAL_FIELD(IF97BaseTwoPhase, R),       REAL_FIELD(IF97BaseTwoPhase, T),
    REAL_FIELD(IF97BaseTwoPhase, cp),      REAL_FIELD(IF97BaseTwoPhase, cv),
    REAL_FIELD(IF97BaseTwoPhase, dpT),     REAL_FIELD(IF97BaseTwoPhase, h),
    REAL_FIELD(IF97BaseTwoPhase, p),       REAL_FIELD(IF97BaseTwoPhase, pd),
    INTEGER_FIELD(IF97BaseTwoPhase, phase), REAL_FIELD(IF97BaseTwoPhase, pt),
    INTEGER_FIELD(IF97BaseTwoPhase, region), REAL_FIELD(IF97BaseTwoPhase, rho),
    REAL_FIELD(IF97BaseTwoPhase, s),       REAL_FIELD(IF97BaseTwoPhase, vp),
    REAL_FIELD(IF97BaseTwoPhase, vt),      REAL_FIELD(IF97BaseTwoPhase, x),
};

constexpr FieldRow thermodynamicStateFields[] = {
    REAL_FIELD(ThermodynamicState, T), REAL_FIELD(ThermodynamicState, d),
    REAL_FIELD(ThermodynamicState, h), REAL_FIELD(ThermodynamicState, p),
    INTEGER_FIELD(ThermodynamicState, phase),
};

constexpr FieldRow newtonPTFields[] = {
    REAL_FIELD(NewtonDerivativesPT, p),
    REAL_FIELD(NewtonDerivativesPT, pd),
};

constexpr FieldRow newtonPHFields[] = {
    REAL_FIELD(NewtonDerivativesPH, h),  REAL_FIELD(NewtonDerivativesPH, hd),
    REAL_FIELD(NewtonDerivativesPH, ht), REAL_FIELD(NewtonDerivativesPH, p),
    REAL_FIELD(NewtonDerivativesPH, pd), REAL_FIELD(NewtonDerivativesPH, pt),
};

constexpr FieldRow densityIterationFields[] = {
    REAL_FIELD(DensityIteration, d),
    INTEGER_FIELD(DensityIteration, error),
};

constexpr FieldRow densityTemperatureIterationFields[] = {
    REAL_FIELD(DensityTemperatureIteration, d),
    REAL_FIELD(DensityTemperatureIteration, T),
    INTEGER_FIELD(DensityTemperatureIteration, error),
};

constexpr FieldRow temperatureIterationFields[] = {
    REAL_FIELD(TemperatureIteration, T),
    INTEGER_FIELD(TemperatureIteration, error),
};

constexpr FieldRow fixedDensityTemperatureFields[] = {
    REAL_FIELD(FixedDensityTemperature, dout),
    REAL_FIELD(FixedDensityTemperature, Tout),
};

// The fields of a record argument (kind letter), or null for other kinds.
struct RecordKind {
  char kind;
  const FieldRow* fields;
  std::size_t count;
};

template <std::size_t N>
constexpr RecordKind recordKind(char kind, const FieldRow (&fields)[N]) {
  return RecordKind{kind, fields, N};
}

constexpr RecordKind recordKinds[] = {
    recordKind('G', gibbsFields),         recordKind('H', helmholtzFields),
    recordKind('P', phaseBoundaryFields), recordKind('C', boundaryCurveFields),
    recordKind('B', baseTwoPhaseFields),
};

const RecordKind* findRecordKind(char kind) {
  for (const RecordKind& r : recordKinds) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

// Writes the values into the record's fields in stored order.
void fillRecord(const RecordKind& kind, const std::vector<double>& values, void* record) {
  unsigned char* bytes = static_cast<unsigned char*>(record);
  for (std::size_t i = 0; i < kind.count; ++i) {
    const FieldRow& field = kind.fields[i];
    if (field.integer) {
      const int32_t value = static_cast<int32_t>(values[i]);
      std::memcpy(bytes + field.offset, &value, sizeof value);
    } else {
      std::memcpy(bytes + field.offset, &values[i], sizeof values[i]);
    }
  }
}

template <class Record>
Record recordArgument(const ProbeArgument& a, char kind) {
  Record record{};
  fillRecord(*findRecordKind(kind), a.reals, &record);
  return record;
}

template <std::size_t N>
void printRecord(const FieldRow (&fields)[N], const void* record) {
  const unsigned char* bytes = static_cast<const unsigned char*>(record);
  for (const FieldRow& field : fields) {
    if (field.integer) {
      int32_t value;
      std::memcpy(&value, bytes + field.offset, sizeof value);
      std::printf("%s = %d\n", field.name, static_cast<int>(value));
    } else {
      double value;
      std::memcpy(&value, bytes + field.offset, sizeof value);
      std::printf("%s = %.17g\n", field.name, value);
    }
  }
}

void printValue(double value) { std::printf("value = %.17g\n", value); }

// ---------------------------------------------------------------------------
// The functions.

void callG1(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g1(&g, a[0].real, a[1].real));
}
void callG2(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g2(&g, a[0].real, a[1].real));
}
void callG5(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g5(&g, a[0].real, a[1].real));
}
void callF3(const ProbeArgument* a) {
  HelmholtzDerivativeRecord f;
  printRecord(helmholtzFields, Basic::f3(&f, a[0].real, a[1].real));
}
void callPsat(const ProbeArgument* a) { printValue(Basic::psat(a[0].real)); }
void callDptofT(const ProbeArgument* a) { printValue(Basic::dptofT(a[0].real)); }
void callTsat(const ProbeArgument* a) { printValue(Basic::tsat(a[0].real)); }
void callTph1(const ProbeArgument* a) { printValue(Basic::tph1(a[0].real, a[1].real)); }
void callTph2(const ProbeArgument* a) { printValue(Basic::tph2(a[0].real, a[1].real)); }
void callT3a(const ProbeArgument* a) { printValue(Basic::T3a_ph(a[0].real, a[1].real)); }
void callT3b(const ProbeArgument* a) { printValue(Basic::T3b_ph(a[0].real, a[1].real)); }
void callV3a(const ProbeArgument* a) { printValue(Basic::v3a_ph(a[0].real, a[1].real)); }
void callV3b(const ProbeArgument* a) { printValue(Basic::v3b_ph(a[0].real, a[1].real)); }
void callH3ab(const ProbeArgument* a) { printValue(Basic::h3ab_p(a[0].real)); }
// Medium state and property-record conversions.
void callThermodynamicState(const ProbeArgument* a) {
  ThermodynamicState s;
  printRecord(thermodynamicStateFields,
              Medium::ThermodynamicState_Unique3E129710(&s, a[0].integer, a[1].real, a[2].real,
                                                        a[3].real, a[4].real));
}
void callSetState(const ProbeArgument* a) {
  ThermodynamicState s;
  printRecord(thermodynamicStateFields,
              Medium::setState_pTX_Unique3E1352A0(&s, a[0].real, a[1].real, a[2].realArray,
                                                  a[3].integer));
}
void callSpecificEnthalpy(const ProbeArgument* a) {
  printValue(Medium::specificEnthalpy_pT_Unique3E1314C8(a[0].real, a[1].real, a[2].integer));
}
void callDensity(const ProbeArgument* a) {
  printValue(Medium::density_pT_Unique3E131EF0(a[0].real, a[1].real, a[2].integer));
}
void callCv2Phase(const ProbeArgument* a) {
  printValue(Common::cv2Phase(recordArgument<PhaseBoundaryRecord>(a[0], 'P'),
                              recordArgument<PhaseBoundaryRecord>(a[1], 'P'), a[2].real,
                              a[3].real, a[4].real));
}
void callGibbsToBoundary(const ProbeArgument* a) {
  PhaseBoundaryRecord r;
  printRecord(phaseBoundaryFields,
              Common::gibbsToBoundaryProps(&r, recordArgument<GibbsDerivativeRecord>(a[0], 'G')));
}
void callHelmholtzToBoundary(const ProbeArgument* a) {
  PhaseBoundaryRecord r;
  printRecord(phaseBoundaryFields,
              Common::helmholtzToBoundaryProps(
                  &r, recordArgument<HelmholtzDerivativeRecord>(a[0], 'H')));
}
void callHelmholtzPT(const ProbeArgument* a) {
  NewtonDerivativesPT n;
  printRecord(newtonPTFields,
              Common::Helmholtz_pT(&n, recordArgument<HelmholtzDerivativeRecord>(a[0], 'H')));
}
void callHelmholtzPH(const ProbeArgument* a) {
  NewtonDerivativesPH n;
  printRecord(newtonPHFields,
              Common::Helmholtz_ph(&n, recordArgument<HelmholtzDerivativeRecord>(a[0], 'H')));
}

// Regions.
void callRegionPT(const ProbeArgument* a) {
  std::printf("value = %d\n", Regions::region_pT(a[0].real, a[1].real, a[2].integer));
}
void callRegionPH(const ProbeArgument* a) {
  std::printf("value = %d\n",
              Regions::region_ph(a[0].real, a[1].real, a[2].integer, a[3].integer));
}
template <double (*function)(double)>
void callOfOne(const ProbeArgument* a) {
  printValue(function(a[0].real));
}
template <double (*function)(double, double)>
void callOfTwo(const ProbeArgument* a) {
  printValue(function(a[0].real, a[1].real));
}
void callBoilingCurve(const ProbeArgument* a) {
  BoundaryCurveProperties b;
  printRecord(boundaryCurveFields, Regions::boilingcurve_p(&b, a[0].real));
}
void callDewCurve(const ProbeArgument* a) {
  BoundaryCurveProperties b;
  printRecord(boundaryCurveFields, Regions::dewcurve_p(&b, a[0].real));
}
void callHvl(const ProbeArgument* a) {
  printValue(Regions::hvl_p(a[0].real, recordArgument<BoundaryCurveProperties>(a[1], 'C')));
}

// Inverses.
void callDofpt3(const ProbeArgument* a) {
  DensityIteration r;
  printRecord(densityIterationFields, Inverses::dofpt3(&r, a[0].real, a[1].real, a[2].real));
}
void callDtofph3(const ProbeArgument* a) {
  DensityTemperatureIteration r;
  printRecord(densityTemperatureIterationFields,
              Inverses::dtofph3(&r, a[0].real, a[1].real, a[2].real, a[3].real));
}
void callFixdT(const ProbeArgument* a) {
  FixedDensityTemperature r;
  printRecord(fixedDensityTemperatureFields, Inverses::fixdT(&r, a[0].real, a[1].real));
}
void callTofph5(const ProbeArgument* a) {
  TemperatureIteration r;
  printRecord(temperatureIterationFields, Inverses::tofph5(&r, a[0].real, a[1].real, a[2].real));
}

// Water property functions.
void callWaterBasePropPH(const ProbeArgument* a) {
  IF97BaseTwoPhase r;
  printRecord(baseTwoPhaseFields,
              Water::waterBaseProp_ph(&r, a[0].real, a[1].real, a[2].integer, a[3].integer));
}
void callWaterBasePropPT(const ProbeArgument* a) {
  IF97BaseTwoPhase r;
  printRecord(baseTwoPhaseFields, Water::waterBaseProp_pT(&r, a[0].real, a[1].real, a[2].integer));
}
void callTphDer(const ProbeArgument* a) {
  printValue(Water::T_ph_der(a[0].real, a[1].real, recordArgument<IF97BaseTwoPhase>(a[2], 'B'),
                             a[3].real, a[4].real));
}
void callRhophDer(const ProbeArgument* a) {
  printValue(Water::rho_ph_der(a[0].real, a[1].real, recordArgument<IF97BaseTwoPhase>(a[2], 'B'),
                               a[3].real, a[4].real));
}
void callHpT(const ProbeArgument* a) { printValue(Water::h_pT(a[0].real, a[1].real, a[2].integer)); }
void callRhopT(const ProbeArgument* a) {
  printValue(Water::rho_pT(a[0].real, a[1].real, a[2].integer));
}
void callHPropsPT(const ProbeArgument* a) {
  printValue(Water::h_props_pT(a[0].real, a[1].real, recordArgument<IF97BaseTwoPhase>(a[2], 'B')));
}
void callRhoPropsPT(const ProbeArgument* a) {
  printValue(
      Water::rho_props_pT(a[0].real, a[1].real, recordArgument<IF97BaseTwoPhase>(a[2], 'B')));
}

void callSplice(const ProbeArgument* a) {
  printValue(Splice::spliceFunction(a[0].real, a[1].real, a[2].real, a[3].real));
}
void callCheckBoundary(const ProbeArgument* a) {
  Fluid::checkBoundary(a[0].text.c_str(), a[1].stringArray, a[2].integer, a[3].integer,
                       a[4].realArray, a[5].text.c_str());
}

constexpr ProbeFunction probeFunctions[] = {
    {"g1", "RR", "p, T", callG1},
    {"g2", "RR", "p, T", callG2},
    {"g5", "RR", "p, T", callG5},
    {"f3", "RR", "d, T", callF3},
    {"psat", "R", "T", callPsat},
    {"dptofT", "R", "T", callDptofT},
    {"tsat", "R", "p", callTsat},
    {"tph1", "RR", "p, h", callTph1},
    {"tph2", "RR", "p, h", callTph2},
    {"T3a_ph", "RR", "p, h", callT3a},
    {"T3b_ph", "RR", "p, h", callT3b},
    {"v3a_ph", "RR", "p, h", callV3a},
    {"v3b_ph", "RR", "p, h", callV3b},
    {"h3ab_p", "R", "p", callH3ab},
    {"ThermodynamicState", "IRRRR", "phase, h, d, T, p", callThermodynamicState},
    {"setState_pTX", "RRVI", "p, T, X, phase", callSetState},
    {"specificEnthalpy_pT", "RRI", "p, T, unused", callSpecificEnthalpy},
    {"density_pT", "RRI", "p, T, unused", callDensity},
    {"cv2Phase", "PPRRR", "liq, vap, x, T, p", callCv2Phase},
    {"gibbsToBoundaryProps", "G", "g", callGibbsToBoundary},
    {"helmholtzToBoundaryProps", "H", "f", callHelmholtzToBoundary},
    {"Helmholtz_pT", "H", "f", callHelmholtzPT},
    {"Helmholtz_ph", "H", "f", callHelmholtzPH},
    {"region_pT", "RRI", "p, T, mode", callRegionPT},
    {"region_ph", "RRII", "p, h, phase, mode", callRegionPH},
    {"boundary23ofT", "R", "t", callOfOne<Regions::boundary23ofT>},
    {"boundary23ofp", "R", "p", callOfOne<Regions::boundary23ofp>},
    {"hlowerofp1", "R", "p", callOfOne<Regions::hlowerofp1>},
    {"hupperofp1", "R", "p", callOfOne<Regions::hupperofp1>},
    {"hlowerofp2", "R", "p", callOfOne<Regions::hlowerofp2>},
    {"hupperofp2", "R", "p", callOfOne<Regions::hupperofp2>},
    {"hlowerofp5", "R", "p", callOfOne<Regions::hlowerofp5>},
    {"hupperofp5", "R", "p", callOfOne<Regions::hupperofp5>},
    {"boilingcurve_p", "R", "p", callBoilingCurve},
    {"dewcurve_p", "R", "p", callDewCurve},
    {"hvl_p", "RC", "p, bpro", callHvl},
    {"Regions.hl_p", "R", "p", callOfOne<Regions::hl_p>},
    {"Regions.hv_p", "R", "p", callOfOne<Regions::hv_p>},
    {"hl_p_R4b", "R", "p", callOfOne<Regions::hl_p_R4b>},
    {"hv_p_R4b", "R", "p", callOfOne<Regions::hv_p_R4b>},
    {"rhol_p_R4b", "R", "p", callOfOne<Regions::rhol_p_R4b>},
    {"rhov_p_R4b", "R", "p", callOfOne<Regions::rhov_p_R4b>},
    {"d1n", "RR", "p, T", callOfTwo<Regions::d1n>},
    {"d2n", "RR", "p, T", callOfTwo<Regions::d2n>},
    {"dofpt3", "RRR", "p, T, delp", callDofpt3},
    {"dtofph3", "RRRR", "p, h, delp, delh", callDtofph3},
    {"fixdT", "RR", "din, Tin", callFixdT},
    {"tofph5", "RRR", "p, h, reldh", callTofph5},
    {"dofp13", "R", "p", callOfOne<Inverses::dofp13>},
    {"dofp23", "R", "p", callOfOne<Inverses::dofp23>},
    {"hofpT1", "RR", "p, T", callOfTwo<Isentropic::hofpT1>},
    {"hofpT2", "RR", "p, T", callOfTwo<Isentropic::hofpT2>},
    {"waterBaseProp_ph", "RRII", "p, h, phase, region", callWaterBasePropPH},
    {"waterBaseProp_pT", "RRI", "p, T, region", callWaterBasePropPT},
    {"T_ph_der", "RRBRR", "p, h, aux, p_der, h_der", callTphDer},
    {"rho_ph_der", "RRBRR", "p, h, aux, p_der, h_der", callRhophDer},
    {"h_pT", "RRI", "p, T, region", callHpT},
    {"rho_pT", "RRI", "p, T, region", callRhopT},
    {"h_props_pT", "RRB", "p, T, aux", callHPropsPT},
    {"rho_props_pT", "RRB", "p, T, aux", callRhoPropsPT},
    {"hl_p", "R", "p", callOfOne<Water::hl_p>},
    {"hv_p", "R", "p", callOfOne<Water::hv_p>},
    {"rhol_T", "R", "T", callOfOne<Water::rhol_T>},
    {"rhov_T", "R", "T", callOfOne<Water::rhov_T>},
    {"spliceFunction", "RRRR", "pos, neg, x, deltax", callSplice},
    {"checkBoundary", "SWIIVS",
     "mediumName, substanceNames, singleState, define_p, X_boundary, modelName",
     callCheckBoundary},
};

// ---------------------------------------------------------------------------
// Reading arguments.

bool parseReal(const std::string& word, double* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(word.c_str(), &end);
  return end != nullptr && *end == '\0';
}

bool parseInteger(const std::string& word, int* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || errno != 0 || parsed < -2147483647L - 1 ||
      parsed > 2147483647L) {
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

// The comma-separated items of a list, braces removed; "" and "{}" have none.
std::vector<std::string> listItems(std::string word) {
  if (word.size() >= 2 && word.front() == '{' && word.back() == '}') {
    word = word.substr(1, word.size() - 2);
  }
  std::vector<std::string> items;
  if (word.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = word.find(',', start);
    items.push_back(word.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Converts word to an argument of the kind; false when it is not one.
bool convertArgument(char kind, const std::string& word, ProbeArgument* argument) {
  switch (kind) {
    case 'R':
      return parseReal(word, &argument->real);
    case 'I':
      return parseInteger(word, &argument->integer);
    case 'S':
      argument->text = word;
      return true;
    case 'V':
      for (const std::string& item : listItems(word)) {
        double value;
        if (!parseReal(item, &value)) return false;
        argument->reals.push_back(value);
      }
      argument->realArray = RealArrayWrap(argument->reals.data(), 1, argument->reals.size());
      return true;
    case 'W':
      argument->texts = listItems(word);
      for (const std::string& text : argument->texts) {
        argument->textPointers.push_back(text.c_str());
      }
      argument->stringArray =
          StringArrayWrap(argument->textPointers.data(), 1, argument->textPointers.size());
      return true;
    default: {
      // A record: exactly one number per field.
      const RecordKind* record = findRecordKind(kind);
      if (record == nullptr) return false;
      for (const std::string& item : listItems(word)) {
        double value;
        if (!parseReal(item, &value)) return false;
        argument->reals.push_back(value);
      }
      return argument->reals.size() == record->count;
    }
  }
}

const ProbeFunction* findFunction(const std::string& name) {
  for (const ProbeFunction& function : probeFunctions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// One call.

// What a call must leave as it found it.
struct CallMarks {
  FunctionFrame* trace;
  WorkMemoryMark work;
  char* stringMark;
};

CallMarks currentMarks() { return CallMarks{FunctionCallTrace, currentMark, GetStringMark()}; }

bool samePlace(const WorkMemoryPlace& a, const WorkMemoryPlace& b) {
  return a.Realbuffer == b.Realbuffer && a.Integerbuffer == b.Integerbuffer &&
         a.Sizebuffer == b.Sizebuffer && a.Stringbuffer == b.Stringbuffer;
}

// The name of the first thing not restored, or null.
const char* unrestored(const CallMarks& before, const CallMarks& after) {
  if (before.trace != after.trace) return "FunctionCallTrace";
  if (!samePlace(before.work.place, after.work.place)) return "the work-memory place";
  if (!samePlace(before.work.lastMark, after.work.lastMark)) return "the work-memory last mark";
  if (before.stringMark != after.stringMark) return "the string mark";
  return nullptr;
}

// Answers one call given as words (function name first). Returns probeOk or
// probeCallFailed; exits with probeNotRestored when the call left a mark changed.
int answerCall(const std::vector<std::string>& words) {
  const ProbeFunction* function = words.empty() ? nullptr : findFunction(words[0]);
  if (function == nullptr) {
    std::fprintf(stderr, "if97probe: unknown function \"%s\"\n",
                 words.empty() ? "" : words[0].c_str());
    std::printf("error\n\n");
    return probeCallFailed;
  }
  const std::size_t count = std::strlen(function->kinds);
  if (words.size() - 1 != count) {
    std::fprintf(stderr, "if97probe: %s takes %zu arguments (%s), got %zu\n", function->name,
                 count, function->arguments, words.size() - 1);
    std::printf("error\n\n");
    return probeCallFailed;
  }
  // The arguments' arrays are the probe's temporaries, released after the call.
  const WorkMemoryMark entry = MarkWorkMemory();
  std::vector<ProbeArgument> arguments(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (!convertArgument(function->kinds[i], words[i + 1], &arguments[i])) {
      std::fprintf(stderr, "if97probe: argument %zu of %s is not valid: \"%s\"\n", i + 1,
                   function->name, words[i + 1].c_str());
      std::printf("error\n\n");
      RestoreWorkMemory(entry);
      return probeCallFailed;
    }
  }
  const CallMarks before = currentMarks();
  const int code = runAtRecoveryPoint([&] { function->call(arguments.data()); });
  if (code != 0) std::printf("error\n");
  std::printf("\n");
  std::fflush(stdout);
  if (const char* what = unrestored(before, currentMarks())) {
    std::fprintf(stderr, "if97probe: %s not restored after %s\n", what, function->name);
    std::exit(probeNotRestored);
  }
  RestoreWorkMemory(entry);
  return code == 0 ? probeOk : probeCallFailed;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: if97probe FUNCTION ARG... | if97probe - | if97probe --list\n");
    return probeUsage;
  }
  const std::string first = argv[1];
  if (first == "--list") {
    for (const ProbeFunction& function : probeFunctions) {
      std::printf("%s(%s)\n", function.name, function.arguments);
    }
    return probeOk;
  }
  int status = probeOk;
  if (first == "-") {
    std::string line;
    while (std::getline(std::cin, line)) {
      const std::vector<std::string> words = splitWords(line);
      if (words.empty()) continue;
      if (answerCall(words) != probeOk) status = probeCallFailed;
    }
    return status;
  }
  return answerCall(std::vector<std::string>(argv + 1, argv + argc));
}
