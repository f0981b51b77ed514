// Relations with hysteresis and the related change detectors of generated model code.
#include "runtime/relations.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/fixed_text.h"
#include "common/library_wrappers.h"
#include "common/messages.h"

namespace {

// Message flags of ModelControl word 1.
constexpr int reportChanges = 0x2;
// Has an effect only together with reportChanges; on its own it prints nothing.
constexpr int reportInitialPass = 0x4;

// The ratio of |x| to eps above which a settled offset shrinks to 1e-6 of eps, that
// factor, and the growth factor of a widened offset.
constexpr double farRatio = 100.0;
constexpr double farShrink = 1e-6;
constexpr double widenFactor = 10.0;

// The magnitude with the sign of signedEps.
double withSignOf(double magnitude, double signedEps) {
  // signbit also tells -0.0 from 0.0, so the side survives even when eps is zero.
  return std::signbit(signedEps) ? -magnitude : magnitude;
}

// The two %.400s limits keep the line within its 1000 characters however long the texts are.
void printExpressionChange(const char* exprText, int value, const char* diffText, double x) {
  char line[1000];
  formatText(line, sizeof line, "Expression %.400s became %s ( %.400s = %g )", exprText,
             value ? "true" : "false", diffText, x);
  printMessageLine(line);
}

void printWidened(const char* exprText, double magnitude) {
  char line[1000];
  formatText(line, sizeof line, "Warning: Event epsilon of %.400s increased to %g.\n", exprText,
             magnitude);
  printMessageLine(line);
}

// The offset after a change: small when x is far from zero and the relation was not yet
// evaluated in this call; kept at least eps when locked; widened tenfold (at most
// epsLimit) when locked near zero and widening is allowed.
double offsetAfterChange(const char* exprText, double storedOffset, double signedEps, double eps,
                         double x, int flags, int locked, double epsLimit, int mayWiden) {
  const double ax = std::fabs(x);
  // With eps = 1e-4, x = 5 lies beyond 100 * eps = 0.01 and gets an offset of magnitude 1e-10,
  // while x = 0.005 gets the full 1e-4.
  if (!locked) return ax >= farRatio * eps ? signedEps * farShrink : signedEps;
  const double stored = std::fabs(storedOffset);
  // Without widening, an offset that was already widened keeps its magnitude and only moves to the
  // new side.
  if (ax >= epsLimit || !mayWiden) return withSignOf(stored > eps ? stored : eps, signedEps);
  // With stored 1e-3, eps 1e-4 and epsLimit 5e-3, the tenfold value 1e-2 is capped to 5e-3. The
  // lower bound eps matters when the stored offset is still 0, since ten times zero would never
  // grow.
  const double grown = widenFactor * stored;
  const double capped = epsLimit < grown ? epsLimit : grown;
  const double magnitude = eps > capped ? eps : capped;
  if (magnitude > eps && (flags & reportChanges)) printWidened(exprText, magnitude);
  return withSignOf(magnitude, signedEps);
}

// Copies at most nameLength characters of a name (stopping at a terminator) behind text.
void appendName(char* line, size_t size, const char* name, int nameLength) {
  // line must already hold terminated text. A negative nameLength means the name is read up to its
  // terminator; text that does not fit is cut without notice.
  const size_t used = std::strlen(line);
  if (used + 1 >= size || name == nullptr) return;
  size_t n = 0;
  // One byte is held back for the terminator written at the end.
  const size_t room = size - used - 1;
  while (n < room && (nameLength < 0 || static_cast<int>(n) < nameLength) && name[n] != '\0') ++n;
  std::memcpy(line + used, name, n);
  line[used + n] = '\0';
}

// The three-valued sign with its band of 1e-5 eps; inside the band the state is 0.
int signWithBand(double x, double eps) {
  // For eps = 1e-3 the band reaches 1e-8 to either side of zero. A NaN fails both comparisons and
  // yields 0.
  const double band = 1e-5 * eps;
  if (x > band) return 1;
  if (x < -band) return -1;
  return 0;
}

// The offsets of a sign relation: eps and -eps, each 0.9 of that when x lies on it.
constexpr double onOffsetDistance = 2.220446049250313e-15;
// For eps = 0.01 and x = 0.01 the lower offset becomes 0.009 and the upper stays -0.01, so neither
// offset coincides with x.
void setSignOffsets(double* lowerOffset, double* upperOffset, double x, double eps) {
  *lowerOffset = std::fabs(x - eps) <= onOffsetDistance ? 0.9 * eps : eps;
  *upperOffset = std::fabs(x + eps) <= onOffsetDistance ? -0.9 * eps : -eps;
}

void printSignChange(const char* name, int nameLength, double x, int state) {
  char text[200] = "Expression ";
  appendName(text, sizeof text, name, nameLength);
  appendName(text, sizeof text, " became", -1);
  const char* side = state > 0 ? " ( > 0)." : state < 0 ? " ( < 0)." : " ( == 0).";
  printFixedTextRealTextLine(text, &x, side, static_cast<int>(std::strlen(text)),
                             static_cast<int>(std::strlen(side)));
}

}  // namespace

