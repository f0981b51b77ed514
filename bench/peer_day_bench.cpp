// The water heater's day side by side with a peer BDF code on the same model evaluation:
// SUNDIALS CVODE (BDF, dense direct linear solver, difference Jacobians) in place of the
// LSODAR kernel, driven by the program's own driver (events, output rows, result file), so
// that both integrate exactly the same right-hand side, crossing functions and events.
// Built only where Debian's libsundials-dev is installed; only this benchmark links it.
//
// The LSODAR kernel entry is wrapped by the link (ld --wrap, see CMakeLists.txt): while a
// peer run is active the wrapper hands every kernel call to the CVODE kernel below, else
// to LSODAR. Every run is the main job's day in a fresh directory (-i, StopTime 86400,
// hmax 10, the shipped draw profile) at a given tolerance; the runs:
//  - the reference: LSODAR at 1e-9;
//  - tarvrun's main job: LSODAR at the main job's tolerance (the Tolerance that
//    scripts/run-main.sh sets, else the model's default);
//  - CVODE without column groups (column-by-column differences) and with the model's
//    column-group table (or "no table" when the model has none), each over a range of
//    tolerances; the chosen one is the fastest whose switching times lie within 1 s of
//    the reference.
// Printed side by side: steps, f evaluations, Jacobians, iteration matrices set up (CVODE
// reuses its last Jacobian for a new h*gamma where LSODAR evaluates a new one each time),
// CPU time (process CPU time), the largest switching-time error and the error of the
// day-end mean tank temperature (the mean of the 20 volumes' port temperatures in the
// final-state file) against the reference. The switching times are the times at which
// the kernel returned at a root.
// TARVRUN_PEER_TOLERANCES (blank-separated) replaces the peer's tolerances 1e-5 ... 1e-8.
#include <benchmark/benchmark.h>
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/simulator_state.h"
#include "integration/driver_vectors.h"
#include "integration/kernels/jacobian_groups.h"
#include "integration/kernels/kernel_convention.h"
#include "shell/simulator_main.h"
#include "silent_run.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The CVODE kernel.

namespace {

enum class Kernel { lsodar, cvode };
Kernel activeKernel = Kernel::lsodar;
constexpr int ididIllegalInput = -33;  // the peer could not be set up
bool peerUsesGroups = false;   // CVODE's Jacobian by the model's column groups
bool peerHadTable = false;     // a grouped Jacobian was made at least once
std::vector<double> rootTimes; // the times of the kernel's root returns in a run

// The CVODE integrator of a run and the kernel call it serves.
struct Peer {
  SUNContext context = nullptr;
  void* memory = nullptr;
  N_Vector y = nullptr;
  N_Vector weights = nullptr;
  N_Vector absTol = nullptr;
  SUNMatrix matrix = nullptr;
  SUNLinearSolver solver = nullptr;
  int n = 0;
  int ng = -1;
  KernelCall* call = nullptr;
  int callStatus[callStatusWords] = {0, 0, 0};
  std::vector<double> base, perturbed;
  long jacobians = 0;
};
Peer peer;
// Iteration matrices CVODE set up in a run: those of the integrations before the last
// restart, to which the current one's count is added at the end of the run.
long peerSetupsBefore = 0;

// Iteration matrices set up since the integrator's last (re)start.
long peerSetups() {
  long setups = 0;
  if (peer.memory != nullptr) CVodeGetNumLinSolvSetups(peer.memory, &setups);
  return setups;
}

void releasePeer() {
  if (peer.memory != nullptr) CVodeFree(&peer.memory);
  if (peer.solver != nullptr) SUNLinSolFree(peer.solver);
  if (peer.matrix != nullptr) SUNMatDestroy(peer.matrix);
  if (peer.y != nullptr) N_VDestroy(peer.y);
  if (peer.weights != nullptr) N_VDestroy(peer.weights);
  if (peer.absTol != nullptr) N_VDestroy(peer.absTol);
  if (peer.context != nullptr) SUNContext_Free(&peer.context);
  peer = Peer{};
}

int peerRhs(sunrealtype t, N_Vector y, N_Vector ydot, void*) {
  KernelCall& c = *peer.call;
  double time = t;
  return c.f(peer.callStatus, &time, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot), c.RPAR,
             c.IPAR) == 0
             ? 0
             : -1;
}

int peerRoots(sunrealtype t, N_Vector y, sunrealtype* gout, void*) {
  KernelCall& c = *peer.call;
  double time = t;
  return c.g(peer.callStatus, &time, N_VGetArrayPointer(y), gout, c.RPAR, c.IPAR) == 0 ? 0 : -1;
}

