// Pins the results of the IF97 property functions against accidental change: the
// region limits, the backward equations and the explicit enthalpies and densities that
// share the fundamental equations' sums; the records of the fundamental equations g1,
// g2, g5 and f3 over (p, T) and (d, T) grids; and the record of waterBaseProp_ph, the
// region of region_ph and the time derivatives T_ph_der and rho_ph_der over a dense
// grid of (p, h) states in every region (1 to 5, the two-phase dome and its edges, the
// subregion and region limits, the model's own liquid states, and states outside the
// formulation with their error reports). Every result must equal, bit for bit, the
// table if97_pinned_results.txt written by the code as it was when the table was made.
// The table is not a reference for correctness (the IAPWS checks in the other IF97
// tests are); it catches any change of a result bit, as a rearrangement of the
// arithmetic or of the order of the calls would make.
//
// The table is written anew with IF97_PINNED_RESULTS_WRITE=<file> in the environment;
// do that only for a deliberate change of results, and say so in the commit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/model_control.h"
#include "common/model_error.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_inverses.h"
#include "model/functions/if97_regions.h"
#include "model/functions/if97_water_properties.h"
#include "model/functions/records.h"
#include "runtime/work_memory.h"
#include "support/test_fixtures.h"

namespace {

namespace IF97 = Modelica::Media::Water::IF97_Utilities;

const char* const tablePath = TARVRUN_SOURCE_DIR "/tests/model/functions/if97_pinned_results.txt";

// The 64 bits of a double as 16 hex digits ("0" for +0.0, a frequent field value).
std::string bits(double value) {
  std::uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  if (word == 0) return "0";
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(word));
  return text;
}

// The captured report with its line ends escaped, so that it stays on one line.
std::string escapedReport() {
  std::string text;
  for (char c : capturedMessages()) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  return text;
}

// Runs body at a recovery point: its text, or "error " and the report it printed.
template <class Body>
std::string outcome(Body&& body) {
  captureMessages();
  const WorkMemoryMark entry = MarkWorkMemory();
  std::string text;
  const int code = runAtRecoveryPoint([&] { text = body(); });
  RestoreWorkMemory(entry);
  FunctionCallTrace = nullptr;
  PendingErrorCode = 0;
  if (code == 0) return text;
  std::string report = "error ";
  report.append(escapedReport());
  return report;
}

// The fields in stored order, the two Integers in decimal.
std::string recordText(const IF97BaseTwoPhase& r) {
  std::string text;
  for (double v : {r.R, r.T, r.cp, r.cv, r.dpT, r.h, r.p, r.pd}) text.append(bits(v)).append(" ");
  text.append(std::to_string(r.phase)).append(" ").append(bits(r.pt)).append(" ");
  text.append(std::to_string(r.region));
  for (double v : {r.rho, r.s, r.vp, r.vt, r.x}) text.append(" ").append(bits(v));
  return text;
}

// The rates (p_der, h_der) at which the derivatives are taken: both terms count.
constexpr double rates[][2] = {{2.5e3, -7e2}};

// One line per (p, h, phase, region) call: inputs, the region that region_ph gives for
// (p, h, phase), the record, and the two derivatives at each rate.
std::string caseLine(double p, double h, int phase, int region) {
  std::string line = "ph " + bits(p) + " " + bits(h) + " " + std::to_string(phase) + " " +
                     std::to_string(region);
  line += " | region_ph " +
          outcome([&] { return std::to_string(IF97::BaseIF97::Regions::region_ph(p, h, phase, 0)); });
  IF97BaseTwoPhase record{};
  bool ok = false;
  line += " | record " + outcome([&] {
            IF97::waterBaseProp_ph(&record, p, h, phase, region);
            ok = true;
            return recordText(record);
          });
  if (!ok) return line;
  for (const auto& rate : rates) {
    line += " | T_ph_der " +
            outcome([&] { return bits(IF97::T_ph_der(p, h, record, rate[0], rate[1])); });
    line += " rho_ph_der " +
            outcome([&] { return bits(IF97::rho_ph_der(p, h, record, rate[0], rate[1])); });
  }
  return line;
}

std::vector<double> logSpaced(double from, double to, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(from * std::pow(to / from, static_cast<double>(i) / (count - 1)));
  }
  return values;
}

std::vector<double> evenlySpaced(double from, double to, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(from + (to - from) * i / (count - 1));
  return values;
}

// The saturated enthalpies at p, or NaN when they cannot be formed.
double saturated(double (*curve)(double), double p) {
  double h = NAN;
  runAtRecoveryPoint([&] { h = curve(p); });
  FunctionCallTrace = nullptr;
  PendingErrorCode = 0;
  return h;
}

