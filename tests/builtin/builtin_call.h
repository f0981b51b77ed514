// A call of the built-in model's chain in-process: its vectors sized from the variable
// table, W and DP holding the table's start values, flags cleared, messages captured.
// Statement runs are called with pass(link); whole passes with runBuiltinChain(call).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"
#include "support/test_fixtures.h"

class BuiltinCall : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModelStatics();
    resetChainStatics();
    PendingErrorCode = 0;
    EventFlag = 0;
    HomotopyLambda = 1.0;
    FunctionCallTrace = nullptr;
    const VariableTable& t = thisModel().variables;
    int w = 0;
    for (int i = 0; i < t.count; ++i) {
      const VariableEntry& v = t.entries[i];
      if (variableType(v) == variableParameter) DP[v.index] = v.value;
      if (variableType(v) == variableState) X[v.index] = v.value;
      if (variableType(v) == variableAuxiliary) W[w++] = v.value;
    }
    // What the bound-parameter block writes at the default parameters and the level-2
    // blocks read.
    W[slot::TDryBul_k] = 294.15;
    W[slot::tan_heaWatFit_k_A[15]] = 0.08750000000000001;
    W[slot::tan_draHeaTra_TIn] = 288.75;
    W[slot::tan_draHeaTra_topMix] = 15;
    W[slot::tan_draHeaTra_mDotMix] = 0.3;
    W[slot::tan_draHeaTra_c_p] = 4184.7778019485486;
    W[slot::tan_draHeaTra_mixZon_k[15]] = 1;
    for (int k = 1; k <= 20; ++k) W[slot::tan_vol_k_dynBal_medium_p[k]] = 347700;
    captureMessages();
  }
  void TearDown() override {
    chainObserver = nullptr;
    currentState().host.messageCallback = nullptr;
    PendingErrorCode = 0;
    FunctionCallTrace = nullptr;
    resetModelCall();
  }
  ChainPass pass(int link) { return ChainPass{call, link}; }
  // The nonlinear systems' records as at program start, solved with a run's tolerance after
  // one start call.
  void freshNonlinearSystems() {
    Model.ModelTolerance = 1e-10;
    Model.InitCounter = 1;
    for (NonlinearSystemData& d : BuiltinNonlinearSystems) d = NonlinearSystemData{};
  }
  // Runs body as the evaluation entry does: 0, or the code of the model error.
  template <class Body>
  int guarded(Body&& body) {
    PendingErrorCode = 0;
    return runAtRecoveryPoint(body);
  }
  const std::string& messages() const { return capturedMessages(); }

  int level = 2, status[3] = {}, control[modelControlWords] = {}, ierr = 0;
  double time = 0;
  std::vector<double> X = std::vector<double>(builtin::stateRows),
                      XD = std::vector<double>(builtin::stateRows),
                      F = std::vector<double>(builtin::stateRows),
                      DP = std::vector<double>(builtin::parameterRows),
                      W = std::vector<double>(builtin::auxiliaryRows),
                      Z = std::vector<double>(2 * 106), DUSER = std::vector<double>(16);
  ModelCall call{&level, status, &time, X.data(), XD.data(), nullptr, DP.data(), nullptr,
                 nullptr, F.data(), nullptr, W.data(), Z.data(), DUSER.data(), control,
                 nullptr, &ierr, 0};
};

// The parameters' default values, in the order of DP.
inline std::vector<double> defaultParameters() {
  std::vector<double> DP(builtin::parameterRows, 0.0);
  for (int i = 0; i < builtin::parameterRows; ++i)
    DP[static_cast<std::size_t>(builtin::variableEntries[i].index)] =
        builtin::variableEntries[i].value;
  return DP;
}

// A draw profile "Flow" of two rows, {0, flow} and {1e6, flow}, as a text matrix file.
inline std::string constantDrawProfile(double flow) {
  char text[160];
  std::snprintf(text, sizeof text, "#1\ndouble Flow(2,2)\n0 %.17g\n1e6 %.17g\n", flow, flow);
  return text;
}
