// jacobianprobe: the structural pattern of the built-in model's state Jacobian, measured
// along a run of the program.
//
//   jacobianprobe OUTPUT [--every SECONDS] -- PROGRAM-ARGUMENTS...
//
// Runs the program's driver on PROGRAM-ARGUMENTS (e.g. -s) in the working directory. The
// link sends every call of the model's evaluation entry here first (ld --wrap, see
// CMakeLists.txt). A derivative evaluation (level 2) made outside a difference Jacobian is
// taken as a sample: at the first such call, at the first one after every event call, and
// whenever the model time has moved SECONDS (default 60) past the last sample. At a sample
// every state j is perturbed alone, by 1e-7 and by 1e-4 of max(|x_j|, 1), and row i of
// column j is a nonzero when the state derivative i differs in any bit from the
// unperturbed one. The calls are made as the run's own difference Jacobians make them: the
// unperturbed state first, then the perturbed ones with the nonlinear start points kept;
// each perturbed call starts from copies of the model's vectors and statics as the
// unperturbed call left them (the auxiliary variables hold the nonlinear systems' start
// values). When the run time holds the model's column groups, the sample also forms the
// matrix by them (the run time's grouped scheme, the increments of 1e-7) and compares it
// entry by entry with the columns one by one. Afterwards the model is put back as it was,
// and the run's own call goes on.
//
// OUTPUT receives "samples N"; per sample one line "sample TIME NNZ UNSTABLE FAILED"
// (UNSTABLE: rows whose unperturbed value differed between two identical calls, where
// nothing can be measured; FAILED: perturbed calls that gave a model error, -1 when the
// unperturbed one did) and, with groups, "compare TIME ENTRIES DIFFERING LARGEST
// UNFILLED FAILED" (the column-by-column matrix's nonzeros, the entries where the grouped
// matrix differs from it, their largest relative difference, those of them the groups
// left at 0, 1 when a grouped call failed); then "pattern NNZ" and the union of the
// samples' nonzeros as "ROW COLUMN" lines, 1-based state indices. Exit code: the
// program's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "integration/kernels/jacobian_groups.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "shell/simulator_main.h"

extern "C" int __real__Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_(
    int* requestLevel, int* CallStatus, double* time, double* X, double* XD, double* U,
    double* DP, int* IP, int* LP, double* F, double* Y, double* W, double* Z, double* DUSER,
    int* ModelControl, char** stringParameters, int* IERR);

