#include "host/chat_words.h"

#include <cctype>
#include <charconv>

#include "util/text.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The word at `index`, or empty.
std::string WordAt(const std::vector<std::string>& words, size_t index) {
  return index < words.size() ? words[index] : std::string();
}

bool IsCancelWord(const std::string& word) { return word == "CANCEL" || word == "OFF"; }

}  // namespace

std::vector<std::string> SplitChatWords(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsSpace(line[pos])) ++pos;
    if (pos > start) words.emplace_back(line.substr(start, pos - start));
  }
  return words;
}

std::string TextAfterWords(std::string_view line, int count) {
  size_t pos = 0;
  for (int word = 0; word < count; ++word) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (pos == line.size()) return {};
    while (pos < line.size() && !IsSpace(line[pos])) ++pos;
  }
  return std::string(line.substr(pos));
}

std::optional<int> ReadChatNumber(std::string_view word) {
  // from_chars takes a minus sign but not a plus sign; the stream takes both.
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '-') return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc()) return std::nullopt;
  (void)end;  // trailing characters are ignored, as the stream leaves them
  return value;
}

std::string TokenFromChatText(std::string_view rest) {
  std::string token = TrimBlanks(rest);
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = token.substr(1, token.size() - 2);
  return token;
}

ApronArguments ReadApronArguments(const std::vector<std::string>& args) {
  ApronArguments parsed;
  const std::string word = LowerAscii(WordAt(args, 0));
  if (word.empty() || word == "dim" || word == "normal") {
    parsed.word = word;
    // As a stream reads them: the second number only after the first.
    parsed.off = ReadChatNumber(WordAt(args, 1));
    if (parsed.off) parsed.on = ReadChatNumber(WordAt(args, 2));
    return parsed;
  }
  // A number in the word's place is the off percentage.
  parsed.off = ReadChatNumber(word);
  parsed.on = ReadChatNumber(WordAt(args, 1));
  return parsed;
}

namespace {

// A callsign as the network gives them: 1 to 16 letters, digits, '_' or '-'.
bool IsPlausibleCallsign(const std::string& text) {
  if (text.empty() || text.size() > 16) return false;
  for (const unsigned char c : text) {
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

FtgArguments ReadFtgArguments(const std::vector<std::string>& args) {
  FtgArguments parsed;
  parsed.callsign = UpperAscii(WordAt(args, 0));
  // What cannot be a callsign is neither sent nor echoed.
  if (!IsPlausibleCallsign(parsed.callsign)) parsed.callsign.clear();
  const std::string second = UpperAscii(WordAt(args, 1));
  const std::string third = UpperAscii(WordAt(args, 2));
  parsed.cancel = IsCancelWord(second) || IsCancelWord(third);
  if (!IsCancelWord(second)) {
    parsed.airport = second;
  } else if (!IsCancelWord(third)) {
    parsed.airport = third;
  }
  return parsed;
}
