// The walls' and surfaces' blocks of the derivative level on fixtures with chosen inputs:
// the scalar equation blocks (worked members of links 59 and 104, their division and
// singular reports), the surface systems (residual figures, Jacobian against a central
// difference, roots against scipy's brentq, a failing solver), the stratification weights,
// the convection elements and the wall derivatives (a zero capacity mid-link).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/scalar_equation_blocks.h"
#include "model/builtin/stratification_weights.h"
#include "model/builtin/surface_systems.h"
#include "model/builtin/wall_algebra_links.h"
#include "model/builtin/wall_derivatives.h"
#include "model/builtin/table_checks.h"
#include "model/builtin/variable_names.h"
#include "model/interface/nonlinear_system_block.h"
#include "solvers/nonlinear_solve.h"

namespace {

// |a - b| within tol times the largest of the terms given.
void expectBalanced(double a, double b, std::initializer_list<double> terms, double tol = 1e-12) {
  // Starting from zero means that terms which are all zero leave no tolerance, so a and b must
  // then be equal. std::fmax passes over a NaN term, but a NaN in a or b still fails the
  // comparison below.
  double largest = 0;
  for (double t : terms) largest = std::fmax(largest, std::fabs(t));
  // The scale comes from the terms and not from a and b, because the balances subtract nearly
  // equal products. With Tl * d = 340 * 2.75 = 935 as the largest term, the default tolerance
  // allows a difference of 9.35e-10.
  EXPECT_LE(std::fabs(a - b), tol * largest) << a << " vs " << b;
}

// Fixture for tests that write inputs straight into W, X and DP, run a single link and read back
// what it stored. SurfaceSystems derives from it and so shares its set-up and its restoring of the
// solver.
class WallAlgebra : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    freshNonlinearSystems();
  }
  void TearDown() override {
    // ModelFunctions outlives a test, and SolverFailureEndsTheLinkWithoutHandOver replaces its
    // solver. Putting the real one back here keeps that replacement out of whichever test runs
    // next, even when an assertion has ended the test early.
    ModelFunctions = ModelFunctionTable{solveNonlinearEquations};
    BuiltinCall::TearDown();
  }
  // Folds two outcomes into one number: the link's own result when the guarded call returns 0,
  // otherwise the negated error code. An expected -1 therefore means a model error with code 1.
  int runLink(int link) {
    ChainPass p = pass(link);
    int result = statementsDone;
    const int code = guarded([&] { result = runWallAlgebraLink(p); });
    return code != 0 ? -code : result;
  }
  // Link 59's inputs: flue wall 15 at 340 K over water at 330 K.
  void setFlueFilm15(double d) {
    // The conductance d is the divisor in link 59's equation, so passing zero provokes the
    // division report, while the other four inputs stay at regular values.
    W[slot::tan_flueWall_k_opa_lay_1_UAnSta2[15]] = d;
    W[slot::tan_heaFluWat_k_A[15]] = 0.0314;
    W[slot::tan_heaFluWat_k_u[15]] = 29.6;
    X[slot::tan_flueWall_k_opa_lay_1_T_1[15]] = 340.0;
    W[slot::T_sensor_T] = 330.0;
  }
};

TEST_F(WallAlgebra, TablesPassTheStartUpChecks) {
  EXPECT_EQ(checkWallAlgebraTables(), 0) << messages();
  EXPECT_EQ(builtinSelfCheck(), 0) << messages();
  // The longest texts the singular report is handed: 34, 129 and 79 characters.
  size_t name = 0, numerator = 0, denominator = 0;
  // Takes the maxima over the whole table, so a new member with a longer text changes one of the
  // three lengths expected below.
  for (int m = 0; m < scalarEquationCount; ++m) {
    const ScalarEquationMember& s = scalarEquationMembers()[m];
    name = std::max(name, std::strlen(s.name));
    numerator = std::max(numerator, std::strlen(s.numerator));
    denominator = std::max(denominator, std::strlen(s.denominator));
  }
  EXPECT_EQ(name, 34u);
  EXPECT_EQ(numerator, 129u);
  EXPECT_EQ(denominator, 79u);
  const ScalarEquationMember* m104 = scalarEquationOfLink(104);
  ASSERT_NE(m104, nullptr);
  EXPECT_STREQ(m104->numerator,
               "tan.tanJac[15].opa.lay[2].T[1]+tan.tanJac[15].opa.lay[1].T[1]*tan.tanJac[15]."
               "opa.lay[1].UAnSta2/tan.tanJac[15].opa.lay[2].UAnSta2");
  EXPECT_STREQ(m104->denominator,
               "1.0+tan.tanJac[15].opa.lay[1].UAnSta2/tan.tanJac[15].opa.lay[2].UAnSta2");
  // The entry is an index into ChainTemporaries: after link 104 has run, the next test finds the
  // reciprocal of the second layer's conductance at 2398.
  EXPECT_EQ(m104->entry, 2398);
  EXPECT_EQ(m104->slot, 24);
  // The base film reads its coefficient from the parameter (default 500).
  const ScalarEquationMember* base = scalarEquationOfLink(101);
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->coefficientIsParameter);
  EXPECT_EQ(DP[base->coefficient], 500.0);
  EXPECT_EQ(wElementNamed("tan.flueWall[7].opa_a.Q_flow"), -1);   // an alias, not a W row
}

