// Numbered error and warning texts: the four template tables, their formatter and
// the wrappers through which the block interface and the numerical kernels print them.
#include "common/error_texts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/simulator_state.h"

// Method table of control text 10: dopri5 is of order 5, dopri8 of order 8
// (Dormand-Prince 1980; Prince-Dormand 1981).
const char* const IntegratorErrorTexts[integratorErrorTextCount] = {
    /*  0 */ "No error text available (wrong error number %d).\n",
    /*  1 */ "Some element of INFO vector is not zero or one.\n",
    /*  2 */ "Number of equations NEQ (=%d) <= 0.\n",
    /*  3 */ "Maximum order MAXORD (=%d) out of range.\n",
    /*  4 */ "Length needed for double precision work array DUM is %d,\n"
             "exceeds actual length = %d.\n",
    /*  5 */ "Length needed for integer work array IDUM is %d,\n"
             "exceeds actual length = %d.\n",
    /*  6 */ "Some element of relative tolerance vector RTOL is < 0.\n",
    /*  7 */ "Some element of absolute tolerance vector ATOL is < 0.\n",
    /*  8 */ "All elements of relative and absolute tolerance vectors\n"
             "RTOL and ATOL are zero.\n",
    /*  9 */ "INFO(4) = 1 and TSTOP (=%e) before TOUT (=%e).\n",
    /* 10 */ "Maximum step size HMAX (=%e) < 0.0.\n",
    /* 11 */ "Next output time TOUT (=%e) before last\n"
             "output time T (=%e).\n",
    /* 12 */ "INFO(8)=1 and required initial stepsize H0=0.0\n",
    /* 13 */ "Some element of error weight vector WT is <= 0.0\n",
    /* 14 */ "Next output point TOUT (=%e) too close to\n"
             "initial/event time T (=%e) to start integration.\n",
    /* 15 */ "INFO(4)=1 and TSTOP (=%e) before actual\n"
             "time instant T (=%e).\n",
    /* 16 */ "Lower band width ML (=%d) of Jacobian out of range\n"
             "(either < 0 or > number of equations NEQ).\n",
    /* 17 */ "Upper band width MU (=%d) of Jacobian out of range\n"
             "(either < 0 or > number of equations NEQ).\n",
    /* 18 */ "Output time TOUT is equal to starting time T (=%e).\n"
             "This is not allowed for the used integrator. Other integrators\n"
             "may support T=TOUT on the first call.\n",
    /* 19 */ "Number of root equations NG (=%d) < 0.\n",
    /* 20 */ "A root too near to initial point detected.\n",
    /* 21 */ "INFO(1) = -1. May have one of the following reasons:\n"
             "- Wrong initialization of INFO(1)\n"
             "- The last call of the integrator terminated with negative IDID\n"
             "  and no appropriate action was taken (or action was taken and\n"
             "  INFO(1) was not reset to 0 or 1)\n"
             "- An error occured on the last call of the integrator and the\n"
             "  integrator was called again with INFO(1)=-1.\n",
    /* 22 */ "Consecutive occurences of illegal input (5 times).\n",
    /* 23 */ "Some element of crossing type vector JCROSS is not -1, 0 or 1\n"
             "(JCROSS(%d) = %e).\n",
    /* 24 */ "An apparent infinite loop has been detected. The integrator has made\n"
             "repeated calls (5 times) at time T = %e and integration has\n"
             "not advanced. Check the way you have set the parameters for the\n"
             "call to the code, particularly INFO(1).\n",
    /* 25 */ "Output time TOUT is equal to starting time T (=%e).\n"
             "This is not allowed on continuation calls.\n",
    /* 26 */ "Not allowed to change the value of the actual time instant T.\n"
             "T was changed from %e to %e.\n",
    /* 27 */ "The direction of integration was changed at time TOUT = %e,\n"
             "without restarting the code.\n",
    /* 28 */ "INFO(1) = 1, but integrator was not initialized.\n",
    /* 29 */ "Wrong error text (number 29)\n",
    /* 30 */ "Wrong error text (number 30)\n",
    /* 31 */ "Number of equations (NEQ) increased between calls of integrator\n"
             "(NEQ_OLD = %d, NEQ_NEW = %d).\n",
    /* 32 */ "At time T (=%e), length LDUM (=%d) of work array DUM too small\n",
    /* 33 */ "At time T (=%e), length LIDUM (=%d) of work array IDUM too small\n",
    /* 34 */ "At time T (=%e), weighted error tolerance EWT(%d) (=%e)\n"
             "has become less or equal 0.\n",
    /* 35 */ "Wrong error text (number 35)\n",
    /* 36 */ "At time T (=%e) next step size H (=%e) too small\n"
             "(T + H = T on the next step). Solver will continue.",
    /* 37 */ "Wrong error text (number 37)\n",
    /* 38 */ "Wrong error text (number 38)\n",
    /* 39 */ "Wrong error text (number 39)\n",
    /* 40 */ "Wrong error text (number 40)\n",
    /* 41 */ "Wrong error text (number 41)\n",
    /* 42 */ "Required minimum stepsize HMIN (=%e) < 0\n",
    /* 43 */ "Weighted error tolerance EWT (%d) (=%e) is negative.\n",
    /* 44 */ "Wrong error text (number 44)\n",
    /* 45 */ "Wrong error text (number 45)\n",
    /* 46 */ "Wrong error text (number 46)\n",
    /* 47 */ "Wrong error text (number 47)\n",
    /* 48 */ "Interpolation of derivative of order K (=%d) is not allowed.\n",
    /* 49 */ "Interpolation was required for a time instant T (=%e), which\n"
             "is not in the current interval of integration\n"
             "TCUR - HU (=%e) ... TCUR (=%e), where\n"
             "TCUR is the current time instant and HU is the last stepsize used.\n",
    /* 50 */ "Above warning will be suppressed in the sequel, printed (%d) times.\n",
};

