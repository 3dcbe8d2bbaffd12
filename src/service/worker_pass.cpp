#include "service/worker_pass.h"

void RunServicePass() {}
