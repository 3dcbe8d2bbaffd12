/*
 * Returns the two folder paths that the build supplies as macros.
 */
#include "support/test_paths.h"

const char* TestSourceDir() { return VARNOKE_TEST_SOURCE_DIR; }
const char* TestBinDir() { return VARNOKE_TEST_BIN_DIR; }
