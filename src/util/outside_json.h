// Reading JSON that came from outside the plug-in: service replies,
// settings.json, pinned settings, the token link. The JSON library builds a
// document without recursion, but copying, comparing, dumping and walking a
// document all recurse once per level, so a hostile document nested tens of
// thousands of levels deep would overflow the stack of whatever touches it
// next. Every reader of outside JSON checks the nesting first, here. Pure;
// any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

// The deepest nesting of arrays and objects accepted from outside. The
// deepest real document (an airport map) nests fewer than ten levels.
inline constexpr int kOutsideJsonMaxDepth = 64;

// False when an array or object in `text` nests deeper than `maxDepth`
// levels (the top-level value is level 1). Brackets inside strings and
// comments do not count. Linear, no recursion, no allocation; it does not validate the rest.
bool JsonNestingWithin(std::string_view text, int maxDepth = kOutsideJsonMaxDepth);

// `text` as a document; a discarded value when it is not JSON, nests too
// deep, or the plug-in unloads meanwhile (the HTTP abort switch, which the
// parse looks at as it goes, so a large document cannot hold the unload).
// With `allowComments`, /* */ and // comments are read as blanks. Never
// throws.
nlohmann::json ParseOutsideJson(std::string_view text, bool allowComments = false);
