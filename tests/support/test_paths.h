// Where a test finds the repository (its data, scenarios, golden files) and
// the programs built beside it. The two folders are compiled into one small
// source file of their own, not into every test: a compiled test then does
// not depend on where the tree was cloned, and the compiler cache can hand
// one clone's objects to another.
#pragma once

// The repository's root and the build's bin/ folder, without a trailing "/".
const char* TestSourceDir();
const char* TestBinDir();

#define VARNOKE_SOURCE_DIR (TestSourceDir())
#define VARNOKE_BIN_DIR (TestBinDir())
