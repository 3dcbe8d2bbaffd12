// Reading a typed ".vrn" line: its words, the rest of the line after some of
// them, and the numbers and arguments the sub-commands take. Pure; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"  // LowerAscii, UpperAscii

// The line's words, split at white space as a stream reads them.
std::vector<std::string> SplitChatWords(std::string_view line);

// What follows the first `count` words of the line, from the character right
// after the last of them to the end; empty when the line has fewer words.
std::string TextAfterWords(std::string_view line, int count);

// The number a stream's integer extraction reads from the start of `word`:
// an optional sign, then digits, anything after them ignored. Nothing for a
// word that does not begin with a number or one out of the int range.
std::optional<int> ReadChatNumber(std::string_view word);

// The token typed after ".vrn token": `rest` without blanks and tabs at its
// ends, then without one pair of enclosing double quotes.
std::string TokenFromChatText(std::string_view rest);

// ".vrn apron [dim|normal] [<off%> [<on%>]]", read from the words after the
// sub-command. A leading number stands for the off percentage.
struct ApronArguments {
  std::string word;  // "dim", "normal" or empty
  std::optional<int> off;
  std::optional<int> on;
};
ApronArguments ReadApronArguments(const std::vector<std::string>& args);

// ".vrn ftg <callsign> [ICAO] [cancel|off]", read from the words after the
// sub-command, upper-cased. A first word that cannot be a callsign (more than
// 16 characters, or others than letters, digits, '_' and '-') gives none.
struct FtgArguments {
  std::string callsign;
  std::string airport;  // as typed; empty when none was given
  bool cancel = false;  // a withdrawal rather than a request
};
FtgArguments ReadFtgArguments(const std::vector<std::string>& args);
