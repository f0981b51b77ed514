// Delay buffers of the Modelica delay operators and of delayed derivatives: ring buffers
// of time-value points in the simulator state, created on a model's first evaluation,
// filled at every evaluation and read by linear interpolation at the delayed time.
// Ids travel through model variables as doubles (id + 0.1 truncated; + 0.2 for the
// derivative functions). delayRevisit and delayFreeAll: runtime/runtime_services.h.
#pragma once

// Plain delays (ids 0..1999).
double delayCreate(double delay, double bufferSize, double t0, double value);
double delayStore(double id, const double* time, const double* value);
double delayRead(double id, const double* delayTime, const double* time);
double delayValue(double id, double delayTime, double time, double value);

// Delays of piecewise-constant signals; *id holds the buffer id + 1 (0: not created yet).
void discreteDelayStore(int id, double value, double time);
int discreteDelayFind(int id, double delayedTime, double* next);
double discreteDelayTimeEvent(double value, double delay, double* id, double bufferSize,
                              double time, int flag, int* pending);
double discreteDelayStateEvent(double value, double delay, double* id, double bufferSize,
                               double time, int flag, double* crossing, double, double, double,
                               double* crossingPair, int* changed);

// Transport over the unit interval [x, x + 1] (positions in place of times).
double transportCreate(double bufferSize, double x0, double value);
void transportStore(double in0, double in1, double x, int positive, double id);
void transportRead(double in0, double in1, double x, int positive, double id, double* out0,
                   double* out1);
void transportDelay(double in0, double in1, double x, int positive, double id, double* out0,
                    double* out1);

// Delayed derivatives (ids 0..1999, records 2000..3999).
double delayedDerivativeCreate(double t0, double value);
double delayedDerivativeStore(double id, const double* time, const double* value);
double delayedDerivativeRead(double id, const double* time);
double delayedDerivative(double id, double time, double value);

// The older family, which finds its records by the order of the calls (records 0..999).
double delayOldCreate(double delay, double bufferSize, double value);
double delayOldStore(double id, const double* time, const double* value);
double delayOldRead(double id, const double* time);
double delayOld(double delay, double time, double value, double bufferSize);
double derivativeOld(double time, double value);
double derivativeOldStore(double id, const double* time, const double* value);
double derivativeOldRead(double id, const double* time);
int delayOldFreeAll();
