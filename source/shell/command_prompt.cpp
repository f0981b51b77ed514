// The command prompt that answers the interrupt key, in its least form: one press
// prints the progress report and the hint, and the run goes on. The prompt itself
// (continue, quit, stop the nonlinear solver, switch the model's log flags) is not
// built yet: a press that would open it ends the run as the termination signal does,
// with the SIGINT termination line.
#include <csignal>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "shell/interrupts.h"
#include "shell/run_end.h"
#include "solvers/solver_services.h"

int commandPrompt(int evaluations, int n, double* x, double*) {
  if (currentState().promptFlag == 0) return 0;
  int doublePress = 0;
  if (takePendingPresses(&doublePress) == 0) return 0;
  printMessage(messageInformation, "\n\n");
  if (evaluations >= 0) {
    printMessageFormat(messageInformation,
                       "In non-linear solver after %d function evaluations:\n", evaluations);
    if (n > 0) printNonlinearVector(n, x, nullptr);
  }
  int progress = 3;
  integrationReport(&progress);
  if (doublePress == 0) {
    printMessage(messageInformation, "Press CTRL-C twice to interrupt tarvrun.exe\n\n");
    return 0;
  }
  printMessage(messageInformation,
               "The command prompt is not available in this program: the run ends.\n");
  onFatalSignal(SIGINT);
}