// The offset has the sign that makes the present value harder to leave. With less = 1 and eps =
// 0.01, a true relation stores 0.01 and, when locked, stays true until x reaches 0.01; once false
// it stores -0.01 and stays false until x drops below -0.01.
void crossingRelation(const char* exprText, const char* diffText, int* state,
                      double* storedOffset, double* signedEps, double eps, double x, int initial,
                      int flags, int* changed, int less, int negate, int locked, double epsLimit,
                      int mayWiden) {
  const double f = locked ? x - *storedOffset : x;
  const int raw = less ? (f < 0) : (f > 0);
  *signedEps = raw == less ? eps : -eps;
  // Negation comes after the side was chosen from raw, so *signedEps depends on where x lies and
  // not on the inverted value.
  const int value = negate ? !raw : raw;
  const double ax = std::fabs(x);
  if (value == *state && initial == 0) {
    // A locked relation keeps its offset here. Unlocked, the offset is restored near zero and
    // shrunk far away, and stays as it was in between: with eps 0.01 and epsLimit 0.5, |x| = 0.005
    // restores it, 0.7 leaves it and 2 shrinks it.
    if (!locked) {
      if (ax < eps)
        *storedOffset = *signedEps;
      else if (ax > epsLimit && ax > farRatio * eps)
        *storedOffset = *signedEps * farShrink;
    }
    *state = value;
    return;
  }
  // The initial pass also gets here with an unchanged value, so that the offset is set up, but it
  // does not request another iteration.
  if (initial == 0) *changed = 1;
  *storedOffset =
      offsetAfterChange(exprText, *storedOffset, *signedEps, eps, x, flags, locked, epsLimit,
                        mayWiden);
  // The old *state is still needed for this test, so it is overwritten only afterwards.
  if ((flags & reportChanges) &&
      (initial == 0 || ((flags & reportInitialPass) && (!locked || value != *state))))
    printExpressionChange(exprText, value, diffText, x);
  *state = value;
}

void crossingRelationBasic(const char* exprText, const char* diffText, int* state,
                           double* storedOffset, double* signedEps, double eps, double x,
                           int initial, int flags, int* changed, int less, int negate,
                           int locked) {
  const double f = locked ? x - *storedOffset : x;
  const int raw = less ? (f < 0) : (f > 0);
  *signedEps = raw == less ? eps : -eps;
  const int value = negate ? !raw : raw;
  if (value == *state && initial == 0) {
    // Far from zero the old offset is left alone; unlike crossingRelation, no shrinking happens
    // without a change.
    if (!locked && eps > std::fabs(x)) *storedOffset = *signedEps;
    *state = value;
    return;
  }
  if (initial == 0) *changed = 1;
  *storedOffset =
      !locked && farRatio * eps <= std::fabs(x) ? *signedEps * farShrink : *signedEps;
  if (flags & reportChanges) printExpressionChange(exprText, value, diffText, x);
  *state = value;
}

