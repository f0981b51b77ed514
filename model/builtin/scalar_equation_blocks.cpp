// The scalar equation blocks: the member table, the members resolved once, the block's
// routine and the singular-system report.
#include "model/builtin/scalar_equation_blocks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"

// Solves one linear equation a*x = b in each of 63 chain links, described by a compact table of
// rows. The first request for a member expands the rows into records of vector indices and message
// texts, which the lookup by link, the start-up check and the block runs then share. A run reads
// its operands from W, X and sometimes DP, leaves the reciprocal of one conductance in
// ChainTemporaries, and stores the solution and what follows from it in W.
// checkScalarEquationMembers belongs before the first pass, because the run indexes these vectors
// without testing bounds.
const ScalarEquationRow scalarEquationRows[scalarEquationRowCount] = {
    {59, 0, scalarFilm, 15, 15, "tan.heaFluWat[{k}]", "tan.flueWall[{k}]", "tan.heaFluWat[15].u",
     "T_sensor.T", "tan.buoHeaTra.QDotFlu[{k}]", 0, 0, 1994, 0},
    {60, 0, scalarFilm, 15, 15, "tan.heaWatJac[{k}]", "tan.tanJac[{k}]", "tan.heaFluWat[15].u",
     "T_sensor.T", "tan.tanJac[{k}].opa_a.Q_flow", 1, 0, 1995, 0},
    {62, 0, scalarFilm, 1, 1, "tan.heaFluWat[{k}]", "tan.flueWall[{k}]", "tan.convConBou3.u",
     "tan.heaPor[1].T", "tan.buoHeaTra.QDotFlu[{k}]", 2, 0, 2028, 0},
    {66, 2, scalarFilm, 2, 14, "tan.heaFluWat[{k}]", "tan.flueWall[{k}]", "tan.heaFluWat[{k}].u",
     "tan.heaPor[{k}].T", "tan.buoHeaTra.QDotFlu[{k}]", 4, 1, 2340, 2},
    {92, 2, scalarFilm, 16, 20, "tan.heaFluWat[{k}]", "tan.flueWall[{k}]",
     "tan.heaFluWat[{k}].u", "tan.heaPor[{k}].T", "tan.buoHeaTra.QDotFlu[{k}]", 17, 1, 2367, 2},
    {101, 0, scalarFilm, 0, 0, "tan.heaBasWat", "tan.tanBas", "tan.h_cw_B_cons",
     "tan.heaPor[20].T", "tan.tanBas.opa_a.Q_flow", 22, 0, 2376, 0},
    {104, 0, scalarInterface, 15, 15, nullptr, "tan.tanJac[{k}]", nullptr, nullptr, nullptr, 24,
     0, 2398, 0},
    {107, 0, scalarFilm, 20, 20, "tan.heaWatJac[{k}]", "tan.tanJac[{k}]", "tan.heaFluWat[20].u",
     "tan.heaPor[20].T", "tan.tanJac[{k}].opa_a.Q_flow", 26, 0, 2400, 0},
    {111, 4, scalarFilm, 16, 19, "tan.heaWatJac[{k}]", "tan.tanJac[{k}]",
     "tan.heaFluWat[{k}].u", "tan.heaPor[{k}].T", "tan.tanJac[{k}].opa_a.Q_flow", 28, 2, 2420,
     22},
    {126, 0, scalarInterface, 19, 19, nullptr, "tan.tanJac[{k}]", nullptr, nullptr, nullptr, 36,
     0, 2508, 0},
    {135, 3, scalarInterface, 18, 16, nullptr, "tan.tanJac[{k}]", nullptr, nullptr, nullptr, 79,
     2, 2657, 2},
    {144, 0, scalarFilm, 0, 0, "tan.convConBou3", "tan.tanTop", "tan.convConBou3.u",
     "tan.heaPor[1].T", "tan.tanTop.opa_a.Q_flow", 85, 0, 2663, 0},
    {145, 0, scalarFilm, 1, 1, "tan.heaWatJac[{k}]", "tan.tanJac[{k}]", "tan.convConBou3.u",
     "tan.heaPor[1].T", "tan.tanJac[{k}].opa_a.Q_flow", 86, 0, 2664, 0},
    {149, 4, scalarFilm, 2, 14, "tan.heaWatJac[{k}]", "tan.tanJac[{k}]",
     "tan.heaFluWat[{k}].u", "tan.heaPor[{k}].T", "tan.tanJac[{k}].opa_a.Q_flow", 88, 2, 2686,
     22},
    {200, 3, scalarInterface, 14, 1, nullptr, "tan.tanJac[{k}]", nullptr, nullptr, nullptr, 114,
     2, 2972, 2},
    {242, 0, scalarInterface, 0, 0, nullptr, "tan.tanTop", nullptr, nullptr, nullptr, 142, 0,
     3000, 0},
    {244, 0, scalarInterface, 20, 20, nullptr, "tan.tanJac[{k}]", nullptr, nullptr, nullptr, 143,
     0, 3001, 0},
};