// trerrs_ uses the error code directly as the index, so an entry's position is its number: a new
// text goes at the end, and an unused number needs a filler, as 39 has, or every later code would
// print its neighbour's text. The placeholders bind the callers too. For entry 37 a caller passes
// two ints and two reals, and the text takes ints[0], reals[0], ints[1], reals[1] in turn.
const char* const ControlErrorTexts[controlErrorTextCount] = {
    /*  0 */ "No error text available (wrong error number %d).\n",
    /*  1 */ "Only numeric calculation of Jacobian possible, therefore\n"
             "code for symbolic Jacobian will not be used.\n",
    /*  2 */ "ODE integration method not allowed, if F5 equation activated\n"
             "(F5=1: solve overdetermined DAE using stabilization equation).\n",
    /*  3 */ "DAE integration method %s not allowed for overdetermined\n"
             "DAE with actual setting of F3/F4/F5\n"
             "(F3 = %d, F4 = %d, F5 = %d).\n",
    /*  4 */ "HDAE integration method MEXX not allowed for HDAE, if\n"
             "F3 equation activated (F3=1: use index-1 condition during integration).\n",
    /*  5 */ "Final simulation time tEnd (=%e) must be greater than or\n"
             "equal to initial time t0 (=%e).\n",
    /*  6 */ "Communication time gride size dT (=%e)\n"
             "must be greater than or equal to zero.\n",
    /*  7 */ "Either communication grid size dT (=%e) or\n"
             "number of communication intervalls nCom (=%d)\n"
             "must be greater than zero.\n",
    /*  8 */ "Number of communication intervals nCom (=%d)\n"
             "must be greater than or equal to zero.\n",
    /*  9 */ "Relative tolerance TolRel (=%e) must be\n"
             "greater than zero.\n",
    /* 10 */ "Integration method %d is not defined.\n"
             "Allowed integration methods are:\n"
             "\n"
             "        |         | model |       |        | dense | state |\n"
             "method  | imethod | typ   | stiff | order  | output| event |\n"
             "--------+---------+-------+-------+--------+-------+-------+\n"
             "deabm   |    1    |   ode |   no  |  1-12  |  yes  |   no  |\n"
             "lsode1  |    2    |   ode |   no  |  1-12  |  yes  |   no  |\n"
             "lsode2  |    3    |   ode |  yes  |  1-5   |  yes  |   no  |\n"
             "lsodar  |    4    |   ode |  both |1-12,1-5|  yes  |  yes  |\n"
             "dopri5  |    5    |   ode |   no  |   5    |   no  |   no  |\n"
             "dopri8  |    6    |   ode |   no  |   8    |   no  |   no  |\n"
             "grk4t   |    7    |   ode |  yes  |   4    |   no  |   no  |\n"
             "dassl   |    8    |   dae |  yes  |  1-5   |  yes  |  yes  |\n"
             "odassl  |    9    |  hdae |  yes  |  1-5   |  yes  |  yes  |\n"
             "mexx    |   10    |  hdae |   no  |  2-24  |   no  |   no  |\n"
             "euler   |   11    |   ode |   no  |   1    |   no  |  yes  |\n"
             "rkfix2  |   12    |   ode |   no  |   2    |   no  |  yes  |\n"
             "rkfix3  |   13    |   ode |   no  |   3    |   no  |  yes  |\n"
             "rkfix4  |   14    |   ode |   no  |   4    |   no  |  yes  |\n"
             "--------+---------+-------+-------+--------+-------+-------+\n",
    /* 11 */ "Integration method %s is not allowed, since for a\n"
             "DAE-model only DAE integration methods are possible\n"
             "(use method=DASSL).\n",
    /* 12 */ "ODE integration method %s is not allowed for a\n"
             "HDAE-model, if algebraic equations are present.\n"
             "(DIM(13) of blockB = NF2 = %d,\n"
             " DIM(14) of blockB = NF3 = %d,\n"
             " DIM(15) of blockB = NF4 = %d)\n",
    /* 13 */ "HDAE integration method MEXX is not allowed for a\n"
             "HDAE-model, if algebraic equations are present\n"
             "(DIM(13) of blockB = NF2 = %d). \n",
    /* 14 */ "Type of communication grid \"Grid = %d\", must be 1..5.\n"
             "(Grid = 1: equidistant grid\n"
             "      = 2: vector of (monotonically increasing) grid points\n"
             "      = 3: automatic selection of grid by integrator\n"
             "      = 4: grid controlled by model (call to \"increment\" or to \"blosst\")\n"
             "      = 5: grid controlled by hardware-clock).\n",
    /* 15 */ "Parameter nT (= %d) must be greater than 0.\n",
    /* 16 */ "Type of integrator behaviour at communication grid points\n"
             "Dense = %d, must be 1, 2 or 3\n"
             "(Dense = 1: step exactly to communication grid points and\n"
             "            restart integration.\n"
             "       = 2: step exactly to communication grid points and\n"
             "            continue integration.\n"
             "       = 3: interpolate at communication grid points if possible\n"
             "            by integration method). \n",
    /* 17 */ "Type of event grid EvGrid = %d, must be 0 or 1.\n"
             "(EvGrid= 0: Event points are not included in the output\n"
             "       = 1: Event points are included in the output).\n",
    /* 18 */ "Event order of input functions EvUord = %d, must be\n"
             "greater than or equal to 0\n"
             "(If EvU = 1 then\n"
             "   EvUord =  0: discontinuities of input function points induce\n"
             "                time events\n"
             "          =  1: discontinuities in the function values and in its\n"
             "                first derivative induce time events\n"
             "          ...\n"
             " else EvUord has not effect (Discontinuities of inputs functions\n"
             "      do never induce time events).\n",
    /* 19 */ "Type of error message Error = %d, must be 0, 1 or 2\n"
             "(Error = 0: print only one warning message of every message type,\n"
             "            if integration can be potentially continued.\n"
             "       = 1: print warning message, if integration can be potentially\n"
             "            continued.\n"
             "       = 2: print error message and terminate integration, even if\n"
             "            it may be possible to continue integration).\n",
    /* 20 */ "Parameter Jac = %d, must be 0 or 1.\n",
    /* 21 */ "Parameter xd0Comp = %d, must be 0 or 1.\n",
    /* 22 */ "Parameter f3 = %d, must be 0 or 1.\n",
    /* 23 */ "Parameter f4 = %d, must be 0 or 1.\n",
    /* 24 */ "Parameter f5 = %d, must be 0 or 1.\n",
    /* 25 */ "Parameter Debug = %d, must be 0 or 1.\n"
             "(Debug = 0: do not print Debug information\n"
             "       = 1: print Debug information of priority \"PriDebug\").\n",
    /* 26 */ "Parameter PriDebug = %d, must be > 0.\n",
    /* 27 */ "Parameter fMax (= %d) must be greater than\n"
             "or equal to 0\n"
             "(fMax = 0: Number of function evaluations is not restricted\n"
             "      > 0: Integration is stopped after fMax evaluations of\n"
             "           right hand side).\n",
    /* 28 */ "Parameter OrdMax (= %d) must be greater than or equal to 0.\n"
             "(OrdMax = 0: order of integration method is not restricted\n"
             "        > 0: maximum order of integration method, if method order\n"
             "             can be varied).\n",
    /* 29 */ "Parameter hMax (= %e) must be greater than or equal to 0.\n"
             "(hMax = 0: maximum stepsize of integration method is not restricted\n"
             "      > 0: maximum stepsize of integration method).\n",
    /* 30 */ "Parameter hMin (= %e) must be greater than or equal to 0.\n"
             "(hMin = 0: minimum stepsize of integration method is not restricted\n"
             "      > 0: minimum stepsize of integration method).\n"
             "hmin is presently only available for method LSODAR\n",
    /* 31 */ "Parameter h0 (= %e) must be greater than or equal to 0.\n"
             "(h0 = 0: initial stepsize of integration method is selected\n"
             "         by integration method.\n"
             "    > 0: initial stepsize of integration method to be used).\n",
    /* 32 */ "Parameter tEps (= %e) must be greater than or equal to 0\n"
             "(tEps >= 0: bound to check, whether two time instants should be treated\n"
             "            as equal).\n",
    /* 33 */ "Parameter EvEps (= %e) must be > 0\n"
             "(EvEps > 0: hysteresis epsilon at event points).\n",
    /* 34 */ "Parameter EvIter (= %d) must be > 0\n"
             "(EvIter > 0: maximum number of iterations at an event).\n",
    /* 35 */ "Parameter DelayMin (= %e) must be\n"
             "greater than or equal to 0\n"
             "(DelayMin >= 0: minimum time increment in delay buffers).\n",
    /* 36 */ "Grid = 2 and no communication time grid vector tgrid\n"
             "is provided. Grid is changed to 3 (automatic mode).\n",
    /* 37 */ "Time instants of communication time grid vector tCom\n"
             "are not strict monotonically increasing\n"
             "(tCom( %d ) = %e,\n"
             " tCom( %d ) = %e).\n",
    /* 38 */ "Final time tEnd (=%e) must be greater than or\n"
             "equal to initial time t0 (=%e).\n",
    /* 39 */ "Wrong error text (number 39)\n",
    /* 40 */ "Parameters dT (communication grid-size) and nCom (number of\n"
             "communication intervals) are both zero. This is not allowed.\n"
             "Integration will be terminated. Modify dT or nCom to prevent this\n"
             "message.\n",
    /* 41 */ "The next discontinuous point of the input signals (= %e)\n"
             "is located before the current time instant (= %e).\n"
             "This is probably a programming error.\n",
    /* 42 */ "In TRblock-subroutine blockS dimension of the state vector\n"
             "modified to NX = DIMNEW(1) = %d. However, in TR-block subroutine\n"
             "blockB, the maximum number of state variables was defined to be\n"
             "NXMAX = DIM(1) = %d. Integration will be terminated.\n"
             "Modify blockS or blockB subroutine to prevent this message.\n",
    /* 43 */ "In TRblock-subroutine blockS dimension of the vector of\n"
             "indicator signals modified to NZ = DIMNEW(2) = %d.\n"
             "However, in TR-block subroutine blockB, the maximum number of\n"
             "indicator signals was defined to be NZMAX = DIM(4) = %d.\n"
             "Integration will be terminated. Modify blockS or blockB subroutine\n"
             "to prevent this message.\n",
    /* 44 */ "TRblock-subroutine blockS, argument HCROSS (%d) was\n"
             "set to %d. However, HCROSS(i) must be -1, 0 or 1.\n"
             "Integration will be terminated.\n",
    /* 45 */ "Integration will be terminated, since actual number of\n"
             "indicator signals NZ = %d is not zero and the choosen\n"
             "integration method %s cannot handle state events.\n"
             "Use one of the integration methods with root finder\n"
             "(e.g. lsodar (=4) or dassl (=8)).\n",
    /* 46 */ "Error in subroutine aatrbs. Should never occur.\n"
             "Variable ACTION (= %d) is wrong.\n",
    /* 47 */ "At current time instant T = %e more than\n"
             "fMax = %d evaluations of the right hand side\n"
             "(Actual number of function evaluations: %d,\n"
             " Defined maximum number of function\n"
             " evaluations                          : %d).\n",
    /* 48 */ "At time T = %e in current integration interval\n"
             "T_interval = %e ... %e\n"
             "a large amount of work has been expended\n"
             "(about 500 steps) in the integrator. Probably the communciation\n"
             "interval is too large or the system is stiff.\n",
    /* 49 */ "At current time T = %e\n"
             "the error tolerances are too stringent. The tolerances were\n"
             "increased to appropriate values.\n"
             "(e.g. %s (%d) = %e).\n",
    /* 50 */ "At current time T = %e the local error test cannot be satisfied\n"
             "either because a solution is infinite (i.e. unstable system), or \n"
             "because a component of TolAbs is zero and the computed solution is\n"
             "zero too. Integration is terminated.\n",
    /* 51 */ "At time T = %e, in current integration interval\n"
             "T_interval = %e ... %e\n"
             "a large amount of work has been expended (about 500 steps) in the\n"
             "integrator. Either the communication interval is too large or the\n"
             "problem is stiff. In the latter case use a stiff solver instead\n"
             "(e.g. lsodar (=4) or dassl (=8)).\n",
    /* 52 */ "At time T = %e and stepsize\n"
             "H = %e the code had repeated error test failures\n"
             "on the last attempted step. A singularity in the solution may be\n"
             "present. (For DAEs: Provide initial values of X and of XD which\n"
             "are consistent). Integration will be terminated.\n",
    /* 53 */ "At time T = %e and stepsize\n"
             "H = %e the corrector could not converge.\n"
             "Repeated convergence test failures occurred on the last attempted step\n"
             "in the code. An inaccurate or ill-conditioned Jacobian may be the\n"
             "problem. Integration will be terminated.\n",
    /* 54 */ "At time T = %e and stepsize\n"
             "H = %e the matrix of partial derivatives\n"
             "(= Jacobian) is singular. Some of the model equations may be redundant.\n"
             "The code cannot solve the problem as stated. It is possible that the\n"
             "redundant equations could be removed, and then the code could solve the\n"
             "problem. It is also possible that a solution to your problem either does\n"
             "not exist or is not unique. Integration will be terminated.\n",
    /* 55 */ "At time T = %e the code had multiple\n"
             "convergence test failures, preceeded by multiple error test failures,\n"
             "on the last attempted step. It is possible that your problem is\n"
             "ill-posed, and cannot be solved using this code. Or, there may be a\n"
             "discontinuity or singularity in the solution.\n"
             "Integration will be terminated.\n",
    /* 56 */ "At time T = %e and stepsize\n"
             "H = %e the corrector could not\n"
             "converge because IRES was equal to minus one.\n"
             "Integration will be terminated.\n",
    /* 57 */ "At time T = %e and stepsize\n"
             "H = %e the corrector could not\n"
             "converge because IRES was equal to minus two.\n"
             "Integration will be terminated.\n",
    /* 58 */ "At time T = %e and stepsize\n"
             "H = %e the DAE-solver failed to\n"
             "compute the initial derivative of the state vector XD. This could\n"
             "happen because the initial approximation to XD was not very good,\n"
             "or if a XD consistent with the initial X does not exist. The problem\n"
             "could also be caused by an inaccurate or singular iteration matrix.\n"
             "Integration will be terminated.\n",
    /* 59 */ "At time T = %e and stepsize\n"
             "H = %e the code had repeated error test failures\n"
             "on the last attempted step. A singularity in the solution may be\n"
             "present. (For DAEs: Provide initial values of X and of XD which\n"
             "are consistent). Integration will be terminated.\n",
    /* 60 */ "Input parameter %s (= %d) must be 0 or 1.\n",
    /* 61 */ "The next discontinuous point of the input signals (= %e)\n"
             "is located before the current time instant (= %e).\n"
             "This is probably a programming error.\n",
    /* 62 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "Argument INFO (=%d) has to be 0, 1 or 2.\n",
    /* 63 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "Dimension of the state vector modified to NX = DIMNEW(1) = %d.\n"
             "However, in TR-block subroutine blockB, the maximum number of state\n"
             "variables was defined to be NXMAX = DIM(1) = %d.\n"
             "Integration will be terminated. Modify blockV or blockB subroutine\n"
             "to prevent this message.\n",
    /* 64 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "Dimension of the state vector changed from NX = %d to\n"
             "NX = DIMNEW(1) = %d. However, INFO parameter is set to zero\n"
             "(= do not restart integration). Integration will be terminated.\n"
             "Set INFO=1 in subroutine blockV to prevent this message.\n",
    /* 65 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "Dimension of the vector of indicator signals modified to\n"
             "NZ = DIMNEW(2) = %d. However, in TR-block subroutine blockB,\n"
             "the maximum number of indicator signals was defined to be\n"
             "NZMAX = DIM(4) = %d. Integration will be terminated.\n"
             "Modify blockV or blockB subroutine to prevent this message.\n",
    /* 66 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "Dimension of the vector of indicator functions changed from\n"
             "NZ = %d to NZ = DIMNEW(2) = %d. However, INFO parameter\n"
             "is set to zero (= do not restart integration). Integration will be\n"
             "terminated. Set INFO=1 in subroutine blockV to prevent this message.\n",
    /* 67 */ "Error in TRblock subroutine blockV at time T = %e.\n"
             "A new time event was defined (TEVENT(1) = %e) although the\n"
             "last defined time event (TEVENT(1) = %e) has not been reached\n"
             "yet. Integration will be terminated.\n",
    /* 68 */ "Warning in TRblock subroutine blockV at time T = %e.\n"
             "Argument IPRIOR (= %d) has to be in the range\n"
             "0 < IPRIOR <= 100. Integration continues with IPRIOR = 50.\n",
    /* 69 */ "EvU (= %d) must be 0 or 1.\n"
             "(EvU = 0: Discontinuities of input functions never induce time events.\n"
             "     = 1: Discontinuities of input functions induce time events\n"
             "          according to EvUord)\n",
    /* 70 */ "When using integration method rkfix, an automatic communication\n"
             "time grid (grid=3) is not possible.\n",
    /* 71 */ "Grid = 2 and no communication time grid vector tgrid\n"
             "is provided. Grid is changed to 1 (equidistant mode).\n",
    /* 72 */ "Grid = 4, but no stepsize was set in the model.\n"
             "Grid is changed to 1 (equidistant mode).\n",
    /* 73 */ "Parameter \"fexcep\" (= %d) must be 0 or 1. fexcep=1 assumed.\n"
             "(0/1 floating exception crashes/stops tarvrun).\n",
    /* 74 */ "Parameter \"shared\" (= %d) must be 0, 1 or 2. shared=0 assumed.\n"
             "(type of process communication, if grid = 5\n"
             " = 0: no communication (single process, no hardware clock)\n"
             " = 1: no communication (single process, hardware clock)\n"
             " = 2: shared memory (multiple processes, hardware clock)).\n",
    /* 75 */ "Parameter \"tscale\" (= %e) must be > 0.\n"
             "(tscale = simulation-clock/hardware-clock, if grid=5\n"
             "        > 1: simulation is too slow; scale hardware-clock\n"
             "        = 1: simulation-time = real-time (hardware-clock)\n"
             "        < 1: hardware-clock is too slow; scale simulation).\n",
    /* 76 */ "Programming error in aatrfi: nwiter (=%ld) > niter (%ld).\n",
    /* 77 */ "Integration method %s is not allowed, since for an\n"
             "inline DAE-model only IDASSL is allowed.\n",
    /* 78 */ "IDASSL is only allowed for an inline DAE model\n",
    /* 79 */ "Inline integration can only be combined with Euler.\n",
};