int crossingRelationPair(const char* exprText, const char* diffText, int* state,
                         double* storedOffset, double* signedEps, double eps, double x,
                         double* crossingPair, int initial, int secondPass, int firstPhase,
                         int flags, int* changed, int less, int negate, int* lock,
                         double epsLimit, int mayWiden) {
  int bits = *state;
  const bool evaluating = initial != 0 || secondPass != 0;
  const bool subtract = *lock != 0 && evaluating && (bits & relationPairOffsetActive);
  const double f = subtract ? x - *storedOffset : x;
  const int raw = less ? (f < 0) : (f > 0);
  // Kept in a local because *signedEps must stay untouched on passes that do not evaluate, while
  // the pair and offset rules still need the side.
  const double sideEps = raw == less ? eps : -eps;
  if (evaluating) *signedEps = sideEps;
  const int value = negate ? !raw : raw;
  const int old = bits & relationPairValue;
  const double ax = std::fabs(x);
  // The first phase takes precedence over the initial and second pass. It notes a disagreement in
  // the bits but leaves bit 0 alone, so the function still returns the old value.
  if (firstPhase) {
    if (value != old) {
      bits |= relationPairDisagreed;
    } else if (ax > 0.1) {
      bits |= relationPairOffsetActive;
      *storedOffset = sideEps;
      *signedEps = sideEps;
    }
  } else if (evaluating) {
    if (value == old && initial == 0) {
      if (*lock == 0) {
        if (ax < eps)
          *storedOffset = sideEps;
        else if (ax > epsLimit && ax > farRatio * eps)
          *storedOffset = sideEps * farShrink;
      }
    } else {
      if (initial == 0) *changed = 1;
      *storedOffset = offsetAfterChange(exprText, *storedOffset, sideEps, eps, x, flags, *lock,
                                        epsLimit, mayWiden);
      if ((flags & reportChanges) &&
          (initial == 0 || ((flags & reportInitialPass) && (*lock == 0 || value != old))))
        printExpressionChange(exprText, value, diffText, x);
    }
    // Replaces bit 0 only; this works because value is exactly 0 or 1 and the bit's mask is 1.
    bits = (bits & ~relationPairValue) | value;
  }
  if (ax > 0.1) bits |= relationPairOffsetActive;
  *state = bits;
  *lock = 1;
  // While the offset is inactive the pair is a constant and so shows no crossing.
  double pair = 0.1;
  if (bits & relationPairOffsetActive) {
    // Undoing negate recovers the raw comparison, and raw equal to less means that x is on the
    // negative side. For less = 1, value 1, x = -0.5 and an offset of 0.01 the pair is 0.51 and
    // reaches zero as x climbs to 0.01.
    const int below = (((bits & relationPairValue) != 0) != (negate != 0)) == (less != 0);
    const double offset = std::fabs(*storedOffset);
    pair = below ? offset - x : x + offset;
  }
  crossingPair[0] = crossingPair[1] = pair;
  return bits & relationPairValue;
}

void signRelation(const char* name, int* state, double* lowerOffset, double* upperOffset,
                  const double* x, const int* reset, const int* flags, const double* eps,
                  const int*, int* changed, int nameLength) {
  // signWithBand never returns -2, so a reset always counts as a difference below: the state is
  // reported if logging is on, but *changed is not raised.
  if (*reset) *state = -2;
  const int old = *state;
  const int now = signWithBand(*x, *eps);
  // Refreshed on every call, also when the sign stays the same, because the offsets follow eps and
  // x.
  setSignOffsets(lowerOffset, upperOffset, *x, *eps);
  *state = now;
  if (now == old) return;
  if (!*reset) *changed = 1;
  if (*flags & reportChanges) printSignChange(name, nameLength, *x, now);
}