namespace {

std::string nameOf(const char* pattern, int k) { return memberText(pattern, k); }

// byLink points into the buffer of members, so members must not grow once byLink is filled, and a
// copy of this struct would still point into the source's buffer. Moving it keeps the pointers
// valid. Entry 0 of byLink stays null, as links count from 1.
struct ScalarRecords {
  std::vector<ScalarEquationMember> members;
  const ScalarEquationMember* byLink[chainLinkCount + 1] = {};
  NameResolver names;
};

// position counts the members of a row from 0 and drives link, slot and entry, while k only goes
// into the names. The two differ whenever a row starts at another k than 0 or runs downwards.
ScalarEquationMember resolve(const ScalarEquationRow& r, int k, int position,
                             NameResolver& names) {
  ScalarEquationMember m{};
  m.link = r.firstLink + r.linkStep * position;
  m.kind = r.kind;
  m.slot = r.slotFirst + r.slotStep * position;
  m.entry = r.entryFirst + r.entryStep * position;
  const std::string wall = nameOf(r.wall, k);
  const std::string lay1 = wall + ".opa.lay[1]";
  const std::string lay2 = wall + ".opa.lay[2]";
  // The film, coefficient, water and flow patterns are null in interface rows, so they may be
  // expanded only inside this branch.
  if (r.kind == scalarFilm) {
    const std::string film = nameOf(r.film, k);
    const std::string d = lay1 + ".UAnSta2", A = film + ".A", u = nameOf(r.coefficient, k);
    const std::string layer = lay1 + ".T[1]", water = nameOf(r.water, k);
    m.solved = names.w(film + ".dT");
    m.conductance = names.w(d);
    m.area = names.w(A);
    // W takes precedence: u counts as a parameter only if W lacks the name and DP has it. A name
    // found in neither goes to names.w, so the resolver handles it like the other W names.
    m.coefficientIsParameter = wElementNamed(u) < 0 && dpElementNamed(u) >= 0;
    m.coefficient = m.coefficientIsParameter ? names.dp(u) : names.w(u);
    m.layerTemperature = names.x(layer);
    m.water = names.w(water);
    m.surface = names.w(wall + ".opa_a.T");
    m.flux = names.w(film + ".q_flow");
    m.flow = names.w(nameOf(r.flow, k));
    m.name = keepCallText(film + ".dT");
    m.numerator = keepCallText(layer + "-" + water);
    m.denominator = keepCallText("1.0+" + A + "*" + u + "/" + d);
    m.conductanceName = keepCallText(d);
  } else {
    // Balancing (T1 - x) U1 = (x - T2) U2 and dividing by U2 gives x (1 + U1/U2) = T2 + T1 U1/U2.
    // That makes the second layer's U2 the divisor kept in conductance, where a film keeps the
    // first layer's value.
    const std::string U1 = lay1 + ".UAnSta2", U2 = lay2 + ".UAnSta2";
    const std::string T1 = lay1 + ".T[1]", T2 = lay2 + ".T[1]";
    const std::string x = lay1 + ".port_b.T";
    m.solved = names.w(x);
    m.conductance = names.w(U2);
    m.innerConductance = names.w(U1);
    m.layerTemperature = names.x(T1);
    m.outerTemperature = names.x(T2);
    m.flow = names.w(wall + ".opa.Q_flow[2]");
    m.name = keepCallText(x);
    m.numerator = keepCallText(T2 + "+" + T1 + "*" + U1 + "/" + U2);
    m.denominator = keepCallText("1.0+" + U1 + "/" + U2);
    m.conductanceName = keepCallText(U2);
  }
  return m;
}

const ScalarRecords& records() {
  static const ScalarRecords built = [] {
    ScalarRecords s;
    for (const ScalarEquationRow& r : scalarEquationRows) {
      const int step = r.kLast >= r.kFirst ? 1 : -1;
      // The exit test stands after the push, so a row with kFirst equal to kLast still yields one
      // member, and both directions end exactly on kLast. The row starting at link 135 runs k =
      // 18, 17, 16 and gives links 135, 138, 141, slots 79, 81, 83 and entries 2657, 2659, 2661.
      for (int k = r.kFirst, position = 0;; k += step, ++position) {
        s.members.push_back(resolve(r, k, position, s.names));
        if (k == r.kLast) break;
      }
    }
    // Addresses are taken only after the last push_back, since a growing vector moves its
    // elements. Of two members on one link the first is kept here; the start-up check rejects the
    // repetition.
    for (const ScalarEquationMember& m : s.members)
      if (m.link >= 1 && m.link <= chainLinkCount && s.byLink[m.link] == nullptr)
        s.byLink[m.link] = &m;
    return s;
  }();
  return built;
}

}  // namespace

const ScalarEquationMember* scalarEquationMembers() { return records().members.data(); }