// Reached through trerru_ with codes 1000 higher than the index, so code 1011 prints entry 11.
// Entries 38 to 41 take two texts each, so the caller's string block has to hold both, either in
// fields of one width or as terminated strings. If the declared count were larger than the list,
// the remaining pointers would be null, and the formatter prints a null template as an empty text.
const char* const BlockErrorTexts[blockErrorTextCount] = {
    /*  0 */ "No error text available (wrong error number %d).\n",
    /*  1 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Argument INFO(1) (= %d) has to be\n"
             "in the range 0 <= INFO(1) <= 3.\n",
    /*  2 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Argument INFO(2) (= %d) has to be 0 or 1.\n",
    /*  3 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Argument SIG(%d) = %d.\n"
             "Must be greater than or equal to zero.\n",
    /*  4 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Argument DIM(%d) = %d.\n"
             "Must be greater than or equal to zero.\n",
    /*  5 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d),\n"
             "DIM(13) (=%d) and DIM(14) (=%d) are not compatible\n"
             "to each other\n"
             "(if DIM(14) > 0, DIM(12)+DIM(13)+DIM(14) = DIM(1) required).\n",
    /*  6 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d),\n"
             "DIM(13) (=%d) and DIM(15) (=%d) are not compatible\n"
             "to each other\n"
             "(if DIM(15) > 0, DIM(12)+DIM(13)+DIM(15) = DIM(1) required).\n",
    /*  7 */ "Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d)\n"
             "and DIM(13) (=%d) are not compatible to each other\n"
             "(if DIM(14)=0 and DIM(15)=0, DIM(12)+DIM(13) = DIM(1) required).\n",
    /*  8 */ " Error in TRblock %s, when calling subroutine blockB\n"
             "with iopt=2: Argument INFO(3) (= %d) has to be 0 or 1.\n",
    /*  9 */ "Vector SUBNAM too short to hold all subroutine names of a TRblock.\n"
             "(dim(SUBNAM) = %d; required dimensions = %d).\n",
    /* 10 */ "Error should never occur:\n"
             "Block identifier IDBLO (= %d) is not in the range\n"
             "1 <= IDBLO <= %d.\n",
    /* 11 */ "TRblock %s is not defined.\n",
    /* 12 */ "No error text available (wrong error number 12).\n",
    /* 13 */ "No error text available (wrong error number 13).\n",
    /* 14 */ "No error text available (wrong error number 14).\n",
    /* 15 */ "Warning in TRblock utility subroutine BLO3DD:\n"
             "Argument TYPE (=%d) out of range.\n"
             "1 <= TYPE <= %d required. Call of BLO3DD is ignored.\n",
    /* 16 */ "Warning in TRblock utility subroutine BLO3DD:\n"
             "Argument DVAL (=%e) must be greater than 0.0D0\n"
             "for TYPE = %d. Call of BLO3DD is ignored.\n",
    /* 17 */ "Warning in TRblock utility subroutine BLO3DE:\n"
             "BLO3DE has to be called in blockB subroutine, if IOPT=3.\n"
             "Call of BLO3DE is ignored.\n",
    /* 18 */ "Warning in TRblock utility subroutine BLO3DE:\n"
             "Length of x-scaling vector (=%d) is wrong.\n"
             "Has to be %d. Call of BLO3DE is ignored.\n",
    /* 19 */ "Warning in TRblock utility subroutine BLO3DE:\n"
             "Argument TYPE (=%d) must be 1.\n"
             "Call of BLO3DE is ignored.\n",
    /* 20 */ "No error text available (wrong error number 20).\n",
    /* 21 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "Argument TYPE (=%d) has to be in the range\n"
             "1 <= TYPE <= 6 (other argument IVAL=%d).\n"
             "Call of BLO3DI is ignored.\n",
    /* 22 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) > 0 required.\n"
             "Call of BLO3DI is ignored.\n",
    /* 23 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) >= 0 required.\n"
             "Call of BLO3DI is ignored.\n",
    /* 24 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) has to be 0 or 1.\n"
             "Call of BLO3DI is ignored.\n",
    /* 25 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) has to be 1, 2 or 3.\n"
             "Call of BLO3DI is ignored.\n",
    /* 26 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) has to be 2 or 3.\n"
             "Call of BLO3DI is ignored.\n",
    /* 27 */ "Warning in TRblock utility subroutine BLO3DI:\n"
             "(TYPE = %d) Argument IVAL (=%d) has to be >= 0.\n"
             "Call of BLO3DI is ignored.\n",
    /* 28 */ "No error text available (wrong error number 28).\n",
    /* 29 */ "No error text available (wrong error number 29).\n",
    /* 30 */ "No error text available (wrong error number 30).\n",
    /* 31 */ "Warning in TRblock utility subroutine BLO3UX:\n"
             "Argument GU (=%d) has to be 0, 1 or 2. GU = 1 assumed.\n",
    /* 32 */ "Warning in TRblock utility subroutine BLO3UX:\n"
             "Argument GXD (=%d) has to be 0 or 1. GXD = 1 assumed.\n",
    /* 33 */ "Warning in TRblock utility subroutine BLO3UX:\n"
             "Argument KXD (=%d) has to be 0 or 1. KXD = 1 assumed.\n",
    /* 34 */ "Warning in TRblock utility subroutine BLO3SID:\n"
             "Input argument TYPE (=%d) has to be 0, 1, 2, 3 or 4.\n"
             "Output arguments are set according to: DVAL=0.0D0, IERR=1.\n",
    /* 35 */ "Warning in TRblock utility subroutine BLO3SII:\n"
             "Input argument TYPE (=%d) has to be 1, 2 or 3.\n"
             "Output arguments are set according to: IVAL=0, IERR=1.\n",
    /* 36 */ "Warning in TRblock utility subroutine BLO3MD:\n"
             "Subroutine called at wrong place\n"
             "(number of already defined parameters: %d\n"
             " maximum number of parameters        : %d\n"
             " Type of parameter (must be 3)       : %d )\n"
             "Call of BLO3MD is ignored.\n",
    /* 37 */ "Warning in TRblock utility subroutine BLO3MI:\n"
             "Subroutine called at wrong place\n"
             "(number of already defined parameters: %d\n"
             " maximum number of parameters        : %d\n"
             " Type of parameter (must be 1)       : %d )\n"
             "Call of BLO3MI is ignored.\n",
    /* 38 */ "Error in TRblock utility subroutine BLO3Rx:\n"
             "Argument NDIM (= %d) of %s parameter %s is wrong.\n"
             "Must be in the range 1 <= NDIM <= 6.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 39 */ "Error in TRblock utility subroutine BLO3Rx:\n"
             "Argument DIM(%d) = %d of %s parameter %s is wrong.\n"
             "Must be greater than zero.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 40 */ "Error in TRblock utility subroutine BLO3Px/BLO3Rx:\n"
             "Definition of %s parameter %s is rejected, since all\n"
             "required %d parameters are already defined.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 41 */ "Error in TRblock utility subroutine BLO3Rx:\n"
             "Definition of %s parameter %s with its\n"
             "%d array elements is rejected, since more\n"
             "parameter elements defined as required\n"
             "(number of already defined parameter elements: %d,\n"
             " maximum number of parameter elements        : %d).\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 42 */ "Error in TRblock, after subroutine blockB has been called\n"
             "with iopt=2: Not enough parameters defined\n"
             "(number of defined parameters          : %d,\n"
             " number of required parameters (SIG(6)): %d)\n",
    /* 43 */ "Error in TRblock, after subroutine blockB has been called\n"
             "with iopt=2: Not enough parameter elements defined\n"
             "(number of defined parameter elements : %d,\n"
             " number of required parameter elements: %d)\n",
    /* 44 */ "No error text available (wrong error number 44).\n",
    /* 45 */ "Error in TRblock utility subroutine BLO3Tx:\n"
             "Argument NDIM (= %d) of %s-signal %s is wrong.\n"
             "Must be in the range 1 <= NDIM <= 6.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 46 */ "Error in TRblock utility subroutine BLO3Tx:\n"
             "Argument DIM(%d) = %d of %s-signal %s is wrong.\n"
             "Must be greater than zero.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 47 */ "Error in TRblock utility subroutine BLO3Sx/BLO3Tx:\n"
             "Definition of %s-signal %s is rejected, since all\n"
             "required %d signals are already defined.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 48 */ "Error in TRblock utility subroutine BLO3Sx:\n"
             "Definition of signal \"%s\" is rejected since for this signal\n"
             "category already %d elements defined, which is the maximum.\n"
             "You have to modify your blockB subroutine correspondingly.\n",
    /* 49 */ "No error text available (wrong error number 49).\n",
    /* 50 */ "No error text available (wrong error number 50).\n",
    /* 51 */ "Error in TRblock, after subroutine blockB has been called\n"
             "with iopt=2: Not enough %s-signals defined\n"
             "(number of defined signals : %d,\n"
             " number of required signals: %d)\n",
    /* 52 */ "Error in TRblock, after subroutine blockB has been called\n"
             "with iopt=2: Not enough %s-signal elements defined\n"
             "(number of defined signal elements : %d,\n"
             " number of required signal elements: %d)\n",
    /* 53 */ "Error in TRblock auxiliary subroutine BLOLUB:\n"
             "No more logical unit numbers available\n"
             "(maximum number of unit numbers: %d).\n",
};

