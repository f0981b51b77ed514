// Saved variables of the integration kernels kept in the simulator state.
#pragma once

// Largest orders of the multistep formulae (Hindmarsh 1983, ODEPACK).
constexpr int lsodeAdamsMaxOrder = 12;  // implicit Adams, orders 1..12
constexpr int lsodeBdfMaxOrder = 5;     // backward differentiation formulae, orders 1..5

// Saved variables of the LSODE and LSODAR kernels from one call to the next.
// Positions are 1-based indices into the kernel's work arrays DUM and IDUM.
struct LsodeSavedState {
  // step routine
  double CONIT;                                   // convergence constant 0.5/(q+2)
  double CRATE;                                   // convergence-rate estimate of the corrector
  double EL[13];                                  // corrector coefficients l0..l12 of the current order
  double ELCO[lsodeAdamsMaxOrder][13];            // corrector coefficients per order: ELCO[q-1][j]
  double HOLD;                                    // step size before the last change
  double RMAX;                                    // largest step ratio of the next change
  double TESCO[lsodeAdamsMaxOrder][3];            // test coefficients per order for q-1, q, q+1
  // driver and step
  double CCMAX;                                   // relative change of h*l0 forcing a new matrix (0.3)
  double EL0;                                     // l0 at the last iteration matrix
  double H;                                       // step size to be tried next
  double HMIN;                                    // smallest step size allowed (0: none)
  double HMXI;                                    // 1/HMAX (0: no limit)
  double HU;                                      // step size of the last step
  double RC;                                      // ratio of h*l0 now to h*l0 at the last matrix
  double TCUR;                                    // time the integration has reached
  double UROUND;                                  // unit roundoff (1e-14)
  int ILLIN;                                      // consecutive illegal inputs
  int INIT;                                       // 1 once a first step succeeded
  int LYH;                                        // position of the history in DUM
  int LEWT;                                       // position of the reciprocal error weights
  int LACOR;                                      // position of the accumulated corrections
  int LSAVF;                                      // position of the scratch right-hand-side vector
  int LWM;                                        // position of the iteration-matrix area
  int LIWM;                                       // position of the integer area in IDUM (1)
  int MXSTEP;                                     // steps per call (500)
  int MXHNIL;                                     // printings of the too-small-step warning
  int NHNIL;                                      // too-small-step warnings so far
  int NTREP;                                      // repeated first calls with TOUT = T
  int NSLAST;                                     // step count at the start of the call
  int NYH;                                        // rows of the history (N)
  int IALTH;                                      // steps until the next order change is considered
  int IPUP;                                       // nonzero: new iteration matrix before the next correction
  int LMAX;                                       // MAXORD + 1
  int MEO;                                        // formula family of the stored coefficient tables
  int NQNYH;                                      // order times NYH
  int NSLP;                                       // step count at the last matrix formation
  int ICF;                                        // corrector-failure flag of the last step
  int IERPJ;                                      // 1 after a singular iteration matrix
  int IERSL;                                      // 1 after a failed solve
  int JCUR;                                       // 1 when the matrix was formed at the current step
  int JSTART;                                     // 0 first step, -1 family switched, -2 h changed outside, 1 go on
  int KFLAG;                                      // 0 success, -1 error-test failure, -2 corrector failure
  int L;                                          // order + 1
  int METH;                                       // formula family: 1 Adams, 2 BDF
  int MITER;                                      // iteration kind: 0 functional, 1/2 full, 4/5 banded
  int MAXORD;                                     // largest order of the current family
  int MAXCOR;                                     // corrector iterations per attempt (3)
  int MSBP;                                       // steps between iteration matrices (20)
  int MXNCF;                                      // corrector failures per step (10)
  int N;                                          // number of equations of this integration
  int NQ;                                         // current order q
  int NST;                                        // steps taken
  int NFE;                                        // right-hand-side evaluations
  int NJE;                                        // Jacobian evaluations (iteration matrices)
  int NQU;                                        // order of the last step
  int NETF;                                       // error-test failures (rejected steps)
  int NCFN;                                       // corrector failures
};

