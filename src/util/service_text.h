// Text that came from the service, made safe for the log, the chat and the
// screen. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest service text that goes into one log line or chat message.
inline constexpr std::size_t kServiceTextCap = 160;

// The first bytes of `text`, at most `maxBytes`, never ending inside a UTF-8
// sequence: a character that does not fit whole is left out.
std::string CutAtCharBoundary(std::string_view text, std::size_t maxBytes);

// `text` without control bytes (0x00-0x1F and 0x7F), so it cannot break a
// log line or forge one, cut at a character boundary to at most `maxBytes`;
// "..." marks a cut (within the cap).
std::string CleanServiceText(std::string_view text, std::size_t maxBytes = kServiceTextCap);

// Whether CleanServiceText(text, maxBytes) would change `text`.
bool NeedsCleaning(std::string_view text, std::size_t maxBytes);

// What one line of the product log or one chat message may hold at most. A
// backstop: outside texts are cleaned and capped where they are put into a
// line, and the writers clean whatever got through, so no text can break a
// log line or forge one.
inline constexpr std::size_t kLogLineCap = 2000;
inline constexpr std::size_t kChatLineCap = 1000;
