// The conversions of the IF97 derivative records through the probe: the phase-boundary
// properties reproduce the printed values of the IAPWS-IF97 verification tables, the
// Newton derivatives agree with differences of the fundamental equation, and the
// two-phase cv and the guarded divisions behave at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

const std::vector<std::string> gibbsFields = {"R",      "T",       "g", "gpi", "gpipi", "gtau",
                                              "gtaupi", "gtautau", "p", "pi",  "tau"};
const std::vector<std::string> helmholtzFields = {"R",           "T",         "d",    "delta",
                                                  "f",           "fdelta",    "fdeltadelta",
                                                  "fdeltatau",   "ftau",      "ftautau", "tau"};

ProbeFields single(const std::string& call) {
  const std::vector<ProbeFields> answers = probeBatch({call});
  return answers.size() == 1 ? answers[0] : ProbeFields{};
}

// IAPWS-IF97, Table 5 at (300 K, 3 MPa) and Table 33 at (650 K, 500 kg/m3): v (or p), h,
// u, s, cp to their nine printed digits.
TEST(PropertyRecords, BoundaryPropertiesReproduceTheTables) {
  const ProbeFields g = single("g1 3e6 300");
  const ProbeFields fromGibbs = single("gibbsToBoundaryProps " + recordArgument(g, gibbsFields));
  ASSERT_FALSE(fromGibbs.empty());
  EXPECT_TRUE(agreesToPrintedDigits(1 / fromGibbs.at("d"), 0.100215168e-2, 9));
  EXPECT_TRUE(agreesToPrintedDigits(fromGibbs.at("h"), 0.115331273e6, 9));
  EXPECT_TRUE(agreesToPrintedDigits(fromGibbs.at("u"), 0.112324818e6, 9));
  EXPECT_TRUE(agreesToPrintedDigits(fromGibbs.at("s"), 0.392294792e3, 9));
  EXPECT_TRUE(agreesToPrintedDigits(fromGibbs.at("cp"), 0.417301218e4, 9));

  const ProbeFields f = single("f3 500 650");
  const std::string record = recordArgument(f, helmholtzFields);
  const std::vector<ProbeFields> a = probeBatch(
      {"helmholtzToBoundaryProps " + record, "Helmholtz_pT " + record, "Helmholtz_ph " + record});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].at("d"), 500.0);
  EXPECT_TRUE(agreesToPrintedDigits(a[0].at("h"), 0.186343019e7, 9));
  EXPECT_TRUE(agreesToPrintedDigits(a[0].at("u"), 0.181226279e7, 9));
  EXPECT_TRUE(agreesToPrintedDigits(a[0].at("s"), 0.405427273e4, 9));
  EXPECT_TRUE(agreesToPrintedDigits(a[0].at("cp"), 0.138935717e5, 9));
  EXPECT_TRUE(agreesToPrintedDigits(a[1].at("p"), 0.255837018e8, 9));
  // The two conversions agree on pd; the (p, h) derivatives on p and h.
  EXPECT_EQ(a[1].at("pd"), a[0].at("pd"));
  EXPECT_EQ(a[2].at("p"), a[1].at("p"));
  EXPECT_EQ(a[2].at("h"), a[0].at("h"));
}

// The Newton derivatives are the derivatives of p and h by density and by temperature:
// central differences of the region 3 equation agree within 1e-6.
TEST(PropertyRecords, NewtonDerivativesAreDerivatives) {
  const double d = 500.0, T = 650.0, dd = 1e-3, dT = 1e-3;
  char calls[5][64];
  std::snprintf(calls[0], sizeof calls[0], "f3 %.17g %.17g", d, T);
  std::snprintf(calls[1], sizeof calls[1], "f3 %.17g %.17g", d + dd, T);
  std::snprintf(calls[2], sizeof calls[2], "f3 %.17g %.17g", d - dd, T);
  std::snprintf(calls[3], sizeof calls[3], "f3 %.17g %.17g", d, T + dT);
  std::snprintf(calls[4], sizeof calls[4], "f3 %.17g %.17g", d, T - dT);
  const std::vector<ProbeFields> f = probeBatch({calls[0], calls[1], calls[2], calls[3], calls[4]});
  ASSERT_EQ(f.size(), 5u);
  std::vector<std::string> ph;
  for (const ProbeFields& record : f) ph.push_back("Helmholtz_ph " + recordArgument(record, helmholtzFields));
  const std::vector<ProbeFields> n = probeBatch(ph);
  ASSERT_EQ(n.size(), 5u);
  const struct {
    const char* derivative;
    const char* of;
    int plus, minus;
    double step;
  } checks[] = {{"pd", "p", 1, 2, dd}, {"hd", "h", 1, 2, dd}, {"pt", "p", 3, 4, dT},
                {"ht", "h", 3, 4, dT}};
  for (const auto& c : checks) {
    const double difference = (n[c.plus].at(c.of) - n[c.minus].at(c.of)) / (2 * c.step);
    EXPECT_NEAR(n[0].at(c.derivative), difference, 1e-6 * std::fabs(difference)) << c.derivative;
  }
}

// Equal densities on both sides make dxv 0 instead of a division by zero, and the
// latent part drops out.
TEST(PropertyRecords, TwoPhaseCvWithEqualDensities) {
  // liq and vap {cp, cv, d, h, pd, pt, s, u}.
  const ProbeFields a = single("cv2Phase {1,100,300,0,2,3,1,10} {1,200,300,0,4,5,2,30} 0.25 600 1e5");
  ASSERT_FALSE(a.empty());
  // dvTl = 3 / 2 / 300^2, dvTv = 5 / 4 / 300^2; duT = cv + (T pt - p) dvT per side.
  const double dvTl = 1.5 / 90000.0, dvTv = 1.25 / 90000.0;
  const double duTl = 100.0 + (600.0 * 3.0 - 1e5) * dvTl;
  const double duTv = 200.0 + (600.0 * 5.0 - 1e5) * dvTv;
  EXPECT_NEAR(a.at("value"), duTl + 0.25 * (duTv - duTl), 1e-12 * std::fabs(duTl));
}

TEST(PropertyRecords, GuardedDivisions) {
  struct Case {
    std::vector<std::string> call;
    std::string message;
    std::string function;
  };
  const Case cases[] = {
      // A Gibbs record with p = 0 fails at the volume expansivity it forms on the way.
      {{"gibbsToBoundaryProps", "{461.526,300,1,1,-1,1,1,-1,0,1,1}"},
       divisionByZero("g.R*(g.pi*g.gpi-g.tau*g.pi*g.gtaupi)", "g.p", "(0) / (0)"),
       "gibbsToBoundaryProps"},
      // dxv = 300 * 30 / 270, dpT = (2 - 1) dxv: liq.pt - dpT = 3 - 33.33.
      {{"cv2Phase", "{1,1,300,0,0,3,1,1}", "{1,1,30,0,4,5,2,3}", "0.5", "600", "1e5"},
       divisionByZero("liq.pt-dpT", "liq.pd", "(-30.3333) / (0)"), "cv2Phase"},
      {{"Helmholtz_ph", "{461.526,650,0,0,1,1,1,1,1,1,1}"},
       divisionByZero("nderivs.pt", "f.d", "(0) / (0)"), "Helmholtz_ph"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1) << c.function;
    EXPECT_EQ(result.out, failedAnswer("", c.message, {"Modelica.Media.Common." + c.function}));
  }
}

}  // namespace