// The difference Jacobian with CVODE's increments (its dense difference quotient:
// max(sqrt(uround) |y_j|, minInc / w_j)), column by column or by the model's column
// groups. As the program's own kernels do, the right-hand side is evaluated once more at
// y with the model's present start points, which the perturbed evaluations then keep.
int peerJacobian(sunrealtype t, N_Vector yv, N_Vector, SUNMatrix J, void*, N_Vector, N_Vector,
                 N_Vector) {
  KernelCall& c = *peer.call;
  const int n = peer.n;
  double* y = N_VGetArrayPointer(yv);
  double* J0 = SUNDenseMatrix_Data(J);
  double time = t;
  peer.base.resize(n);
  peer.perturbed.resize(n);
  if (c.f(peer.callStatus, &time, y, peer.base.data(), c.RPAR, c.IPAR) != 0) return -1;
  CVodeGetErrWeights(peer.memory, peer.weights);
  const double* w = N_VGetArrayPointer(peer.weights);
  double h = 0.0;
  CVodeGetCurrentStep(peer.memory, &h);
  const double uround = 2.220446049250313e-16;
  const double srur = std::sqrt(uround);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (peer.base[i] * w[i]) * (peer.base[i] * w[i]);
  const double norm = std::sqrt(sum / n);
  const double minInc = norm != 0.0 ? 1000.0 * std::fabs(h) * uround * n * norm : 1.0;
  auto increment = [&](int j) { return std::fmax(srur * std::fabs(y[j]), minInc / w[j]); };
  std::vector<double> saved(y, y + n);
  for (long k = 0; k < static_cast<long>(n) * n; ++k) J0[k] = 0.0;
  if (c.keepStartPoint != nullptr) c.keepStartPoint(1);
  int status = 0;
  JacobianGroupView groups;
  if (peerUsesGroups && openJacobianGroups(c.jacobianGroups, c.jacobianGroupsLength, n, &groups)) {
    peerHadTable = true;
    for (int g = 1; g <= groups.nGroups && status == 0; ++g) {
      const int count = jacobianGroupSize(&groups, g);
      const int* cols = jacobianGroupColumns(&groups, g);
      for (int k = 0; k < count; ++k) y[cols[k] - 1] += increment(cols[k] - 1);
      status = c.f(peer.callStatus, &time, y, peer.perturbed.data(), c.RPAR, c.IPAR);
      if (status == 0)
        storeGroupDifferences(&groups, g, peer.perturbed.data(), peer.base.data(), y,
                              saved.data(), 1.0, J0, n);
      for (int k = 0; k < count; ++k) y[cols[k] - 1] = saved[cols[k] - 1];
    }
  } else {
    for (int j = 0; j < n && status == 0; ++j) {
      y[j] = saved[j] + increment(j);
      const double divisor = y[j] - saved[j];
      status = c.f(peer.callStatus, &time, y, peer.perturbed.data(), c.RPAR, c.IPAR);
      y[j] = saved[j];
      for (int i = 0; i < n && status == 0; ++i)
        J0[i + static_cast<long>(j) * n] = (peer.perturbed[i] - peer.base[i]) / divisor;
    }
  }
  if (c.keepStartPoint != nullptr) c.keepStartPoint(0);
  ++peer.jacobians;
  return status == 0 ? 0 : -1;
}