const ScalarEquationMember* scalarEquationOfLink(int link) {
  if (link < 1 || link > chainLinkCount) return nullptr;
  return records().byLink[link];
}

void reportSingularScalarSystem(const char* name, const char* numeratorText,
                                const char* denominatorText, double numerator,
                                double denominator, unsigned flags) {
  const char* message = (flags & 1u) != 0 ? "Scalar system is always singular"
                                          : "Singular inconsistent scalar system";
  char text[1004];
  std::snprintf(text, sizeof text, "Error: %s for %.400s = (%.200s)/(%.200s) = %g/%g", message,
                name, numeratorText, denominatorText, numerator, denominator);
  if ((flags & 2u) != 0) modelError(text);
  printMessageLine(text);
}

void runScalarEquationBlock(ChainPass& p, const ScalarEquationMember& m) {
  const double* W = p.call.W;
  const double* X = p.call.X;
  // A reference into ChainTemporaries, so the reciprocal assigned below outlives the block in the
  // member's own entry.
  double& inverse = Chain.ChainTemporaries[m.entry];
  const double d = W[m.conductance];
  if (d == 0) reportDivisionByZero("1.0", 1.0, m.conductanceName, d);
  inverse = 1.0 / d;
  // Puts the last solution into W ahead of the solve. The formulas below do not read it, and b / a
  // replaces it, so an installed observer sees two stores of this element per completed block.
  storeW(p, m.solved, Model.LastSolution[m.slot]);
  double a, b;
  if (m.kind == scalarFilm) {
    const double u = m.coefficientIsParameter ? p.call.DP[m.coefficient] : W[m.coefficient];
    // With d = 4, A = 2, u = 6, a layer at 320 and water at 310: inverse = 0.25, a = 4, b = 10 and
    // x = 2.5. The surface becomes 312.5, the flux 15 and the flow -30, whose size equals the
    // conduction (320 - 312.5) * 4. Regrouping the products could change the last bits of the
    // result.
    a = (inverse * W[m.area]) * u + 1;
    b = X[m.layerTemperature] - W[m.water];
  } else {
    a = inverse * W[m.innerConductance] + 1;
    // With U1 = U2 = 4, T1 = 320 and T2 = 300: a = 2, b = 620 and x = 310. The flow stored below
    // is then -(310 - 320) * 4 = 40.
    b = (inverse * X[m.layerTemperature]) * W[m.innerConductance] + X[m.outerTemperature];
  }
  if (a == 0) reportSingularScalarSystem(m.name, m.numerator, m.denominator, b, a, 3);
  storeW(p, m.solved, b / a);
  const double x = W[m.solved];
  if (m.kind == scalarFilm) {
    const double u = m.coefficientIsParameter ? p.call.DP[m.coefficient] : W[m.coefficient];
    storeW(p, m.surface, x + W[m.water]);
    storeW(p, m.flux, u * x);
    // Reads the flux back from W, so it must come after the store of m.flux.
    storeW(p, m.flow, (-W[m.area]) * W[m.flux]);
  } else {
    storeW(p, m.flow, (-(x - X[m.layerTemperature])) * W[m.innerConductance]);
  }
}

int checkScalarEquationMembers() {
  const ScalarRecords& s = records();
  if (reportMissingName(s.names, "scalar equation blocks") != 0) return 1;
  if (static_cast<int>(s.members.size()) != scalarEquationCount) {
    printMessageFormat(messageError, "Scalar equation blocks: %d members, expected %d.\n",
                       static_cast<int>(s.members.size()), scalarEquationCount);
    return 1;
  }
  const ModelDescriptor& model = thisModel();
  std::vector<int> slotUse(model.snapshotSlots, 0), entryUse(chainTemporarySlots, 0);
  std::vector<int> linkUse(chainLinkCount + 1, 0);
  for (const ScalarEquationMember& m : s.members) {
    const bool inRange = m.link >= 1 && m.link <= chainLinkCount && m.slot >= 0 &&
                         m.slot < model.snapshotSlots && m.entry >= 0 &&
                         m.entry < chainTemporarySlots;
    // The range test comes first and short-circuits, which keeps the three counters from being
    // indexed out of bounds. Each post-increment yields 0 on first use and so lets a number
    // through once.
    if (!inRange || linkUse[m.link]++ || slotUse[m.slot]++ || entryUse[m.entry]++) {
      printMessageFormat(messageError,
                         "Scalar equation blocks: %.200s (link %d, slot %d, entry %d) out of "
                         "range or repeated.\n",
                         m.name, m.link, m.slot, m.entry);
      return 1;
    }
    // The run seeds x from LastSolution[m.slot], so the snapshot table must fill that slot from
    // the same W element that the member solves for.
    const SnapshotSource& source = model.snapshots[m.slot];
    if (source.vector != snapshotOfW || source.index != m.solved) {
      printMessageFormat(messageError,
                         "Scalar equation blocks: slot %d does not hold %.200s.\n", m.slot,
                         m.name);
      return 1;
    }
  }
  return 0;
}