namespace {

constexpr double perturbations[2] = {1e-7, 1e-4};

struct Probe {
  bool active = false;     // sampling enabled (set by main)
  bool inside = false;     // a sample's own calls are under way
  double every = 60.0;
  bool afterEvent = true;  // the next derivative call follows an event call (or the start)
  int samples = 0;
  double lastSample = 0.0;
  int nx = 0, ny = 0, nw = 0, nz = 0;
  std::vector<char> pattern;   // nx * nx, row-major: pattern[i * nx + j]
  std::vector<std::string> lines;
};
Probe probe;

int realEntry(int* level, int* CallStatus, double* time, double* X, double* XD, double* U,
              double* DP, int* IP, int* LP, double* F, double* Y, double* W, double* Z,
              double* DUSER, int* ModelControl, char** strings, int* IERR) {
  return __real__Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_(
      level, CallStatus, time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER, ModelControl, strings,
      IERR);
}

// Everything a derivative call may change.
struct Snapshot {
  std::vector<double> Y, W, Z, DUSER;
  int callStatus[3] = {};
  int control[modelControlWords] = {};
  ModelStatics model;
  ChainStatics chain;
  NonlinearSystemData systems[nonlinearSystemCapacity];
};

void save(Snapshot& s, const int* CallStatus, const double* Y, const double* W, const double* Z,
          const double* DUSER, const int* ModelControl) {
  s.Y.assign(Y, Y + probe.ny);
  s.W.assign(W, W + probe.nw);
  s.Z.assign(Z, Z + probe.nz);
  s.DUSER.assign(DUSER, DUSER + duserElements);
  std::memcpy(s.callStatus, CallStatus, sizeof s.callStatus);
  std::memcpy(s.control, ModelControl, sizeof s.control);
  s.model = Model;
  s.chain = Chain;
  std::copy(BuiltinNonlinearSystems, BuiltinNonlinearSystems + nonlinearSystemCapacity, s.systems);
}

void restore(const Snapshot& s, int* CallStatus, double* Y, double* W, double* Z, double* DUSER,
             int* ModelControl) {
  std::copy(s.Y.begin(), s.Y.end(), Y);
  std::copy(s.W.begin(), s.W.end(), W);
  std::copy(s.Z.begin(), s.Z.end(), Z);
  std::copy(s.DUSER.begin(), s.DUSER.end(), DUSER);
  std::memcpy(CallStatus, s.callStatus, sizeof s.callStatus);
  std::memcpy(ModelControl, s.control, sizeof s.control);
  Model = s.model;
  Chain = s.chain;
  std::copy(s.systems, s.systems + nonlinearSystemCapacity, BuiltinNonlinearSystems);
}

// One sample, made as the run's difference Jacobians make their calls: one unperturbed
// evaluation, then the start points kept (ModelControl word 3) for the evaluations at the
// perturbed states; each of these starts from the model as the unperturbed one left it.
void takeSample(int* CallStatus, double* time, double* X, double* XD, double* U, double* DP,
                int* IP, int* LP, double* Y, double* W, double* Z, double* DUSER,
                int* ModelControl, char** strings) {
  const int nx = probe.nx;
  const auto before = std::make_unique<Snapshot>();   // large: the chain's statics
  const auto unperturbed = std::make_unique<Snapshot>();
  save(*before, CallStatus, Y, W, Z, DUSER, ModelControl);

  std::vector<double> x(X, X + nx), base(static_cast<size_t>(nx)), again(base), f(base);
  int level = requestDerivatives;
  auto evaluate = [&](double* out) {
    int ierr = 0;
    realEntry(&level, CallStatus, time, x.data(), XD, U, DP, IP, LP, out, Y, W, Z, DUSER,
              ModelControl, strings, &ierr);
    return ierr;
  };
  auto evaluateKept = [&](double* out) {
    restore(*unperturbed, CallStatus, Y, W, Z, DUSER, ModelControl);
    std::memcpy(CallStatus, before->callStatus, sizeof before->callStatus);   // nothing done yet
    ModelControl[controlKeepStartPoint] = 1;
    return evaluate(out);
  };
  // the increment of column j, as perturbation k gives it
  auto increment = [&](int k, int j) {
    return (X[j] + perturbations[k] * std::fmax(std::fabs(X[j]), 1.0)) - X[j];
  };
  int failed = 0, unstable = 0;
  std::vector<char> here(static_cast<size_t>(nx) * nx, 0);
  std::vector<double> columns(static_cast<size_t>(nx) * nx, 0.0);   // column-major
  if (evaluate(base.data()) == 0) {
    save(*unperturbed, CallStatus, Y, W, Z, DUSER, ModelControl);
    if (evaluateKept(again.data()) != 0 || evaluateKept(f.data()) != 0) failed = -1;
    for (int i = 0; i < nx; ++i) unstable += again[i] != f[i];
    for (int k = 0; k < 2; ++k) {
      for (int j = 0; j < nx && failed >= 0; ++j) {
        const double r = increment(k, j);
        x[j] = X[j] + r;
        const int ierr = evaluateKept(f.data());
        x[j] = X[j];
        if (ierr != 0) {
          ++failed;
          continue;
        }
        for (int i = 0; i < nx; ++i) {
          if (f[i] != again[i]) here[static_cast<size_t>(i) * nx + j] = 1;
          if (k == 0) columns[i + static_cast<size_t>(j) * nx] = (f[i] - again[i]) / r;
        }
      }
    }
  } else {
    failed = -1;
  }
  int nnz = 0;
  for (size_t k = 0; k < here.size(); ++k) {
    nnz += here[k];
    if (here[k]) probe.pattern[k] = 1;
  }
  char line[160];
  std::snprintf(line, sizeof line, "sample %.17g %d %d %d", *time, nnz, unstable, failed);
  probe.lines.push_back(line);

  // The same matrix by the model's column groups, through the run time's grouped scheme,
  // with the same increments: entry by entry against the columns one by one.
  JacobianGroupView view;
  if (failed == 0 && openJacobianGroups(JacobianColumnGroups, JacobianColumnGroupsLength, nx,
                                        &view)) {
    std::vector<double> grouped(static_cast<size_t>(nx) * nx, 0.0);
    for (int g = 1; g <= view.nGroups && failed == 0; ++g) {
      const int count = jacobianGroupSize(&view, g);
      const int* members = jacobianGroupColumns(&view, g);
      for (int m = 0; m < count; ++m) x[members[m] - 1] += increment(0, members[m] - 1);
      if (evaluateKept(f.data()) != 0) failed = 1;
      else storeGroupDifferences(&view, g, f.data(), again.data(), x.data(), X, 1.0,
                                 grouped.data(), nx);
      for (int m = 0; m < count; ++m) x[members[m] - 1] = X[members[m] - 1];
    }
    int entries = 0, mismatched = 0, outside = 0;
    double largest = 0.0;
    for (size_t k = 0; k < columns.size() && failed == 0; ++k) {
      const double c = columns[k], gk = grouped[k];
      entries += c != 0.0;
      if (c == gk) continue;
      ++mismatched;
      outside += gk == 0.0;
      largest = std::fmax(largest, std::fabs(c - gk) / std::fmax(std::fabs(c), std::fabs(gk)));
    }
    std::snprintf(line, sizeof line, "compare %.17g %d %d %.3g %d %d", *time, entries,
                  mismatched, largest, outside, failed);
    probe.lines.push_back(line);
  }
  restore(*before, CallStatus, Y, W, Z, DUSER, ModelControl);
}

}  // namespace

