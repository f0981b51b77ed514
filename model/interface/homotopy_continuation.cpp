// Global homotopy continuation: the step of the evaluation entry after every run of the
// equation chain within a pass, the save and restore of the homotopy unknowns, and the rule
// at the end of the initialization section.
#include "model/interface/homotopy_continuation.h"

#include "common/messages.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"

namespace {

constexpr double initialStep = 0.1;
constexpr double doublingLimit = 0.08;     // a step below it may double
constexpr double smallestStep = 0.0001;    // at or below it the continuation gives up
constexpr double lambdaRoundUp = 0.999999999;

}  // namespace

void resetHomotopy() {
  HomotopyLambda = 1.0;
  Model.HomotopyStep = initialStep;
  Model.HomotopyLambdaAtReduction = 0.0;
  Model.GlobalHomotopyActive = 0;
  Model.HomotopyRestoreRequest = 0;
}

void homotopySaveRestore(const ModelDescriptor& model, ModelCall& call) {
  for (int k = 0; k < model.homotopyUnknownCount; ++k) {
    double& unknown = call.W[model.homotopyUnknowns[k]];
    if (Model.HomotopyRestoreRequest)
      unknown = Model.HomotopySavedUnknowns[k];
    else
      Model.HomotopySavedUnknowns[k] = unknown;
  }
}

bool continueHomotopy(const ModelDescriptor& model, ModelCall& call) {
  int& ierr = *call.IERR;
  if (ierr == homotopyRequested) {
    // Start with the simplified problem.
    if (!Model.GlobalHomotopyActive || HomotopyLambda == 0.0) return false;
    HomotopyLambda = 0.0;
    homotopySaveRestore(model, call);
    PendingErrorCode = 0;
    ierr = 0;
    return true;
  }
  if (ierr == homotopyInitializationEnded) {
    if (!Model.GlobalHomotopyActive) return false;
    PendingErrorCode = 0;
    ierr = 0;
    if (HomotopyLambda >= 1.0) {
      Model.GlobalHomotopyActive = 0;
      return false;
    }
    // The value succeeded: the next one, the step doubled after six successes in a row.
    if (Model.HomotopyStep < doublingLimit &&
        HomotopyLambda > 6.0 * Model.HomotopyStep + Model.HomotopyLambdaAtReduction)
      Model.HomotopyStep *= 2.0;
    HomotopyLambda += Model.HomotopyStep;
    if (HomotopyLambda > lambdaRoundUp) HomotopyLambda = 1.0;
    Model.HomotopyRestoreRequest = 0;
    homotopySaveRestore(model, call);
    return true;
  }
  if (ierr == 0 || !Model.GlobalHomotopyActive) return false;
  // The chain failed at this lambda.
  if (HomotopyLambda <= 0.0) {
    printMessageLine("Error: could not solve simplified initialization for homotopy method.");
    return false;
  }
  if (Model.HomotopyStep <= smallestStep) {
    printMessageLine(
        Model.HomotopyLambdaAtReduction > 0.0
            ? "Error: adaptive homotopy method got stuck after starting. Can set scripting flag "
              "Advanced.DebugHomotopy=true; simulate again, and open continuation.csv to "
              "investigate"
            : "Error: adaptive homotopy method could not start using actual - check that "
              "actual and simplified arguments are similar.");
    return false;
  }
  // Back to the last accepted lambda with half the step, from the unknowns saved there.
  PendingErrorCode = 0;
  ierr = 0;
  HomotopyLambda -= Model.HomotopyStep;
  Model.HomotopyStep *= 0.5;
  Model.HomotopyLambdaAtReduction = HomotopyLambda;
  HomotopyLambda += Model.HomotopyStep;
  printMessageLine("Error: reducing step size for homotopy.");
  Model.HomotopyRestoreRequest = 1;
  homotopySaveRestore(model, call);
  return true;
}

bool endInitializationSection() {
  if (!Model.GlobalHomotopyActive) return false;
  if (HomotopyLambda < 1.0) {
    if (PendingErrorCode == 0) PendingErrorCode = homotopyInitializationEnded;
    return true;
  }
  Model.GlobalHomotopyActive = 0;
  HomotopyLambda = 1.0;
  return false;
}