// (Re)starts CVODE at the call's time and states with its tolerances, step limits, stop
// time and crossing functions.
bool startPeer(KernelCall& c) {
  const int n = *c.NEQ;
  peerSetupsBefore += peerSetups();
  if (peer.memory == nullptr || peer.n != n) {
    releasePeer();
    if (SUNContext_Create(nullptr, &peer.context) != 0) return false;
    peer.n = n;
    peer.y = N_VNew_Serial(n, peer.context);
    peer.weights = N_VNew_Serial(n, peer.context);
    peer.absTol = N_VNew_Serial(n, peer.context);
    peer.memory = CVodeCreate(CV_BDF, peer.context);
    for (int i = 0; i < n; ++i) N_VGetArrayPointer(peer.y)[i] = c.Y[i];
    if (CVodeInit(peer.memory, peerRhs, *c.T, peer.y) != CV_SUCCESS) return false;
    peer.matrix = SUNDenseMatrix(n, n, peer.context);
    peer.solver = SUNLinSol_Dense(peer.y, peer.matrix, peer.context);
    if (CVodeSetLinearSolver(peer.memory, peer.solver, peer.matrix) != CV_SUCCESS) return false;
    CVodeSetJacFn(peer.memory, peerJacobian);
  } else {
    for (int i = 0; i < n; ++i) N_VGetArrayPointer(peer.y)[i] = c.Y[i];
    if (CVodeReInit(peer.memory, *c.T, peer.y) != CV_SUCCESS) return false;
  }
  const bool vector = c.INFO[infoVectorTolerance] != 0;
  for (int i = 0; i < n; ++i) N_VGetArrayPointer(peer.absTol)[i] = vector ? c.ATOL[i] : c.ATOL[0];
  CVodeSVtolerances(peer.memory, c.RTOL[0], peer.absTol);
  if (c.INFO[infoMaxStep] != 0) CVodeSetMaxStep(peer.memory, c.rdata->hmax);
  if (c.INFO[infoInitialStep] != 0) CVodeSetInitStep(peer.memory, c.rdata->h0);
  if (c.INFO[infoMaxOrder] != 0 && c.idata->maxord > 0)
    CVodeSetMaxOrd(peer.memory, c.idata->maxord < 5 ? c.idata->maxord : 5);
  const int ng = *c.NG;
  CVodeRootInit(peer.memory, ng, ng > 0 ? peerRoots : nullptr);
  if (ng > 0) CVodeSetRootDirection(peer.memory, c.JCROSS);
  peer.ng = ng;
  peer.jacobians = 0;
  return true;
}

int cvodeKernel(KernelCall& c) {
  if (c.INFO[infoStart] == 0 || peer.memory == nullptr) {
    if (!startPeer(c)) {
      *c.IDID = ididIllegalInput;
      return 1;
    }
    c.INFO[infoStart] = 1;
  }
  peer.call = &c;   // the record of this call, which the callbacks use
  if (c.INFO[infoUseTstop] != 0) CVodeSetStopTime(peer.memory, c.rdata->tstop);
  const int task = c.INFO[infoEveryStep] != 0 ? CV_ONE_STEP : CV_NORMAL;
  double reached = *c.T;
  const int flag = CVode(peer.memory, *c.TOUT, peer.y, &reached, task);
  const double* y = N_VGetArrayPointer(peer.y);
  for (int i = 0; i < peer.n; ++i) c.Y[i] = y[i];
  *c.T = reached;
  c.rdata->timeReached = reached;
  long steps = 0, rhs = 0, roots = 0, lsRhs = 0;
  CVodeGetNumSteps(peer.memory, &steps);
  CVodeGetNumRhsEvals(peer.memory, &rhs);
  CVodeGetNumGEvals(peer.memory, &roots);
  CVodeGetNumLinRhsEvals(peer.memory, &lsRhs);
  double last = 0.0, next = 0.0;
  int order = 0, nextOrder = 0;
  CVodeGetLastStep(peer.memory, &last);
  CVodeGetCurrentStep(peer.memory, &next);
  CVodeGetLastOrder(peer.memory, &order);
  CVodeGetCurrentOrder(peer.memory, &nextOrder);
  c.rdata->lastStep = last;
  c.rdata->nextStep = next;
  c.idata->steps = static_cast<int>(steps);
  c.idata->fEvaluations = static_cast<int>(rhs + lsRhs);
  c.idata->rootEvaluations = static_cast<int>(roots);
  c.idata->jacobianEvaluations = static_cast<int>(peer.jacobians);
  c.idata->lastOrder = order;
  c.idata->nextOrder = nextOrder;
  switch (flag) {
    case CV_SUCCESS: *c.IDID = task == CV_ONE_STEP ? ididIntermediate : ididToutReached; break;
    case CV_TSTOP_RETURN: *c.IDID = ididTstopReached; break;
    case CV_ROOT_RETURN: {
      std::vector<int> found(peer.ng > 0 ? peer.ng : 1, 0);
      CVodeGetRootInfo(peer.memory, found.data());
      for (int i = 0; i < peer.ng; ++i) c.JROOT[i] = found[i] != 0 ? 1 : 0;
      *c.IDID = ididRoot;
      break;
    }
    case CV_TOO_MUCH_WORK: *c.IDID = ididTooMuchWork; break;
    case CV_TOO_MUCH_ACC: *c.IDID = ididToleranceTooSmall; break;
    case CV_ERR_FAILURE: *c.IDID = ididErrorTestFailures; break;
    case CV_CONV_FAILURE: *c.IDID = ididCorrectorFailures; break;
    default: *c.IDID = ididCorrectorFailures; return 1;
  }
  return 0;
}

}  // namespace

