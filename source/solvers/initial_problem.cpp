// The working record of the initial-value calculation and the services its solution paths
// share.
#include "solvers/initial_problem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/model_control.h"
#include "datafiles/amatrix.h"

namespace {

// The widest a name is printed: longer names are cut.
constexpr int nameLimit = 400;

// Null counts as an empty name. The cap applies to widths and to copied text alike, so a cut name
// still fits its column.
int textLength(const char* text) {
  const int n = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  return n < nameLimit ? n : nameLimit;
}

// "%-*.400s": the name cut at 400 characters, padded to width.
void appendPadded(std::string& line, const char* name, int width) {
  // A name longer than width is not cut to it; the padding loop then simply does not run.
  const int n = textLength(name);
  if (n > 0) line.append(name, static_cast<size_t>(n));
  for (int k = n; k < width; ++k) line += ' ';
}

// "%14.6e".
void appendNumber(std::string& line, double value) {
  char field[64];
  std::snprintf(field, sizeof field, "%14.6e", value);
  line += field;
}

int longestName(const char* const* names, int n) {
  // Starts at 1, so an empty list or a list of empty names still gives a usable width.
  int longest = 1;
  for (int i = 0; i < n; ++i) {
    const int length = textLength(names[i]);
    if (length > longest) longest = length;
  }
  return longest;
}

// An n x 1 double matrix over values (not owned) named name.
Amatrix column(const char* name, const double* values, int n) {
  // The casts are needed because the matrix has non-const members. It borrows values and name, so
  // both must outlive it, and it must not be used to change them.
  return Amatrix{const_cast<char*>(name), n, 1, doubleMatrix, const_cast<double*>(values), 0, 0};
}

}  // namespace

// The counts nTuner, nResidue and nDesired must be set before the call. All double fields share
// one block and all places another; both start as zeros, so a tuner range not yet filled in is 0
// to 0. Returns 1 with everything freed again when any allocation fails, before a field pointer is
// set.
int allocateInitialProblem(InitialProblem* p) {
  const int nT = p->nTuner, nR = p->nResidue, nD = p->nDesired;
  p->nFunction = nR + 1;
  // The 2 extra values are one behind tuner and one behind residue, the latter for the criterion.
  // With 2 tuners, 3 residues and 1 desired value this gives 18 + 12 + 3 + 2 = 35 doubles. The sum
  // must match the steps of d below; a new field needs a change in both.
  const size_t doubles = 9 * static_cast<size_t>(nT) + 4 * static_cast<size_t>(nR) +
                         3 * static_cast<size_t>(nD) + 2;
  double* d = static_cast<double*>(std::calloc(doubles, sizeof(double)));
  const size_t places =
      static_cast<size_t>(nT) + 2 * static_cast<size_t>(nR) + static_cast<size_t>(nD);
  double** pointers =
      places > 0 ? static_cast<double**>(std::calloc(places, sizeof(double*))) : nullptr;
  const char** tunerNames =
      nT > 0 ? static_cast<const char**>(std::calloc(static_cast<size_t>(nT), sizeof(char*))) : nullptr;
  const char** residueNames =
      nR > 0 ? static_cast<const char**>(std::calloc(static_cast<size_t>(nR), sizeof(char*))) : nullptr;
  if (d == nullptr || (places > 0 && pointers == nullptr) || (nT > 0 && tunerNames == nullptr) ||
      (nR > 0 && residueNames == nullptr)) {
    std::free(d);
    std::free(pointers);
    std::free(tunerNames);
    std::free(residueNames);
    return 1;
  }
  // tuner is the start of the block and so the pointer that freeInitialProblem releases; it must
  // stay the first field carved out.
  p->tuner = d;
  d += nT + 1;
  for (double** field : {&p->tunerScale, &p->tunerWeight, &p->tunerStep, &p->tunerLower,
                         &p->tunerUpper, &p->tunerMin, &p->tunerMax, &p->desiredTuner}) {
    *field = d;
    d += nT;
  }
  p->residue = d;
  d += nR + 1;
  p->fixedOutput = d;
  d += nR;
  p->residueScale = d;
  d += nR;
  p->residueStateScale = d;
  d += nR;
  for (double** field : {&p->outputScale, &p->outputWeight, &p->desiredOutput}) {
    *field = d;
    d += nD;
  }
  p->tunerPointer = pointers;
  // The places lie one after the other: tuners, fixed outputs, residue states, desired outputs.
  // With 2 tuners, 3 residues and 1 desired value they begin at 0, 2, 5 and 8 of 9.
  p->fixedOutputPointer = pointers != nullptr ? pointers + nT : nullptr;
  p->residueStatePointer = pointers != nullptr ? pointers + nT + nR : nullptr;
  p->desiredOutputPointer = pointers != nullptr ? pointers + nT + 2 * nR : nullptr;
  p->tunerNames = tunerNames;
  p->residueNames = residueNames;
  p->tunerNameWidth = p->residueNameWidth = 1;
  for (int i = 0; i < nT; ++i) p->tunerStep[i] = 1.0;
  return 0;
}