// Codes 1 to 5 are the ones the storage reporters below choose; of these only entry 1 takes
// values, an int and a text. Entry 7 adds nothing but a newline to the caller's text. A percent
// sign in that text is copied into the message as it stands, since the formatter looks for
// placeholders only in the template.
const char* const StorageErrorTexts[storageErrorTextCount] = {
    /*  0 */ "No error text available (wrong error number %d).\n",
    /*  1 */ "Error in storage management (%d in %s).\n",
    /*  2 */ "Not enough character work space\n",
    /*  3 */ "Error in storage management: returned character\n"
             "address is out of range.\n",
    /*  4 */ "Error in storage management: illegal memory location.\n",
    /*  5 */ "Work space not large enough. Storage exceeded.\n",
    /*  6 */ "\n",
    /*  7 */ "%s\n",
};

namespace {

// Counts the terminator, so a filled text has at most 1999 characters. The longest template in the
// tables, the method list in control entry 10, needs about 1170. A new template or a string
// argument that goes beyond the limit is shown whole only if this number is raised.
constexpr int filledTextSize = 2000;

// Bounded appender into the filled-text buffer; excess text is dropped.
struct TextBuffer {
  char text[filledTextSize];
  size_t used = 0;
  void add(const char* s, size_t n) {
    // The last byte is held back for the terminator, so used never exceeds sizeof text - 1. The
    // unsigned subtraction relies on that: if used passed the limit, room would wrap to a huge
    // number and the copy would run past the buffer. With used at 1990 the room is 9, so a text of
    // 20 characters is cut to its first 9, and later calls add nothing.
    size_t room = sizeof text - 1 - used;
    if (n > room) n = room;
    memcpy(text + used, s, n);
    used += n;
  }
  void add(const char* s) { add(s, strlen(s)); }
};

// Prints entry `code` of a table, or entry 0 with the code itself.
void printTableEntry(const char* const* table, int count, int level, int code,
                     int printedCode, const double* reals, const int* ints,
                     const char* strings, int stringWidth) {
  // Entry 0 cannot be chosen as an ordinary text: code 0, a negative code and one past the table's
  // end all go to the other branch. This test is the only guard on the index, so the count passed
  // has to be that of the same table.
  if (code >= 1 && code < count) {
    formatErrorText(level, "", table[code], reals, ints, strings, stringWidth);
  } else {
    // Entry 0 has one %d, filled from this local copy. The caller's arrays are not passed on,
    // since they were laid out for another text and their first int would appear in place of the
    // wrong number. code and printedCode differ for block errors: 11 sent without its offset of
    // 1000 is looked up as -989 and reported as 11.
    int value = printedCode;
    formatErrorText(level, "", table[0], nullptr, &value, nullptr, 0);
  }
}

}  // namespace

