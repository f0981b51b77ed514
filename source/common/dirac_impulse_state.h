// The impulse part of the simulator state: the impulses that the model declared with
// diracSetup, what its impulse functions recorded in the last evaluation, and the views
// into the model's storage that the impulse handler works in.
#pragma once

// Condition and active-state codes of an impulse.
enum DiracCode {
  diracInactive = 0,
  diracPositive = 1,
  diracSymmetric = 2,
  diracLeavingEdge = 3,
  diracEnteringEdge = 4,
};

struct DiracImpulseState {
  int count;               // number of impulses n; 0: none, the handler is never called
  int inModel;             // 1 while the adapter runs the start or the event evaluation
  // Views into the caller's double storage (v1 is the storage itself).
  double* v1;              // n: value recorded by the impulse function
  double* v2;              // n: size (target) recorded by the impulse function
  double* compactV1;       // n: v1 of the impulses handled, in handling order
  double* compactV2;       // n
  double* lambda;          // n: impulse strengths
  double* F0;              // nx: derivatives before a perturbation
  double* dF;              // nx
  double* previousX;       // nx
  double* savedX;          // nx
  double* M;               // nx x n, column-major: d F / d strength
  double* N1;              // n x nx: d v1 / d X
  double* N1M;             // n x n
  double* N2;              // n x nx: d v2 / d X
  double* N2M;             // n x n
  int perturbed;           // impulse being perturbed (-1 none)
  int setupCount;          // diracSetup calls with n > 0
  // Views into the caller's int storage (condition is the storage itself).
  int* condition;          // n: DiracCode recorded in the last evaluation
  int* active;             // n: DiracCode in force
  int* symmetric;          // n: compact symmetric flags
  int* pivots;             // n: LU pivot indices
  int debug;               // debug lines
  int statePerturbation;   // 1 while the N matrices are built: conditions are kept
  int edgePerturbation;    // 1 during the perturbed evaluations of the edge integration
  int touched;             // the impulse being perturbed answered
  int nx;                  // number of states
  double fraction;         // edge fraction, 0.0 to below 1.0
};
