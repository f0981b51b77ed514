// Relations with hysteresis: the services through which generated model code evaluates
// a relation that can generate a state event ("T < Tset+0.5*b", written as a difference
// compared with zero), keeps its state, detects a change (which makes the model's
// evaluation entry iterate again), keeps a hysteresis offset on the side of the current
// value, widens it when event iteration does not settle, and reports changes when event
// logging is on. All state lives in the caller's variables, passed by address.
//
// Message flags (ModelControl word 1): 0x2 report changes, 0x4 report also on the
// model's initial pass.
#pragma once

// The relation of the model's relation blocks. less is 1 for "difference < 0", 0 for
// "difference > 0"; negate inverts the value; locked is nonzero once the relation was
// evaluated in this event call (the stored offset is then subtracted from x, which gives
// the hysteresis). *signedEps := +eps for a value below zero, -eps above (at exactly 0:
// + for "greater", - for "less"). On a change outside the initial pass *changed := 1.
// A locked change with |x| < epsLimit and mayWiden widens the offset tenfold (at most
// epsLimit) and, with flag 0x2, warns "Warning: Event epsilon of %.400s increased to
// %g.\n". A change (or, with 0x4, an initial pass) is reported as
// "Expression %.400s became %s ( %.400s = %g )".
void crossingRelation(const char* exprText, const char* diffText, int* state,
                      double* storedOffset, double* signedEps, double eps, double x, int initial,
                      int flags, int* changed, int less, int negate, int locked, double epsLimit,
                      int mayWiden);

// The older form: the value, change and message rules of crossingRelation without the
// widening. With no change and not locked the offset becomes *signedEps when |x| < eps;
// on a change or the initial pass it becomes *signedEps * 1e-6 when not locked and
// |x| >= 100 eps, else *signedEps; the change line is printed whenever flag 0x2 is set.
void crossingRelationBasic(const char* exprText, const char* diffText, int* state,
                           double* storedOffset, double* signedEps, double eps, double x,
                           int initial, int flags, int* changed, int less, int negate,
                           int locked);

// Bits of the state of crossingRelationPair.
enum RelationPairBits {
  relationPairValue = 0x1,          // the relation's value
  relationPairOffsetActive = 0x2,   // the offset is subtracted and reported in the pair
  relationPairDisagreed = 0x4,      // a value disagreeing with bit 0 seen in the first phase
};

// A relation that writes its crossing-function pair itself and keeps its state as bits.
// The offset is subtracted from x only when *lock is set, initial or secondPass is set and
// the offset is active; *signedEps is written only on those passes. In the first phase a
// value that disagrees with bit 0 sets bit 2, an agreeing one with |x| > 0.1 activates the
// offset with *storedOffset := *signedEps. On the initial or second pass the offset,
// widening, change and message rules of crossingRelation apply. At the end |x| > 0.1
// activates the offset, *lock := 1, and both pair values become 0.1, or, with the offset
// active, |offset| - x while x is on the negative side and x + |offset| on the positive
// side (so that the pair stays away from zero until x crosses the offset). Returns the
// value.
int crossingRelationPair(const char* exprText, const char* diffText, int* state,
                         double* storedOffset, double* signedEps, double eps, double x,
                         double* crossingPair, int initial, int secondPass, int firstPhase,
                         int flags, int* changed, int less, int negate, int* lock,
                         double epsLimit, int mayWiden);

// A three-valued sign of x with a band of 1e-5 eps: state 1 above the band, -1 below,
// 0 inside (a state of 0 stays 0 there). reset first sets the state to -2. The offsets
// become lower := eps and upper := -eps, each 0.9 of that when x lies within
// 2.220446049250313e-15 of it. A change sets *changed unless reset; with flag 0x2 it
// prints "Expression NAME became X ( > 0)." (or "( < 0).", "( == 0).").
void signRelation(const char* name, int* state, double* lowerOffset, double* upperOffset,
                  const double* x, const int* reset, const int* flags, const double* eps,
                  const int* unused, int* changed, int nameLength);

// The arguments of signRelationWidening.
struct SignRelationCall {
  const char* name;
  int* state;
  double* lowerOffset;
  double* upperOffset;
  double x;
  int reset;
  int flags;
  double eps;
  int* changed;
  int inIteration;    // nonzero inside event iteration
  double epsLimit;    // upper bound for widening
  int mayWiden;
};

// signRelation with widening. Inside event iteration, with |x| < epsLimit and a stored
// offset larger than eps, the previous state is kept and both offsets move to the stored
// magnitude on the old state's side; otherwise, inside event iteration, a change with
// |x| < epsLimit and mayWiden widens the offsets tenfold (at most epsLimit) and, with flag
// 0x2, warns "Warning: Event epsilon of NAME increased to VALUE".
void signRelationWidening(SignRelationCall call);

// result := value; the rounded value roundingFunction(unrounded) is compared with *stored
// (!=, so NaN counts as a change): a difference sets *changed (not on the initial pass)
// and, with flag 0x2 (on the initial pass only with 0x4), prints
// "Expression %.400s became %g ( unrounded = %.12g )". *stored := the rounded value.
void roundingRelation(const char* exprText, double (*roundingFunction)(double), double unrounded,
                      double* stored, double* result, double value, int unused1, int unused2,
                      int unused3, int initial, int flags, int* changed);

// When *value and *previous differ: *changed := 1 and, with flag 0x2, the line
// "Variable NAME changed to true" (or "false", after the second int).
void booleanChange(const char* name, const int* value, const int* previous, const int* flags,
                   int* changed, int nameLength);
