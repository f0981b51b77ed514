// The wall heat-capacity derivatives.
#include "model/builtin/wall_derivatives.h"

#include <vector>

#include "builtin_variables.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"

// Computes the time derivatives of wall-layer temperatures as net heat flow over heat capacity. On
// first use the rows are expanded into one member per link, with names resolved to W and F
// elements and the texts for a zero capacity prepared. runLayerDerivativeBlock then evaluates a
// member's quotients in stored order. A row's link grows by linkStep while k runs from kFirst to
// kLast, so {137, 3, 18, 16} gives links 137, 140 and 143 for walls 18, 17 and 16.
const LayerDerivativeRow layerDerivativeRows[layerDerivativeRowCount] = {
    {106, 0, 15, 15, "tan.tanJac[{k}]", false, false, 0},
    {134, 0, 19, 19, nullptr, true, false, 0},
    {137, 3, 18, 16, "tan.tanJac[{k}]", true, false, 0},
    {202, 3, 14, 2, "tan.tanJac[{k}]", true, false, 0},
    {241, 0, 1, 1, "tan.tanJac[{k}]", false, false, 0},
    {243, 0, 1, 1, "tan.tanTop", true, false, 0},
    {246, 0, 20, 20, "tan.tanJac[{k}]", true, true, 15},   // the end of the derivatives
};

namespace {

// The elements and the numerator text are built from the same names and the same sign, so a
// reported division shows the expression that was evaluated.
LayerQuotient quotient(const std::string& first, const std::string& second, bool subtract,
                       const std::string& capacity, const std::string& state,
                       NameResolver& names) {
  LayerQuotient q{};
  q.first = names.w(first);
  q.second = names.w(second);
  q.subtract = subtract;
  q.capacity = names.w(capacity);
  q.derivative = names.x(state);   // the derivative's F element is its state's X element
  q.numeratorText = keepCallText(first + (subtract ? "-" : "+") + second);
  q.capacityText = keepCallText(capacity);
  return q;
}

// A flue wall has one layer, and both of its flows are added: the one from the buoyant heat
// transfer and the one at side b.
LayerQuotient flueQuotient(int flue, NameResolver& names) {
  const std::string k = std::to_string(flue);
  const std::string flueWall = "tan.flueWall[" + k + "]";
  return quotient("tan.buoHeaTra.QDotFlu[" + k + "]", flueWall + ".opa_b.Q_flow", false,
                  flueWall + ".opa.lay[1].C", flueWall + ".opa.lay[1].T[1]", names);
}

// The base: the film's flow in at side a, the flow the burner's hot gas takes out below.
LayerQuotient baseQuotient(NameResolver& names) {
  return quotient("tan.tanBas.opa_a.Q_flow", "burn.Q_B", true, "tan.tanBas.opa.lay[1].C",
                  "tan.tanBas.opa.lay[1].T[1]", names);
}

struct DerivativeRecords {
  std::vector<LayerDerivativeMember> members;
  NameResolver names;
};

const DerivativeRecords& records() {
  static const DerivativeRecords built = [] {
    DerivativeRecords r;
    for (const LayerDerivativeRow& row : layerDerivativeRows) {
      // A negative kLast makes a row contribute no link.
      if (row.kLast < 0) continue;
      // The direction follows from the bounds: 18 to 16 counts down, and equal bounds give a
      // single pass.
      const int step = row.kLast >= row.kFirst ? 1 : -1;
      // The loop has no condition of its own; it ends after the member for kLast is stored, so
      // that k is included in either direction. position keeps counting up even when k falls,
      // which keeps the links rising.
      for (int k = row.kFirst, position = 0;; k += step, ++position) {
        const std::string wall = row.wall != nullptr ? memberText(row.wall, k) : "";
        LayerDerivativeMember m = layerDerivativeMember(row.firstLink + row.linkStep * position,
                                                        wall, row.flue ? k : 0, r.names);
        // Appended after the wall and flue quotients. The last row uses all five places of
        // layerQuotientCapacity: two wall layers, flue 20, the base and flue 15. One more quotient
        // would need a larger capacity.
        if (row.base) m.quotients[m.count++] = baseQuotient(r.names);
        if (row.furtherFlue > 0) m.quotients[m.count++] = flueQuotient(row.furtherFlue, r.names);
        r.members.push_back(m);
        if (k == row.kLast) break;
      }
    }
    return r;
  }();
  return built;
}

}  // namespace