// The LSODAR entry as the method table calls it, replaced by the link.
extern "C" int __real__Z6RPDOC1R10KernelCall(KernelCall& call);
extern "C" int __wrap__Z6RPDOC1R10KernelCall(KernelCall& call) {
  const int result = activeKernel == Kernel::cvode ? cvodeKernel(call)
                                                   : __real__Z6RPDOC1R10KernelCall(call);
  if (result == 0 && *call.IDID == ididRoot) rootTimes.push_back(*call.T);
  return result;
}

// ---------------------------------------------------------------------------
// The day's runs.

namespace {

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Tolerance the main job sets in scripts/run-main.sh ("" when it sets none).
std::string mainJobTolerance() {
  const std::string script = readText(fs::path(TARVRUN_SOURCE_DIR) / "scripts/run-main.sh");
  std::smatch m;
  if (std::regex_search(script, m,
                        std::regex("([0-9.]+[eE][-+]?[0-9]+)[^\\n]*Tolerance")))
    return m[1];
  return "";
}

// Sets a setting's value in the input file: the first number of the line commented
// "# <name> ".
bool setValue(std::string& text, const std::string& name, const std::string& value) {
  const std::regex line("\n( *)[-0-9.eE+]+( +# " + name + " )");
  const std::string edited =
      std::regex_replace(text, line, "\n$01" + value + "$2", std::regex_constants::format_first_only);
  if (edited == text) return false;
  text = edited;
  return true;
}

// The day's end, 86400 s; TARVRUN_PEER_STOPTIME gives a shorter span for a trial.
std::string stopTime() {
  const char* given = std::getenv("TARVRUN_PEER_STOPTIME");
  return given != nullptr ? given : "86400";
}

struct DayResult {
  bool ok = false;
  std::string label;
  std::string tolerance;
  long steps = 0, fEvaluations = 0, jacobians = 0;
  long matrices = 0;  // iteration matrices set up (LSODAR evaluates a new Jacobian for each)
  double cpuSeconds = 0.0;
  std::vector<double> switches;
  double meanTemperature = 0.0;
  double switchError = 0.0;      // largest |t - t_ref| (inf: another number of switches)
  double temperatureError = 0.0;
};

// The mean of the 20 volumes' port temperatures in the final-state file.
double meanTankTemperature(const std::string& text) {
  double sum = 0.0;
  int count = 0;
  for (int k = 1; k <= 20; ++k) {
    const std::string name = k == 15 ? "T_sensor\\.T" : "tan\\.heaPor\\[" + std::to_string(k) + "\\]\\.T";
    std::smatch m;
    if (std::regex_search(text, m, std::regex("\n *-?[0-9]+ +([-0-9.E+]+) [^\n]*# " + name + "\n"))) {
      sum += std::stod(m[1]);
      ++count;
    }
  }
  return count == 20 ? sum / count : std::nan("");
}

DayResult runDay(const std::string& label, Kernel kernel, bool groups,
                 const std::string& tolerance) {
  DayResult r;
  r.label = label;
  r.tolerance = tolerance.empty() ? "default" : tolerance;
  char pattern[] = "/tmp/tarvrun-peer-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return r;
  const fs::path dir = pattern, previous = fs::current_path();
  fs::copy_file(fs::path(TARVRUN_SOURCE_DIR) / "model/data/StorageTankDrawProfile.txt",
                dir / "StorageTankDrawProfile.txt");
  fs::current_path(dir);
  activeKernel = Kernel::lsodar;
  if (runSilently({"tarvrun", "-i"}) == 0) {
    std::string text = readText("trin.txt");
    bool set = setValue(text, "StopTime", stopTime()) && setValue(text, "hmax", "10");
    if (!tolerance.empty()) set = set && setValue(text, "Tolerance", tolerance);
    std::ofstream("trin.txt") << text;
    if (set) {
      activeKernel = kernel;
      peerUsesGroups = groups;
      rootTimes.clear();
      peerSetupsBefore = 0;
      const double start = processSeconds();
      const int code = runSilently({"tarvrun", "-s"});
      r.cpuSeconds = processSeconds() - start;
      activeKernel = Kernel::lsodar;
      const long setups = peerSetupsBefore + peerSetups();
      releasePeer();
      const IntegrationStatistics& stats = driver::state().stats;
      r.steps = stats.steps;
      r.fEvaluations = stats.fEvaluations;
      r.jacobians = stats.jacobianEvaluations;
      r.matrices = kernel == Kernel::cvode ? setups : r.jacobians;
      r.switches = rootTimes;
      r.meanTemperature = meanTankTemperature(readText("trfinal.txt"));
      r.ok = code == 0;
    }
  }
  std::error_code ignored;
  fs::current_path(previous, ignored);
  fs::remove_all(dir, ignored);
  return r;
}

void compare(DayResult& r, const DayResult& reference) {
  r.temperatureError = std::fabs(r.meanTemperature - reference.meanTemperature);
  if (r.switches.size() != reference.switches.size()) {
    r.switchError = INFINITY;
    return;
  }
  r.switchError = 0.0;
  for (std::size_t i = 0; i < r.switches.size(); ++i)
    r.switchError = std::fmax(r.switchError, std::fabs(r.switches[i] - reference.switches[i]));
}

void printRow(const DayResult& r) {
  std::printf("%-34s %-8s %7ld %9ld %6ld %8ld %8.2f %12.3g %12.3g%s\n", r.label.c_str(),
              r.tolerance.c_str(), r.steps, r.fEvaluations, r.jacobians, r.matrices,
              r.cpuSeconds, r.switchError, r.temperatureError, r.ok ? "" : "  (failed)");
}

// The fastest of the runs whose switching times lie within 1 s of the reference, or the
// most accurate when none does.
const DayResult* choose(const std::vector<DayResult>& runs) {
  const DayResult* best = nullptr;
  for (const DayResult& r : runs)
    if (r.ok && r.switchError <= 1.0 && (best == nullptr || r.cpuSeconds < best->cpuSeconds))
      best = &r;
  if (best != nullptr) return best;
  for (const DayResult& r : runs)
    if (r.ok && (best == nullptr || r.switchError < best->switchError)) best = &r;
  return best;
}

void sideBySide(benchmark::State& state) {
  std::vector<std::string> tolerances = {"1e-5", "1e-6", "1e-7", "1e-8"};
  if (const char* list = std::getenv("TARVRUN_PEER_TOLERANCES")) {
    tolerances.clear();
    std::istringstream words(list);
    for (std::string w; words >> w;) tolerances.push_back(w);
  }
  for (auto _ : state) {
    DayResult reference = runDay("reference: LSODAR", Kernel::lsodar, false, "1e-9");
    if (!reference.ok) {
      state.SkipWithError("the reference run failed");
      return;
    }
    DayResult mainJob = runDay("tarvrun main job: LSODAR", Kernel::lsodar, false, mainJobTolerance());
    compare(mainJob, reference);
    std::vector<DayResult> plain, grouped;
    peerHadTable = false;
    for (const std::string& tol : tolerances) {
      plain.push_back(runDay("CVODE BDF dense, no groups", Kernel::cvode, false, tol));
      compare(plain.back(), reference);
    }
    // The grouped runs stop after the first when the model has no table.
    bool table = false;
    for (const std::string& tol : tolerances) {
      peerHadTable = false;
      grouped.push_back(runDay("CVODE BDF dense, column groups", Kernel::cvode, true, tol));
      compare(grouped.back(), reference);
      table = table || peerHadTable;
      if (!table) break;
    }
    std::printf("\nThe water heater's day (hmax 10 s), against the reference (LSODAR 1e-9):\n");
    std::printf("%-34s %-8s %7s %9s %6s %8s %8s %12s %12s\n", "run", "tol", "steps", "f evals",
                "jacs", "matrices", "CPU s", "switch err s", "mean T err K");
    printRow(reference);
    for (const DayResult& r : plain) printRow(r);
    if (table)
      for (const DayResult& r : grouped) printRow(r);
    else
      std::printf("%-34s no table\n", "CVODE BDF dense, column groups");
    std::printf("\nSide by side (the peer at its fastest tolerance within 1 s):\n");
    printRow(mainJob);
    const DayResult* p = choose(plain);
    if (p != nullptr) printRow(*p);
    const DayResult* g = table ? choose(grouped) : nullptr;
    if (g != nullptr) printRow(*g);
    else std::printf("%-34s no table\n", "CVODE BDF dense, column groups");
    state.counters["main_cpu_s"] = mainJob.cpuSeconds;
    state.counters["main_switch_err_s"] = mainJob.switchError;
    if (p != nullptr) {
      state.counters["peer_cpu_s"] = p->cpuSeconds;
      state.counters["main_over_peer"] = mainJob.cpuSeconds / p->cpuSeconds;
    }
    if (g != nullptr) {
      state.counters["peer_groups_cpu_s"] = g->cpuSeconds;
      state.counters["main_over_peer_groups"] = mainJob.cpuSeconds / g->cpuSeconds;
    }
    state.SetIterationTime(mainJob.cpuSeconds);
  }
}
BENCHMARK(sideBySide)
    ->Name("waterHeater/dayBesidePeer")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