TEST_F(WallAlgebra, FilmAndInterfaceMembersSolveTheirEquations) {
  // With these inputs A * u / d = 0.0314 * 29.6 / 2.75, about 0.338, so the film difference is 10
  // / 1.338, about 7.474 K.
  setFlueFilm15(2.75);
  Model.LastSolution[0] = 1e9;   // has no effect on a regular equation
  ASSERT_EQ(runLink(59), statementsDone) << messages();
  const double x = W[slot::tan_heaFluWat_k_dT[15]];
  const double d = 2.75, A = 0.0314, u = 29.6, Tl = 340.0, Tw = 330.0;
  // This comparison is exact, so it also fixes the order of operations: the reciprocal of d is
  // formed first, then multiplied by A and by u. An algebraically equal rearrangement could differ
  // in the last bit and fail.
  EXPECT_EQ(x, (Tl - Tw) / ((1.0 / d * A) * u + 1));
  // Puts the solution back into the undivided balance. Both sides come to about 6.947 here: (10 -
  // 7.474) * 2.75 on the wall side and 0.0314 * 29.6 * 7.474 on the water side.
  expectBalanced((Tl - Tw - x) * d, A * u * x, {Tl * d, Tw * d, x * d, A * u * x});
  expectBalanced(W[slot::tan_buoHeaTra_QDotFlu_k[15]], -A * u * x, {A * u * x});
  // The difference is recovered by subtracting two temperatures near 330, which loses digits, so
  // the temperatures themselves set the scale of the tolerance.
  expectBalanced(W[slot::tan_flueWall_k_opa_a_T[15]] - Tw, x, {W[slot::tan_flueWall_k_opa_a_T[15]], Tw});
  EXPECT_EQ(W[slot::tan_heaFluWat_k_q_flow[15]], u * x);
  // The link keeps the reciprocal of the conductance in this temporary, which the failure test
  // uses to tell how far the link got.
  EXPECT_EQ(Chain.ChainTemporaries[1994], 1.0 / d);

  // Link 104, jacket 15's layer interface.
  const double U1 = 3.5, U2 = 1.25, T1 = 335.0, T2 = 310.0;
  // Here U1 / U2 = 2.8, so the interface temperature is (310 + 335 * 2.8) / 3.8, about 328.42 K,
  // and both sides of the interface carry a flow of about 23.03.
  W[slot::tan_tanJac_k_opa_lay_1_UAnSta2[15]] = U1;
  W[slot::tan_tanJac_k_opa_lay_2_UAnSta2[15]] = U2;
  X[slot::tan_tanJac_k_opa_lay_1_T_1[15]] = T1;
  X[slot::tan_tanJac_k_opa_lay_2_T_1[15]] = T2;
  ASSERT_EQ(runLink(104), statementsDone) << messages();
  const double y = W[slot::tan_tanJac_k_opa_lay_1_port_b_T[15]];
  expectBalanced((T1 - y) * U1, (y - T2) * U2, {T1 * U1, y * U1, y * U2, T2 * U2});
  expectBalanced(W[slot::tan_tanJac_k_opa_Q_flow_2[15]], (T1 - y) * U1, {T1 * U1, y * U1});
  EXPECT_EQ(Chain.ChainTemporaries[2398], 1.0 / U2);
}

