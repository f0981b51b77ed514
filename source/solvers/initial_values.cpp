// The initial-value calculation (the trim): consistent initial values of the model for
// the entries of the settings image, found by one direct evaluation, by the nonlinear
// solver (as many free or desired parameters, states and inputs as fixed derivatives,
// outputs and auxiliary variables) or by the optimiser (more of the former), and written
// back into the entries and the model's start vectors.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/messages.h"
#include "common/model_control.h"
#include "solvers/initial_problem.h"
#include "solvers/nonlinear_solve.h"
#include "solvers/solver_services.h"

namespace {

// The unknown, equation and objective roles of one entry.
bool isTuner(int category, int kind) {
  // Parameters and inputs become unknowns for every kind but fixed, kindContinue included, whereas
  // a state with kindContinue is no unknown. countEntries and assignEntries both rely on this one
  // test, so the blocks sized by the first fit what the second stores.
  switch (category) {
    case categoryParameter:
    case categoryInput: return kind != kindFixed;
    case categoryState: return kind == kindFree || kind == kindDesired;
    default: return false;
  }
}

// For these categories the kind decides the role: fixed gives a residue equation, desired gives a
// term of the objective, and an entry of another kind is neither counted nor stored.
bool isResidueCategory(int category) {
  return category == categoryStateDerivative || category == categoryOutput ||
         category == categoryAuxiliary;
}

// The result is never null, so it can go straight to a %s format or be kept in the record; without
// a name table, or without a name for entry k, it is "?".
const char* entryName(const SimulatorSettings& settings, int k) {
  return settings.names != nullptr && settings.names[k] != nullptr ? settings.names[k] : "?";
}

// Walks the entries with one running index per category: f(entry, category, place, index, k).
template <typename F>
void forEachEntry(SimulatorSettings* settings, const InitialValueAccess& access, F f) {
  // The place of an entry follows from its position among the entries of its own category, so the
  // order of the entries matters. Parameter, state, state, parameter get the indices 0, 0, 1, 1.
  // An entry of another category is skipped and uses up no index, but k still counts it, which
  // keeps k valid for the name table.
  int running[9] = {};
  for (int k = 0; k < settings->ni; ++k) {
    InitialVariable& v = settings->variables[k];
    const int category = initialVariableCategory(v.flags);
    if (category < categoryParameter || category > categoryAuxiliary) continue;
    const int index = running[category]++;
    f(v, category, access.place(category, index), index, k);
  }
}

// Step 1: the range check. 0, or 1 for a value outside its range beyond the tolerance. A
// value moved onto its bound is moved in the run-time vectors too, which already hold the
// entries' values: the model starts from the moved value.
int checkRanges(SimulatorSettings* settings, const InitialValueAccess& access) {
  int failed = 0;
  forEachEntry(settings, access, [&](InitialVariable& v, int, double* place, int, int k) {
    // After the first failure the remaining entries are passed over, since the walk itself cannot
    // be stopped. Bounds with min equal to or above max, or a bound that is NaN, mean that the
    // entry has no range.
    if (failed != 0 || !(v.min < v.max)) return;
    // A NaN value fails both comparisons, so it counts as outside; it also fails the distance test
    // below and ends as an error.
    if (v.value >= v.min && v.value <= v.max) return;
    printMessageFormat(messageError, "Initial value %.400s = %e is not in the\ndefined range %e ... %e\n",
                       entryName(*settings, k), v.value, v.min, v.max);
    // An entry of kind continue keeps its value and its place as they are, however far outside the
    // range it lies.
    if (initialVariableKind(v.flags) == kindContinue) {
      printMessage(messageError, "Ignoring the range for continue simulation.\n");
      return;
    }
    const double bound = v.value < v.min ? v.min : v.max;
    // The permitted overshoot is relative to the entry's scale. With a scale of 1 and a maximum of
    // 10, the value 10.00005 is moved to 10, while 10.001 fails the calculation.
    if (std::fabs(v.value - bound) < 1e-4 * positiveNominal(v.min, v.max, v.nominal)) {
      v.value = bound;
      if (place != nullptr) *place = bound;
      printMessage(messageError, "Moving into range.\n");
      return;
    }
    failed = 1;
  });
  return failed;
}

// Step 2: the counts; an entry of kind continue sets ModelControl word 10.
void countEntries(const SimulatorSettings& settings, InitialProblem& p, int* control) {
  // The counts are added to the record, so they must be zero on entry. They later fix the block
  // sizes, and assignEntries compares its own running counts with them.
  for (int k = 0; k < settings.ni; ++k) {
    const int flags = settings.variables[k].flags;
    const int kind = initialVariableKind(flags);
    const int category = initialVariableCategory(flags);
    // A single entry of kind continue is enough: chooseAction then takes the direct evaluation for
    // the whole problem, whatever the counts are.
    if (kind == kindContinue && control != nullptr) control[controlStartFromKnown] = 1;
    if (isTuner(category, kind)) ++p.nTuner;
    if (isResidueCategory(category) && kind == kindFixed) ++p.nResidue;
    if (isResidueCategory(category) && kind == kindDesired) ++p.nDesired;
  }
}

// Step 3: the action, with its message; -1 for a problem that cannot be solved.
int chooseAction(const InitialProblem& p, const InitialValueAccess& access, const int* control) {
  // This test comes before those on the counts and the model class, so a start from known values
  // is accepted even with unequal numbers of tuners and residues.
  if (control != nullptr && control[controlStartFromKnown] != 0) {
    printMessage(messageInformation, "... starting from known values.\n");
    return initialDirect;
  }
  // With nothing to solve for, the model class does not matter, so this case must be decided
  // before the ODE test.
  if (p.nTuner == 0 && p.nResidue == 0) return initialDirect;
  if (access.modelClass() != 0) {
    printMessage(messageError,
                 "Presently, initial value calculation via optimization or solution\nof a "
                 "non-linear equation is only possible for ODEs. Since the \nmodel is no ODE, "
                 "the initial value calculation is stopped\n");
    return -1;
  }
  // Desired outputs and auxiliary variables add no equation here: 3 tuners and 3 residues go to
  // the nonlinear solver even with 2 desired values, which are then only mentioned in the message.
  if (p.nTuner == p.nResidue) {
    if (p.nDesired > 0) {
      printMessageFormat(messageInformation,
                         "... solving initial value problem with non-linear equation solver\n"
                         "    (%d non-linear equations, tolerance=%e,\n     %d desired values "
                         "are ignored).\n",
                         p.nTuner, p.tolerance, p.nDesired);
    } else {
      printMessageFormat(messageInformation,
                         "... solving initial value problem with non-linear equation solver\n"
                         "    (%d non-linear equations, tolerance=%e).\n",
                         p.nTuner, p.tolerance);
    }
    return initialNonlinear;
  }
  if (p.nTuner > p.nResidue) {
    printMessageFormat(messageInformation,
                       "... solving initial value problem via optimization with\n    %d tuners and "
                       "%d equality constraints (tolerance=%e).\n",
                       p.nTuner, p.nResidue, p.tolerance);
    return initialOptimize;
  }
  printMessageFormat(
      messageError,
      "Initial value problem is not well-defined:\n   Number of free or desired\n       states, "
      "parameters and inputs     = %d (nTuner)\n   Number of fixed state derivatives,\n       "
      "outputs and auxiliary variables   = %d (nResidue)\n\nOne of the following relations must "
      "hold:\n   - nTuner=0 and nResidue=0 (is directly solved)\n   - nTuner=nResidue (is solved "
      "by non-linear equation solver)\n   - nTuner>nResidue (is solved by optimization)\n\nIf "
      "e.g., nTuner < nResidue, the problem is overconstrained.\n",
      p.nTuner, p.nResidue);
  return -1;
}

// Step 7: tuners, desired values and residues from the entries. 0, or 1 after an internal
// error of the running indices.
int assignEntries(SimulatorSettings* settings, const InitialValueAccess& access, InitialProblem& p) {
  int iTuner = 0, iResidue = 0, iDesired = 0, failed = 0;
  // The states' nominals in the order of the states, for the residues of their derivatives.
  std::vector<double> stateScale;
  // The nominals are gathered in a walk of their own because a derivative's entry may come before
  // the entry of its state; the second walk can then look up any state by index.
  forEachEntry(settings, access, [&](InitialVariable& v, int category, double*, int, int) {
    if (category == categoryState) stateScale.push_back(positiveNominal(v.min, v.max, v.nominal));
  });
  forEachEntry(settings, access, [&](InitialVariable& v, int category, double* place, int index, int k) {
    if (failed != 0) return;
    const int kind = initialVariableKind(v.flags);
    const double scale = positiveNominal(v.min, v.max, v.nominal);
    // The start call has run by now and may have altered these places, so the known values are put
    // back. Parameters and inputs are left out: theirs count as tuners and take the value found in
    // their place below.
    if (kind == kindContinue && place != nullptr && category != categoryParameter &&
        category != categoryInput)
      *place = v.value;
    if (isTuner(category, kind)) {
      // The running count is tested before anything is stored, because the arrays hold exactly
      // nTuner entries and one more would write into the next array of the block.
      if (++iTuner > p.nTuner) {
        printMessageFormat(messageError, "internal error: iTuner (=%d) > nTuner (=%d)\n", iTuner, p.nTuner);
        failed = 1;
        return;
      }
      const int i = iTuner - 1;
      p.tunerNames[i] = entryName(*settings, k);
      p.desiredTuner[i] = v.value;
      p.tunerWeight[i] = v.weight;
      p.tunerMin[i] = v.min;
      p.tunerMax[i] = v.max;
      p.tunerScale[i] = scale;
      // The place is kept even if it is null; the check after the walk rejects it before anything
      // is read or written through it.
      p.tunerPointer[i] = place;
    } else if (isResidueCategory(category) && kind == kindDesired) {
      if (++iDesired > p.nDesired) {
        printMessageFormat(messageError, "internal error: iDesired (=%d) > nDesired (=%d)\n", iDesired, p.nDesired);
        failed = 1;
        return;
      }
      const int i = iDesired - 1;
      p.desiredOutput[i] = v.value;
      p.outputWeight[i] = v.weight;
      p.outputScale[i] = scale;
      p.desiredOutputPointer[i] = place;
    } else if (isResidueCategory(category) && kind == kindFixed) {
      if (++iResidue > p.nResidue) {
        printMessageFormat(messageError, "internal error: iResidue (=%d) > nResidue (=%d)\n", iResidue, p.nResidue);
        failed = 1;
        return;
      }
      const int i = iResidue - 1;
      p.residueNames[i] = entryName(*settings, k);
      p.fixedOutput[i] = v.value;
      p.residueScale[i] = scale;
      p.fixedOutputPointer[i] = place;
      // The derivative with index 2 belongs to the state with index 2, as both are counted within
      // their category. Without such a state entry the pointer and the scale keep the null and
      // zero of the fresh block, which mark a residue that has no state to be measured against.
      const size_t state = static_cast<size_t>(index);
      if (category == categoryStateDerivative && state < stateScale.size()) {
        p.residueStatePointer[i] = access.place(categoryState, index);
        p.residueStateScale[i] = stateScale[state];
      }
    }
  });
  if (failed != 0) return 1;
  // Every place must exist: an entry beyond the model's vectors has none.
  bool placesMissing = false;
  // An element that no entry has filled is still null from the allocation, so these loops also
  // catch a walk that found fewer entries than were counted.
  for (int i = 0; i < p.nTuner; ++i) placesMissing |= p.tunerPointer[i] == nullptr;
  for (int i = 0; i < p.nResidue; ++i) placesMissing |= p.fixedOutputPointer[i] == nullptr;
  for (int i = 0; i < p.nDesired; ++i) placesMissing |= p.desiredOutputPointer[i] == nullptr;
  if (iTuner != p.nTuner || iResidue != p.nResidue || iDesired != p.nDesired || placesMissing) {
    printMessageFormat(messageError,
                       "internal error: one of iTuner (=%d), nTuner (=%d),\niResidue (=%d), "
                       "nResidue (=%d),\niDesired (=%d), nDesired (=%d) is wrong.\n",
                       iTuner, p.nTuner, iResidue, p.nResidue, iDesired, p.nDesired);
    return 1;
  }
  // The start call may have changed the tuners.
  for (int i = 0; i < p.nTuner; ++i) p.tuner[i] = *p.tunerPointer[i];
  return 0;
}

// Step 8 of the nonlinear-solver path: the reason of a failure. info 1 here is a solver
// that stopped on its own row-scaled residual norm while the residues themselves miss the
// tolerance (largest: the largest of them).
void reportNonlinearFailure(int info, int evaluations, double norm, double largest,
                            double tolerance) {
  char reason[256];
  switch (info) {
    case 0: std::snprintf(reason, sizeof reason, "Improper input parameters (wrong initialization).\n"); break;
    case 1:
      std::snprintf(reason, sizeof reason,
                    "Largest residue = %e exceeds the tolerance of %e.\n", largest, tolerance);
      break;
    case 2:
      std::snprintf(reason, sizeof reason,
                    "Number of calls to nonlinear equation solver has reached or exceeded\nthe "
                    "maximum allowed number of function calls = %d\n",
                    evaluations);
      break;
    case 3:
      std::snprintf(reason, sizeof reason,
                    "The tolerance of %e is too small. No further improvement\nin the "
                    "approximate solution is possible.\n",
                    tolerance);
      break;
    case 4: std::snprintf(reason, sizeof reason, "Iteration is not making good progress.\n"); break;
    default:
      std::snprintf(reason, sizeof reason, "Internal error (argument info=%d of solver is wrong)\n", info);
      break;
  }
  printMessageFormat(messageError,
                     "SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n   Number of model evaluations"
                     "                      = %d\n   Norm of residue vector (should be close to "
                     "zero) = %e\n%s",
                     evaluations, norm, reason);
}

// Outcome of the nonlinear-solver path.
enum NonlinearOutcome { nonlinearSolved, nonlinearNotSolved, nonlinearFailedEvents };

// The nonlinear-solver path (steps 1 to 8).
NonlinearOutcome solveByNonlinearSolver(InitialProblem& p) {
  const InitialValueAccess& a = *p.access;
  const int n = p.nTuner;
  // One of n and n + 15 is even, so the division is exact: n = 4 gives 4 * 19 / 2 + 20 = 58
  // elements.
  int lwork = n * (n + 15) / 2 + 20;
  std::vector<double> work, jacobian;
  try {
    work.assign(static_cast<size_t>(lwork), 0.0);
    jacobian.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    printMessageFormat(messageError, "Not enough memory to solve %d non-linear equations.\n", n);
    // Running out of memory here counts as not solved rather than as a final failure, so the
    // caller still tries the optimiser.
    return nonlinearNotSolved;
  }
  int iwork[20] = {};
  const int flags = a.messageFlags();
  setNameWidths(&p);
  int evaluations = 0, passes = 0, info = 0;
  // Each pass solves the equations with the model's present switch settings. If the solution
  // triggers an event, the equations may have changed, so a new pass starts from the tuners just
  // found. The evaluation count runs on over the passes.
  for (;;) {
    int method = 2, ido = -1;
    // The reference crossing values must be taken before the solver moves the tuners, since
    // handleInitialEvents compares the signs at the solution with them.
    evaluateInitialModel(&p);
    // The solver does not call the model itself: it returns with ido at 1 or more to ask for an
    // evaluation at p.tuner, and below 1 when it has finished. The value -1 marks the first call
    // of a pass, for which the residues are also computed beforehand.
    for (;;) {
      int* control = a.modelControl();
      if (control != nullptr) control[controlParameterChanges] += 1;
      writeTuners(&p);
      const bool failed = evaluateInitialStart(&p, 0) != 0;
      // Without residues at the starting point the solver has nothing to begin from, so the pass
      // is given up; at later points a failure is reported to the solver instead.
      if (failed && ido == -1) return nonlinearNotSolved;
      if (failed) {
        if (flags & 0xc0)
          printMessageFormat(messageInformation, "\n... Communicating error to non-linear solver: %d\n", ido);
      } else {
        computeResidues(&p);
      }
      ++evaluations;
      // The evaluation count is not reset between passes, so the record is dumped at most once.
      if (evaluations == 1 && (flags & 0x100)) dumpInitialProblem(&p);
      if ((flags & 0xc0) && ido != 3) {
        printMessageFormat(messageInformation, "\n... model evaluation %d of initial value calculation:\n",
                           evaluations);
        reportInitialTable(0, &p);
      }
      // A failed evaluation leaves the old residues in place, so the solver must be told not to
      // use them: a request of 1 goes back as 101.
      if (failed) ido += 100;
      solveInitialNonlinear(&ido, &method, &n, p.tuner, p.residue, jacobian.data(), &p.tolerance,
                            &p.tolerance, &info, work.data(), &lwork, iwork);
      if (ido < 1) break;
    }
    ++passes;
    int event = 0;
    // A failed event handling ends the whole calculation; unlike an unsolved system it does not
    // lead to the optimiser.
    if (handleInitialEvents(&event, &p) != 0) return nonlinearFailedEvents;
    // Ten passes are the limit for a model that keeps switching. The point of the tenth pass is
    // then judged by its residues like any other.
    if (event == 0 || passes >= 10) break;
  }
  // The solver's own test is on residuals scaled by its row factors, which a difference
  // Jacobian across a switching point can make tiny; solved means the residues hold.
  ResidueCheck check{false, 0.0, 0};
  // The check starts as not holding, so every info other than 1 ends in the failure report without
  // further model evaluations.
  if (info == 1) {
    check = checkResidues(&p);
    evaluations += check.evaluations;
  }
  const double norm = residueNorm(&p);
  if (info == 1 && check.holds) {
    if (flags & 0x40) {
      printMessage(messageInformation, "\nINITIAL VALUE PROBLEM SUCCESSFULLY SOLVED\n  Solution:\n");
      reportInitialTable(0, &p);
      printMessageFormat(messageInformation,
                         "  Number of model evaluations                      = %d\n  Norm of "
                         "residue vector (should be close to zero) = %e\n",
                         evaluations, norm);
    } else {
      printMessageFormat(messageInformation,
                         "... initial value problem successfully solved with %d model evaluations\n",
                         evaluations);
    }
    return nonlinearSolved;
  }
  printMessage(messageInformation,
               "\n... Solution to initial value problem found so far (before error occured):\n");
  reportInitialTable(0, &p);
  reportNonlinearFailure(info, evaluations, norm, check.largestMissed, p.tolerance);
  return nonlinearNotSolved;
}

// Step 9: the tuners into their places, the entries from the run-time vectors, the state
// scales, and with useDefaultWeights the default kinds.
void finish(SimulatorSettings* settings, const InitialValueAccess& access, InitialProblem& p,
            int useDefaultWeights) {
  // The tuners must be written first, because the walk below copies the places back into the
  // entries.
  writeTuners(&p);
  forEachEntry(settings, access, [&](InitialVariable& v, int category, double* place, int index, int) {
    if (place != nullptr) v.value = *place;
    // Only states have a scale in the run-time vectors, and a null pointer means that there is
    // none to set for this index.
    double* scale = category == categoryState ? access.stateScale(index) : nullptr;
    if (scale != nullptr) *scale = positiveNominal(v.min, v.max, v.nominal);
    if (useDefaultWeights != 0) {
      const bool fixedByDefault = category == categoryParameter || category == categoryState ||
                                  category == categoryInput;
      const int kind = fixedByDefault ? kindFixed : kindFree;
      if (initialVariableKind(v.flags) != kind) {
        // The kind sits in the low eight bits and the others are kept: flags 0x302 with a new kind
        // of 1 become 0x301. The weight is cleared because it belonged to the former kind.
        v.flags = (v.flags & ~0xff) | kind;
        v.weight = 0.0;
      }
    }
  });
}

// Step 10: computed values outside their ranges (warnings).
void warnOutOfRange(const SimulatorSettings& settings) {
  for (int k = 0; k < settings.ni; ++k) {
    const InitialVariable& v = settings.variables[k];
    // A NaN result passes neither comparison and is therefore warned about as well, provided the
    // entry has a range.
    if (!(v.min < v.max) || (v.value >= v.min && v.value <= v.max)) continue;
    printMessageFormat(messageWarning, "Calculated value %.400s = %e is not in the\nrequired range %e ... %e\n",
                       entryName(settings, k), v.value, v.min, v.max);
  }
}

// Steps 4 to 11 once the action is chosen: the result of the calculation.
int solve(SimulatorSettings* settings, int useDefaultWeights, const InitialValueAccess& access,
          InitialProblem& p) {
  if (allocateInitialProblem(&p) != 0) {
    printMessage(messageError, "Not enough memory for initial value calculation.\n");
    return 1;
  }
  // Preset the outputs and auxiliary variables from their entries.
  forEachEntry(settings, access, [](InitialVariable& v, int category, double* place, int, int) {
    if (place != nullptr && (category == categoryOutput || category == categoryAuxiliary))
      *place = v.value;
  });
  int status = 0;
  // The order matters: the presets must be in place before the start call, and assignEntries must
  // follow it in order to read the tuners that the call leaves behind.
  access.startModel(&status);
  if (status != 0) return 1;
  if (assignEntries(settings, access, p) != 0) return 1;
  int result = 0;
  switch (p.action) {
    case initialDirect:
      writeTuners(&p);
      // The argument 1 asks for the start-point handling, including the event call of a start from
      // known values; the evaluations of the nonlinear solver pass 0.
      if (evaluateInitialStart(&p, 1) != 0) return 1;
      break;
    case initialNonlinear: {
      const NonlinearOutcome outcome = solveByNonlinearSolver(p);
      if (outcome == nonlinearFailedEvents) return 1;
      if (outcome == nonlinearSolved) break;
      // The error message does not settle the result: if the optimiser solves the problem, the
      // calculation still returns 0.
      printMessage(messageError, "NON LINEAR SOLVER FAILED TRYING OPTIMIZATION ROUTINE\n");
      result = optimizeInitialValues(&p);
      // Only a positive result is a failure. With -1, the iteration limit, the values reached are
      // still written back by finish and the -1 is handed to the caller.
      if (result > 0) return 1;
      break;
    }
    case initialOptimize:
      result = optimizeInitialValues(&p);
      if (result > 0) return 1;
      break;
    default:
      printMessageFormat(messageError, "internal error: wrong action (=%d)\n", p.action);
      return 1;
  }
  finish(settings, access, p, useDefaultWeights);
  // A direct evaluation searches for no values, so its entries get no warnings beyond the messages
  // of checkRanges.
  if (p.action != initialDirect) warnOutOfRange(*settings);
  return result;
}

}  // namespace

int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights,
                           const InitialValueAccess& access) {
  if (settings == nullptr) return 1;
  if (settings->ni > 0 && settings->variables == nullptr) return 1;
  if (checkRanges(settings, access) != 0) return 1;
  // The empty braces set all counts to zero and all pointers to null, which countEntries needs for
  // its sums.
  InitialProblem p{};
  p.access = &access;
  p.tolerance = access.tolerance();
  int* control = access.modelControl();
  countEntries(*settings, p, control);
  p.action = chooseAction(p, access, control);
  if (p.action < 0) return 1;
  const int result = solve(settings, useDefaultWeights, access, p);
  // All the returns of solve lead here, so it can leave at any step without freeing the blocks
  // itself; the returns above come before anything is allocated.
  freeInitialProblem(&p);
  return result;
}
