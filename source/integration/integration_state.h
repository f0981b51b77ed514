// State of the integration driver kept in the simulator state: model dimensions,
// pending result row, statistics, driver words, method names, Grid 4/5 state.
#pragma once

struct IntegrationState {
  // dimensions
  int nx, nu, ny, nz, nw;
};