TEST_F(WallAlgebra, ZeroConductanceAndSingularEquationFailTheCall) {
  // The two zeros compare equal and both must be reported, but the message prints the divisor's
  // sign. The expected text is therefore chosen with std::signbit, as a comparison with 0 could
  // not tell them apart.
  for (double zero : {0.0, -0.0}) {
    SCOPED_TRACE(zero);
    captureMessages();
    setFlueFilm15(zero);
    // The 7 here and the 8 below are markers. Finding them unchanged after the call shows that the
    // division failed before the reciprocal or the unknown was stored.
    Chain.ChainTemporaries[1994] = 7.0;
    W[slot::tan_heaFluWat_k_dT[15]] = 8.0;
    EXPECT_EQ(runLink(59), -1);
    EXPECT_EQ(PendingErrorCode, 1);
    const std::string expected = std::string(
        "\nModel error - division by zero: (1.0) / (tan.flueWall[15].opa.lay[1].UAnSta2) = "
        "(1) / (") + (std::signbit(zero) ? "-0" : "0") + ")";
    EXPECT_NE(messages().find(expected), std::string::npos) << messages();
    EXPECT_EQ(Chain.ChainTemporaries[1994], 7.0);
    EXPECT_EQ(W[slot::tan_heaFluWat_k_dT[15]], 8.0);
  }
  // a = 0: A u / d = -1.
  captureMessages();
  setFlueFilm15(2.0);
  W[slot::tan_heaFluWat_k_u[15]] = -2.0;
  W[slot::tan_heaFluWat_k_A[15]] = 1.0;
  // A recognisable last solution: when the equation is singular, the unknown receives this value
  // and not a quotient, which the check for 4.5 below confirms.
  Model.LastSolution[0] = 4.5;
  W[slot::tan_flueWall_k_opa_a_T[15]] = 11.0;
  EXPECT_EQ(runLink(59), -1);
  EXPECT_NE(messages().find(
                "Error: Scalar system is always singular for tan.heaFluWat[15].dT = "
                "(tan.flueWall[15].opa.lay[1].T[1]-T_sensor.T)/(1.0+tan.heaFluWat[15].A*tan."
                "heaFluWat[15].u/tan.flueWall[15].opa.lay[1].UAnSta2) = 10/0"),
            std::string::npos)
      << messages();
  // These three checks place the failure within the link: the reciprocal 1 / 2.0 was already
  // stored and the unknown had taken the last solution, but the port temperature that follows from
  // it still holds its marker 11.
  EXPECT_EQ(W[slot::tan_heaFluWat_k_dT[15]], 4.5);
  EXPECT_EQ(W[slot::tan_flueWall_k_opa_a_T[15]], 11.0);
  EXPECT_EQ(Chain.ChainTemporaries[1994], 0.5);

  // Without bit 1 the report is one information line and returns; without bit 0 it names
  // an inconsistent system.
  captureMessages();
  EXPECT_EQ(guarded([] { reportSingularScalarSystem("x", "b", "a", 1.0, 0.0, 0); }), 0);
  EXPECT_NE(messages().find("Error: Singular inconsistent scalar system for x = (b)/(a) = 1/0"),
            std::string::npos) << messages();
  EXPECT_EQ(PendingErrorCode, 0);
}

// The surface member m's residual at T (the unknown's slot), with the flux it stores.
struct SurfaceFixture {
  // In the order the brace initialisers use: node temperature, conductance to the node, convection
  // area, radiation area, air temperature and radiant temperature. All are doubles, so swapped
  // values would compile without notice.
  double Tn, G, Ac, Ar, Ta, Tr;
};

// Adds access to a surface system through its binding, which gives the slots of its inputs and
// results. Tests call set() for the inputs and residual() for a trial temperature, and then read
// the stored flows or call jacobian().
class SurfaceSystems : public WallAlgebra {
 protected:
  const SurfaceSystemBinding& binding(int m) { return surfaceSystemBindings()[m]; }
  // The last two values go to slots shared by all surfaces, so setting up one member also changes
  // the air and radiant temperatures that the others see.
  void set(int m, const SurfaceFixture& s) {
    const SurfaceSystemBinding& b = binding(m);
    X[b.nodeTemperature] = s.Tn;
    W[b.conductance] = s.G;
    W[b.convectionArea] = s.Ac;
    W[b.radiationArea] = s.Ar;
    W[slot::TDryBul_k] = s.Ta;
    W[slot::TRadMea_k] = s.Tr;
  }
  // Writes T into the unknown's slot before evaluating, and the evaluation also stores the
  // temperature difference and the fluxes. Some tests call this only for those stored values and
  // ignore the result.
  double residual(int m, double T) {
    W[binding(m).temperature] = T;
    double f = 0;
    EXPECT_EQ(guarded([&] { surfaceSystemResidual(surfaceSystemMembers()[m], call, &f); }), 0);
    return f;
  }
  // Takes no temperature: it evaluates at whatever the last residual() call left in the slots, so
  // that call has to come first and with the temperature wanted.
  double jacobian(int m) {
    double J = 0;
    EXPECT_EQ(guarded([&] { surfaceSystemJacobian(surfaceSystemMembers()[m], call, &J); }), 0);
    return J;
  }
};

TEST_F(SurfaceSystems, ConvectionLawFiguresAndTheSlopeAtZero) {
  const SurfaceFixture s{330.0, 1.6, 0.5, 0.4, 294.15, 290.15};
  struct Case {
    int member;   // 0: the top, 1: jacket 15
    // At a distance of exactly 1 K the power 1.3333 has no effect, so the flux equals the bare
    // coefficient of the branch. The top's two coefficients differ in size, while the jackets'
    // differ only in sign.
    double offset, flux;
  } cases[] = {{0, 1.0, 0.76}, {0, -1.0, -1.51}, {1, 1.0, 1.3}, {1, -1.0, -1.3}};
  for (const Case& c : cases) {
    set(c.member, s);
    // Only the side effect is wanted here, namely the convective flux that the evaluation stores.
    residual(c.member, s.Ta + c.offset);
    EXPECT_DOUBLE_EQ(W[binding(c.member).convectiveFlux], c.flux);
  }
  for (int m : {0, 1}) {
    set(m, s);
    residual(m, s.Ta);
    EXPECT_EQ(W[binding(m).convectiveFlux], 0.0);
    EXPECT_EQ(Chain.ChainTemporaries[binding(m).row.entry], 0.0);
    // With no temperature difference the convective part of the slope vanishes, leaving radiation
    // and conduction. The factor 2.041344e-7 is 4 * 5.10336e-8, from differentiating the
    // fourth-power term. The comparison is exact, so the order of the products matters.
    EXPECT_EQ(jacobian(m), std::pow(s.Ta, 3.0) * (2.041344e-7 * s.Ar) + s.G);
  }
}

