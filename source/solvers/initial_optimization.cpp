// Initial values by optimisation: the residue equations become equality conditions of the
// min-max optimiser and one scaled criterion pulls the tuners and the desired values
// towards their given values. Bounded tuners are handed over on [-1, 1]. An event during
// initialisation restarts the optimiser, at most 11 passes in all.
#include <cmath>
#include <new>
#include <vector>

#include "common/messages.h"
#include "common/model_control.h"
#include "common/simulator_state.h"
#include "solvers/initial_optimization.h"
#include "solvers/initial_problem.h"
#include "solvers/min_max_optimiser.h"

namespace {

// A tuner with a finite range handed to the optimiser on [-1, 1].
bool boundedTuner(const InitialProblem& p, int i) {
  // The strict comparison makes an empty range (maximum equal to minimum) count as unbounded, so
  // the mapping to [-1, 1] is not asked to divide by hi - lo = 0. A limit of 1e30 or beyond on
  // either side also leaves the tuner unscaled.
  return p.tunerMax[i] > p.tunerMin[i] && p.tunerMax[i] < 1e30 && p.tunerMin[i] > -1e30;
}

// The scaled criterion: weighted squared deviations of the tuners and the desired values.
double scaledCriterion(const InitialProblem& p) {
  double sum = 0.0;
  for (int i = 0; i < p.nTuner; ++i) {
    const double d = scaledDeviation(p.tuner[i], p.desiredTuner[i], p.tunerScale[i]);
    sum += p.tunerWeight[i] * d * d;
  }
  for (int k = 0; k < p.nDesired; ++k) {
    // A desired value without a place counts as 0.0. With a required value of 2 and a scale of 1
    // its deviation is 0 / 2 - 1 = -1, so it adds its whole weight to the sum.
    const double value = p.desiredOutputPointer[k] != nullptr ? *p.desiredOutputPointer[k] : 0.0;
    const double d = scaledDeviation(value, p.desiredOutput[k], p.outputScale[k]);
    sum += p.outputWeight[k] * d * d;
  }
  return sum;
}

// The optimiser's codes 5, 8 and 13: its iteration limit, not a failure of the calculation.
bool iterationLimitCode(int code) { return code == 5 || code == 8 || code == 13; }

// The result of a run that the optimiser ended as converged at a point whose residues miss
// the tolerance: its test of the equality conditions may have seen the values of another
// point (a difference point), so the residues at the final tuners decide. Not one of the
// optimiser's own codes.
constexpr int constraintsMissed = 100;

// Null means that there is no text for the code; optimizeInitialValues then prints LastErrorText
// instead.
const char* failureReason(int result) {
  switch (result) {
    case 6:
    case 16: return "  Initial value problem not well-defined\n  (equality constraints are incompatible)\n";
    case 7:
    case 9:
    case 14: return "  Initial value problem not well-defined (residue equations singular)\n";
    case 10: return "  Positive directional derivative\n";
    case 11: return "  Division by zero in LDL update\n";
    default: return nullptr;
  }
}

}  // namespace


// Linear map of lo to -1 and hi to 1, which needs hi different from lo. For the range [2, 6] a
// tuner of 5 becomes (10 - 8) / 4 = 0.5, and the inverse gives (8 + 4 * 0.5) / 2 = 5 again.
double tunerToOptimiser(double x, double lo, double hi) { return (2.0 * x - lo - hi) / (hi - lo); }
double tunerFromOptimiser(double x, double lo, double hi) { return (lo + hi + (hi - lo) * x) / 2.0; }

