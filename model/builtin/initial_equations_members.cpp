// The initial equations' members, built from the wall elements and layers of the
// bound-parameter families and the names of the variables they write.
#include "model/builtin/initial_equations_members.h"

#include <algorithm>
#include <string>

#include "builtin_variables.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/bound_parameters_layers.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "common/messages.h"

namespace {

// The X element of the state name, or -1.
int stateElementNamed(const std::string& name) {
  // Only state entries are compared, so a variable of another type with the same name is passed
  // over. A miss returns -1, which resolved() records as a misplaced state.
  for (int i = 0; i < builtin::variableRows; ++i) {
    const VariableEntry& v = builtin::variableEntries[i];
    if (variableType(v) == variableState && name == v.name) return v.index;
  }
  return -1;
}

// The wall element and the layer number j of layer member m.
struct LayerPlace {
  // The element counts from 0 and indexes the wall elements and the constructions alike; j counts
  // from 1.
  int element;
  int j;
};
// Reverses the layer numbering: one layer per flue-wall section, then two per jacket segment, then
// the top's layers and last the base. For the jacket, offset i = 23 gives segment 23 / 2 + 1 = 12
// and layer 23 % 2 + 1 = 2. The tests run in ascending order, so each relies on the earlier ranges
// being excluded already.
LayerPlace placeOfLayer(int m) {
  if (m < layerOfJacket(1, 1)) return {elementOfFlueWall(m + 1), 1};
  if (m < layerOfTop(1)) {
    const int i = m - layerOfJacket(1, 1);
    return {elementOfJacket(i / 2 + 1), i % 2 + 1};
  }
  if (m < layerOfBase) return {elementOfTop, m - layerOfTop(1) + 1};
  return {elementOfBase, 1};
}

std::string indexed(const std::string& name, int j) { return name + "[" + std::to_string(j) + "]"; }

struct Resolved {
  InitialMembers members;
  NameResolver names;
  std::string misplacedState;   // the first state not at its place in the state vector
};

// Joins slots the element and layer families have already resolved with the profile variables
// looked up here. Each layer has its start temperatures under two names, the element's
// _T_a_start[j] and the layer's own T_a_start, and both are needed because the profile stores
// both. Layer j sits at index j - 1 of the arrays.
ProfileConstruction constructionOf(NameResolver& n, const WallElement& w, const ElementSlots& s) {
  ProfileConstruction e{};
  e.layers = w.layers;
  e.portA = s.opaT_a_start;
  e.portB = s.opaT_b_start;
  e.resistance = s.opaR;
  const std::string opa = w.name + ".opa";
  for (int j = 1; j <= w.layers; ++j) {
    const std::string L = indexed(opa + ".lay", j);
    e.layerR[j - 1] = s.layer[j - 1].R;
    e.profileA[j - 1] = n.w(indexed(opa + "._T_a_start", j));
    e.layerA[j - 1] = n.w(L + ".T_a_start");
    e.profileB[j - 1] = n.w(indexed(opa + "._T_b_start", j));
    e.layerB[j - 1] = n.w(L + ".T_b_start");
  }
  setProfileTexts(e, w.name.c_str());
  return e;
}

// The state may be -1 here; resolved() compares it with its position before making it a usable
// index.
StateStartMember layerStateOf(Resolved& r, const LayerSlots& L) {
  StateStartMember m{};
  m.state = stateElementNamed(L.prefix + ".T[1]");
  m.UA = L.UA;
  m.UAnSta2 = L.UAnSta2;
  m.startA = r.names.w(L.prefix + ".T_a_start");
  m.startB = r.names.w(L.prefix + ".T_b_start");
  setStateStartTexts(m, L.prefix.c_str());
  return m;
}

VolumeStartMember volumeOf(NameResolver& n, int k) {
  const std::string v = indexed("tan.vol", k);
  return {n.w(v + ".dynBal.rho_nominal"), n.w(v + ".state_start.d"), n.w(v + ".V"),
          n.w(v + ".rho_nominal"),        n.w(v + ".state_start.h"), n.w(v + ".dynBal.medium.d"),
          n.w(v + ".dynBal.U"),           n.w(v + ".dynBal.m"),
          keepCallText(v + ".state_start.d")};
}

const Resolved& resolved() {
  static const Resolved r = [] {
    Resolved r;
    InitialMembers& m = r.members;
    const std::vector<WallElement>& walls = wallElements();
    // Walls and slots are paired by index, and runInitialLayerStep later picks a construction by
    // the element number from placeOfLayer, so this order must stay that of the wall elements.
    for (std::size_t i = 0; i < walls.size(); ++i)
      m.constructions.push_back(constructionOf(r.names, walls[i], elementSlots()[i]));
    for (int k = 1; k <= 20; ++k) m.volumes.push_back(volumeOf(r.names, k));

    // The state vector: the flue-wall and jacket layers, the volumes' enthalpies, the top
    // and base layers.
    const std::vector<LayerSlots>& layers = layerSlots();
    for (int l = 0; l < layerOfTop(1); ++l) m.states.push_back(layerStateOf(r, layers[l]));
    for (int k = 1; k <= 20; ++k) {
      StateStartMember v{};
      v.state = stateElementNamed(indexed("tan.vol", k) + ".dynBal.medium.h");
      v.volume = true;
      m.states.push_back(v);
    }
    for (int l = layerOfTop(1); l <= layerOfBase; ++l)
      m.states.push_back(layerStateOf(r, layers[l]));
    // The position in the list must equal the state's index in X. If entry 5 were not found, -1
    // differs from 5, "state 5" is kept as the first misplacement, and the index becomes 0 so that
    // it never stays negative. The test must come before the clamp, which would otherwise hide the
    // miss.
    for (std::size_t i = 0; i < m.states.size(); ++i) {
      if (m.states[i].state != static_cast<int>(i) && r.misplacedState.empty())
        r.misplacedState = "state " + std::to_string(i) + " of the start values";
      m.states[i].state = std::max(m.states[i].state, 0);
    }
    volumeStartEnthalpyText();
    return r;
  }();
  return r;
}

}  // namespace

