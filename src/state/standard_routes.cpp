/*
 * Defines the one shared map of standard routes, empty at start.
 */
#include "state/standard_routes.h"

std::unordered_map<std::string, FtgStandardRouteSet> ftgStdRouteSets;
