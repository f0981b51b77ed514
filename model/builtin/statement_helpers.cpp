// Stores seen by the observer, folded stores and the kept call texts.
#include "model/builtin/statement_helpers.h"

#include <set>

#include "model/interface/model_statics.h"
#include "model/model_interface.h"

namespace {

// Backs the chain's statements with stores into W and X, and with texts that stay valid for the
// whole program. The value is written before the observer is told, so an observer reading the
// element sees the new value; without an observer the store is all that happens.
void observeStore(const ChainPass& p, int vector, int element) {
  if (chainObserver != nullptr && chainObserver->store != nullptr)
    chainObserver->store(p.link, vector, element);
}

}  // namespace

void storeW(ChainPass& p, int element, double value) {
  p.call.W[element] = value;
  observeStore(p, storedW, element);
}

void storeX(ChainPass& p, int element, double value) {
  p.call.X[element] = value;
  observeStore(p, storedX, element);
}

void storeAcceptedNow(ModelCall& c, int d, AcceptedValuesStore store) {
  if (store == nullptr) store = storeAcceptedValues;
  // The flags go out by address, so the callee gets local copies and cannot change the model's own
  // flags through them.
  int e = Model.InitialCall;
  int f = EventFlag;
  int g = 0;
  store(c.time, c.X, c.XD, c.U, c.DP, c.IP, c.LP, c.F, c.Y, c.W, c.Z, c.DUSER,
        c.ModelControl, c.stringParameters, &d, &e, &f, &g);
}

void storeFolded(ChainPass& p, const char* callText, int element, double value) {
  EquationCallScope scope(callText);
  storeW(p, element, value);
}

std::string cutCallText(const std::string& text) {
  if (text.size() <= callTextLimit) return text;
  return text.substr(0, callTextLimit - 3) + "...";
}

const char* keepCallText(const std::string& text) {
  // A node-based set: its elements never move, so the pointers stay valid.
  static std::set<std::string> kept;
  return kept.insert(cutCallText(text)).first->c_str();
}

const char* memberText(const char* pattern, int k) {
  const std::string index = std::to_string(k);
  std::string text = pattern;
  // The search resumes behind the inserted digits. For k = 12, "vol[{k}]" becomes "vol[12]" and
  // the scan goes on at "]".
  for (std::size_t at = text.find("{k}"); at != std::string::npos;
       at = text.find("{k}", at + index.size()))
    text.replace(at, 3, index);
  return keepCallText(text);
}