// One line per call of a fundamental equation: inputs and the record in stored order.
template <class Record>
std::string fundamentalLine(const char* name, Record* (*equation)(Record*, double, double),
                            double first, double T) {
  std::string line = std::string(name) + " " + bits(first) + " " + bits(T) + " | ";
  return line + outcome([&] {
           Record r{};
           equation(&r, first, T);
           double fields[sizeof r / sizeof(double)];
           std::memcpy(fields, &r, sizeof fields);
           std::string text;
           for (double v : fields) text.append(bits(v)).append(" ");
           return text;
         });
}

// One line per call of a function of one or two Reals: inputs and result.
std::string scalarLine(const char* name, double (*function)(double), double a) {
  return std::string(name) + " " + bits(a) + " | " +
         outcome([&] { return bits(function(a)); });
}
std::string scalarLine(const char* name, double (*function)(double, double), double a,
                       double b) {
  return std::string(name) + " " + bits(a) + " " + bits(b) + " | " +
         outcome([&] { return bits(function(a, b)); });
}

std::vector<std::string> pinnedLines() {
  std::vector<std::string> lines;
  // The region limits and the explicit functions that rest on the same sums and
  // polynomials as the fundamental equations.
  namespace Regions = IF97::BaseIF97::Regions;
  namespace Inverses = IF97::BaseIF97::Inverses;
  namespace Isentropic = IF97::BaseIF97::Isentropic;
  struct OfPressure {
    const char* name;
    double (*function)(double);
  };
  const OfPressure ofPressure[] = {
      {"hlowerofp1", Regions::hlowerofp1}, {"hupperofp1", Regions::hupperofp1},
      {"hlowerofp2", Regions::hlowerofp2}, {"hupperofp2", Regions::hupperofp2},
      {"hlowerofp5", Regions::hlowerofp5}, {"hupperofp5", Regions::hupperofp5},
      {"dofp13", Inverses::dofp13},        {"dofp23", Inverses::dofp23}};
  for (const OfPressure& f : ofPressure) {
    for (double p : logSpaced(700.0, 1e8, 40)) lines.push_back(scalarLine(f.name, f.function, p));
  }
  struct OfTwo {
    const char* name;
    double (*function)(double, double);
    double low;   // second argument range: T in K or h in J/kg
    double high;
  };
  const OfTwo ofTwo[] = {{"hofpT1", Isentropic::hofpT1, 273.15, 1073.15},
                         {"hofpT2", Isentropic::hofpT2, 273.15, 1073.15},
                         {"d1n", Regions::d1n, 273.15, 1073.15},
                         {"d2n", Regions::d2n, 273.15, 1073.15},
                         {"tph1", IF97::BaseIF97::Basic::tph1, 0.0, 4.4e6},
                         {"tph2", IF97::BaseIF97::Basic::tph2, 0.0, 4.4e6}};
  for (const OfTwo& f : ofTwo) {
    for (double p : logSpaced(700.0, 1e8, 12)) {
      for (double second : evenlySpaced(f.low, f.high, 12)) {
        lines.push_back(scalarLine(f.name, f.function, p, second));
      }
    }
  }
  // The fundamental equations over their regions (and a little beyond).
  namespace Basic = IF97::BaseIF97::Basic;
  for (double p : logSpaced(700.0, 1e8, 10)) {
    for (double T : evenlySpaced(273.15, 1073.15, 10)) {
      lines.push_back(fundamentalLine("g1", Basic::g1, p, T));
      lines.push_back(fundamentalLine("g2", Basic::g2, p, T));
    }
    for (double T : evenlySpaced(1073.15, 2273.15, 5)) {
      lines.push_back(fundamentalLine("g5", Basic::g5, p, T));
    }
  }
  for (double d : evenlySpaced(-100.0, 800.0, 10)) {
    for (double T : evenlySpaced(623.15, 863.15, 10)) {
      lines.push_back(fundamentalLine("f3", Basic::f3, d, T));
    }
  }
  // The whole formulation: region 1 up to 100 MPa, region 2, region 3 above 16.53 MPa,
  // region 5 up to 10 MPa and 7.4 MJ/kg, with the limits of the pressure range.
  std::vector<double> pressures = logSpaced(700.0, 1e8, 22);
  for (double p : {611.657, 611.658, 101325.0, 3999999.999, 4e6, 1e7, 16529199.99, 16529200.0,
                   2e7, 22063999.9999999, 22064000.0, 2.3e7, 1.0000001e8}) {
    pressures.push_back(p);
  }
  std::vector<double> enthalpies = evenlySpaced(-2e4, 4.48e6, 30);
  for (double h : {5.0e6, 6.0e6, 7.0e6, 7.5e6, 1000.0, 500.0}) enthalpies.push_back(h);
  int n = 0;
  for (double p : pressures) {
    for (double h : enthalpies) {
      lines.push_back(caseLine(p, h, 0, 0));
      // Every fifth state also with the phase given as one or two phases, and with
      // the region given as the one region_ph finds.
      if (n++ % 5 != 0) continue;
      lines.push_back(caseLine(p, h, 1, 0));
      lines.push_back(caseLine(p, h, 2, 0));
      int region = 0;
      runAtRecoveryPoint([&] { region = IF97::BaseIF97::Regions::region_ph(p, h, 0, 0); });
      FunctionCallTrace = nullptr;
      PendingErrorCode = 0;
      if (region >= 1 && region <= 5) lines.push_back(caseLine(p, h, 0, region));
    }
  }
  // Region 3 and its neighbours above p_s(623.15 K).
  for (double p : logSpaced(1.66e7, 1e8, 8)) {
    for (double h : evenlySpaced(1.5e6, 2.9e6, 8)) lines.push_back(caseLine(p, h, 0, 0));
  }
  // The model's liquid water: near atmospheric pressure, 0 to 100 degC and beyond.
  for (double p : {1e5, 101325.0, 2e5, 3e5, 6e5}) {
    for (double h : evenlySpaced(0.0, 6e5, 25)) lines.push_back(caseLine(p, h, 0, 0));
  }
  // The edges of the two-phase dome: just inside and outside the saturated liquid and
  // vapour, and inside the dome, at pressures up to the critical point.
  for (double p : logSpaced(1000.0, 2.2e7, 16)) {
    const double hl = saturated(IF97::hl_p, p);
    const double hv = saturated(IF97::hv_p, p);
    for (double h : {hl, hv}) {
      for (double factor : {1.0 - 1e-6, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.0 + 1e-6}) {
        lines.push_back(caseLine(p, h * factor, 0, 0));
      }
    }
    for (double x : {0.01, 0.5, 0.99}) lines.push_back(caseLine(p, hl + x * (hv - hl), 0, 0));
  }
  // States that no region holds, and inputs that are not numbers.
  for (double p : {611.657, 0.0, -1e5, double(NAN), double(INFINITY)}) lines.push_back(caseLine(p, 1e5, 0, 0));
  for (double h : {-1e6, 1e8, double(NAN)}) lines.push_back(caseLine(1e6, h, 0, 0));
  lines.push_back(caseLine(2e7, 3e6, 0, 6));
  return lines;
}