void signRelationWidening(SignRelationCall c) {
  if (c.reset) *c.state = -2;
  const int old = *c.state;
  const double ax = std::fabs(c.x);
  // Read before any branch overwrites the offsets; its magnitude shows whether an earlier
  // iteration widened them.
  const double stored = std::fabs(*c.lowerOffset);
  // With eps 0.01, stored 0.1, epsLimit 1 and old state 1, x = -0.05 leaves the state at 1 and
  // sets both offsets to -0.1. Returning without raising *changed stops the sign from flipping
  // back and forth. After a reset old is -2, so this branch is skipped.
  if (c.inIteration && ax < c.epsLimit && stored > c.eps && (old == 1 || old == -1)) {
    // Keep the old state: both offsets to the stored magnitude on its side.
    const double offset = old > 0 ? -stored : stored;
    *c.lowerOffset = offset;
    *c.upperOffset = offset;
    return;
  }
  const int now = signWithBand(c.x, c.eps);
  *c.state = now;
  if (now == old) {
    setSignOffsets(c.lowerOffset, c.upperOffset, c.x, c.eps);
    return;
  }
  if (!c.reset) *c.changed = 1;
  // With stored and eps both 0.01 and epsLimit 1, the offsets become 0.1 and -0.1. The stored
  // magnitude then exceeds eps, so the next iteration can hold a state of 1 or -1 in the branch
  // above.
  if (c.inIteration && ax < c.epsLimit && c.mayWiden) {
    const double grown = widenFactor * stored;
    const double capped = c.epsLimit < grown ? c.epsLimit : grown;
    const double magnitude = c.eps > capped ? c.eps : capped;
    *c.lowerOffset = magnitude;
    *c.upperOffset = -magnitude;
    if (magnitude > c.eps && (c.flags & reportChanges)) {
      char text[200] = "Warning: Event epsilon of ";
      appendName(text, sizeof text, c.name, -1);
      appendName(text, sizeof text, " increased to", -1);
      printFixedTextRealLine(text, &magnitude, static_cast<int>(std::strlen(text)));
    }
  } else {
    setSignOffsets(c.lowerOffset, c.upperOffset, c.x, c.eps);
  }
  if (c.flags & reportChanges) printSignChange(c.name, -1, c.x, now);
}

// *result comes from the caller's value and not from the rounding done here, which serves only to
// detect a change.
void roundingRelation(const char* exprText, double (*roundingFunction)(double), double unrounded,
                      double* stored, double* result, double value, int, int, int, int initial,
                      int flags, int* changed) {
  *result = value;
  const double rounded = roundingFunction(unrounded);
  // With floor, going from 2.9 to 3.1 changes the stored 2 to 3 and counts, while 3.1 to 3.8 does
  // not.
  if (rounded != *stored) {
    if (initial == 0) *changed = 1;
    if ((flags & reportChanges) && (initial == 0 || (flags & reportInitialPass))) {
      char line[1000];
      formatText(line, sizeof line, "Expression %.400s became %g ( unrounded = %.12g )", exprText,
                 rounded, unrounded);
      printMessageLine(line);
    }
  }
  *stored = rounded;
}

// The ints are compared as they are, so 1 against 2 is a change although both stand for true.
// *previous is only read; bringing it up to date is left to the caller.
void booleanChange(const char* name, const int* value, const int* previous, const int* flags,
                   int* changed, int nameLength) {
  if (*value == *previous) return;
  *changed = 1;
  if (!(*flags & reportChanges)) return;
  // A name that fills the 200 characters is cut, and the words after it are then dropped.
  char text[200] = "Variable ";
  appendName(text, sizeof text, name, nameLength);
  appendName(text, sizeof text, " changed to ", -1);
  appendName(text, sizeof text, *previous ? "true" : "false", -1);
  printFixedTextLine(text, static_cast<int>(std::strlen(text)));
}
