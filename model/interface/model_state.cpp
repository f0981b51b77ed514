// The model's state between evaluations that the run time does not see: its reset between
// runs, the detection of a changed discrete variable and the snapshots of the iteration
// variables at accepted steps and events.
#include "model/interface/model_state.h"

#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "runtime/runtime_services.h"
#include "common/library_wrappers.h"
#include "common/messages.h"
#include "shell/time_events.h"

namespace {

constexpr int logEvents = 0x2;

template <class T, int N>
void zero(T (&values)[N]) {
  for (T& v : values) v = 0;
}

}  // namespace

double printVariableChange(const char* name, double value, double time) {
  char line[1004];
  formatText(line, sizeof line, "  Variable %.400s = %g at time %g", name, value, time);
  printMessageLine(line);
  return 1.0;
}

int resetModelState() {
  const ModelDescriptor& m = thisModel();
  zero(Model.DiscretePreValues);
  zero(Model.PreviousSolution);
  zero(Model.LastSolution);
  for (auto& row : Model.anticipation.CrossingHistory) zero(row);
  zero(Model.RelationScale);
  zero(Model.RelationDifference);
  zero(Model.RelationStoredOffset);
  zero(Model.RelationIndicatorOffset);
  zero(Model.RelationLock);
  zero(Model.RelationState);
  Model.LastSolutionTime = Model.PreviousSolutionTime = noSolutionTime;
  if (m.resetState != nullptr) m.resetState();
  resetSampleOperators();
  return delayFreeAll();
}

void storeAcceptedValues(double* time, double*, double*, double*, double*, int*, int*, double* F,
                         double*, double* W, double*, double*, int* ModelControl, char**, int* d,
                         int* e, int* f, int* g) {
  const ModelDescriptor& m = thisModel();
  // 1. The discrete variables: a start pass forgets their previous values; an event pass
  //    compares (with !=, so that a NaN counts as a change).
  if (*e != 0) {
    for (int j = 0; j < m.discreteCount; ++j) Model.DiscretePreValues[j] = 0;
    Model.DiscreteChanged = 1;
  } else if (*f != 0) {
    for (int j = 0; j < m.discreteCount; ++j) {
      const double now = W[m.discretes[j].index];
      if (now != Model.DiscretePreValues[j]) {
        Model.DiscreteChanged = 1;
        if (ModelControl[controlMessageFlags] & logEvents)
          printVariableChange(m.discretes[j].name, now, ModelTime);
      }
      Model.DiscretePreValues[j] = now;
    }
  }
  // 2. The snapshots: at accepted steps and events, or at every evaluation while neither a
  //    Jacobian is formed nor accepted steps are reported.
  const bool quiet =
      ModelControl[controlKeepStartPoint] == 0 && ModelControl[controlAcceptedStep] == 0;
  if (!(*g != 0 || *e != 0 || (*f != 0 && *d != 0) || (*d != 0 && quiet))) return;
  const bool keepPrevious = *g != 0 || (*f != 0 && ModelControl[controlAcceptedStep] != 0);
  if (keepPrevious && Model.LastSolutionTime < *time) {
    Model.PreviousSolutionTime = Model.LastSolutionTime;
    for (int k = 0; k < m.snapshotSlots; ++k) Model.PreviousSolution[k] = Model.LastSolution[k];
  }
  Model.LastSolutionTime = *time;
  for (int k = 0; k < m.snapshotSlots; ++k) {
    const SnapshotSource& s = m.snapshots[k];
    Model.LastSolution[k] = s.vector == snapshotOfF ? F[s.index] : W[s.index];
  }
}