class IF97PinnedResults : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    FunctionCallTrace = nullptr;
    PendingErrorCode = 0;
    ModelTime = 0.0;
  }
  void TearDown() override { currentState().host.messageCallback = nullptr; }
};

TEST_F(IF97PinnedResults, WaterBasePropPhAndDerivativesAreUnchanged) {
  const std::vector<std::string> lines = pinnedLines();
  if (const char* out = std::getenv("IF97_PINNED_RESULTS_WRITE")) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    writeFile(out, text);
    GTEST_SKIP() << "table written to " << out;
  }
  std::vector<std::string> pinned;
  std::istringstream in(readFile(tablePath));
  for (std::string line; std::getline(in, line);) pinned.push_back(line);
  ASSERT_EQ(pinned.size(), lines.size()) << "the table " << tablePath << " has another grid";
  int differences = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == pinned[i]) continue;
    if (++differences <= 10) {
      ADD_FAILURE() << "line " << i + 1 << "\n now:    " << lines[i] << "\n pinned: " << pinned[i];
    }
  }
  EXPECT_EQ(differences, 0) << "of " << lines.size() << " lines";
}

// region_ph forms the saturated enthalpies only where its decision needs them, on the
// ground that above the triple-point pressure the boiling and dew curves cannot fail:
// over the pressure axis, infinity included, they return without a report.
TEST_F(IF97PinnedResults, SaturationCurvesDoNotFailAboveTheTriplePoint) {
  std::vector<double> pressures = logSpaced(std::nextafter(611.657, 1e9), 1e12, 4000);
  pressures.push_back(INFINITY);
  for (double p : pressures) {
    for (double (*curve)(double) :
         {IF97::BaseIF97::Regions::hl_p, IF97::BaseIF97::Regions::hv_p}) {
      EXPECT_EQ(outcome([&] { return std::string(std::isnan(curve(p)) ? "nan" : "ok"); }), "ok")
          << "p = " << p;
    }
  }
}

}  // namespace
