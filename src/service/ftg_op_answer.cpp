/*
 * Turns the service's JSON reply into the fields of FtgOpAnswer, each staying at its default when
 * the reply does not supply it.
 */
#include "service/ftg_op_answer.h"

#include <nlohmann/json.hpp>

#include "util/outside_json.h"
#include "util/service_text.h"

FtgOpAnswer ReadFtgOpAnswer(const std::string& reply) {
  FtgOpAnswer answer;
  const nlohmann::json document = ParseOutsideJson(reply);
  if (!document.is_object()) return answer;
  const auto ok = document.find("ok");
  // Set before the error is looked for, so {"ok":false} alone counts; a missing or non-boolean
  // "ok" does not.
  answer.notDone = ok != document.end() && ok->is_boolean() && !ok->get<bool>();
  const auto error = document.find("error");
  if (error == document.end() || !error->is_string()) return answer;
  const std::string& text = error->get_ref<const std::string&>();
  answer.error = CleanServiceText(text);
  // Looked for in the whole text: the one shown is cut.
  answer.revMismatch = CleanServiceText(text, text.size()).find("rev mismatch") != std::string::npos;
  return answer;
}