// Fills the template in one pass with three cursors, one each for ints, reals and strings. Values
// are therefore matched by type and not by overall position: control entry 49 takes reals[0], the
// first string, ints[0] and reals[1] in that order. No array length is passed, so every non-null
// array has to hold at least as many values as the template has placeholders of its type. The
// unnamed parameter is ignored.
void formatErrorText(int level, const char*, const char* templateText, const double* reals,
                     const int* ints, const char* strings, int stringWidth) {
  TextBuffer out;
  int nextInt = 0, nextReal = 0;
  const char* nextString = strings;
  // Wide enough for either conversion: a 64-bit long takes at most 20 characters with its sign,
  // and %e with six decimals takes 14 in a case such as -1.797693e+308. snprintf would cut a
  // longer result and not overrun.
  char number[64];
  // A null template is read as an empty one, so the call still reaches printMessage, with an empty
  // text. Each branch of the loop leaves p on the last character it used, and the loop's own step
  // goes on to the next.
  for (const char* p = templateText ? templateText : ""; *p; ++p) {
    if (*p != '%') {
      out.add(p, 1);
      continue;
    }
    // p[1] can be read because *p is a percent sign and not the terminator; at worst p[1] is the
    // terminator, which has its own branch below. Apart from the l form, this one character
    // selects the conversion, so flags, widths and precisions are not understood: "%.3e" is copied
    // to the output unchanged and consumes no value.
    char kind = p[1];
    // "%ld" and "%li" in a template take the next int like "%d".
    if (kind == 'l' && (p[2] == 'd' || p[2] == 'i')) {
      // Steps over the l so that the step in the %d branch lands on the final letter. For "%ld",
      // as in control entry 76, p goes from % to l here, to d in the branch, and past it in the
      // loop. Without this step the d would be printed as text after the number.
      ++p;
      kind = 'd';
    }
    if (kind == 'd') {
      // The array holds ints even where the template says %ld; the value is widened only for
      // printing, so callers must not pass longs. A null array prints 0 for each placeholder.
      long value = ints ? static_cast<long>(ints[nextInt]) : 0L;
      ++nextInt;
      snprintf(number, sizeof number, "%ld", value);
      out.add(number);
      ++p;
    } else if (kind == 'e') {
      // Reals have their own cursor, so the ints taken so far do not matter. In control entry 5,
      // tEnd comes from reals[0] and t0 from reals[1]. A null array prints 0.000000e+00.
      double value = reals ? reals[nextReal] : 0.0;
      ++nextReal;
      snprintf(number, sizeof number, "%e", value);
      out.add(number);
      ++p;
    } else if (kind == 's') {
      if (nextString) {
        // A positive width means fields of equal length packed one after another, which need no
        // terminator; 0 or less means terminated strings packed one after another. The two layouts
        // cannot be mixed in one call. With no strings at all, the test above makes the
        // placeholder vanish from the text.
        if (stringWidth > 0) {
          // strnlen stops at a terminator or at the field's end, whichever comes first. The loop
          // then trims trailing blanks but keeps one character, so a field of blanks prints as one
          // blank. With width 8 the block "dassl   lsodar  " gives dassl for the first %s and
          // lsodar for the second.
          size_t n = strnlen(nextString, static_cast<size_t>(stringWidth));
          while (n > 1 && nextString[n - 1] == ' ') --n;
          out.add(nextString, n);
          // Moves by the full width and not by the trimmed length n, because the next field starts
          // at a fixed distance: after dassl in a field of 8 the cursor moves by 8, not by 5.
          nextString += stringWidth;
        } else {
          size_t n = strlen(nextString);
          out.add(nextString, n);
          // The extra 1 steps over the terminator to the next string, so "dassl" moves the cursor
          // by 6. Nothing marks the end of the list: a template with two %s needs two strings
          // stored back to back, and with only one the second %s would read beyond it.
          nextString += n + 1;
        }
      }
      ++p;
    } else if (kind == '\0') {
      // The template ends in a lone percent sign, which is kept. p must not be advanced here: the
      // loop's step already brings it to the terminator, and one more would carry the scan past
      // the end of the template.
      out.add("%", 1);
    } else {
      // An unknown placeholder is copied with both its characters and takes no value. This differs
      // from printf for "%%", which comes out as two percent signs; a template that wants one sign
      // before a blank simply has "% ".
      out.add(p, 2);
      ++p;
    }
  }
  // The buffer is terminated only here, after the last append, and must not be read as a string
  // before that. used is at most 1999, so this write stays inside the array. The whole message
  // then goes out in one printMessage call.
  out.text[out.used] = '\0';
  printMessage(level, out.text);
}