// Only the starts of the four allocations are freed; the other array fields point into them. The
// record is then reset, counts included, but access and tolerance survive, so it can be filled for
// a new problem.
void freeInitialProblem(InitialProblem* p) {
  std::free(p->tuner);
  std::free(p->tunerPointer);
  std::free(p->tunerNames);
  std::free(p->residueNames);
  const InitialValueAccess* access = p->access;
  const double tolerance = p->tolerance;
  *p = InitialProblem{};
  p->access = access;
  p->tolerance = tolerance;
}

// Relative deviation of v from the target t, or the deviation in units of s when t is too close to
// zero to divide by. With s = 1, v = 2.1 against t = 2 gives 0.05, and v = 0.1 against t = 0 gives
// 0.1. s must not be 0 when t is 0.
double scaledDeviation(double v, double t, double s) {
  if (std::fabs(t) <= 1e-4 * s) return (v - t) / s;
  return v / t - 1;
}

// Reads the values that the last evaluation left in the model, so the model must have been
// evaluated at the wanted tuners before. The criterion behind the residues is not touched.
void computeResidues(InitialProblem* p) {
  for (int i = 0; i < p->nResidue; ++i)
    p->residue[i] = scaledDeviation(*p->fixedOutputPointer[i], p->fixedOutput[i], p->residueScale[i]);
}

void writeTuners(const InitialProblem* p) {
  for (int i = 0; i < p->nTuner; ++i) *p->tunerPointer[i] = p->tuner[i];
}

// Has to run before reportInitialTable for the columns to line up with the names.
void setNameWidths(InitialProblem* p) {
  p->tunerNameWidth = longestName(p->tunerNames, p->nTuner);
  p->residueNameWidth = longestName(p->residueNames, p->nResidue);
}

// Sum of the absolute residues; the criterion in the entry behind them is left out.
double residueNorm(const InitialProblem* p) {
  double norm = 0.0;
  for (int i = 0; i < p->nResidue; ++i) norm += std::fabs(p->residue[i]);
  return norm;
}

double largestResidue(const InitialProblem* p) {
  double largest = 0.0;
  for (int i = 0; i < p->nResidue; ++i) {
    const double r = std::fabs(p->residue[i]);
    // Returned at once, because a comparison with NaN is false and the value would otherwise be
    // passed over.
    if (std::isnan(r)) return r;
    if (r > largest) largest = r;
  }
  return largest;
}

