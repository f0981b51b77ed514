// The structural constants: their rows against the script that writes them, the count of
// every group, data types and values; their stores seen through modelprobe (250 in each of
// links 1 to 20, 169 in link 21, in the start call's first pass only); the material and
// medium data checked in Python against thickness, conductivity, heat capacity and
// density; their rows in the input file that "-i" writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/builtin/structural_constants.h"
#include "model/interface/model_descriptor.h"
#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

namespace {

const VariableTable& table() { return thisModel().variables; }

// Both conditions are needed: the type picks the W rows among parameters, states, derivatives and
// aliases, and the constant bit then separates the structural constants from the other auxiliary
// variables.
bool isStructural(const VariableEntry& v) {
  return variableType(v) == variableAuxiliary && (v.flags & variableConstantBit) != 0;
}

std::vector<const VariableEntry*> structuralEntries() {
  std::vector<const VariableEntry*> out;
  for (int i = 0; i < table().count; ++i)
    if (isStructural(table().entries[i])) out.push_back(&table().entries[i]);
  return out;
}

const VariableEntry* entryNamed(const std::string& name) {
  for (int i = 0; i < table().count; ++i)
    if (name == table().entries[i].name) return &table().entries[i];
  return nullptr;
}

// The length test must come first: the sizes are unsigned, so for "u" against "].u" the difference
// 1 - 3 would wrap to a huge position and compare would throw std::out_of_range.
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The group of a structural constant, read from its name alone.
std::string groupOf(const std::string& name) {
  // The first matching test decides, so the order of the lines is part of the grouping; moving one
  // can shift names between groups and break the counts expected below.
  if (startsWith(name, "matLay")) return "construction holders";
  if (startsWith(name, "tan.dat") || startsWith(name, "burn.dat")) return "wall data records";
  if (startsWith(name, "tan.flueWall[")) return "flue wall elements";
  if (startsWith(name, "tan.tanJac[")) return "jacket elements";
  if (startsWith(name, "tan.tanTop.")) return "top element";
  if (startsWith(name, "tan.tanBas.")) return "base element";
  // This has to stand before the loop, whose list also holds "tan.heaWatFit[": tan.heaWatFit[12].u
  // goes to "other", while the remaining members of that element go on to the convective surfaces.
  if (startsWith(name, "tan.heaWatFit[") && endsWith(name, "].u")) return "other";
  for (const char* surface : {"tan.heaFluWat[", "tan.heaGasFlu[", "tan.heaWatJac[",
                              "tan.heaWatFit[", "tan.convJacAmb[", "tan.convTopAmb.",
                              "tan.convConBou3.", "tan.heaBasWat.", "burn.heaGasBas."})
    if (startsWith(name, surface)) return "convective surfaces";
  if (startsWith(name, "tan.vol[")) return "volumes";
  if (startsWith(name, "tan.boundary[")) return "boundaries";
  if (startsWith(name, "combiTable1Ds[")) return "tables";
  // Only names that no prefix above has claimed get here. tan.buoHeaTra.WatT[11].port.Q_flow is
  // counted as a zero heat flow, but a name that starts with "tan.vol[" and ends the same way
  // would stay with the volumes.
  if (endsWith(name, "Q_flow")) return "zero heat flows";
  if (startsWith(name, "_GlobalScope.")) return "water constants";
  return "other";
}

TEST(StructuralConstants, GroupCountsAndNoNameTwice) {
  const std::vector<const VariableEntry*> entries = structuralEntries();
  // The same total must come out three ways: here, as the sum of the thirteen groups below, and as
  // the stores of the chain's links, 20 * 250 + 169 = 5169.
  EXPECT_EQ(entries.size(), 5169u);
  std::map<std::string, int> counts;
  std::set<std::string> names;
  for (const VariableEntry* v : entries) {
    ++counts[groupOf(v->name)];
    EXPECT_TRUE(names.insert(v->name).second) << v->name;
  }
  const std::map<std::string, int> expected = {
      {"construction holders", 65}, {"wall data records", 180}, {"flue wall elements", 1160},
      {"jacket elements", 1900},    {"top element", 95},        {"base element", 58},
      {"convective surfaces", 666}, {"volumes", 520},           {"boundaries", 200},
      {"tables", 60},               {"zero heat flows", 102},   {"water constants", 49},
      {"other", 114}};
  // Comparing whole maps also catches a constant that moves from one group to another, which
  // leaves the total at 5169, and a group that is missing or has a new name.
  EXPECT_EQ(counts, expected);
  // Plain rows: no description, limits and nominal not set, the data type as attribute.
  for (const VariableEntry* v : entries) {
    EXPECT_STREQ(v->description, "") << v->name;
    EXPECT_EQ(v->min, 0.0) << v->name;
    EXPECT_EQ(v->max, 0.0) << v->name;
    EXPECT_EQ(v->nominal, 0.0) << v->name;
  }
  // They come first in W: the structural constants hold the free elements in table
  // order, so the start call's list is the table's.
  int count = 0;
  const StructuralConstant* list = structuralConstants(&count);
  ASSERT_EQ(count, 5169);
  // Strictly less, so the test refuses an element listed twice as well as one out of order. The
  // loop starts at 1 because each entry is compared with the one before it.
  for (int i = 1; i < count; ++i) EXPECT_LT(list[i - 1].element, list[i].element);
}

// The values are compared exactly, since table and test write the same decimals. These have at
// most 15 significant digits: 6.12323399573677e-17 is the cosine of pi/2 in double precision,
// rounded, and calling std::cos here instead would give a slightly different number and fail.
TEST(StructuralConstants, ValuesAndDataTypesAsWritten) {
  struct Case {
    const char* name;
    double value;
    int dataType;
  } cases[] = {
      {"tan.heaFluWat[3].cosTil", 6.12323399573677e-17, dataReal},
      {"tan.heaBasWat.sinTil", 1.22464679914735e-16, dataReal},
      {"burn.heaGasBas.cosTil", -1.0, dataReal},
      {"tan.convJacAmb[20].til", 1.5707963267949, dataReal},
      {"tan.convTopAmb.isCeiling", 1.0, dataBoolean},
      {"tan.convJacAmb[4].homotopyInitialization", 1.0, dataBoolean},
      {"tan.heaGasFlu[1].conMod", 2.0, dataInteger},
      {"tan.tanJac[7].opa.lay[2].material.R", 0.05, dataReal},
      {"tan.tanJac[7].opa.lay[2].material.steadyState", 0.0, dataBoolean},
      {"tan.tanJac[1].opa.lay[1].material.nStaRef", 6.0, dataInteger},
      {"tan.flueWall[1].opa.lay[1].material.nStaReal", 0.012116982988763, dataReal},
      {"tan.flueWall[20].til", 1.5707963267949, dataReal},
      {"tan.flueWall[20].opa.nSta[1]", 1.0, dataInteger},
      {"matLayExt.R", 0.0525690430314708, dataReal},
      {"matLayExt.material[2].k", 0.04, dataReal},
      {"matLayExt.roughness_a", 3.0, dataInteger},
      {"tan.datTanEnv.layers.material[1].piMat", 10.6655196878514, dataReal},
      {"tan.datTanEnv.nSta[2]", 1.0, dataInteger},
      {"burn.datTanEnvBot.til", 3.14159265358979, dataReal},
      {"tan.tanJac[5].opa.layers.absIR_b", 0.9, dataReal},
      {"tan.tanTop.opa.lay[2].steadyStateInitial", 0.0, dataBoolean},
      {"tan.tanBas.isFloor", 1.0, dataBoolean},
      {"tan.tanTop.isCeiling", 1.0, dataBoolean},
      {"tan.tanTop.til", 0.0, dataReal},
      {"tan.vol[4].dynBal.medium.R", 461.523636506545, dataReal},
      {"tan.vol[1].T_start", 328.15, dataReal},
      {"tan.vol[1].nPorts", 1.0, dataInteger},
      {"tan.vol[9].state_start.phase", 1.0, dataInteger},
      {"tan.vol[9].useSteadyStateTwoPort", 0.0, dataBoolean},
      {"tan.boundary[3].flowDirection", 3.0, dataInteger},
      {"tan.boundary[3].medium.preferredMediumStates", 0.0, dataBoolean},
      {"combiTable1Ds[20].columns[1]", 2.0, dataInteger},
      {"combiTable1Ds[20].tableOnFile", 1.0, dataBoolean},
      {"tan.buoHeaTra.WatT[11].port.Q_flow", 0.0, dataReal},
      {"_GlobalScope.Modelica.Media.Water.WaterIF97_base.fluidConstants[1].criticalMolarVolume",
       5.59480372670807e-05, dataReal},
      {"_GlobalScope.Modelica.Media.Water.waterConstants[1].hasCriticalData", 1.0, dataBoolean},
      {"_GlobalScope.Modelica.Media.Water.waterConstants[1].hasAcentricFactor", 0.0, dataBoolean},
      {"tan.smoDel", 1e-05, dataReal},
      {"tan.buoHeaTra.qIn.strLay[20]", 0.0, dataReal},
      {"tan.theCol.m", 20.0, dataInteger},
      {"system.momentumDynamics", 4.0, dataInteger},
      {"tan.allowFlowReversal", 0.0, dataBoolean},
      {"tan.heaWatFit[12].u", 0.2, dataReal},
      {"tan.absIRJac2[20].y", 0.9, dataReal},
  };
  for (const Case& c : cases) {
    const VariableEntry* v = entryNamed(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_TRUE(isStructural(*v)) << c.name;
    EXPECT_EQ(v->value, c.value) << c.name;
    // These rows also carry the constant bit, so the comparison with the plain data type holds
    // only as long as variableAttributes leaves that bit out.
    EXPECT_EQ(variableAttributes(*v), c.dataType) << c.name;
  }
}

class StructuralProbe : public ::testing::Test {
 protected:
  // The start call opens the draw-off tables of the shipped profile from the working
  // directory.
  void SetUp() override {
    writeShippedDrawProfile(dir);
  }
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  TemporaryDirectory dir;
};

// "NAME = VALUE" lines of modelprobe by name.
std::map<std::string, double> probeValues(const std::string& out) {
  std::map<std::string, double> values;
  for (const std::string& l : textLines(out)) {
    const std::size_t at = l.find(" = ");
    if (at == std::string::npos || startsWith(l, "call ")) continue;
    values[l.substr(0, at)] = std::strtod(l.c_str() + at + 3, nullptr);
  }
  return values;
}

// Filling with 12345 first makes a missing store visible: several start values are 0, and an
// element that was never written could otherwise pass as a correct zero.
TEST_F(StructuralProbe, StartCallStoresEveryStartValueOverOtherContents) {
  const ProgramResult r = probe({"--fill", "12345", "--all"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, double> values = probeValues(r.out);
  for (const VariableEntry* v : structuralEntries()) {
    const auto it = values.find(v->name);
    ASSERT_NE(it, values.end()) << v->name;
    EXPECT_EQ(it->second, v->value) << v->name;
  }
}

// Structural stores per call, pass and link, from modelprobe --stores.
using StoreCounts = std::map<std::string, int>;   // "call C pass P link L" -> count
// Pass and link come from the line itself, the call from counting: lines before the first "call "
// line belong to call 1, and each such line moves on to the next call.
StoreCounts structuralStores(const std::string& out) {
  StoreCounts counts;
  int call = 1;
  for (const std::string& l : textLines(out)) {
    int pass = 0, link = 0, w = 0, constant = 0, x = 0;
    if (std::sscanf(l.c_str(), "pass %d link %d: W %d (constant %d), X %d", &pass, &link, &w,
                    &constant, &x) == 5) {
      // Links without constant stores are left out, so the result can equal the expected map only
      // if no further pass or call stores any.
      if (constant != 0)
        counts["call " + std::to_string(call) + " pass " + std::to_string(pass) + " link " +
               std::to_string(link)] = constant;
    } else if (startsWith(l, "call ")) {
      ++call;
    }
  }
  return counts;
}

// Builds its 21 keys with the same text as structuralStores does, so the two must be changed
// together.
StoreCounts firstPassOfCall(int call) {
  StoreCounts counts;
  for (int link = 1; link <= 21; ++link)
    counts["call " + std::to_string(call) + " pass 1 link " + std::to_string(link)] =
        link <= 20 ? 250 : 169;
  return counts;
}

TEST_F(StructuralProbe, StoredInTheStartCallsFirstPassOnly) {
  const struct {
    std::vector<std::string> args;
    const char* what;
  } cases[] = {
      {{"--stores"}, "start call"},
      {{"--stores", "--known-start"}, "start from known values"},
      {{"--stores", "--call", "2", "--call", "1", "--call", "4"}, "later calls"},
      // A parameter change: one event call with ModelControl word 8 counted up.
      {{"--stores", "--then", "onOffController.pre_y_start=1"}, "parameter change"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = probe(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // The expectation is the same for every case: a later call or a parameter change must add no
    // entry, so only call 1, pass 1 may show in the map.
    EXPECT_EQ(structuralStores(r.out), firstPassOfCall(1)) << r.out;
  }
}

// The material data against their definitions: R = x/k, piMat = x*sqrt(c*d/k) and
// nStaReal = nStaRef*piMat/piRef; the jacket's resistance is the sum of its layers'; the
// medium's gas constant is the universal one over the molar mass.
TEST_F(StructuralProbe, MaterialAndMediumDataFollowTheirDefinitions) {
  // Python computes the data a second time from the plain inputs. For matLayExt.material[2], x =
  // 0.002 and k = 0.04 give R = 0.05; with 0.012 / 4.671 = 0.002569 for material[1] the sum is
  // matLayExt.R = 0.052569. repr prints enough digits for strtod to get the same double back.
  const std::string script =
      "from math import sqrt\n"
      "mats = {'matLayFlue.material[1]': (0.000753, 4.671, 473.0, 7801.0),\n"
      "        'matLayTanBot.material[1]': (0.003176, 4.671, 473.0, 7801.0),\n"
      "        'matLayExt.material[1]': (0.012, 4.671, 473.0, 7801.0),\n"
      "        'matLayExt.material[2]': (0.002, 0.04, 1380.0, 150.0)}\n"
      "holders = {'matLayFlue.material[1]': ['tan.flueWall[4].opa.lay[1].material',\n"
      "                                      'tan.datFlueWall.layers.material[1]'],\n"
      "           'matLayTanBot.material[1]': ['tan.tanBas.opa.lay[1].material'],\n"
      "           'matLayExt.material[1]': ['tan.tanJac[9].opa.lay[1].material'],\n"
      "           'matLayExt.material[2]': ['tan.tanTop.opa.lay[2].material']}\n"
      "for name, (x, k, c, d) in mats.items():\n"
      "    pi = x * sqrt(c * d / k)\n"
      "    for n in [name] + holders[name]:\n"
      "        print(n + '.R', repr(x / k))\n"
      "        print(n + '.piMat', repr(pi))\n"
      "        print(n + '.nStaReal', repr(6 * pi / 331.4))\n"
      "print('matLayExt.R', repr(0.012 / 4.671 + 0.002 / 0.04))\n"
      "print('tan.tanJac[3].layers.R', repr(0.012 / 4.671 + 0.002 / 0.04))\n"
      "print('tan.vol[4].dynBal.medium.R', repr(8.314472 / 0.018015268))\n"
      "print('tan.boundary[17].medium.R', repr(8.314472 / 0.018015268))\n";
  const ProgramResult py = runPython(dir, script);
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::vector<std::string> names;
  std::map<std::string, double> expected;
  for (const std::string& l : textLines(py.out)) {
    const std::size_t at = l.find(' ');
    names.push_back(l.substr(0, at));
    expected[names.back()] = std::strtod(l.c_str() + at + 1, nullptr);
  }
  // Nine names (four materials and five holders) with three values each give 27, and the four
  // single lines make 31. A script that printed less would otherwise test less unnoticed.
  ASSERT_EQ(names.size(), 31u);
  std::vector<std::string> args = {"--fill", "12345"};
  args.insert(args.end(), names.begin(), names.end());
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, double> stored = probeValues(r.out);
  for (const std::string& name : names) {
    ASSERT_EQ(stored.count(name), 1u) << name;
    // The stored values have about 15 significant digits while Python's have full double
    // precision, so the two can differ by up to about 5e-15 of the value; the bound of 1e-14 lies
    // just above that.
    EXPECT_LE(std::fabs(stored.at(name) - expected[name]), 1e-14 * std::fabs(expected[name]))
        << name << ": stored " << stored.at(name) << ", computed " << expected[name];
  }
}

// trin.txt lists every structural constant among the initial values: value, category 6
// (auxiliary variable), data type in column 6.
TEST(StructuralConstantsInput, ListedAsAuxiliaryVariablesWithTheirDataTypes) {
  TemporaryDirectory dir;
  const ProgramResult r = runProgram(programPath("tarvrun"), {"-i"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct Row {
    double value;
    int category, dataType;
  };
  std::map<std::string, Row> rows;
  for (const std::string& l : textLines(dir.read("trin.txt"))) {
    // The marker is 5 characters long, so the name begins at hash + 5 and ends at the next space.
    const std::size_t hash = l.find("   # ");
    if (hash == std::string::npos) continue;
    double first = 0, value = 0, c3 = 0, c4 = 0;
    int category = 0, dataType = 0;
    // All six numbers must be read; the second is the value, the fifth the category and the sixth
    // the data type. The other three are read only to get past them.
    if (std::sscanf(l.c_str(), "%lf %lf %lf %lf %d %d", &first, &value, &c3, &c4, &category,
                    &dataType) == 6)
      rows[l.substr(hash + 5, l.find(' ', hash + 5) - (hash + 5))] = Row{value, category, dataType};
  }
  for (const VariableEntry* v : structuralEntries()) {
    const auto it = rows.find(v->name);
    ASSERT_NE(it, rows.end()) << v->name;
    EXPECT_EQ(it->second.category, 6) << v->name;
    EXPECT_EQ(it->second.dataType, variableAttributes(*v)) << v->name;
    // The bound scales with the value, so a constant of 0 has to be exactly 0 in the file.
    EXPECT_LE(std::fabs(it->second.value - v->value), 1e-15 * std::fabs(v->value)) << v->name;
  }
  // These fix the numeric codes in the file: 1 for a Boolean, 2 for an integer, 0 for a real. The
  // loop above alone would still pass if the enumeration and the file changed together.
  EXPECT_EQ(rows.at("tan.tanTop.isCeiling").dataType, 1);
  EXPECT_EQ(rows.at("tan.vol[1].nPorts").dataType, 2);
  EXPECT_EQ(rows.at("tan.smoDel").dataType, 0);
  EXPECT_EQ(rows.at("tan.smoDel").value, 1e-05);
}

}  // namespace
