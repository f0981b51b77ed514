// The range checks of the IF97 functions: condition texts and messages.
#include "model/functions/if97_range_checks.h"

#include "model/functions/function_convention.h"

namespace {

// Turns a range test already decided by the caller into a model assertion with a fixed wording.
// The caller passes an enumerator, the test's outcome and the tested value; the enumerator picks a
// row of a constant table, and the row's two text pieces are joined around the printed value.
// Nothing here compares the value with a limit, so the limits in the texts have to be kept in step
// by hand with the comparisons at the call sites. The table is constant and no state is kept
// between calls.
struct RangeCheckRow {
  // Text only, never evaluated: boundary23ofp, for instance, compares p with its own
  // triplePressure constant while this string spells out 611.657.
  const char* conditionText;  // the condition as written
  const char* before;         // message text before String(value)
  const char* after;          // message text after it
};

// The triple-point pressure 611.657 Pa bounds every pressure from below (strictly);
// region 1 and 2 hold up to 100 MPa, region 5 up to 10 MPa (IAPWS-IF97, 1997).
constexpr RangeCheckRow if97RangeCheckRows[] = {
    {"p > 611.657", "IF97 medium function g1 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p <= 100000000.0", "IF97 medium function g1: the input pressure (= ",
     " Pa) is higher than 100 Mpa"},
    {"T >= 273.15", "IF97 medium function g1: the temperature (= ",
     " K)  is lower than 273.15 K!"},
    {"p > 611.657", "IF97 medium function g2 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p <= 100000000.0", "IF97 medium function g2: the input pressure (= ",
     " Pa) is higher than 100 Mpa"},
    {"T >= 273.15", "IF97 medium function g2: the temperature (= ",
     " K) is lower than 273.15 K!"},
    {"T <= 1073.15", "IF97 medium function g2: the input temperature (= ",
     " K) is higher than the limit of 1073.15 K"},
    {"p > 611.657", "IF97 medium function g5 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p <= 10000000.0", "IF97 medium function g5: input pressure (= ",
     " Pa) is higher than 10 Mpa in region 5"},
    {"T <= 2273.15", "IF97 medium function g5: input temperature (= ",
     " K) is higher than limit of 2273.15K in region 5"},
    {"p > 611.657", "IF97 medium function tsat called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function tph1 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"T >= 273.16", "IF97 medium function psat: input temperature (= ",
     " K).\nlower than the triple point temperature 273.16 K"},
    {"p > 611.657", "IF97 medium function boundary23ofp called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hlowerofp1 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hupperofp1 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hlowerofp2 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hupperofp2 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hlowerofp5 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hupperofp5 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hofpT1  called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    {"p > 611.657", "IF97 medium function hofpT2 called with too low pressure\np = ",
     " Pa <= 611.657 Pa (triple point pressure)"},
    // The limit of the first region 3 message is a fixed text, not a conversion.
    {"p >= 16529200.0", "BaseIF97.dofpt3: function called outside of region 3! p too low\np = ",
     " Pa < 1.65292e+007 Pa"},
    {"T >= 623.15", "BaseIF97.dofpt3: function called outside of region 3! T too low\nT = ",
     " K < 623.15 K"},
};

// Rows are found by position, so a check added to the enum without a row, or the reverse, stops
// the build here. Only the number is compared: two swapped rows still compile and would report the
// wrong message.
static_assert(sizeof if97RangeCheckRows / sizeof if97RangeCheckRows[0] == if97RangeCheckCount);

}  // namespace

void checkIF97Range(IF97RangeCheck check, bool ok, double value) {
  // The enumerator is the index, with no bounds test; if97RangeCheckCount is one past the last row
  // and must not be passed. For boundary23ofp at p = 600, ok is false and boundary23ofpLowPressure
  // selects index 13.
  const RangeCheckRow& row = if97RangeCheckRows[check];
  // The message goes in as a callable, so the number is not formatted before the assertion has ok
  // in hand. The lambda captures row and value by reference and is valid only during this call.
  modelAssertBuilt(ok, row.conditionText,
                   [&] { return concatTexts({row.before, realString(value), row.after}); });
}