// Chooses the level itself: codes 34, 36 and 50 are printed as warnings, the rest as errors. That
// includes unknown codes and a null code, which counts as 0 and prints the fallback text. The
// result is a fixed 1, whereas the trerr functions return 0, so it says nothing about whether the
// code was known.
int rpderr_(const int* code, const double* reals, const int* ints) {
  int c = code ? *code : 0;
  int level = (c == 34 || c == 36 || c == 50) ? messageWarning : messageError;
  // The integrator texts contain no %s, so the one-blank string and its width of 1 are not read.
  // If a text with one %s is added to that table, a single blank is what it will show.
  printTableEntry(IntegratorErrorTexts, integratorErrorTextCount, level, c, c, reals, ints,
                  " ", 1);
  return 1;
}

// Prints a control text at the level the caller gives; a null level counts as an error and a null
// code as 0. Code 10 with ints[0] = 20 prints the list of allowed methods, headed by "Integration
// method 20 is not defined." The 0 returned is fixed and carries no result.
int trerrs_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth) {
  int c = code ? *code : 0;
  printTableEntry(ControlErrorTexts, controlErrorTextCount, level ? *level : messageError, c, c,
                  reals, ints, strings, stringWidth);
  return 0;
}

// Level and code may be null as in trerrs_. What the first string has to be depends on the entry:
// for entries 1 to 8 it is the name of the block, while entry 51 has the kind of signal there.
int trerru_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth) {
  int c = code ? *code : 0;
  // The block texts are numbered from 1000, so the offset is taken off for the lookup while the
  // full code goes along for the fallback text. Code 1053 reads entry 53; code 1000 gives 0 and is
  // reported as wrong error number 1000.
  printTableEntry(BlockErrorTexts, blockErrorTextCount, level ? *level : messageError, c - 1000,
                  c, reals, ints, strings, stringWidth);
  return 0;
}

