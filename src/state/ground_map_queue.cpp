/*
 * Defines the upload queue and the confirmed hashes, both initially empty.
 */
#include "state/ground_map_queue.h"

std::deque<GroundMapUploadJob> groundMapUploadQueue;
std::map<std::string, std::string> groundMapLastHash;