// Root-finding state of the LSODAR kernel.
struct LsodarRootState {
  double ALPHA;   // weight of the modified secant (Illinois) step
  double X2;      // current trial point
  double T0;      // left end of the root search: last point where g was evaluated
  double TLAST;   // T of the last return
  double TOUTC;   // output time of the last call in task modes 1 and 4
  int LG0;        // position in DUM of g at the left end
  int LG1;        // position in DUM of g at the right end
  int LGX;        // position in DUM of g at the trial point
  int IMAX;       // crossing function whose root is being bracketed
  int LAST;       // 1 when the right end was replaced last, 0 the left end
  int IRFND;      // 1 after a return at a root
  int ITASKC;     // task mode of the last call
  int NGC;        // number of crossing functions of this integration
  int NGE;        // crossing-function evaluations
};

// Stiffness detection and method switching of the LSODAR kernel (Petzold 1983).
struct LsodarSwitchState {
  double TSW;                      // time of the last method switch
  double PDEST;                    // Lipschitz-constant estimate of the current step
  double PDLAST;                   // last nonzero Lipschitz estimate
  double RATIO;                    // step-size advantage needed for a switch (5)
  double CM1[lsodeAdamsMaxOrder];  // Adams error constants of orders 1..12
  double CM2[lsodeBdfMaxOrder];    // BDF error constants of orders 1..5
  double PDNORM;                   // weighted norm of the Jacobian at the last matrix
  int INSUFR;                      // 0: the double work array suffices for both families
  int INSUFI;                      // 0: the integer work array suffices for both families
  int IXPR;                        // copy of IDUM(5)
  int ICOUNT;                      // steps until the next switching test (20 after a start or switch)
  int IRFLAG;                      // 1 when the last step change was held by the stability region
  int JTYP;                        // iteration kind of the BDF formulae (1, 2, 4 or 5)
  int MUSED;                       // formula family used on the last step
  int MXORDN;                      // order limit of the Adams formulae (at most 12)
  int MXORDS;                      // order limit of the BDF formulae (at most 5)
};

// Step-ratio memory of the DOPRI5 and DOPRI8 kernels, kept from one call to the next.
struct DopriSavedState {
  int firstStep;         // 1 until the first step of an integration has been accepted
  double previousError;  // scaled error estimate E of the previous accepted step
};

// Loop detection of the DEABM kernel (not cleared by a first call).
struct DeabmSavedState {
  int stalledCalls;  // consecutive calls that ended with T unchanged
};

// Saved variables of ODASSL's RPDAC1 from one call to the next (its other saved values
// live in the fixed words of its work arrays).
struct OdasslSavedState {
  int callStatus[3];  // CallStatus of the kernel's callbacks, kept between calls
  int singularInRow;  // consecutive singular iteration matrices
};

// The inline context: what the inline DASSL publishes for the model's inline code before
// each corrector in inline mode, and the state of the inline Newton routine. Positions
// are 1-based into the inline area handed to AATRFI.
struct InlineDasslContext {
  double uround;           // unit roundoff of the kernel
  int neq;                 // unknowns
  int neqk;                // unknowns whose derivatives the corrector corrects
  int maxIterations;       // corrector iterations per matrix (4)
  int bandSave;            // NTEMP, start of the banded save area in the matrix area
  int scalarPosition;      // CJI in the area (NEQk + 1); predictor terms from 1
  int weightPosition;      // error weights WT (NEQ)
  int correctionPosition;  // the model's corrections (NEQ, cleared before the call)
  int segment4Position;    // two further segments of NEQ for the model's inline code
  int segment5Position;
  double cjiold;           // CJI at the last iteration matrix
  double s;                // convergence-rate factor S
  double h;                // step size of the attempt
  double alphas;           // ALPHAS of the step's formula (CJI = -H/ALPHAS)
  int jcalc;               // -1 new matrix needed, 0 just formed, 1 in use
  int status;              // -1 on entry; out: < 1 converged, 1 new matrix wanted, 2 singular
  // the inline Newton routine's own state
  int request;             // last request: 1 first evaluation, 3 Jacobian column, 4 iteration, 0 done
  int iterations;          // corrector iterations of this solve
  int matrices;            // matrices formed in this solve
  int column;              // Jacobian column being differenced (1-based, 0: none)
  double oldNorm;          // norm of the first correction
  double perturbation;     // increment of the column being differenced
  double savedValue;       // unperturbed value of that column's unknown
};

