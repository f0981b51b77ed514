// Copies between the settings image and the simulator state.
#include "shell/settings_copy.h"

#include <cstdlib>
#include <cstring>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

// A vector of the double work storage by its element index (0: none).
double* workVector(int index) { return index > 0 ? workDoubles(index) : nullptr; }

// A start-value, start-derivative or scale vector of the states: the position the model
// set-up keeps, else the one the block set-up published.
double* stateVector(int setupIndex, int blockIndex) {
  double* v = workVector(setupIndex);
  return v ? v : workVector(blockIndex);
}

// The run-time counts of the initial-variable entries.
struct EntryCounts {
  int np = 0, nx = 0, ny = 0, nu = 0, nw = 0, nStrings = 0;
  InitialVariable* entries = nullptr;
  const char** names = nullptr;
};

EntryCounts runTimeEntries() {
  EntryCounts c;
  c.names = getInitialVariables(&c.np, &c.nx, &c.ny, &c.nu, &c.nw, &c.nStrings, &c.entries);
  return c;
}

// Whether entry i's description is copied into the text block: not that of a string
// parameter, whose text the state's string table points at and which therefore may move
// between images on its own (it gets an allocation of its own).
bool descriptionInBlock(const EntryCounts& c, const char** descriptions, int i) {
  return descriptions && descriptions[i] &&
         initialVariableCategory(c.entries[i].flags) != categoryStringParameter;
}

// Deep copies of the run-time entries, names and descriptions into the image, which owns
// them from then on (the run-time arrays are freed separately at the end of the run). The
// names and the descriptions but those of string parameters share one text block.
bool copyEntries(SimulatorSettings* s, const EntryCounts& c, const char** descriptions) {
  int ni = c.np + 2 * c.nx + c.ny + c.nu + c.nw + c.nStrings;
  // Never more entries than the run-time arrays hold.
  if (ni > initialVariableCount()) ni = initialVariableCount();
  if (ni <= 0 || !c.entries) return true;
  s->variables = static_cast<InitialVariable*>(malloc(sizeof(InitialVariable) * ni));
  s->names = static_cast<char**>(calloc(ni, sizeof(char*)));
  if (descriptions) s->descriptions = static_cast<char**>(calloc(ni, sizeof(char*)));
  s->ni = ni;
  if (!s->variables || !s->names || (descriptions && !s->descriptions)) return false;
  memcpy(s->variables, c.entries, sizeof(InitialVariable) * ni);
  // Text lengths with their terminators (0: no text in the block), names then descriptions.
  size_t* lengths = static_cast<size_t*>(malloc(sizeof(size_t) * 2 * static_cast<size_t>(ni)));
  if (!lengths) return false;
  size_t total = 0;
  for (int i = 0; i < ni; ++i) {
    lengths[i] = c.names && c.names[i] ? strlen(c.names[i]) + 1 : 0;
    lengths[ni + i] = descriptionInBlock(c, descriptions, i) ? strlen(descriptions[i]) + 1 : 0;
    total += lengths[i] + lengths[ni + i];
  }
  s->textBlock = static_cast<char*>(malloc(total > 0 ? total : 1));
  if (!s->textBlock) {
    free(lengths);
    return false;
  }
  s->textBlockSize = total;
  char* next = s->textBlock;
  for (int i = 0; i < ni; ++i) {
    if (lengths[i] > 0) {
      memcpy(next, c.names[i], lengths[i]);
      s->names[i] = next;
      next += lengths[i];
    }
    if (lengths[ni + i] > 0) {
      memcpy(next, descriptions[i], lengths[ni + i]);
      s->descriptions[i] = next;
      next += lengths[ni + i];
    } else if (descriptions && descriptions[i] &&
               !(s->descriptions[i] = copySettingsText(descriptions[i]))) {
      free(lengths);
      return false;
    }
  }
  free(lengths);
  return true;
}

}  // namespace