TEST_F(SurfaceSystems, JacobianAgreesWithACentralDifferenceOnBothBranches) {
  const SurfaceFixture s{330.0, 1.6, 0.5, 0.4, 294.15, 290.15};
  for (int m : {0, 1, 20}) {
    set(m, s);
    // The air is at 294.15 K, so 300 lies on the warm branch and 285 on the cold one. Both are
    // several kelvin from the change of branch, far more than the step h, so no difference
    // straddles it.
    for (double T : {300.0, 285.0}) {
      SCOPED_TRACE(T);
      const double h = 1e-4;
      const double difference = (residual(m, T + h) - residual(m, T - h)) / (2 * h);
      // The two calls in the difference may run in either order and leave T + h or T - h in the
      // slot. This call puts T back, so that the Jacobian belongs to the midpoint.
      residual(m, T);
      const double J = jacobian(m);
      EXPECT_NEAR(J, difference, 1e-6 * std::fabs(J));
    }
  }
}

TEST_F(SurfaceSystems, RootsAgreeWithBrentqAndTheNeutralCase) {
  // Member m's inputs; the top and three jackets, one colder than the air.
  const int members[] = {0, 1, 6, 20};
  // The third row has its node at 280 K below the air and so takes the cold branch of the
  // convection law. The fourth has equal air and radiant temperatures and unequal areas.
  const SurfaceFixture inputs[] = {{333.15, 1.6, 0.04, 0.04, 294.15, 290.15},
                                   {333.15, 3.5, 0.0875, 0.0875, 294.15, 290.15},
                                   {280.0, 3.5, 0.0875, 0.0875, 294.15, 290.15},
                                   {320.0, 3.5, 0.2, 0.1, 294.15, 294.15}};
  std::ostringstream script;
  // Seventeen significant digits carry a double through text unchanged, so scipy solves for the
  // same inputs as the solver under test.
  script.precision(17);
  // The script states the surface balance a second time, independently of the C++ code. A change
  // to a coefficient or exponent in the model has to be made here too, and in the probe test's
  // script.
  script << "from scipy.optimize import brentq\n"
            "def balance(T, top, Tn, G, Ac, Ar, Ta, Tr):\n"
            "    a, b = (0.76, -1.51) if top else (1.3, -1.3)\n"
            "    dT = T - Ta\n"
            "    q = dT ** 1.3333 * a if dT > 0 else (-dT) ** 1.3333 * b\n"
            "    return G * (T - Tn) + Ac * q + 5.10336e-8 * Ar * (T ** 4 - Tr ** 4)\n"
            "for row in [\n";
  std::vector<double> solved;
  for (int i = 0; i < 4; ++i) {
    const int m = members[i];
    const SurfaceFixture& s = inputs[i];
    set(m, s);
    // Sets this member's stored last solution to a defined value, so that the solve does not
    // depend on what an earlier case left there.
    Model.LastSolution[binding(m).row.slot] = s.Tn;
    // Cleared before each solve, so that a flag raised in one case is not read as a failure of the
    // next.
    ierr = 0;
    ChainPass p = pass(binding(m).row.link);
    ASSERT_EQ(solveSurfaceSystem(p, m), statementsDone) << messages();
    ASSERT_EQ(ierr, 0);
    solved.push_back(W[binding(m).temperature]);
    // Rows are appended in the order of solving, which lets the printed roots be matched to the
    // solved temperatures by position alone. The first column is True for member 0 only, the top
    // with its own coefficients.
    script << "    (" << (m == 0 ? "True" : "False") << ", " << s.Tn << ", " << s.G << ", "
           << s.Ac << ", " << s.Ar << ", " << s.Ta << ", " << s.Tr << "),\n";
    // The stored flows belong to the final iterate and balance.
    const SurfaceSystemBinding& b = binding(m);
    EXPECT_EQ(W[b.difference], solved.back() - s.Ta);
    // Looser than the default tolerance, because an iterative solve stops with a small residual
    // and the three flows cancel only to that extent.
    expectBalanced(W[b.conductedFlow] + W[b.convectiveFlow], -W[b.radiatedFlow],
                   {W[b.conductedFlow], W[b.convectiveFlow], W[b.radiatedFlow]}, 1e-6);
  }
  // The balance rises steadily with T and all the given temperatures lie between 200 and 400 K, so
  // its sign changes exactly once in this bracket, as brentq requires.
  script << "]:\n"
            "    print(repr(brentq(balance, 200.0, 400.0, args=row, xtol=1e-13, rtol=1e-15)))\n";
  TemporaryDirectory dir;
  const ProgramResult py = runPython(dir, script.str());
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream roots(py.out);
  for (double T : solved) {
    double root = 0;
    ASSERT_TRUE(roots >> root);
    EXPECT_NEAR(T, root, 1e-7);
  }

  // Node, air and surroundings at one temperature: the root is that temperature, no flows.
  set(3, {300.0, 3.5, 0.2, 0.1, 300.0, 300.0});
  // A last solution 10 K away from the root, so the expected 300 K cannot come from simply keeping
  // this value.
  Model.LastSolution[binding(3).row.slot] = 310.0;
  ChainPass p = pass(binding(3).row.link);
  ASSERT_EQ(solveSurfaceSystem(p, 3), statementsDone);
  EXPECT_NEAR(W[binding(3).temperature], 300.0, 1e-9);
  // The bound fits the one on the temperature: an error of 1e-9 K through a conductance of 3.5
  // gives a flow of 3.5e-9, still below 1e-8.
  EXPECT_NEAR(W[binding(3).conductedFlow], 0.0, 1e-8);
  EXPECT_NEAR(W[binding(3).convectiveFlow], 0.0, 1e-8);
  EXPECT_NEAR(W[binding(3).radiatedFlow], 0.0, 1e-8);
}

