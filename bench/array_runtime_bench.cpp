// The array run time as a compiled function uses it: a work-memory scope, temporaries,
// a subscript, a matrix product and a String conversion per call, then the scope closed.
// Reports the time per call and the work-memory elements each call takes at its peak.
#include <benchmark/benchmark.h>

#include "runtime/real_arrays.h"
#include "runtime/simple_strings.h"
#include "runtime/work_memory.h"

namespace {

void functionScope(benchmark::State& state) {
  ResetWorkMemory();
  const int n = static_cast<int>(state.range(0));
  RealArray a = RealIdentity(n);
  long peakReals = 0;
  for (auto _ : state) {
    const WorkMemoryMark entry = MarkWorkMemory();
    char* texts = GetStringMark();
    RealArray twice = RealScale(2.0, a);
    RealArray product = RealMatrixMultiply(twice, a);
    RealArray row = RealSubscript(product, {SubscriptIndex(1)});
    benchmark::DoNotOptimize(RealToString(RealSum(row), 1, 0));
    peakReals = currentMark.place.Realbuffer;
    RestoreWorkMemory(entry);
    SetStringMark(texts);
  }
  state.counters["reals_in_use"] = static_cast<double>(peakReals);
  ResetWorkMemory();
}
BENCHMARK(functionScope)->Arg(3)->Arg(10)->Arg(50);

void bumpAllocation(benchmark::State& state) {
  ResetWorkMemory();
  for (auto _ : state) {
    MarkWorkMemory();
    benchmark::DoNotOptimize(RealAlloc(8));
    benchmark::DoNotOptimize(SizeAlloc(2));
    ReleaseToLastMark();
  }
}
BENCHMARK(bumpAllocation);

}  // namespace
