// What the time tables and the discrete delay need from the model evaluation: the time
// of the start call, the event flag of the current call and the registration of a time
// event. The shell hands these down as one record of routines (defined beside them in
// shell/model_services.cpp), so that the run time includes nothing of the shell.
#pragma once

struct ModelTimeServices {
  double (*initialCallTime)();           // time of the model's start call [s]
  int (*eventFlag)();                    // non-zero during an event call
  void (*registerTimeEvent)(double t);   // asks the integration to stop at t
};

extern const ModelTimeServices TableTimeServices;