// Replacement solver that fails at once, leaving the unknown and the residual untouched. Its
// parameter list has to match the function pointer in ModelFunctions, although only two of the
// arguments are used.
int failingSolver(int* ido, int, int, double*, double*, double*, double, double, int*,
                  double*, int, int*, int, int, int, double, int*, int*, int,
                  const char* const*, const double*, int* failed) {
  *ido = 0;
  *failed = 1;
  // The return value stays 0, so the failure is carried by the failed argument alone.
  return 0;
}

TEST_F(SurfaceSystems, SolverFailureEndsTheLinkWithoutHandOver) {
  ModelFunctions.solveNonlinearEquations = failingSolver;
  set(0, {333.15, 1.6, 0.04, 0.04, 294.15, 290.15});
  std::vector<int> storedLinks;
  // The observer's callback is a lambda without captures, so it reaches the local vector through
  // this static pointer, which is set again on each run.
  static std::vector<int>* seen;
  seen = &storedLinks;
  const ChainObserver observer{nullptr, [](int link, int, int) { seen->push_back(link); }};
  chainObserver = &observer;
  EXPECT_EQ(runLink(64), passEnded);
  // The observer is a local object, so the global pointer has to be cleared before the test ends,
  // or later links would call through a dangling pointer.
  chainObserver = nullptr;
  // A failed solve is signalled through ierr and the result passEnded. It is not a model error, so
  // the pending code stays 0 and runLink returns no negative number.
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(Model.GlobalHomotopyActive, 0);
  EXPECT_EQ(messages().find("global homotopy"), std::string::npos);
  // The splice of link 65 reads the top's flow only after a solve that went on.
  for (int link : storedLinks) EXPECT_EQ(link, 64);
}

TEST_F(WallAlgebra, StratificationWeightsAndConvectionElements) {
  // The weight is a splice around an indicator of 0.9 with a width of 0.0001. Indicator 0 lies far
  // on one side and gives 1, indicator 1 far on the other and gives 0, and 0.9 is the midpoint and
  // gives 0.5.
  struct Case {
    double indicator, weight;
  } cases[] = {{0.0, 1.0}, {0.9, 0.5}, {1.0, 0.0}};
  W[slot::tan_tanTop_opa_b_Q_flow] = -3.25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indicator);
    for (int k : {1, 7, 14, 15}) {
      W[slot::tan_buoHeaTra_strLay_strLay_k[k]] = c.indicator;
      // Each layer gets a different flow, so a link that read its neighbour's element would give a
      // wrong product.
      W[slot::tan_buoHeaTra_QDotFlu_k[k]] = 40.0 + k;
    }
    ASSERT_EQ(runLink(65), statementsDone);
    ASSERT_EQ(runLink(77), statementsDone);
    ASSERT_EQ(runLink(91), statementsDone);
    // Layer 1 also receives the top's flow, and that part is not weighted: for the weight 0.5 the
    // sum is 20.5 - 3.25 = 17.25, and for the weight 0 the whole -3.25 remains.
    EXPECT_DOUBLE_EQ(W[slot::tan_buoHeaTra_heaSum1_heaBelStr_k[1]], 41.0 * c.weight - 3.25);
    for (int k : {7, 14, 15})
      EXPECT_DOUBLE_EQ(W[slot::tan_buoHeaTra_heaSum1_heaBelStr_k[k]], (40.0 + k) * c.weight);
    EXPECT_EQ(Chain.ChainTemporaries[2351], c.weight);
  }
  // The splice calls have to leave the function call trace empty once the links are done.
  EXPECT_EQ(FunctionCallTrace, nullptr);
  EXPECT_STREQ(stratificationWeightText(12),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
               "0.9-tan.buoHeaTra.strLay.strLay[12], 0.0001)");

  // Water 1 K colder than the air gains 0.2 A; at the air's temperature nothing.
  W[slot::TDryBul_k] = 294.15;
  // Each pair is a layer and the link that computes its convection element.
  for (const auto& [k, link] : {std::pair{2, 148}, std::pair{18, 118}}) {
    W[slot::tan_heaWatFit_k_A[k]] = 0.75;
    W[slot::tan_heaPor_k_T[k]] = 293.15;
    ASSERT_EQ(runLink(link), statementsDone);
    EXPECT_DOUBLE_EQ(W[slot::tan_heaWatFit_k_Q_flow[k]], 0.2 * 0.75);
    W[slot::tan_heaPor_k_T[k]] = 294.15;
    ASSERT_EQ(runLink(link), statementsDone);
    EXPECT_EQ(W[slot::tan_heaWatFit_k_dT[k]], 0.0);
    EXPECT_EQ(W[slot::tan_heaWatFit_k_Q_flow[k]], 0.0);
  }
}

