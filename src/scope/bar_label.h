// The scope names bars as the state's records do; the worker's log uses the
// same label.
#pragma once

#include "state/bar_label.h"
