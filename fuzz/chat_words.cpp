// A chat command line as the ".vrn" command reads it.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/chat_words.h"

// Feeds the raw line and its split words to the readers; no result is checked, so only a crash,
// hang or escaping exception shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = FuzzText(data, size);
  const std::vector<std::string> words = SplitChatWords(line);
  // Counts run to 3 even when the line holds fewer words.
  for (int count = 0; count < 4; ++count) TextAfterWords(line, count);
  for (const std::string& word : words) ReadChatNumber(word);
  TokenFromChatText(line);
  ReadApronArguments(words);
  ReadFtgArguments(words);
  return 0;
}
