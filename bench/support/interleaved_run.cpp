/*
 * Runs the registered benchmarks through Google Benchmark with one flag added, returning 1 on
 * unknown arguments.
 */
#include "interleaved.h"

#include <benchmark/benchmark.h>

#include <vector>

int RunBenchmarksInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Follows the program's name, which must exist, and precedes the caller's flags.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
