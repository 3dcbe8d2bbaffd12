// Repetitions of our layer and of the bare library run interleaved in random
// order, so a machine whose load drifts during the run (builds beside it)
// weighs on both alike; a flag given on the command line still wins.
#include "interleaved.h"

int main(int argc, char** argv) { return RunBenchmarksInterleaved(argc, argv); }