// Storage codes are the table index itself, without the offset of the block texts. A caller using
// entry 1 has to supply one int and one string; with null arrays it would print 0 and no name.
int trerrr_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth) {
  int c = code ? *code : 0;
  printTableEntry(StorageErrorTexts, storageErrorTextCount, level ? *level : messageError, c, c,
                  reals, ints, strings, stringWidth);
  return 0;
}

// Does not go through the tables. The message is built by setLastErrorText from the caller's own
// text, and the code is kept in the current simulator state, where the next call overwrites it. A
// null code is recorded as 0, and a null text becomes blanks. The return value is 1 whatever the
// arguments.
int RPERRT(const int* code, const char* text, int width) {
  int c = code ? *code : 0;
  // Negative values mean something else to printf: a negative width asks for left alignment in its
  // absolute size, and a negative precision is taken as none, so the text would be read up to its
  // terminator. With 0, nothing of the text is shown.
  if (width < 0) width = 0;
  // width is passed twice, as minimum and as maximum, so the text fills exactly that many
  // characters: with 5, "ab" is padded by three blanks and "abcdefg" is cut to "abcde". The
  // maximum also limits the reading, so a text of full width needs no terminator. The cast matches
  // the %ld of the format.
  setLastErrorText("\nRPERRT ERROR %ld: %-*.*s\n", static_cast<long>(c), width, width,
                   text ? text : "");
  currentState().lastOptimiserErrorCode = c;
  return 1;
}