namespace {

// One evaluation at the tuners, with a state moved to value (place: its place; null moves
// none), as the solution paths evaluate: 0, or 1 when the evaluation failed.
int evaluateWithState(const InitialProblem* p, double* place, double value) {
  int* control = p->access->modelControl();
  if (control != nullptr) control[controlParameterChanges] += 1;
  writeTuners(p);
  // Set after the tuners, so the moved value stands even if a tuner is written to the same place.
  if (place != nullptr) *place = value;
  return evaluateInitialStart(p, 0);
}

// How much residue variable i, a state derivative at value atPoint, changes per unit of
// its state: the smaller of a step up and a step down of the state (a switch on one side
// makes that side's change large). 0 when an evaluation fails or a change is not finite.
// Two evaluations (*evaluations counts them); the state is put back.
double changePerUnitOfState(const InitialProblem* p, int i, double atPoint, int* evaluations) {
  double* state = p->residueStatePointer[i];
  const double x = *state;
  // About 1.5e-8 of the state's size plus its scale: for a state of 3 with scale 1 the step is
  // about 6e-8. The scale keeps the step from vanishing at a state of 0.
  const double step =
      std::sqrt(std::numeric_limits<double>::epsilon()) * (std::fabs(x) + p->residueStateScale[i]);
  double change = std::numeric_limits<double>::infinity();
  for (const double moved : {x + step, x - step}) {
    ++*evaluations;
    const double side = evaluateWithState(p, state, moved) == 0
                            ? std::fabs(*p->fixedOutputPointer[i] - atPoint) / step
                            : 0.0;
    // A failed side counts as 0, and so does a quotient that is infinite or NaN, for instance
    // after a zero step. A 0 cannot be undercut, so the second side is then not evaluated.
    change = std::isfinite(side) ? std::fmin(change, side) : 0.0;
    if (change == 0.0) break;
  }
  *state = x;
  // The state has its old value again, but the values computed from it still belong to the last
  // moved point; checkResidues therefore evaluates once more at the end.
  return change;
}

}  // namespace

// Decides whether the residues hold at the present tuners. A residue above the limit gets a second
// test if it has a state: a steep derivative may miss its target by much although a tiny change of
// the state would remove the miss. largestMissed covers just the residues that failed both tests.
ResidueCheck checkResidues(InitialProblem* p) {
  ResidueCheck check{true, 0.0, 1};
  const double limit =
      p->tolerance > 0.0 ? p->tolerance : std::sqrt(std::numeric_limits<double>::epsilon());
  // The residues at the tuners themselves (the last evaluation may have been another point).
  if (evaluateWithState(p, nullptr, 0.0) != 0) {
    check.holds = false;
    // No residues could be computed at this point, so the figure comes from those stored before
    // the call.
    check.largestMissed = largestResidue(p);
    return check;
  }
  computeResidues(p);
  std::vector<double> atPoint;
  // A copy is needed because the evaluations at moved states overwrite the values in the model.
  for (int i = 0; i < p->nResidue; ++i) atPoint.push_back(*p->fixedOutputPointer[i]);
  bool statesMoved = false;
  for (int i = 0; i < p->nResidue; ++i) {
    const double r = std::fabs(p->residue[i]);
    // A NaN residue is not caught by this comparison; it goes on, fails the test for a finite
    // deviation and so counts as missed.
    if (r <= limit) continue;
    // A state derivative: the change of its state that removes the deviation, against the
    // state's scale.
    const double value = atPoint[static_cast<size_t>(i)];
    const double deviation = std::fabs(value - p->fixedOutput[i]);
    bool holds = false;
    if (p->residueStatePointer[i] != nullptr && std::isfinite(deviation)) {
      const double scale = std::fabs(*p->residueStatePointer[i]) + p->residueStateScale[i];
      const double change = changePerUnitOfState(p, i, value, &check.evaluations);
      statesMoved = true;
      // Same as deviation / change <= limit * scale, without dividing by a change of 0. With limit
      // 1e-6, change 1e4, state 2 and its scale 1 the bound is 1e-6 * 1e4 * 3 = 0.03, so a
      // deviation of 0.02 holds. A change of 0 gives the bound 0, and the miss stands.
      holds = deviation <= limit * change * scale;
    }
    if (!holds) {
      check.holds = false;
      // Once largestMissed is NaN no number replaces it, since r > NaN is false.
      if (std::isnan(r) || r > check.largestMissed) check.largestMissed = r;
    }
  }
  // The point itself once more, so that every place holds its values.
  if (statesMoved) {
    ++check.evaluations;
    // If the point cannot be evaluated again the check fails, even when each residue has passed.
    if (evaluateWithState(p, nullptr, 0.0) != 0) check.holds = false;
  }
  return check;
}

