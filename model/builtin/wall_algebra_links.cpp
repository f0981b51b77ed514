// The walls' and surfaces' links: the convection rows, the dispatch of a link's bodies and
// the start-up checks.
#include "model/builtin/wall_algebra_links.h"

#include <array>
#include <string>

#include "common/messages.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/scalar_equation_blocks.h"
#include "model/builtin/stratification_weights.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/surface_systems.h"
#include "model/builtin/variable_names.h"
#include "model/builtin/wall_derivatives.h"

// Decides which wall and surface blocks a chain link runs, and runs them. The member tables are
// gathered once into a list indexed by link, which isWallAlgebraLink queries and
// runWallAlgebraLink walks in a fixed order. The start-up check verifies the tables behind that
// list, and wallAlgebraSlotRanges reports the ChainTemporaries entries the blocks use. The table
// here pairs each convection element with its link.
const ConvectionLinkRow convectionLinkTable[convectionLinkCount] = {
    {20, 106},  {16, 110},  {17, 114},  {18, 118},  {19, 122},  {1, 143},   {2, 148},
    {3, 152},   {4, 156},   {5, 160},   {6, 164},   {7, 168},   {8, 172},   {9, 176},
    {10, 180},  {11, 184},  {12, 188},  {13, 192},  {14, 196},
};

namespace {

// Indexed by element number k, hence 21 places; 0 and 15 have no row and stay zeroed.
struct ConvectionRecords {
  std::array<FixedConvectionMember, 21> members{};
  NameResolver names;
};

const ConvectionRecords& convectionRecords() {
  static const ConvectionRecords built = [] {
    ConvectionRecords r;
    for (const ConvectionLinkRow& row : convectionLinkTable) {
      const std::string element = memberText("tan.heaWatFit[{k}]", row.k);
      // The values fill the member's fields by position, so this order must follow the field order
      // of FixedConvectionMember.
      r.members[row.k] = {r.names.w(memberText("tan.heaPor[{k}].T", row.k)),
                          r.names.w(element + ".A"), r.names.w(element + ".dT"),
                          r.names.w(element + ".q_flow"), r.names.w(element + ".Q_flow")};
    }
    return r;
  }();
  return built;
}

// What each link holds.
struct LinkContents {
  const ScalarEquationMember* scalar = nullptr;
  // Surface and weight entries are table positions, where 0 is valid, so -1 means none. Convection
  // holds an element number starting at 1, so 0 can mean none.
  int surface = -1;
  const LayerDerivativeMember* derivatives = nullptr;
  int weights[2] = {-1, -1};   // rows of the weight table
  int convection = 0;          // element k, 0 for none
  bool any = false;
};

const std::array<LinkContents, chainLinkCount + 1>& contents() {
  static const std::array<LinkContents, chainLinkCount + 1> built = [] {
    std::array<LinkContents, chainLinkCount + 1> c{};
    for (int link = 1; link <= chainLinkCount; ++link) {
      c[link].scalar = scalarEquationOfLink(link);
      c[link].surface = surfaceSystemOfLink(link);
      c[link].derivatives = layerDerivativeOfLink(link);
    }
    for (int i = 0; i < stratificationWeightCount; ++i) {
      int* w = c[stratificationWeightTable[i].link].weights;
      // The first weight row of a link takes place 0 and the next takes place 1. When layers 14
      // and 15 share a link, 14 therefore runs before 15, as in the table.
      w[w[0] < 0 ? 0 : 1] = i;
    }
    for (const ConvectionLinkRow& row : convectionLinkTable) c[row.link].convection = row.k;
    // Testing weights[0] is enough, because place 1 is filled only after place 0.
    for (LinkContents& l : c)
      l.any = l.scalar != nullptr || l.surface >= 0 || l.derivatives != nullptr ||
              l.weights[0] >= 0 || l.convection > 0;
    return c;
  }();
  return built;
}

}  // namespace

