// The derivative level's linear equations in one unknown each: the water-side film of every
// flue wall, jacket wall, the top and the base (a convective film in series with the
// conduction from the wall's first node to its surface), and the interface between the two
// layers of every jacket wall and of the top. Each is brought into the form a*x = b; the
// block refuses a zero conductance or a zero a with a model error, stores x = b/a and then
// the quantities that follow from x.
#pragma once

#include "model/builtin/equation_chain.h"

enum ScalarTemplate {
  scalarFilm = 0,        // x = F.dT: (T_layer - T_water - x) d = A u x
  scalarInterface = 1,   // x = W.opa.lay[1].port_b.T: (T1 - x) U1 = (x - T2) U2
};

// One row of the member table: a range of k, each k one block in its own link. Patterns
// name the variables with {k} for the member's index; the top and the base rows have one k.
struct ScalarEquationRow {
  int firstLink, linkStep;   // link of the first k, step to the next
  int kind;                  // ScalarTemplate
  int kFirst, kLast;         // k runs from kFirst to kLast (down when kLast < kFirst)
  const char* film;          // F (film rows)
  const char* wall;          // W
  const char* coefficient;   // u (a W variable, or a parameter)
  const char* water;         // T_water
  const char* flow;          // Q
  int slotFirst, slotStep;   // LastSolution slot j
  int entryFirst, entryStep; // ChainTemporaries entry c
};
constexpr int scalarEquationRowCount = 17;
extern const ScalarEquationRow scalarEquationRows[scalarEquationRowCount];
constexpr int scalarEquationCount = 63;

// One block with everything it reads and writes, resolved once.
struct ScalarEquationMember {
  int link;
  int kind;
  int slot;                // LastSolution j
  int entry;               // ChainTemporaries c
  int solved;              // W: x
  int conductance;         // W: d (lay[1].UAnSta2 for a film, lay[2].UAnSta2 for an interface)
  // film
  int area;                // W: F.A
  int coefficient;         // u: W, or DP when coefficientIsParameter
  bool coefficientIsParameter;
  int layerTemperature;    // X: W.opa.lay[1].T[1] (T1 of an interface)
  int water;               // W: T_water
  int surface;             // W: W.opa_a.T
  int flux;                // W: F.q_flow
  int flow;                // W: Q (film), W.opa.Q_flow[2] (interface)
  // interface
  int innerConductance;    // W: U1 = lay[1].UAnSta2
  int outerTemperature;    // X: T2 = lay[2].T[1]
  // texts
  const char* name;        // the solved variable
  const char* numerator;   // text of b
  const char* denominator; // text of a
  const char* conductanceName;
};

// The 63 members in chain order (built once), and the member of a link (null if none).
const ScalarEquationMember* scalarEquationMembers();
const ScalarEquationMember* scalarEquationOfLink(int link);

// Steps 1 to 6 of one block.
void runScalarEquationBlock(ChainPass& p, const ScalarEquationMember& m);

// "Error: <message> for <name> = (<numerator text>)/(<denominator text>) = <b>/<a>", the
// message "Scalar system is always singular" with bit 0 of flags, else "Singular
// inconsistent scalar system"; with bit 1 a model error, else one information line.
void reportSingularScalarSystem(const char* name, const char* numeratorText,
                                const char* denominatorText, double numerator,
                                double denominator, unsigned flags);

// Start-up check: 63 members on distinct links, every slot and entry once, every name in
// the variable table, and each slot j naming the member's solved variable in the snapshot
// table. 0, or 1 after a message.
int checkScalarEquationMembers();
