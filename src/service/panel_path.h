// The panel page the service names in its pairing reply.
#pragma once

#include <string>

// The reply's "path" when the reply is a JSON object whose "path" is a text
// that can follow the site's address: it begins with "/" and holds only
// visible ASCII characters. "" for anything else (no JSON, no object, a
// "path" of another type, missing or empty, or one that would lead the
// browser off the site, such as ".evil.example/" or "@evil.example/"). Pure.
std::string ReadPanelPath(const std::string& reply);
