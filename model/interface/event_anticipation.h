// Event anticipation for fixed-step methods: from a short history of the crossing
// functions at the ends of earlier steps the model predicts when one reaches zero and,
// when a crossing (or the next time event) is due within the next step, shortens that step
// to the fraction w and lengthens the following one to 2 - w, so that after two steps the
// integrator is back on its grid.
#pragma once

// Called by evaluateModel at the end of every call while ModelControl word 0 is nonzero.
// nPairs crossing pairs are watched (entry k is watched while relation k/2 + 1 is locked);
// the factor goes into DUSER[1] and scales the first nScaled entries of F. Reads the next
// time event DUSER[2]; ModelControl is not read.
void anticipateEvents(double t, int initialCall, int eventFlag, const double* Z, int nPairs,
                      double* F, int nScaled, double* DUSER, int* ModelControl);
