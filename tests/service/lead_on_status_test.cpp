// What the worker posts of the automation's light-status documents while the
// airport's light status is stale: every lead-on line that would go on is
// taken out and named, so the lead-on evaluation sends it again later; what
// goes off, and every other light, is posted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "service/lead_on_status.h"

namespace {

using nlohmann::json;

struct SplitCase {
  const char* name;
  json document;
  bool fresh;
  json body;
  std::set<std::string> withheld;
};

TEST(BuildLeadOnStatusPart, StaleStatusHoldsBackEveryLeadOnThatIsNotOff) {
  const json map = {{"REL-R1", true}, {"LEAD-L1", true}, {"LEAD-L2", true}};
  const json command = {{"id", "LEAD-L1"}, {"on", true}, {"cut", 2}};
  const SplitCase cases[] = {
      {"fresh: a map unchanged", map, true, map, {}},
      {"fresh: a command unchanged", command, true, command, {}},
      {"a map keeps its REL states", map, false, {{"REL-R1", true}}, {"LEAD-L1", "LEAD-L2"}},
      {"a map of lead-on lines only empties", {{"LEAD-L1", true}}, false, json::object(), {"LEAD-L1"}},
      {"a map's lines that go off stay",
       {{"LEAD-L1", false}, {"LEAD-L2", 0}, {"LEAD-L3", nullptr}, {"LEAD-L4", "off"}},
       false,
       {{"LEAD-L1", false}},
       {"LEAD-L2", "LEAD-L3", "LEAD-L4"}},
      {"a command that switches on", command, false, json::object(), {"LEAD-L1"}},
      {"a command without \"on\"", {{"id", "LEAD-L1"}, {"cut", 0}}, false, json::object(), {"LEAD-L1"}},
      {"a command that switches off", {{"id", "LEAD-L1"}, {"on", false}}, false, {{"id", "LEAD-L1"}, {"on", false}},
       {}},
      {"a command of another light is a map", {{"id", "REL-R1"}, {"on", true}}, false,
       {{"id", "REL-R1"}, {"on", true}}, {}},
      {"an array as it is", json::array({1, 2}), false, json::array({1, 2}), {}},
      {"a plain value as it is", 7, false, 7, {}},
  };
  for (const SplitCase& c : cases) {
    const LeadOnStatusPart part = BuildLeadOnStatusPart(c.document, c.fresh);
    EXPECT_EQ(part.body, c.body) << c.name;
    EXPECT_EQ(part.withheld, c.withheld) << c.name;
  }
}

}  // namespace