// Both wall layers share the flow between them: it is added to layer 2 and subtracted from layer
// 1, so it cancels in the wall's total heat. An empty wall or a flue of 0 leaves out its
// quotients, and the remaining ones move up without gaps.
LayerDerivativeMember layerDerivativeMember(int link, const std::string& wall, int flue,
                                            NameResolver& names) {
  LayerDerivativeMember m{};
  m.link = link;
  if (!wall.empty()) {
    const std::string between = wall + ".opa.Q_flow[2]";
    m.quotients[m.count++] = quotient(between, wall + ".opa_b.Q_flow", false,
                                      wall + ".opa.lay[2].C", wall + ".opa.lay[2].T[1]", names);
    m.quotients[m.count++] = quotient(wall + ".opa_a.Q_flow", between, true,
                                      wall + ".opa.lay[1].C", wall + ".opa.lay[1].T[1]", names);
  }
  if (flue > 0) m.quotients[m.count++] = flueQuotient(flue, names);
  return m;
}

void runLayerDerivativeBlock(ChainPass& p, const LayerDerivativeMember& m) {
  const double* W = p.call.W;
  for (int i = 0; i < m.count; ++i) {
    const LayerQuotient& q = m.quotients[i];
    const double C = W[q.capacity];
    // The numerator is computed before the zero test because the report needs its value. With
    // flows 50 and 30 subtracted and a capacity of 400, the derivative is 20 / 400 = 0.05.
    const double n = q.subtract ? W[q.first] - W[q.second] : W[q.first] + W[q.second];
    if (C == 0) reportDivisionByZero(q.numeratorText, n, q.capacityText, C);
    p.call.F[q.derivative] = n / C;
  }
}

const LayerDerivativeMember* layerDerivativeMembers() { return records().members.data(); }

const LayerDerivativeMember* layerDerivativeOfLink(int link) {
  // Iterates by reference, so the returned address lies in the vector built once, which does not
  // change afterwards, and not in a loop copy.
  for (const LayerDerivativeMember& m : records().members)
    if (m.link == link) return &m;
  return nullptr;
}

int checkLayerDerivativeMembers() {
  const DerivativeRecords& r = records();
  if (reportMissingName(r.names, "wall derivatives") != 0) return 1;
  std::vector<int> linkUse(chainLinkCount + 1, 0);
  int previous = 0;
  for (const LayerDerivativeMember& m : r.members) {
    // previous starts at 0, so the first test also rejects links below 1. Together with the upper
    // bound it runs before linkUse is indexed. A member without quotients is rejected too.
    if (m.link <= previous || m.link > chainLinkCount || linkUse[m.link]++ || m.count == 0) {
      printMessageFormat(messageError, "Wall derivatives: link %d out of order or repeated.\n",
                         m.link);
      return 1;
    }
    previous = m.link;
  }
  // Catches a row whose bounds were changed: the expected total is 1 + 1 + 3 + 13 + 1 + 1 + 1 = 21
  // links, and layerDerivativeLinkCount must change with the rows.
  if (static_cast<int>(r.members.size()) != layerDerivativeLinkCount) {
    printMessageFormat(messageError, "Wall derivatives: %d links, expected %d.\n",
                       static_cast<int>(r.members.size()), layerDerivativeLinkCount);
    return 1;
  }
  return 0;
}