TEST_F(WallAlgebra, WallDerivativesAndAZeroCapacity) {
  // Link 137: jacket 18 and flue wall 18.
  const double Q2 = 5.5, Qb = -2.0, Qa = 7.25, Qw = 12.0, Qg = -30.0;
  // The outer layer gains 5.5 - 2 = 3.5, the inner one 7.25 - 5.5 = 1.75 and the flue wall 12 - 30
  // = -18. Divided by the capacities, these give derivatives of about 0.0117, 0.0021875 and -0.04.
  W[slot::tan_tanJac_k_opa_Q_flow_2[18]] = Q2;
  W[slot::tan_tanJac_k_opa_b_Q_flow[18]] = Qb;
  W[slot::tan_tanJac_k_opa_a_Q_flow[18]] = Qa;
  W[slot::tan_tanJac_k_opa_lay_1_C[18]] = 800.0;
  W[slot::tan_tanJac_k_opa_lay_2_C[18]] = 300.0;
  W[slot::tan_buoHeaTra_QDotFlu_k[18]] = Qw;
  W[slot::tan_flueWall_k_opa_b_Q_flow[18]] = Qg;
  W[slot::tan_flueWall_k_opa_lay_1_C[18]] = 450.0;
  ASSERT_EQ(runLink(137), statementsDone) << messages();
  const double outer = F[slot::tan_tanJac_k_opa_lay_2_T_1[18]];
  const double inner = F[slot::tan_tanJac_k_opa_lay_1_T_1[18]];
  const double flue = F[slot::tan_flueWall_k_opa_lay_1_T_1[18]];
  expectBalanced(300.0 * outer, Q2 + Qb, {Q2, Qb});
  expectBalanced(800.0 * inner, Qa - Q2, {Qa, Q2});
  expectBalanced(450.0 * flue, Qw + Qg, {Qw, Qg});
  // Over both layers the flow across the interface cancels, leaving 7.25 - 2 = 5.25. A sign error
  // in only one of the two numerators would break this sum.
  expectBalanced(800.0 * inner + 300.0 * outer, Qa + Qb, {Qa, Qb, Q2});

  // Link 106: a zero inner capacity stores the outer derivative only; the convection
  // element of layer 20 is not computed.
  W[slot::tan_tanJac_k_opa_Q_flow_2[15]] = 4.0;
  W[slot::tan_tanJac_k_opa_b_Q_flow[15]] = 2.0;
  W[slot::tan_tanJac_k_opa_lay_2_C[15]] = 3.0;
  W[slot::tan_tanJac_k_opa_lay_1_C[15]] = 0.0;
  // Markers again: 99 stands in the derivative whose division fails, and 77 in the convection flow
  // that the link would compute after it.
  F[slot::tan_tanJac_k_opa_lay_1_T_1[15]] = 99.0;
  W[slot::tan_heaWatFit_k_Q_flow[20]] = 77.0;
  W[slot::tan_heaWatFit_k_A[20]] = 1.0;
  W[slot::TDryBul_k] = 300.0;
  captureMessages();
  EXPECT_EQ(runLink(106), -1);
  // The outer quotient (4 + 2) / 3 is exact in binary, so equality can be demanded.
  EXPECT_EQ(F[slot::tan_tanJac_k_opa_lay_2_T_1[15]], 2.0);
  EXPECT_EQ(F[slot::tan_tanJac_k_opa_lay_1_T_1[15]], 99.0);
  EXPECT_EQ(W[slot::tan_heaWatFit_k_Q_flow[20]], 77.0);
  EXPECT_NE(messages().find("division by zero: (tan.tanJac[15].opa_a.Q_flow-tan.tanJac[15].opa."
                            "Q_flow[2]) / (tan.tanJac[15].opa.lay[1].C)"),
            std::string::npos)
      << messages();
  // The top with flue wall 1 at link 243, and the texts of flue wall 19.
  const LayerDerivativeMember* top = layerDerivativeOfLink(243);
  ASSERT_NE(top, nullptr);
  // The link handles the top's two layers and flue wall 1 together, and the third quotient is the
  // flue wall's.
  ASSERT_EQ(top->count, 3);
  EXPECT_STREQ(top->quotients[2].numeratorText,
               "tan.buoHeaTra.QDotFlu[1]+tan.flueWall[1].opa_b.Q_flow");
  const LayerDerivativeMember* flue19 = layerDerivativeOfLink(134);
  ASSERT_NE(flue19, nullptr);
  ASSERT_EQ(flue19->count, 1);
  EXPECT_STREQ(flue19->quotients[0].numeratorText,
               "tan.buoHeaTra.QDotFlu[19]+tan.flueWall[19].opa_b.Q_flow");
  EXPECT_STREQ(flue19->quotients[0].capacityText, "tan.flueWall[19].opa.lay[1].C");
}

}  // namespace