// Saved variables of the MEXX kernel (RPDAX1/RPDAX2) from one call to the next.
constexpr int mexxMaxColumns = 12;  // extrapolation columns of the step-number sequence
enum MexxCounter {
  mexxEvaluations = 0,      // model evaluations
  mexxJacobians = 1,        // Jacobian evaluations
  mexxSteps = 2,            // steps begun (every attempt)
  mexxRejected = 3,         // steps rejected by the convergence monitor or the projection
  mexxNewtonFailures = 4,   // failed Newton iterations of the substeps
  mexxConsecutive = 5,      // consecutive rejections (monitor and failed columns)
  mexxCounters = 6,
};
struct MexxSavedState {
  // control constants, stored by every first call
  double u;                  // unit roundoff of the kernel (1e-14)
  double safe1;              // error level aimed at by the step proposal (0.8)
  double fac1;               // smallest step ratio FAC1 (0.1, as FAC1^e)
  double fac2;               // largest step ratio FAC2 (4.0, as FAC2/FAC1^e)
  double safe2;              // safety divisor of the step proposal (0.93)
  double failedColumnFactor; // step reduction after a failed column (0.5)
  double one;                // error bound of the acceptance tests (1.0)
  // step and order
  double H;                  // step size of the next attempt
  double hmax;               // largest step size
  double err;                // error of the last computed column
  double errold;             // bound on the error of the next column (max(ERR, SAFE1))
  double HH[mexxMaxColumns]; // step size proposed by column j (index j - 1)
  double W[mexxMaxColumns];  // work per unit step of column j
  double A[mexxMaxColumns];  // work numbers A_j (model evaluations up to column j)
  double previousCorrection; // max(u, DEL) of the last substep correction
  double eta;                // convergence factor carried between the substeps of a column
  int KM;                    // number of extrapolation columns
  int KC;                    // columns planned for the next step
  int K;                     // column in which the last step was decided
  int reject;                // 1 after a rejection within the current step
  int last;                  // 1 once a step reached TOUT (kept until a monitor rejection)
  int redo;                  // 1 when the last column failed
  int vectorTolerance;       // INFO(2) of the first call
  int useJacobian;           // INFO(5) of the first call
  int initialised;           // 1 once a first call has set the kernel up
  int callStatus[3];         // CallStatus of the kernel's callbacks
  int request[3];            // request record of the last model evaluation
  int counters[mexxCounters];  // counted from the last first call (MexxCounter)
};

struct KernelState {
  int dopri5FirstCall;             // 1 after a reset: the stage routine's first call is due
  int dopri8FirstCall;             // 1 after a reset: the stage routine's first call is due
  DopriSavedState dopri5;          // DOPRI5 step-ratio memory
  DopriSavedState dopri8;          // DOPRI8 step-ratio memory
  DeabmSavedState deabm;           // DEABM loop detection
  LsodeSavedState lsode;           // LSODE and LSODAR step and driver variables
  LsodarRootState lsodarRoot;      // LSODAR root finding
  LsodarSwitchState lsodarSwitch;  // LSODAR method switching
  int lsodarDerivativePosition;    // position of the initial derivatives in DUM (LSODAR)
  OdasslSavedState odassl;         // ODASSL's callback status and singular-matrix count
  InlineDasslContext inlineDassl;  // inline DASSL: context of the model's inline code
  MexxSavedState mexx;             // MEXX step, order, counters and constants
};