void settingsFromState(SimulatorSettings* s) {
  if (!s) return;
  SimulatorState& st = currentState();
  const ExperimentSettings& e = st.experiment;
  s->StartTime = e.startTime;
  s->StopTime = e.stopTime;
  s->Increment = e.increment;
  s->nInterval = e.nCom;
  s->Tolerance = e.tolerance;
  s->MaxFixedStep = e.fixedStep;
  s->Algorithm = e.method;
  s->grid = e.grid;
  s->nt = e.nt;
  s->dense = e.dense;
  s->evgrid = e.evgrid;
  s->evu = e.evu;
  s->evuord = e.evuord;
  s->error = e.error;
  s->jac = e.jac;
  s->xd0c = e.xd0c;
  s->f3 = e.f3;
  s->f4 = e.f4;
  s->f5 = e.f5;
  s->debug = e.debug;
  s->pdebug = e.pdebug;
  s->fmax = e.fmax;
  s->ordmax = e.ordmax;
  s->hmax = e.hMax;
  s->hmin = e.hMin;
  s->h0 = e.h0;
  s->teps = e.tEps;
  s->eveps = e.evEps;
  s->eviter = e.eviter;
  s->delaym = e.delayMin;
  s->fexcep = e.fexcep;
  s->tscale = e.tscale;
  s->shared = e.shared;
  s->memkey = e.memkey;
  const OutputFlags& o = st.output;
  s->lprec = o.lprec;
  s->lx = o.lx;
  s->lxd = o.lxd;
  s->lu = o.lu;
  s->ly = o.ly;
  s->lz = o.lz;
  s->lw = o.lw;
  s->la = o.la;
  s->lperf = o.lperf;
  s->levent = o.levent;
  s->lres = o.lres;
  s->lshare = o.lshare;
  s->lform = o.lform;

  // The image's former grid and entries are released: it gets its own copies.
  freeSimulatorSettings(s);
  EntryCounts c = runTimeEntries();
  if (!copyEntries(s, c, getInitialVariableDescriptions())) {
    freeSimulatorSettings(s);
    printMessageFormat(messageError, inputFileMessages[inputFileNoStorage], "out of memory");
    return;
  }
  s->ndp = st.block.parameters.requiredElements[0];
  s->nip = st.block.parameters.requiredElements[1];
  s->nlp = st.block.parameters.requiredElements[2];
  s->np = c.np;
  s->nx = c.nx;
  s->ny = c.ny;
  s->nu = c.nu;
  s->nw = c.nw;

  // Values of parameters, states and state derivatives from their vectors.
  double* dp = parameterValues();
  double* x0 = stateVector(st.vectorPositions.startValues, st.block.x0Index);
  double* xd0 = stateVector(st.vectorPositions.startDerivatives, st.block.xd0Index);
  double* xScale = stateVector(st.vectorPositions.xScale, st.block.xScaleIndex);
  int ip = 0, ix = 0, id = 0;
  for (int i = 0; i < s->ni; ++i) {
    InitialVariable& v = s->variables[i];
    switch (initialVariableCategory(v.flags)) {
      case categoryParameter:
        if (dp && ip < c.np) v.value = dp[ip];
        ++ip;
        break;
      case categoryState:
        if (x0 && ix < c.nx) v.value = x0[ix];
        if (xScale && ix < c.nx) xScale[ix] = 1.0;
        ++ix;
        break;
      case categoryStateDerivative:
        if (xd0 && id < c.nx) v.value = xd0[id];
        ++id;
        break;
      default:
        break;
    }
  }
}

void settingsToState(SimulatorSettings* s) {
  if (!s) return;
  SimulatorState& st = currentState();
  ExperimentSettings& e = st.experiment;
  st.clock.time = s->StartTime;
  e.startTime = s->StartTime;
  e.stopTime = s->StopTime;
  e.increment = s->Increment;
  e.nCom = s->nInterval;
  e.tolerance = s->Tolerance;
  e.fixedStep = s->MaxFixedStep;
  e.method = s->Algorithm;
  e.grid = s->grid;
  e.nt = s->nt;
  e.dense = s->dense;
  e.evgrid = s->evgrid;
  e.evu = s->evu;
  e.evuord = s->evuord;
  e.error = s->error;
  // The Jacobian flag only when the model declared an analytic Jacobian.
  e.jac = st.block.infoWords[2] != 0 ? s->jac : 0;
  e.xd0c = s->xd0c;
  e.f3 = s->f3;
  e.f4 = s->f4;
  e.f5 = s->f5;
  e.debug = s->debug;
  e.pdebug = s->pdebug;
  e.fmax = s->fmax;
  e.ordmax = s->ordmax;
  e.hMax = s->hmax;
  e.hMin = s->hmin;
  e.h0 = s->h0;
  e.tEps = s->teps;
  e.evEps = s->eveps;
  e.eviter = s->eviter;
  e.delayMin = s->delaym;
  e.fexcep = s->fexcep;
  e.tscale = s->tscale;
  e.shared = s->shared;
  e.memkey = s->memkey;
  OutputFlags& o = st.output;
  o.lprec = s->lprec;
  o.lx = s->lx;
  o.lxd = s->lxd;
  o.lu = s->lu;
  o.ly = s->ly;
  o.lz = s->lz;
  o.lw = s->lw;
  o.la = s->la;
  o.lperf = s->lperf;
  o.levent = s->levent;
  o.lres = s->lres;
  o.lshare = s->lshare;
  o.lform = s->lform;
  // The state borrows the image's grid: the image lives for the whole run.
  bool withGrid = s->ntgrid > 0 && s->tgrid;
  e.ntgrid = withGrid ? s->ntgrid : 0;
  e.tgrid = withGrid ? s->tgrid : nullptr;

  EntryCounts c = runTimeEntries();
  double* dp = parameterValues();
  double* x0 = stateVector(st.vectorPositions.startValues, st.block.x0Index);
  double* xd0 = stateVector(st.vectorPositions.startDerivatives, st.block.xd0Index);
  double* xScale = stateVector(st.vectorPositions.xScale, st.block.xScaleIndex);
  char** strings = st.block.stringParameters;
  int stringSlots = st.block.stringParameterSlots;
  int ip = 0, ix = 0, id = 0, is = 0;
  for (int i = 0; s->variables && i < s->ni; ++i) {
    const InitialVariable& v = s->variables[i];
    switch (initialVariableCategory(v.flags)) {
      case categoryParameter:
        if (dp && ip < c.np) dp[ip] = v.value;
        ++ip;
        break;
      case categoryState:
        if (x0 && ix < c.nx) x0[ix] = v.value;
        if (xScale && ix < c.nx) xScale[ix] = positiveNominal(v.min, v.max, v.nominal);
        ++ix;
        break;
      case categoryStateDerivative:
        if (xd0 && id < c.nx) xd0[id] = v.value;
        ++id;
        break;
      case categoryStringParameter:
        // The table points at the image's text, which outlives the run.
        if (strings && is < stringSlots && s->descriptions && s->descriptions[i])
          strings[is] = s->descriptions[i];
        ++is;
        break;
      default:
        break;
    }
  }
  refreshDoubleParameters();
}