int evaluateInitialStart(const InitialProblem* p, int start) {
  return p->access->evaluateAtStart(start);
}

// Evaluates the crossings with the tuners as the model has them and stores the values as
// reference. handleInitialEvents compares with this reference, so the call belongs before the
// first tuner change of a pass.
void evaluateInitialModel(const InitialProblem* p) {
  const InitialValueAccess& a = *p->access;
  a.evaluateCrossings();
  int n = 0;
  const double* z = a.crossings(&n);
  double* reference = a.crossingReference();
  for (int i = 0; i < n && z != nullptr && reference != nullptr; ++i) reference[i] = z[i];
}

// Evaluates at the present tuners and compares each crossing with its reference. Returns 1 when an
// evaluation fails, 0 when there is no event, and otherwise the result of eventCall; *eventFlag
// tells the caller whether to start again.
int handleInitialEvents(int* eventFlag, InitialProblem* p) {
  const InitialValueAccess& a = *p->access;
  *eventFlag = 0;
  int* control = a.modelControl();
  if (control != nullptr) control[controlParameterChanges] += 1;
  writeTuners(p);
  if (evaluateInitialStart(p, 0) != 0) return 1;
  if (a.evaluateCrossings() != 0) return 1;
  int n = 0;
  const double* z = a.crossings(&n);
  double* reference = a.crossingReference();
  const int* directions = a.crossingDirections();
  std::vector<int> flags(static_cast<size_t>(n > 0 ? n : 1), 0);
  for (int i = 0; i < n && z != nullptr && reference != nullptr; ++i) {
    // A sign change, or a value that is not a number.
    if (!(z[i] * reference[i] >= 0)) {
      // Without an array of directions a crossing counts both ways (0). NaN fails both sign
      // comparisons below, so it raises an event only with direction 0. A reference of exactly 0
      // gives a product of 0 with any finite value and hence no event.
      const int direction = directions != nullptr ? directions[i] : 0;
      if ((direction == -1 && z[i] > 0) || direction == 0 || (direction == 1 && z[i] < 0)) {
        flags[static_cast<size_t>(i)] = 1;
        *eventFlag = 1;
      }
    }
    // Moved on for crossings without an event too, so the next comparison starts from this point.
    reference[i] = z[i];
  }
  if (*eventFlag == 0) return 0;
  printMessage(messageInformation, "Handling event during initialization\n");
  return a.eventCall(flags.data());
}

void reportInitialTable(int withCriterion, const InitialProblem* p) {
  // The least widths 6 and 13 are the lengths of the headings "tuners" and "residues from", so
  // short names do not shift the columns.
  const int N = p->tunerNameWidth > 6 ? p->tunerNameWidth : 6;
  const int M = p->residueNameWidth > 13 ? p->residueNameWidth : 13;
  std::string header = "    ";
  appendPadded(header, "tuners", N);
  header += "    values      |tuner-initial| | ";
  appendPadded(header, "residues from", M);
  header += "  residue values\n";
  std::string rule = header.substr(0, 4);
  // header.size() includes the 4 blanks and the line end, so the rule runs two columns past the
  // heading: at the least widths 4 blanks and 71 dashes under 73 characters.
  rule.append(header.size() - 3, '-');
  rule += '\n';
  std::string text = header + rule;
  for (int i = 0; i < p->nTuner; ++i) {
    text += "    ";
    appendPadded(text, p->tunerNames[i], N);
    text += ' ';
    appendNumber(text, p->tuner[i]);
    text += ' ';
    appendNumber(text, std::fabs(p->tuner[i] - p->desiredTuner[i]));
    // Tuner i and residue i share a row only to save space; they need not belong together. With
    // fewer residues than tuners the right half stays empty.
    if (i < p->nResidue) {
      text += "  |  ";
      appendPadded(text, p->residueNames[i], M);
      text += ' ';
      appendNumber(text, p->residue[i]);
      text += '\n';
    } else {
      text += "  |\n";
    }
  }
  if (withCriterion == 1) {
    char line[64];
    // The entry behind the last residue, where optimizeInitialValues puts the criterion; the
    // caller must have filled it before asking for this line.
    std::snprintf(line, sizeof line, "    scaled criteria = %e\n", p->residue[p->nFunction - 1]);
    text += line;
  }
  printMessage(messageInformation, text.c_str());
}

