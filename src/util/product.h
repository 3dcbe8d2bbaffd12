// The product's name (the chat handler and the log's sender) and version.
#pragma once

extern const char* const pluginName;     // "Varnoke"
extern const char* const pluginVersion;  // "1.6.2"