// Adapter onto trerru_ for callers with a longer argument list: it picks out code, level, ints,
// reals, strings and the string width and ignores the unnamed parameters. Ints come before reals
// in this list but after them in trerru_, so the call below swaps the two.
void reportBlockError(const int* code, const char*, const int* level, const int* ints,
                      const void*, const double* reals, const char* strings, const void*,
                      const void*, const void*, const void*, const void*, const void*,
                      int stringWidth) {
  // The level is handed on one higher than it arrives, so 1 becomes 2, and a null level counts as
  // 1. No upper bound is applied. The sum sits in a variable because trerru_ takes its level by
  // address.
  int raised = (level ? *level : 1) + 1;
  trerru_(&raised, code, reals, ints, strings, stringWidth);
}

void reportBlockErrorArgs(const int* code, const char*, const int* level, ...) {
  // The same shift as in reportBlockError, so both give a message the same level for the same
  // argument. Four report functions add this 1, two for block and two for control texts, and a
  // change to it has to be made in all of them.
  int raised = (level ? *level : 1) + 1;
  trerru_(&raised, code, nullptr, nullptr, nullptr, 0);
}

// The control counterpart of reportBlockError, with two differences to watch. Five ignored
// pointers stand between strings and the width where the block version has six, so the two
// signatures cannot be exchanged. The code reaches its table without an offset: 11 here means
// control entry 11.
void reportControlError(const int* code, const char*, const int* level, const int* ints,
                        const void*, const double* reals, const char* strings, const void*,
                        const void*, const void*, const void*, const void*, int stringWidth) {
  // Because the address of raised is never null, the messageError default inside trerrs_ does not
  // apply on this path; a null level ends up as 2.
  int raised = (level ? *level : 1) + 1;
  trerrs_(&raised, code, reals, ints, strings, stringWidth);
}

void reportControlErrorArgs(const int* code, const char*, const int* level, ...) {
  int raised = (level ? *level : 1) + 1;
  trerrs_(&raised, code, nullptr, nullptr, nullptr, 0);
}

// Prints storage entry 1 with a number and a name: value 7 and text "work" give "Error in storage
// management (7 in work)." The text may lack a terminator, so it is first copied to a local field,
// cut to 255 characters. The copied length then goes to trerrr_ as the field width, which selects
// the formatter's fixed-width branch, where trailing blanks are trimmed.
void reportStorageError(const int* value, const char* text, int length) {
  int level = messageError, code = 1;
  int v = value ? *value : 0;
  // The text is a declared-length text: pass it as one field of that width.
  char field[256];
  // The order of these steps matters. A negative length becomes 0 before the cast to size_t could
  // turn it into a huge bound, then the cap keeps one byte of the field for the terminator, and
  // only then is the text scanned. A length of 300 thus reads no more than 255 characters, and a
  // null text gives 0 without being read.
  int n = length < 0 ? 0 : length;
  if (n > static_cast<int>(sizeof field) - 1) n = static_cast<int>(sizeof field) - 1;
  n = text ? static_cast<int>(strnlen(text, static_cast<size_t>(n))) : 0;
  // Skipped for n = 0, where text may be null: memcpy requires valid pointers even for a size of
  // 0.
  if (n > 0) memcpy(field, text, static_cast<size_t>(n));
  // An empty or null text becomes one blank, and n becomes 1. A width of 0 would switch the
  // formatter to its terminated-string layout, so this keeps the width passed below positive.
  // Trimming leaves at least one character, so the blank is printed.
  if (n == 0) field[n++] = ' ';
  field[n] = '\0';
  trerrr_(&level, &code, nullptr, &v, field, n);
}

// Picks the entry from the start of the text: one beginning with NOT, in capitals, gives entry 2,
// lack of character work space; any other text, and null, gives entry 3, an address out of range.
// The text itself is not printed, so rewording it at the caller can change which message appears.
void reportCharStorageError(const char* text) {
  int level = messageError;
  int code = (text && strncmp(text, "NOT", 3) == 0) ? 2 : 3;
  trerrr_(&level, &code, nullptr, nullptr, nullptr, 0);
}

// Works like reportCharStorageError, with entry 4 for an illegal memory location and entry 5,
// exceeded work space, for anything else including null. Neither entry has a placeholder, so
// trerrr_ can be given null for all three arrays.
void reportMemoryStorageError(const char* text) {
  int level = messageError;
  // The 13 is the length of the prefix, five asterisks, a blank and ILLEGAL, and has to follow any
  // change to it. A larger number would compare the terminator too and accept only that exact
  // text, with nothing after it.
  int code = (text && strncmp(text, "***** ILLEGAL", 13) == 0) ? 4 : 5;
  trerrr_(&level, &code, nullptr, nullptr, nullptr, 0);
}

// Writes the number left-aligned and padded with blanks, so the field needs width + 1 characters,
// the last for the terminator. With width 6, 42 becomes "42" and four blanks. A number longer than
// width is cut at the right: 12345 in width 3 reads 123, so the width must suit the largest value.
// Width 0 leaves just the terminator, and a null value is written as 0.
void formatIntegerField(const int* value, char* field, int width) {
  if (!field || width < 0) return;
  snprintf(field, static_cast<size_t>(width) + 1, "%-*ld", width,
           static_cast<long>(value ? *value : 0));
}

// Writes the value in %e form, left-aligned in width characters plus a terminator; a null
// precision means 6 decimals and a null value 0.0. With width 12 and precision 2, 1250.0 becomes
// "1.25e+03" and four blanks. In width 6 it reads "1.25e+", without its exponent digits, so the
// width has to be at least precision + 7 to hold sign, first digit, point and a four-character
// exponent; a three-digit exponent takes one more.
void formatRealField(const double* value, const void*, const int* precision, char* field,
                     int width) {
  // A null field or a negative width ends the call with nothing written, so the caller's field
  // keeps its old contents.
  if (!field || width < 0) return;
  snprintf(field, static_cast<size_t>(width) + 1, "%-*.*e", width, precision ? *precision : 6,
           value ? *value : 0.0);
}