// The inner loop evaluates the model and hands residues and criterion to RPMMOS, which answers
// with the next tuners; the outer loop begins a new pass after an event. Returns 0 when solved, -1
// at the iteration limit and 1 for other failures. nFunction must be nResidue + 1, as
// allocateInitialProblem sets it.
int optimizeInitialValues(InitialProblem* problem) {
  InitialProblem& p = *problem;
  const InitialValueAccess& a = *p.access;
  const int n = p.nTuner;
  const int m = p.nFunction;
  const int nWork = minMaxWorkLength(n, m);
  const int nInt = minMaxIntegerWorkLength(n, m);
  std::vector<double> work;
  std::vector<int> iwork, kind;
  try {
    work.assign(static_cast<size_t>(nWork), 0.0);
    iwork.assign(static_cast<size_t>(nInt), 0);
    kind.assign(static_cast<size_t>(m), minMaxEquality);
  } catch (const std::bad_alloc&) {
    printMessageFormat(messageError,
                       "Not enough memory for %d double and %d int values\nfor initial value "
                       "problem (optimization with %d tuners)\n",
                       nWork, nInt + m, n);
    return 1;
  }
  // The last of the m functions is the criterion; those before it are the residue equations.
  kind[static_cast<size_t>(m - 1)] = minMaxMinimise;
  for (int i = 0; i < n; ++i) {
    const bool bounded = boundedTuner(p, i);
    p.tunerLower[i] = bounded ? -1.0 : -1e20;
    p.tunerUpper[i] = bounded ? 1.0 : 1e20;
    p.tunerStep[i] = 1.0;
  }
  // The criterion sits directly behind the residues, so that the optimiser gets both as one vector
  // of m values.
  double* criterion = &p.residue[p.nResidue];
  int result = 0, iterations = 0, evaluations = 0, passes = 0;
  int flags = 0;
  for (;;) {
    // Takes the present crossing values as the reference against which handleInitialEvents looks
    // for sign changes at the end of the pass.
    evaluateInitialModel(&p);
    flags = a.messageFlags();
    result = 0;
    int mode = 0;
    iterations = 200;
    setNameWidths(&p);
    evaluations = 0;
    // Cleared for each pass because the code is read after every optimiser call; a positive value
    // left from an earlier run would end this pass at once.
    currentState().lastOptimiserErrorCode = 0;
    for (;;) {
      int* control = a.modelControl();
      if (control != nullptr) control[controlParameterChanges] += 1;
      writeTuners(&p);
      const bool failed = evaluateInitialStart(&p, 0) != 0;
      // evaluations is still 0 at the first point of a pass, where the optimiser has not yet been
      // given any point, so a failure there ends the whole calculation.
      if (failed && evaluations == 0) return 1;
      if (failed) {
        if (flags & 0xc0)
          printMessageFormat(messageInformation, "\n... Communicating error to optimizer: %d\n",
                             evaluations);
        // A later failure is passed on as a point with satisfied equations but a criterion of
        // 1e100, so no residues of an earlier point are taken for this one.
        for (int i = 0; i < p.nResidue; ++i) p.residue[i] = 0.0;
        *criterion = 1e100;
      } else {
        computeResidues(&p);
        *criterion = scaledCriterion(p);
      }
      // The test stands after the evaluation: once the optimiser has finished or reached its
      // limit, the model is evaluated once more at the last tuners, and the residues stay free of
      // the shift by 1 made below.
      if (mode > 3 || result == -1) break;
      if (evaluations == 0 && (flags & 0x100)) dumpInitialProblem(&p);
      if (evaluations == 1 && (flags & 0xc0)) {
        printMessage(messageInformation, "\n... initial call of optimizer for initial value calculation\n");
        reportInitialTable(1, &p);
      }
      if (mode == 1 && (flags & 0xc0)) {
        printMessageFormat(messageInformation, "\n... iteration %d of initial value calculation\n",
                           iterations);
        reportInitialTable(1, &p);
      }
      // The equations are handed over shifted by 1, so a solved one reads 1. The next evaluation
      // overwrites the shift; leaving the loop through an error code does not, which is why it is
      // taken off again after the passes.
      for (int i = 0; i < p.nResidue; ++i) p.residue[i] += 1.0;
      ++evaluations;
      for (int i = 0; i < n; ++i) {
        // The model works in the tuner's own units, the optimiser in scaled ones. boundedTuner
        // depends only on the range, so exactly the same tuners are mapped back after the call.
        if (boundedTuner(p, i)) p.tuner[i] = tunerToOptimiser(p.tuner[i], p.tunerMin[i], p.tunerMax[i]);
      }
      RPMMOS(p.tuner, n, p.residue, m, kind.data(), p.tolerance, &iterations, 0.0, p.tunerStep,
             p.tunerLower, p.tunerUpper, 1, 1, &mode, work.data(), iwork.data());
      for (int i = 0; i < n; ++i) {
        if (boundedTuner(p, i)) p.tuner[i] = tunerFromOptimiser(p.tuner[i], p.tunerMin[i], p.tunerMax[i]);
      }
      const int code = currentState().lastOptimiserErrorCode;
      // The limit does not leave the loop here: -1 lets the next turn evaluate at the last tuners
      // first. Any other positive code leaves at once.
      if (iterationLimitCode(code)) {
        result = -1;
      } else if (code > 0) {
        result = code;
        break;
      }
    }
    ++passes;
    int event = 0;
    if (handleInitialEvents(&event, &p) != 0) return 1;
    // A new pass goes on from the tuners reached so far. After the eleventh pass the loop ends
    // even if an event was found, and the result of that pass stands.
    if (event == 0 || passes > 10) break;
  }
  ResidueCheck check{true, 0.0, 0};
  if (result > 0) {
    for (int i = 0; i < p.nResidue; ++i) p.residue[i] -= 1.0;
  } else if (result == 0) {
    check = checkResidues(&p);
    evaluations += check.evaluations;
    if (!check.holds) result = constraintsMissed;
  }
  const double norm = residueNorm(&p);
  if (result != 0) {
    printMessage(messageInformation,
                 "\n... Solution to initial value problem found so far (before error occured):\n");
    reportInitialTable(1, &p);
    const bool ownReason = result == -1 || result == constraintsMissed;
    const char* reason = ownReason ? nullptr : failureReason(result);
    if (!ownReason && reason == nullptr) printMessageFormat(messageError, "%s", LastErrorText);
    // Declared at this level because reason may point into it until the message below has been
    // printed.
    char ownText[160];
    if (result == -1) {
      snprintf(ownText, sizeof ownText,
               "  Number of iterations (=%d) exceeded maximum number of iterations.\n", iterations);
      reason = ownText;
    } else if (result == constraintsMissed) {
      snprintf(ownText, sizeof ownText,
               "  Largest residue = %e exceeds the tolerance of %e\n"
               "  (equality constraints not satisfied).\n",
               check.largestMissed, p.tolerance);
      reason = ownText;
    }
    printMessageFormat(messageError,
                       "SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n"
                       "  Number of iterations for optimization            = %d\n"
                       "  Number of model evaluations                      = %d\n"
                       "  Value of scaled criteria                         = %e\n"
                       "  Norm of scaled residue vector (should be near 0) = %e\n%s",
                       iterations, evaluations, *criterion, norm, reason != nullptr ? reason : "");
    return result == -1 ? -1 : 1;
  }
  if (flags & 0x40) {
    printMessage(messageInformation, "\nINITIAL VALUE PROBLEM SUCCESSFULLY SOLVED\n  Solution:\n");
    reportInitialTable(1, &p);
    printMessageFormat(messageInformation,
                       "  Number of iterations for optimization            = %d\n"
                       "  Number of model evaluations                      = %d\n"
                       "  Value of scaled criteria                         = %e\n"
                       "  Norm of scaled residue vector (should be near 0) = %e\n\n",
                       iterations, evaluations, *criterion, norm);
  } else {
    printMessageFormat(messageInformation,
                       "... initial value problem successfully solved\n    (%d iterations, %d model evaluations)\n",
                       iterations, evaluations);
  }
  return 0;
}
