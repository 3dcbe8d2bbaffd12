// The fuzz build links no HTTPS client. What the readers ask of it: whether
// the plug-in is unloading (the parse of a large document stops then), which
// it never is here.
#include "platform/http/http_abort.h"

bool HttpTransfersAborted() { return false; }
