// Saved variables of the integration kernels kept in the simulator state.
#pragma once

struct KernelState {
  int dopri5FirstCall;   // 1 after a reset
  int dopri8FirstCall;   // 1 after a reset
};
