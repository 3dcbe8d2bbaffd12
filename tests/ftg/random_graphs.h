// Made-up search graphs of any size for the route searches' tests: nodes
// with ids of mixed case (so byte order is not the order of making), links
// of few distinct costs (so ties are common) and some runway links.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "network_fixture.h"

namespace ftgtest {

// `nodes` nodes joined in a chain (so every node is reached with runway
// links allowed) and about as many links again between random pairs; a
// link in seven is a runway link.
inline TaxiGraph RandomGraph(unsigned seed, int nodes) {
  std::mt19937 random(seed);
  const auto id = [](int n) {
    std::string text(1, static_cast<char>((n % 2 ? 'a' : 'A') + n % 26));
    text += std::to_string(n);
    return text;
  };
  std::uniform_int_distribution<int> cost(1, 3);
  std::vector<LinkSpec> links;
  std::int32_t edge = 1;
  const auto add = [&](int a, int b) {
    links.emplace_back(id(a), id(b), edge++, 10.0 * cost(random), random() % 7 == 0);
  };
  for (int n = 1; n < nodes; ++n) add(n - 1, n);
  std::uniform_int_distribution<int> any(0, nodes - 1);
  for (int i = 0; i < nodes; ++i) add(any(random), any(random));
  return GraphOf(BothWays(links));
}

}  // namespace ftgtest
