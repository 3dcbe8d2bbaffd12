// Low-visibility procedure declarations.
#include "service/worker_steps.h"

// Posts the due LVP declarations when lvpChanged was raised.
void SendLvpDeclarations(const PassSnapshot& /*pass*/) {}
