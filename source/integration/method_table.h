// The integration method table: the fifteen methods with their codes, names, eight
// constant properties, descriptions and work sizes; the default method of a model, the
// kernel option set-up, the restart of a kernel, the state derivatives for the result
// file and the per-step performance values (the kernel of each method: method_kernels.h).
// One master routine selected by an entry number, with a thin wrapper per entry.
// Everything works on currentState().
#pragma once

enum IntegrationMethod {
  methodDEABM = 1,
  methodLSODE1 = 2,
  methodLSODE2 = 3,
  methodLSODAR = 4,
  methodDOPRI5 = 5,
  methodDOPRI8 = 6,
  methodGRK4T = 7,
  methodDASSL = 8,
  methodODASSL = 9,
  methodMEXX = 10,
  methodEULER = 11,
  methodRKFIX2 = 12,
  methodRKFIX3 = 13,
  methodRKFIX4 = 14,
  methodIDASSL = 15,
  methodCount = 15,
};

// Model and method classes.
enum ModelClass { classODE = 0, classDAE = 1, classHDAE = 2, classInline = 3 };

constexpr int methodNameWidth = 8;
constexpr int methodDescriptionWidth = 132;

// Fifteen blank-padded 8-character names in code order.
extern const char MethodNameTable[methodCount * methodNameWidth + 1];

// The eight constant properties of a method.
struct MethodProperties {
  int methodClass;         // 0 ODE, 1 DAE, 2 HDAE, 3 inline DAE
  int stateEvents;         // handles crossing functions
  int usesH0HmaxOrdmax;    // uses H0, HMAX and ORDMAX
  int usesHmin;            // uses HMIN
  int usesJacobian;        // uses an analytic Jacobian when Jac is set
  int needsConsistentXd0;  // needs consistent start derivatives
  int order;               // > 0 fixed order; -n variable order up to n
  int fixedStep;           // fixed-step method
};

// Indexed by the method code (entry 0 unused).
extern const MethodProperties MethodPropertyTable[methodCount + 1];
// Description texts indexed by the code (entry 0 unused).
extern const char* const MethodDescriptionTexts[methodCount + 1];

// Master routine. entry 0 default, 1 description, 2 work allocation, 3 option set-up,
// 4 restart, 5 derivatives, 6 statistics, 7 lookup, 8 free work.
void methodTable(int entry, int* modelRequest, int* status, int* ordMax, int* derivativePosition,
                 int* code, char* name, int* mode, int nameLength);

// Default method of the model (modelRequest: the model's stiffness hint).
int methodDefault(int* modelRequest, int* status);
// Method description field := the code's text (ordMax not used).
int methodDescription(int* ordMax, int* status);
// Work arrays IDUM and DUM of the method (status: the allocator's error).
int methodWorkAlloc(int* status);
// INFO, KernelRealData, KernelIntData, HDAE switches and sizes for the start.
int methodInfoSetup(int* status);
// Restart of the kernel: INFO(1) := 0 and the step data and counts cleared.
int methodRestart();
// Scaled state derivatives at the current point for the result file; derivativePosition:
// the work-storage index of the vector that holds them.
int methodDerivatives(int* derivativePosition, int* status);
// The four performance values of the last step.
int methodStatistics();
// code 0: look the name up (mode 0 nothing; mode > 0 copies the full name back); code
// 1..15: name := its name; above 15: status 2. Then the properties are loaded.
int methodLookup(int* code, char* name, int* mode, int* status, int nameLength);
// Frees IDUM and DUM.
int methodFreeWork();

// Work lengths of a method for nx states, NG crossings, nz declared crossings, OrdMax and
// the HDAE sizes NF_1..NF_5 (nf may be null for a non-HDAE model), computed in 64 bits.
// false (both lengths 0) when a length does not fit an int; methodWorkAlloc then fails
// with a message.
bool methodWorkLengths(int code, int nx, int ng, int nz, int ordMax, const int* nf, int* lidum,
                       int* ldum);
