// The range checks of the IF97 functions: condition texts and messages.
#pragma once

// One row per check, in the order of if97RangeCheckRows.
enum IF97RangeCheck {
  g1LowPressure,
  g1HighPressure,
  g1LowTemperature,
  g2LowPressure,
  g2HighPressure,
  g2LowTemperature,
  g2HighTemperature,
  g5LowPressure,
  g5HighPressure,
  g5HighTemperature,
  tsatLowPressure,
  tph1LowPressure,
  psatLowTemperature,
  boundary23ofpLowPressure,
  hlowerofp1LowPressure,
  hupperofp1LowPressure,
  hlowerofp2LowPressure,
  hupperofp2LowPressure,
  hlowerofp5LowPressure,
  hupperofp5LowPressure,
  hofpT1LowPressure,
  hofpT2LowPressure,
  dofpt3LowPressure,
  dofpt3LowTemperature,
  if97RangeCheckCount,
};

// Nothing when ok; otherwise the assertion of the row fails with the message
// text before + String(value) + text after.
void checkIF97Range(IF97RangeCheck check, bool ok, double value);
