/*
 * Defines the one shared map of taxi networks, empty at start.
 */
#include "state/taxi_network.h"

std::unordered_map<std::string, TaxiNetwork> taxiNetworks;
