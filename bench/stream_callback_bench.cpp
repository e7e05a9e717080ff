// One block through StreamDataCallback against the same block handed straight
// to the helper. Both are called through a pointer, as the driver calls the
// callback, so the only difference is the plug-in's forwarding.
//
// Prints nanoseconds per block for each and, at the end, the ratio of the two
// in wall-clock and in CPU time (medians when --benchmark_repetitions is
// given). On a shared machine the CPU-time figures are the steadier ones.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>

#include "bench/block_sink.h"
#include "capture/stream_data.h"
#include "host/helper.h"

namespace {

typedef int32_t(TARVIO_CDECL* HelperDeliverBlockType)(intptr_t first, intptr_t second);

template <typename Function>
void DeliverBlocks(benchmark::State& state, Function deliver) {
  intptr_t first = 0x10000;
  const intptr_t second = 7 * 188;
  for (auto _ : state) {
    // Hidden from the optimiser: the call stays an indirect call.
    benchmark::DoNotOptimize(deliver);
    int32_t result = deliver(first, second);
    benchmark::DoNotOptimize(result);
    first += second;
  }
  benchmark::DoNotOptimize(BlockSink);
  state.SetItemsProcessed(state.iterations());
}

void DirectHelperCall(benchmark::State& state) {
  DeliverBlocks(state, static_cast<HelperDeliverBlockType>(&HelperDeliverBlock));
}

void ThroughStreamDataCallback(benchmark::State& state) {
  DeliverBlocks(state, static_cast<StreamDataCallbackType>(&StreamDataCallback));
}

BENCHMARK(DirectHelperCall);
BENCHMARK(ThroughStreamDataCallback);

// The console report, then the ratio of callback to direct call.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      // A median, once there is one, wins over the single runs.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && medians_.count(name) != 0) continue;
      real_[name] = run.GetAdjustedRealTime();
      cpu_[name] = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate) medians_[name] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintRatio("real", real_);
    PrintRatio("cpu", cpu_);
  }

 private:
  static void PrintRatio(const char* clock, const std::map<std::string, double>& times) {
    auto direct = times.find("DirectHelperCall");
    auto callback = times.find("ThroughStreamDataCallback");
    if (direct == times.end() || callback == times.end()) return;
    printf("%-4s direct %.3f ns/block, through callback %.3f ns/block, ratio %.3f\n", clock,
           direct->second, callback->second, callback->second / direct->second);
  }

  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