namespace {

// The start call at the defaults, from outside: every value the probe prints, checked by an
// independent script against the balances of the surfaces (scipy's brentq), the films and
// interfaces, the wall derivatives and the stratification weights.
TEST(WallAlgebraProbe, StartAtTheDefaultsSatisfiesEveryEquation) {
  TemporaryDirectory dir;
  // The probe is started in this directory together with the draw profile written here.
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  const ProgramResult probe = runProgram(programPath("modelprobe"), {"--all"}, dir);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  ASSERT_NE(probe.out.find("call 1 level 0: IERR = 0\n"), std::string::npos);
  // The script opens this file by name and turns each "name = value" line into a dictionary entry,
  // skipping the lines that begin with "call ".
  dir.write("probe.txt", probe.out);
  // Deviations are collected and printed together, so one run shows every equation that fails. The
  // helpers water and u hide two exceptions in the names: layer 15 is read as T_sensor.T, and the
  // coefficient of layer 1 as tan.convConBou3.u.
  const std::string script = R"py(from scipy.optimize import brentq
v = {}
for line in open("probe.txt").read().splitlines():
    if " = " in line and not line.startswith("call "):
        name, value = line.split(" = ", 1)
        v[name] = float(value)
failures = []
def close(a, b, terms, tol, what):
    scale = max(abs(t) for t in terms)
    if abs(a - b) > tol * scale:
        failures.append("%s: %r vs %r" % (what, a, b))
Ta, Tr = v["TDryBul.k"], v["TRadMea.k"]
# Surfaces: the root of conduction + convection + radiation for the printed inputs.
surfaces = [(0, "tan.tanTop", "tan.convTopAmb", "tan.radTopAmb")] + [
    (k, "tan.tanJac[%d]" % k, "tan.convJacAmb[%d]" % k, "tan.radJacAmb[%d]" % k)
    for k in range(1, 21)]
for k, wall, c, r in surfaces:
    a, b = (0.76, -1.51) if k == 0 else (1.3, -1.3)
    G, Tn = v[wall + ".opa.lay[2].UAnSta2"], v[wall + ".opa.lay[2].T[1]"]
    Ac, Ar = v[c + ".A"], v[r + ".A"]
    def balance(T):
        dT = T - Ta
        q = dT ** 1.3333 * a if dT > 0 else (-dT) ** 1.3333 * b
        return G * (T - Tn) + Ac * q + 5.10336e-8 * Ar * (T ** 4 - Tr ** 4)
    root = brentq(balance, 200.0, 450.0, xtol=1e-13, rtol=1e-15)
    if abs(v[wall + ".opa_b.T"] - root) > 1e-7:
        failures.append("%s.opa_b.T %r, root %r" % (wall, v[wall + ".opa_b.T"], root))
# Films: (T_layer - T_water - x) d = A u x, Q = -A u x, opa_a.T - T_water = x.
def water(k):
    return v["T_sensor.T"] if k == 15 else v["tan.heaPor[%d].T" % k]
u = lambda k: v["tan.convConBou3.u"] if k == 1 else v["tan.heaFluWat[%d].u" % k]
films = [("tan.heaFluWat[%d]" % k, "tan.flueWall[%d]" % k, u(k), water(k),
          "tan.buoHeaTra.QDotFlu[%d]" % k) for k in range(1, 21)]
films += [("tan.heaWatJac[%d]" % k, "tan.tanJac[%d]" % k, u(k), water(k),
           "tan.tanJac[%d].opa_a.Q_flow" % k) for k in range(1, 21)]
films += [("tan.convConBou3", "tan.tanTop", u(1), water(1), "tan.tanTop.opa_a.Q_flow"),
          ("tan.heaBasWat", "tan.tanBas", v["tan.h_cw_B_cons"], water(20),
           "tan.tanBas.opa_a.Q_flow")]
for F, W, uu, Tw, Q in films:
    x, d, A, Tl = v[F + ".dT"], v[W + ".opa.lay[1].UAnSta2"], v[F + ".A"], v[W + ".opa.lay[1].T[1]"]
    close((Tl - Tw - x) * d, A * uu * x, [Tl * d, Tw * d, x * d, A * uu * x], 1e-12, F)
    close(v[Q], -A * uu * x, [A * uu * x, v[Q]], 1e-12, Q)
    close(v[W + ".opa_a.T"] - Tw, x, [v[W + ".opa_a.T"], Tw], 1e-12, W + ".opa_a.T")
# Interfaces: (T1 - x) U1 = (x - T2) U2 and Q_flow[2] = (T1 - x) U1.
for W in ["tan.tanTop"] + ["tan.tanJac[%d]" % k for k in range(1, 21)]:
    x = v[W + ".opa.lay[1].port_b.T"]
    U1, U2 = v[W + ".opa.lay[1].UAnSta2"], v[W + ".opa.lay[2].UAnSta2"]
    T1, T2 = v[W + ".opa.lay[1].T[1]"], v[W + ".opa.lay[2].T[1]"]
    close((T1 - x) * U1, (x - T2) * U2, [T1 * U1, x * U1, x * U2, T2 * U2], 1e-12, W)
    close(v[W + ".opa.Q_flow[2]"], (T1 - x) * U1, [T1 * U1, x * U1], 1e-12, W + ".opa.Q_flow[2]")
# Wall derivatives: C der(T) = the numerator, and the sum over both layers.
for W in ["tan.tanTop"] + ["tan.tanJac[%d]" % k for k in range(1, 19)]:
    C1, C2 = v[W + ".opa.lay[1].C"], v[W + ".opa.lay[2].C"]
    d1, d2 = v[W + ".opa.lay[1].der(T[1])"], v[W + ".opa.lay[2].der(T[1])"]
    Qa, Qb, Q2 = v[W + ".opa_a.Q_flow"], v[W + ".opa_b.Q_flow"], v[W + ".opa.Q_flow[2]"]
    close(C2 * d2, Q2 + Qb, [Q2, Qb], 1e-12, W + " outer")
    close(C1 * d1, Qa - Q2, [Qa, Q2], 1e-12, W + " inner")
    close(C1 * d1 + C2 * d2, Qa + Qb, [Qa, Qb, Q2], 1e-12, W + " both layers")
for k in list(range(1, 15)) + list(range(16, 20)):
    W = "tan.flueWall[%d]" % k
    Qw, Qg = v["tan.buoHeaTra.QDotFlu[%d]" % k], v[W + ".opa_b.Q_flow"]
    C, d = v[W + ".opa.lay[1].C"], v[W + ".opa.lay[1].der(T[1])"]
    close(C * d, Qw + Qg, [Qw, Qg, C * d], 1e-12, W)
# Equal water layers: every weight is 1.
layers = [water(k) for k in range(1, 21)]
if max(layers) != min(layers):
    failures.append("water layers differ")
for k in range(1, 20):
    expected = v["tan.buoHeaTra.QDotFlu[%d]" % k] + (v["tan.tanTop.opa_b.Q_flow"] if k == 1 else 0)
    if v["tan.buoHeaTra.heaSum1.heaBelStr[%d]" % k] != expected:
        failures.append("heaBelStr[%d]" % k)
print("\n".join(failures) if failures else "all hold")
)py";
  const ProgramResult py = runPython(dir, script);
  // A nonzero exit means the script itself broke off, for example on a name the probe did not
  // print. Failed equations still exit with 0, so the text "all hold" has to be checked as well.
  ASSERT_EQ(py.exitCode, 0) << py.out;
  EXPECT_NE(py.out.find("all hold"), std::string::npos) << py.out;

  // The orientation figures: outer nodes at 333.15 K (a start from known values keeps the
  // states given) over air and surroundings at 294.15 K.
  const ProgramResult known = runProgram(
      programPath("modelprobe"),
      {"--known-start", "tan.tanJac[15].opa.lay[2].T[1]=333.15", "tan.tanTop.opa.lay[2].T[1]=333.15",
       "tan.tanTop.opa_b.T", "tan.tanJac[15].opa_b.T"},
      dir);
  ASSERT_EQ(known.exitCode, 0) << known.err;
  const std::string out = known.out;
  // The offsets 21 here and 25 below are the lengths of the searched texts, including " = ", so
  // that std::stod starts at the number. They have to change together with the names.
  const double top = std::stod(out.substr(out.find("tan.tanTop.opa_b.T = ") + 21));
  const double jacket = std::stod(out.substr(out.find("tan.tanJac[15].opa_b.T = ") + 25));
  // The reference temperatures are given to four decimals, and the tolerance matches that.
  EXPECT_NEAR(top, 326.2970, 1e-4);
  EXPECT_NEAR(jacket, 325.2465, 1e-4);
}

}  // namespace
