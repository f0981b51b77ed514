// The model-side error report and the guarded arithmetic built on it.
//
// Every model-side error (a failed assertion, a division by zero, a domain error, a
// singular scalar equation, an exhausted work memory) goes through modelError: it
// prints the model time, the message and the stack of Modelica functions, sets
// PendingErrorCode to 1 and unwinds to the innermost recovery point by throwing
// ModelErrorUnwind. There are exactly two kinds of recovery point, and only they
// catch ModelErrorUnwind:
//   - the model's evaluation entry (a failed evaluation returns IERR 1), and
//   - a nonlinear system while it evaluates its residuals.
// Code between an error and its recovery point must keep nothing that needs
// release beyond what its destructors release.
#pragma once

// The one exception type by which a model error unwinds to its recovery point.
// code is the pending error code at the time of the throw (1 for modelError).
struct ModelErrorUnwind {
  int code;
};

// Runs body() as a recovery point: 0 when it completes, else the code of the model
// error that unwound to it (PendingErrorCode is then already set).
template <class Body>
int runAtRecoveryPoint(Body&& body) {
  try {
    body();
    return 0;
  } catch (const ModelErrorUnwind& unwind) {
    return unwind.code;
  }
}

// One frame of the function-call trace: the Modelica name of a compiled function,
// or the text of a call expression of the equation code.
struct FunctionFrame {
  const char* name;
  FunctionFrame* previous;
};

// Head of the stack of frames (null when empty), and the one frame of the equation
// code. Both are defined by the run time (model_error.cpp).
extern FunctionFrame* FunctionCallTrace;
extern FunctionFrame EquationCallFrame;

// A compiled function pushes its frame on entry and pops it on every exit, also when
// a model error unwinds through it:
//   FunctionFrame frame{"Modelica.Media.Water.IF97.g1", nullptr};
//   FunctionScope scope(frame);
struct FunctionScope {
  explicit FunctionScope(FunctionFrame& frame) : frame_(frame) {
    frame_.previous = FunctionCallTrace;
    FunctionCallTrace = &frame_;
  }
  ~FunctionScope() { FunctionCallTrace = frame_.previous; }
  FunctionScope(const FunctionScope&) = delete;
  FunctionScope& operator=(const FunctionScope&) = delete;
  FunctionFrame& frame_;
};

// The equation code names the call it makes in EquationCallFrame and makes it the
// head of the trace around that call; the head is cleared afterwards.
struct EquationCallScope {
  explicit EquationCallScope(const char* callText) {
    EquationCallFrame.name = callText;
    EquationCallFrame.previous = nullptr;
    FunctionCallTrace = &EquationCallFrame;
  }
  ~EquationCallScope() { FunctionCallTrace = nullptr; }
  EquationCallScope(const EquationCallScope&) = delete;
  EquationCallScope& operator=(const EquationCallScope&) = delete;
};

// Unless the quiet bit (0x400 of ModelControl word 1) is set: prints
// "The following error was detected at time:" with ModelTime, the text, and (when the
// trace is not empty) "The stack of functions is:" with every frame innermost first,
// emptying the trace. Then PendingErrorCode := 1 and throws ModelErrorUnwind{1}.
[[noreturn]] void modelError(const char* text);

// Nothing when condition is non-zero; otherwise prints conditionText as an
// information line and calls modelError(message).
void modelAssert(int condition, const char* conditionText, const char* message);

// "\nModel error - division by zero: (%.400s) / (%.400s) = (%g) / (%g)\n", then
// modelError. Declared to return a double so that generated code can use it in an
// expression; it never returns.
double reportDivisionByZero(const char* numeratorText, double numerator,
                            const char* denominatorText, double denominator);

// pow(base, exponent), unless base is 0 and exponent is not above 0, or base is below
// 0 and exponent is not an integer: then reportPowerError.
double checkedPower(const char* baseText, double base, const char* exponentText,
                    double exponent);
// "\nModel error - power: (%.400s) ** (%.400s) = (%g) ** (%g)\n", then modelError.
double reportPowerError(const char* baseText, double base, const char* exponentText,
                        double exponent);

// "\nModel error - %s (%.400s) = %s (%g)\n" (function name, argument text, function
// name, value), then modelError. For acos, log and sqrt arguments out of domain.
[[noreturn]] void reportDomainError(const char* argumentText, double value,
                                    const char* functionName);

// Unless PendingErrorCode is already -999: prints "Simulation successfully terminated"
// and the text as information lines and sets PendingErrorCode := -999.
void reportSuccessfulEnd(const char* text);

// PendingErrorCode := -998 (stop without message).
void requestStopNoMessage();


// The quiet bit of the model's message flags: no model error report.
constexpr int modelMessageQuiet = 0x400;
