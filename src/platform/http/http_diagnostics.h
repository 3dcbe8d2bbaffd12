// The HTTPS client has no log of its own. When it refuses a request it hands
// one line to the hook the plug-in installed, which writes it to its log.
#pragma once

#include <string>

// Receives one diagnostic line (no trailing newline). It may be called from
// any thread that makes requests, so it must be thread-safe itself.
using HttpDiagnosticHook = void (*)(const std::string& line);

// Installs the hook; nullptr drops the lines. Safe to call at any time.
void SetHttpDiagnosticHook(HttpDiagnosticHook hook);

// Passes `line` to the installed hook, if any.
void ReportHttpDiagnostic(const std::string& line);
