/*
 * Defines the two constant strings that the header declares extern.
 */
#include "util/product.h"

const char* const pluginName = "Varnoke";
const char* const pluginVersion = "1.6.2";
