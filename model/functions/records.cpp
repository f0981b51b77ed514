// Record constructors, and the slot layout every compiled function relies on.
#include "model/functions/records.h"

#include <cstddef>

namespace {

// Field k (0-based, stored order) of a record lies in slot k: byte offset 8 k.
constexpr std::size_t slot(int k) { return 8 * static_cast<std::size_t>(k); }

// The asserts pair an int32_t with the double that follows it. The eight doubles R to pd fill
// bytes 0 to 63, so phase starts at byte 64, and pt must start at 72 although phase needs only
// four bytes. A field added, removed or retyped before pt stops the build here.
static_assert(offsetof(IF97BaseTwoPhase, phase) == slot(8));
static_assert(offsetof(IF97BaseTwoPhase, pt) == slot(9));
static_assert(offsetof(IF97BaseTwoPhase, region) == slot(10));
// Offset 120 for x and size 128 together show that x is the last field and that nothing trails it.
static_assert(offsetof(IF97BaseTwoPhase, x) == slot(15) && sizeof(IF97BaseTwoPhase) == slot(16));
static_assert(offsetof(BoundaryCurveProperties, region3boundary) == slot(9));
static_assert(offsetof(BoundaryCurveProperties, s) == slot(10));
static_assert(sizeof(BoundaryCurveProperties) == slot(13));
static_assert(offsetof(GibbsDerivativeRecord, tau) == slot(10));
static_assert(sizeof(GibbsDerivativeRecord) == slot(11));
static_assert(offsetof(HelmholtzDerivativeRecord, tau) == slot(10));
static_assert(sizeof(HelmholtzDerivativeRecord) == slot(11));
static_assert(sizeof(PhaseBoundaryRecord) == slot(8));
// The struct ends with an int32_t, so its data stops at byte 36. The alignment of the doubles
// rounds the size up to 40, which keeps the next element of an array on a slot boundary.
static_assert(offsetof(ThermodynamicState, phase) == slot(4));
static_assert(sizeof(ThermodynamicState) == slot(5));
static_assert(sizeof(NewtonDerivativesPT) == slot(2));
static_assert(sizeof(NewtonDerivativesPH) == slot(6));

}  // namespace

// The braces fill the members by position, so the parameters, the initializer and the struct must
// change together. Nearly all arguments are doubles and an int converts silently, so two swapped
// values would still compile. The whole record is overwritten, and out must point to a record.
IF97BaseTwoPhase* constructIF97BaseTwoPhase(IF97BaseTwoPhase* out, double R, double T, double cp,
                                            double cv, double dpT, double h, double p, double pd,
                                            int phase, double pt, int region, double rho,
                                            double s, double vp, double vt, double x) {
  *out = IF97BaseTwoPhase{R, T, cp, cv, dpT, h, p, pd, phase, pt, region, rho, s, vp, vt, x};
  return out;
}

// region3boundary is stored as passed, without being reduced to 0 or 1.
BoundaryCurveProperties* constructBoundaryCurveProperties(
    BoundaryCurveProperties* out, double R, double T, double cp, double cv, double d, double dpT,
    double h, double pd, double pt, int region3boundary, double s, double vp, double vt) {
  *out = BoundaryCurveProperties{R, T, cp, cv, d, dpT, h, pd, pt, region3boundary, s, vp, vt};
  return out;
}

// In ASCII order a name sorts before its own extensions, hence gtau, gtaupi, gtautau and p before
// pi.
GibbsDerivativeRecord* constructGibbsDerivativeRecord(GibbsDerivativeRecord* out, double R,
                                                      double T, double g, double gpi,
                                                      double gpipi, double gtau, double gtaupi,
                                                      double gtautau, double p, double pi,
                                                      double tau) {
  *out = GibbsDerivativeRecord{R, T, g, gpi, gpipi, gtau, gtaupi, gtautau, p, pi, tau};
  return out;
}

HelmholtzDerivativeRecord* constructHelmholtzDerivativeRecord(
    HelmholtzDerivativeRecord* out, double R, double T, double d, double delta, double f,
    double fdelta, double fdeltadelta, double fdeltatau, double ftau, double ftautau, double tau) {
  *out = HelmholtzDerivativeRecord{R,         T,    d,       delta, f,  fdelta, fdeltadelta,
                                   fdeltatau, ftau, ftautau, tau};
  return out;
}

PhaseBoundaryRecord* constructPhaseBoundaryRecord(PhaseBoundaryRecord* out, double cp, double cv,
                                                  double d, double h, double pd, double pt,
                                                  double s, double u) {
  *out = PhaseBoundaryRecord{cp, cv, d, h, pd, pt, s, u};
  return out;
}

// Capitals sort before small letters in ASCII, so T leads and phase comes last, unlike in the
// declared order.
ThermodynamicState* constructThermodynamicState(ThermodynamicState* out, double T, double d,
                                                double h, double p, int phase) {
  *out = ThermodynamicState{T, d, h, p, phase};
  return out;
}

NewtonDerivativesPT* constructNewtonDerivativesPT(NewtonDerivativesPT* out, double p, double pd) {
  *out = NewtonDerivativesPT{p, pd};
  return out;
}

// The enthalpy group precedes the pressure group, so a caller must not start with p.
NewtonDerivativesPH* constructNewtonDerivativesPH(NewtonDerivativesPH* out, double h, double hd,
                                                  double ht, double p, double pd, double pt) {
  *out = NewtonDerivativesPH{h, hd, ht, p, pd, pt};
  return out;
}