const InitialMembers& initialMembers() { return resolved().members; }

int checkInitialMembers() {
  const Resolved& r = resolved();
  if (reportMissingName(r.names, "initial equations") != 0) return 1;
  // The size test catches a list that is in order but too short or too long; no single state is to
  // blame then, hence the general text "a state".
  if (!r.misplacedState.empty() || r.members.states.size() != builtin::stateRows) {
    printMessageFormat(messageError, "Variable table: %.200s is not in the state vector's order.\n",
                       r.misplacedState.empty() ? "a state" : r.misplacedState.c_str());
    return 1;
  }
  return 0;
}

// Maps the nine-step numbering onto two runs of the layer family with the profile between them:
// steps 1 and 2 keep their numbers, 3 to 6 become profile stores 1 to 4, and 7 to 9 become layer
// steps 3 to 5. Resuming at from = 3 with to = 9 gives an empty first run (3 to 2), the profile,
// then layer steps 3 to 5.
void runInitialLayerStep(ChainPass& p, int member, int from, int to) {
  constexpr int profileFirst = layerUValue + 1;   // 3
  constexpr int afterProfile = profileFirst + profileStores;   // 7
  runLayerStep(p, member, from, std::min(to, static_cast<int>(layerUValue)));
  const LayerPlace place = placeOfLayer(member);
  // The bounds are not clipped here: from = 1 and to = 9 arrive as -1 and 7, and a stop at step 2
  // arrives as upper bound 0. The profile step therefore has to carry out only those of its stores
  // that lie within the bounds.
  storeLayerProfile(p, initialMembers().constructions[static_cast<std::size_t>(place.element)],
                    place.j, from - profileFirst + 1, to - profileFirst + 1);
  // Skipped when the range ends inside the profile. The lower bound is raised to the heat capacity
  // so that UA and U, already assigned above, are not run again.
  if (to >= afterProfile)
    runLayerStep(p, member, std::max(from - profileStores, static_cast<int>(layerHeatCapacity)),
                 to - profileStores);
}
