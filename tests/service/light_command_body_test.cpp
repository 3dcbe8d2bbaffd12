// The body of a light command as it goes out: the same bytes whether the
// common command is written directly or through the JSON library, and text
// that needs escaping escaped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "service/light_push.h"
#include "util/product.h"

namespace {

LightCommand Bar(const std::string& name, bool on, int length = -1) {
  LightCommand command;
  command.airport = "EDDF";
  command.name = name;
  command.on = on;
  command.length = length;
  return command;
}

LightCommand Ihp(int state) {
  LightCommand command = Bar("IHP-A3", state == 1);
  command.isIhp = true;
  command.ihpState = state;
  return command;
}

LightCommand Thl() {
  LightCommand command = Bar("THL-25C", true, 1200);
  command.armed = "DLH1";
  command.hazard = "arrival";
  command.predicted = true;
  return command;
}

TEST(LightCommandBody, IsCompactJsonInTheLibrarysKeyOrder) {
  const std::string version = nlohmann::json(pluginVersion).dump();
  const struct Case {
    const char* what;
    LightCommand command;
    std::string expected;
  } cases[] = {
      {"bar on", Bar("B1", true), R"({"id":"B1","on":true})"},
      {"bar off", Bar("B1", false), R"({"id":"B1","on":false})"},
      {"with a length", Bar("B1", false, 120), R"({"id":"B1","len":120,"on":false})"},
      {"length zero", Bar("B1", true, 0), R"({"id":"B1","len":0,"on":true})"},
      {"IHP automatic", Ihp(0), R"({"id":"IHP-A3","on":null})"},
      {"IHP on", Ihp(1), R"({"id":"IHP-A3","on":true})"},
      {"IHP off", Ihp(2), R"({"id":"IHP-A3","on":false})"},
      {"quote", Bar("B\"1", true), R"({"id":"B\"1","on":true})"},
      {"backslash", Bar("B\\1", true), R"({"id":"B\\1","on":true})"},
      {"control bytes", Bar("B\n\x01", true), R"({"id":"B\n\u0001","on":true})"},
      {"UTF-8", Bar("B\xC3\xA4", true), "{\"id\":\"B\xC3\xA4\",\"on\":true}"},
      {"blank and braces", Bar("B 1}{", true), R"({"id":"B 1}{","on":true})"},
      {"THL extras", Thl(),
       R"({"armed":"DLH1","atc":"EDDF_TWR","hazard":"arrival","id":"THL-25C","len":1200,"on":true,"predicted":true,"v":)" +
           version + "}"},
  };
  for (const Case& c : cases) {
    const std::string body = BuildLightCommandBody(c.command, "EDDF_TWR");
    EXPECT_EQ(body, c.expected) << c.what;
    EXPECT_TRUE(nlohmann::json::accept(body)) << c.what;
  }
}

// A name that is not UTF-8 cannot be written as JSON: the command fails
// rather than going out mangled.
TEST(LightCommandBody, ANameThatIsNotUtf8IsRefused) {
  EXPECT_THROW(BuildLightCommandBody(Bar("B\xFF", true), "EDDF_TWR"), nlohmann::json::exception);
}

}  // namespace
