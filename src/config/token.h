// The service bearer token: which texts are tokens (pure, any thread), and
// setting a new one with the resets a new identity needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` without blanks, tabs, carriage returns and line feeds at either end.
std::string TrimTokenText(std::string_view text);

// The longest token taken: real tokens are a few hundred characters, and one
// goes into the header of every request.
inline constexpr std::size_t kMaxTokenBytes = 4096;

// True for a usable token: not empty, at most kMaxTokenBytes and only visible
// ASCII (0x21..0x7E), so it fits an Authorization header and one line of the
// token file.
bool IsUsableToken(std::string_view token);

// Makes TrimTokenText(text) the token. An empty text clears the token. A text
// that is not a usable token changes nothing and gives false. On a change the
// token's verdict starts over (a new generation), settings pinned for the old
// account are dropped, and claim state learnt under the old token is emptied.
// The caller holds stateMutex (host thread or service worker) and calls
// WakePollThread after releasing it.
bool SetToken(const std::string& text);
