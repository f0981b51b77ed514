// Keeping and rebuilding a layer's IF97 property record.
#include "model/builtin/layer_record.h"

#include "model/builtin/chain_statics.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"

// Copies an IF97 property record into consecutive doubles of the shared ChainTemporaries array and
// later reassembles it from them. Keeping has to come before rebuilding with the same first slot,
// since rebuilding takes whatever the slots hold. Two further helpers supply a volume's variable
// indices and the text of its record call.
void keepLayerRecord(int first, const IF97BaseTwoPhase& aux) {
  double* s = Chain.ChainTemporaries + first;
  s[if97R] = aux.R;
  s[if97T] = aux.T;
  s[if97cp] = aux.cp;
  s[if97cv] = aux.cv;
  s[if97dpT] = aux.dpT;
  s[if97h] = aux.h;
  s[if97p] = aux.p;
  s[if97pd] = aux.pd;
  s[if97phase] = aux.phase;
  s[if97pt] = aux.pt;
  s[if97region] = aux.region;
  s[if97rho] = aux.rho;
  s[if97s] = aux.s;
  s[if97vp] = aux.vp;
  s[if97vt] = aux.vt;
  s[if97x] = aux.x;
}

IF97BaseTwoPhase rebuildLayerRecord(int first, const char* phaseName, const char* regionName) {
  const double* s = Chain.ChainTemporaries + first;
  // Zero-filled first, so a field kept but not copied back here would read as 0 instead of raising
  // an error.
  IF97BaseTwoPhase aux{};
  aux.R = s[if97R];
  aux.T = s[if97T];
  aux.cp = s[if97cp];
  aux.cv = s[if97cv];
  aux.dpT = s[if97dpT];
  aux.h = s[if97h];
  aux.p = s[if97p];
  aux.pd = s[if97pd];
  aux.phase = checkedInteger(s[if97phase], phaseName);
  aux.pt = s[if97pt];
  aux.region = checkedInteger(s[if97region], regionName);
  aux.rho = s[if97rho];
  aux.s = s[if97s];
  aux.vp = s[if97vp];
  aux.vt = s[if97vt];
  aux.x = s[if97x];
  return aux;
}

LayerMedium layerMedium(int k, NameResolver& names) {
  auto w = [&names, k](const char* pattern) { return names.w(memberText(pattern, k)); };
  // The initializers follow the member order of LayerMedium; all are int, so a swapped pair would
  // still compile and index the wrong variable.
  return {names.x(memberText("tan.vol[{k}].dynBal.medium.h", k)),
          w("tan.vol[{k}].dynBal.medium.p"),
          w("tan.vol[{k}].dynBal.medium.d"),
          w("tan.vol[{k}].dynBal.medium.u"),
          w("tan.vol[{k}].dynBal.m"),
          w("tan.vol[{k}].V")};
}

const char* layerRecordCallText(int k) {
  return memberText(
      "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.vol[{k}].dynBal.medium.p, "
      "tan.vol[{k}].dynBal.medium.h, tan.vol[{k}].dynBal.medium.state.phase, 0)", k);
}
