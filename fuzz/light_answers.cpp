// The answers to a light command: the acknowledgement of a bar command with
// two linked partners and of an IHP command with one (what the service
// served, partners it left unchanged), the error text of a refusal and the
// body of a 401. Nothing may throw: the light lane catches nothing.
#include <mutex>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "service/reply_readers.h"
#include "service/token_auth.h"
#include "state/keys.h"
#include "state/light_command_acks.h"
#include "state/light_status.h"
#include "state/shared_state.h"
#include "util/service_text.h"

namespace {

StopBar MakeBar(const std::string& id, const std::string& type = "") {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = id;
  bar.type = type;
  bar.on = true;
  bar.nodes = {{50.0, 8.5}, {50.001, 8.501}};
  return bar;
}

// Pending entries of one switch; caller holds stateMutex.
void Install() {
  barTable = {MakeBar("B1"), MakeBar("B2"), MakeBar("B3"), MakeBar("I1", "bar+ihp"), MakeBar("I2", "bar+ihp")};
  pendingBarCommands.clear();
  pendingIhpCommands.clear();
  for (const char* id : {"B1", "B2", "B3"}) {
    PendingBarCommand& entry = pendingBarCommands[MakeCompositeKey("EDDF", id)];
    entry.stamp = 7;
    entry.previousOn = true;
  }
  for (const char* id : {"I1", "I2"}) {
    PendingIhpCommand& entry = pendingIhpCommands[MakeCompositeKey("EDDF", id)];
    entry.sequence = 3;
    entry.desiredState = 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  const std::optional<nlohmann::json> answer = ParseReply(body);

  LightCommand bar;
  bar.airport = "EDDF";
  bar.name = "B1";
  bar.stamp = 7;
  bar.partners = {"B2", "B3"};
  LightCommand ihp;
  ihp.airport = "EDDF";
  ihp.name = "IHP-I1";
  ihp.isIhp = true;
  ihp.ihpState = 1;
  ihp.ihpSequence = 3;
  ihp.partners = {"I2"};
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    Install();
    if (answer && answer->is_object()) {
      ApplyBarAcknowledgement(barTable, pendingBarCommands, bar, bar.name, bar.on, bar.stamp,
                              IsJsonFlagTrue(*answer, bar.name));
      for (const std::string& name : AcknowledgeBarCommand(bar, &*answer, false)) {
        FuzzCheck(name == "B2" || name == "B3");
        FuzzCheck(!pendingBarCommands.count(MakeCompositeKey("EDDF", name)));
      }
      ApplyIhpAcknowledgement(barTable, pendingIhpCommands, ihp, "I1", ihp.ihpState, ihp.ihpSequence,
                              IsJsonFlagTrue(*answer, ihp.name));
      for (const std::string& name : AcknowledgeIhpCommand(ihp, &*answer, false)) FuzzCheck(name == "I2");
    }
    // A refusal's revert, with or without a document.
    AcknowledgeBarCommand(bar, nullptr, true);
    FuzzCheck(pendingBarCommands.empty());
  }

  const std::string error = ReplyErrorText(body);
  FuzzCheck(error.size() <= kServiceTextCap);
  for (const char c : error) FuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  IsAuthInvalidReply(401, body);
  return 0;
}
