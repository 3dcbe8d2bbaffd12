// Runs the registered benchmarks with their repetitions interleaved in random
// order (see interleaved_main.cpp); for a benchmark with a main of its own
// that reads its own arguments first. `argv` holds the program's name and
// Google Benchmark's flags.
#pragma once

int RunBenchmarksInterleaved(int argc, char** argv);