extern "C" int __wrap__Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_(
    int* requestLevel, int* CallStatus, double* time, double* X, double* XD, double* U,
    double* DP, int* IP, int* LP, double* F, double* Y, double* W, double* Z, double* DUSER,
    int* ModelControl, char** strings, int* IERR) {
  if (probe.active && !probe.inside) {
    if (*requestLevel == requestEvent || *requestLevel == requestStart) {
      probe.afterEvent = true;
    } else if (*requestLevel == requestDerivatives &&
               ModelControl[controlKeepStartPoint] == 0 &&
               (probe.afterEvent || *time >= probe.lastSample + probe.every)) {
      probe.inside = true;
      takeSample(CallStatus, time, X, XD, U, DP, IP, LP, Y, W, Z, DUSER, ModelControl, strings);
      probe.inside = false;
      probe.samples += 1;
      probe.afterEvent = false;
      probe.lastSample = *time;
    }
  }
  return realEntry(requestLevel, CallStatus, time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER,
                   ModelControl, strings, IERR);
}

int main(int argc, char** argv) {
  int i = 1;
  if (argc < 3) {
    std::fprintf(stderr, "usage: jacobianprobe OUTPUT [--every SECONDS] -- ARGUMENTS...\n");
    return 2;
  }
  const char* output = argv[i++];
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    char* end = nullptr;
    if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc &&
        (probe.every = std::strtod(argv[i + 1], &end)) > 0 && *end == '\0') {
      ++i;
    } else {
      std::fprintf(stderr, "jacobianprobe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "jacobianprobe: no -- before the program's arguments\n");
    return 2;
  }
  const ModelDescriptor& model = thisModel();
  const VariableCounts n = countVariables(model.variables);
  probe.nx = n.ofType[variableState];
  probe.ny = n.ofType[variableOutput];
  probe.nw = n.ofType[variableAuxiliary];
  probe.nz = model.crossingFunctions;
  probe.pattern.assign(static_cast<size_t>(probe.nx) * probe.nx, 0);
  probe.active = true;

  std::vector<char*> programArguments = {argv[0]};
  for (++i; i < argc; ++i) programArguments.push_back(argv[i]);
  programArguments.push_back(nullptr);
  const int code = simulatorRun(static_cast<int>(programArguments.size()) - 1,
                                programArguments.data());

  FILE* out = std::fopen(output, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "jacobianprobe: cannot write %s\n", output);
    return 2;
  }
  std::fprintf(out, "samples %d\n", probe.samples);
  for (const std::string& line : probe.lines) std::fprintf(out, "%s\n", line.c_str());
  int nnz = 0;
  for (char c : probe.pattern) nnz += c;
  std::fprintf(out, "pattern %d\n", nnz);
  for (int r = 0; r < probe.nx; ++r)
    for (int c = 0; c < probe.nx; ++c)
      if (probe.pattern[static_cast<size_t>(r) * probe.nx + c])
        std::fprintf(out, "%d %d\n", r + 1, c + 1);
  std::fclose(out);
  return code;
}
