// Time per call of the IF97 equations that the model's water properties rest on: the
// fundamental equations of regions 1, 2 and 3 and the backward equation T(p,h) of
// region 1, each over a small set of states of its region, and the property record
// from (p, h) in regions 1 and 2 with the region determined (the model's call) and
// given (counts: calls per second; the goal for the record is at most 1 us per call),
// and the time derivatives of T and rho that the model takes from each record.
#include <benchmark/benchmark.h>

#include "model/functions/if97_basic.h"
#include "model/functions/if97_water_properties.h"
#include "model/functions/records.h"

namespace {

namespace Basic = Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic;

// States of each region: (p or d, T) pairs, h for T(p,h).
constexpr double region1[][2] = {{101325, 293.15}, {3e6, 300}, {80e6, 300}, {3e6, 500}};
constexpr double region2[][2] = {{3500, 300}, {3500, 700}, {30e6, 700}, {1e5, 400}};
constexpr double region3[][2] = {{500, 650}, {200, 650}, {500, 750}, {322, 700}};
constexpr double region1ph[][2] = {{3e6, 500e3}, {80e6, 500e3}, {80e6, 1500e3}, {1e5, 84e3}};
// The model's own states (liquid water near atmospheric pressure) and vapour states.
constexpr double waterRegion1ph[][2] = {
    {101325, 84013.0581525969}, {101325, 230313.82555502}, {3e5, 150e3}, {1e5, 350e3}};
constexpr double waterRegion2ph[][2] = {{3500, 2549.91145e3}, {1e5, 2800e3}, {1e6, 3000e3},
                                        {30e6, 2631.49474e3}};

template <GibbsDerivativeRecord* (*gibbs)(GibbsDerivativeRecord*, double, double)>
void gibbsPerCall(benchmark::State& state, const double (&points)[4][2]) {
  GibbsDerivativeRecord g;
  std::size_t i = 0;
  for (auto _ : state) {
    gibbs(&g, points[i][0], points[i][1]);
    benchmark::DoNotOptimize(g);
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}

void g1PerCall(benchmark::State& state) { gibbsPerCall<Basic::g1>(state, region1); }
void g2PerCall(benchmark::State& state) { gibbsPerCall<Basic::g2>(state, region2); }

void f3PerCall(benchmark::State& state) {
  HelmholtzDerivativeRecord f;
  std::size_t i = 0;
  for (auto _ : state) {
    Basic::f3(&f, region3[i][0], region3[i][1]);
    benchmark::DoNotOptimize(f);
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}

void tph1PerCall(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Basic::tph1(region1ph[i][0], region1ph[i][1]));
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}

// waterBaseProp_ph(p, h, 0, region): region 0 determines the region first.
template <int region>
void waterBasePropPerCall(benchmark::State& state, const double (&points)[4][2]) {
  IF97BaseTwoPhase aux;
  std::size_t i = 0;
  for (auto _ : state) {
    Modelica::Media::Water::IF97_Utilities::waterBaseProp_ph(&aux, points[i][0], points[i][1], 0,
                                                             region);
    benchmark::DoNotOptimize(aux);
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}

void waterBaseProp_phRegion1(benchmark::State& state) {
  waterBasePropPerCall<0>(state, waterRegion1ph);
}
void waterBaseProp_phRegion2(benchmark::State& state) {
  waterBasePropPerCall<0>(state, waterRegion2ph);
}
void waterBaseProp_phRegion1Given(benchmark::State& state) {
  waterBasePropPerCall<1>(state, waterRegion1ph);
}
void waterBaseProp_phRegion2Given(benchmark::State& state) {
  waterBasePropPerCall<2>(state, waterRegion2ph);
}

// T_ph_der and rho_ph_der of a record of the model's states, one pair per call.
void derivativesPerCall(benchmark::State& state) {
  namespace IF97 = Modelica::Media::Water::IF97_Utilities;
  IF97BaseTwoPhase records[4];
  for (std::size_t k = 0; k < 4; ++k) {
    IF97::waterBaseProp_ph(&records[k], waterRegion1ph[k][0], waterRegion1ph[k][1], 0, 0);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const IF97BaseTwoPhase& r = records[i];
    benchmark::DoNotOptimize(IF97::T_ph_der(r.p, r.h, r, 2.5e3, -7e2));
    benchmark::DoNotOptimize(IF97::rho_ph_der(r.p, r.h, r, 2.5e3, -7e2));
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(g1PerCall);
BENCHMARK(g2PerCall);
BENCHMARK(f3PerCall);
BENCHMARK(tph1PerCall);
BENCHMARK(waterBaseProp_phRegion1);
BENCHMARK(waterBaseProp_phRegion2);
BENCHMARK(waterBaseProp_phRegion1Given);
BENCHMARK(waterBaseProp_phRegion2Given);
BENCHMARK(derivativesPerCall);

}  // namespace