const FixedConvectionMember& convectionMemberOf(int k) { return convectionRecords().members[k]; }

bool isWallAlgebraLink(int link) {
  // The range test comes first, so any link number may be asked about without indexing outside the
  // list.
  return link >= 1 && link <= chainLinkCount && contents()[link].any;
}

// Expects p.link between 1 and chainLinkCount, since the list is indexed without a check. A link
// without any of these bodies would run nothing and still return statementsDone.
int runWallAlgebraLink(ChainPass& p) {
  const LinkContents& c = contents()[p.link];
  if (c.scalar != nullptr) runScalarEquationBlock(p, *c.scalar);
  // Of these bodies the surface system alone can end the pass; the link's derivatives, weights and
  // convection are then not run.
  if (c.surface >= 0 && solveSurfaceSystem(p, c.surface) == passEnded) return passEnded;
  if (c.derivatives != nullptr) runLayerDerivativeBlock(p, *c.derivatives);
  for (int w : c.weights)
    if (w >= 0) runStratificationWeightBlock(p, stratificationWeightTable[w]);
  if (c.convection > 0) runFixedConvectionBlock(p, convectionMemberOf(c.convection));
  return statementsDone;
}

int checkWallAlgebraTables() {
  // The checks stop at the first that fails, so one start-up reports one faulty table.
  if (checkScalarEquationMembers() != 0 || checkSurfaceSystemMembers() != 0 ||
      checkLayerDerivativeMembers() != 0 ||
      reportMissingName(convectionRecords().names, "convection elements") != 0)
    return 1;
  // Each weight layer once, in chain order, a link holding two only for layers 14 and 15.
  bool seen[stratificationWeightCount + 1] = {};
  for (int i = 0; i < stratificationWeightCount; ++i) {
    const StratificationWeightRow& r = stratificationWeightTable[i];
    // Links must rise from row to row. The exception lets layer 15 directly after layer 14 share
    // its link.
    const bool ordered = i == 0 || r.link > stratificationWeightTable[i - 1].link ||
                         (r.k == 15 && stratificationWeightTable[i - 1].k == 14);
    // The bounds on r.k come before seen[r.k], which they protect. As there are as many rows as
    // layers, passing without a repeat also proves that no layer is absent.
    if (r.k < 1 || r.k > stratificationWeightCount || seen[r.k] || !ordered) {
      printMessageFormat(messageError, "Stratification weights: layer %d (link %d) out of order "
                         "or repeated.\n", r.k, r.link);
      return 1;
    }
    seen[r.k] = true;
  }
  bool element[21] = {};
  for (const ConvectionLinkRow& r : convectionLinkTable) {
    // Nineteen rows without a repeat, within 1 to 20 and without 15, cover each of the nineteen
    // elements, so no separate test for a missing one is needed.
    if (r.k < 1 || r.k > 20 || r.k == 15 || element[r.k]) {
      printMessageFormat(messageError, "Convection elements: element %d (link %d) repeated.\n",
                         r.k, r.link);
      return 1;
    }
    element[r.k] = true;
  }
  return 0;
}

// Writes at most capacity ranges but returns the full number. With capacity 2 and 3 entries, two
// are written and 3 is returned, so a caller can detect a short array by comparing the result with
// its capacity.
int wallAlgebraSlotRanges(SlotRange* ranges, int capacity) {
  int n = 0;
  auto add = [&](const char* owner, int first) {
    if (n < capacity) ranges[n] = SlotRange{owner, slotsOfTemporaries, first, 1};
    ++n;
  };
  for (int m = 0; m < scalarEquationCount; ++m)
    add("scalar equation inverse", scalarEquationMembers()[m].entry);
  for (const SurfaceSystemRow& r : surfaceSystemTable) add("surface system branch", r.entry);
  for (const StratificationWeightRow& r : stratificationWeightTable)
    add("stratification weight", r.entry);
  return n;
}