void dumpInitialProblem(const InitialProblem* p) {
  printMessage(messageInformation, "\nInitial value data structure:\n\n");
  printMessageFormat(messageInformation,
                     "  number of tuners           : %d\n  number of residue equations: %d\n"
                     "  number of desired values   : %d\n\n",
                     p->nTuner, p->nResidue, p->nDesired);
  AmatPutFile file{};
  amatPutOpenStream(getOutputStream(), "????", &file);
  // The model's values are scattered behind pointers, while a matrix needs them side by side, so
  // they are gathered first. These vectors must live until the last matrix is written.
  std::vector<double> fixedValues(static_cast<size_t>(p->nResidue));
  for (int i = 0; i < p->nResidue; ++i) fixedValues[static_cast<size_t>(i)] = *p->fixedOutputPointer[i];
  std::vector<double> desiredValues(static_cast<size_t>(p->nDesired));
  for (int i = 0; i < p->nDesired; ++i) desiredValues[static_cast<size_t>(i)] = *p->desiredOutputPointer[i];
  // Tuner and residue matrices carry their names as row comments; desired ones none.
  struct Item {
    const char* heading;
    const char* name;
    const double* values;
    int n;
    const char* const* names;
  };
  const Item items[] = {
      {"\n... Initial tuner values:\n", "tuner", p->tuner, p->nTuner, p->tunerNames},
      {"\n... Magnitude of Tuners for optimization:\n", "tunerScale", p->tunerScale, p->nTuner, p->tunerNames},
      {"\n... Tuner weights for optimization:\n", "tunerWeight", p->tunerWeight, p->nTuner, p->tunerNames},
      {"\n... Desired tuner values for optimization:\n", "desiredTuner", p->desiredTuner, p->nTuner, p->tunerNames},
      {"\n... Minimum tuner values for optimization:\n", "tunerMin", p->tunerMin, p->nTuner, p->tunerNames},
      {"\n... Maximum tuner values for optimization:\n", "tunerMax", p->tunerMax, p->nTuner, p->tunerNames},
      {"\n... Initial values of FIXED explicit solvable variables (der(x), y):\n", "fixedOutputPointer",
       fixedValues.data(), p->nResidue, p->residueNames},
      {"\n... Magnitude of FIXED explicit solvable variables:\n", "residueScale", p->residueScale,
       p->nResidue, p->residueNames},
      {"\n... Required values of FIXED explicit solvable variables:\n", "fixedOutput", p->fixedOutput,
       p->nResidue, p->residueNames},
      {"\n... Initial residue values:\n", "residue", p->residue, p->nResidue, p->residueNames},
      {"\n... Initial values of DESIRED explicit solvable variables (der(x), y):\n",
       "desiredOutputPointer", desiredValues.data(), p->nDesired, nullptr},
      {"\n... Pre-defined values of DESIRED explicit solvable variables:\n", "desiredOutput",
       p->desiredOutput, p->nDesired, nullptr},
      {"\n... Magnitude of DESIRED explicit solvable variables for optimization:\n", "outputScale",
       p->outputScale, p->nDesired, nullptr},
      {"\n... Weights of DESIRED explicit solvable variables:\n", "outputWeight", p->outputWeight,
       p->nDesired, nullptr},
  };
  for (const Item& item : items) {
    printMessage(messageInformation, item.heading);
    const Amatrix m = column(item.name, item.values, item.n);
    if (item.names != nullptr) {
      amatPutMatrixComment(&file, m, nullptr, item.names, 4);
    } else {
      amatPutMatrix(&file, m);
    }
  }
  amatPutClose(&file);
}
