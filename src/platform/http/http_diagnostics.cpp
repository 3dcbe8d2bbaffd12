/*
 * Holds the one diagnostic hook in an atomic that all threads share.
 */
#include "platform/http/http_diagnostics.h"

#include <atomic>

namespace {
std::atomic<HttpDiagnosticHook> diagnosticHook{nullptr};
}

void SetHttpDiagnosticHook(HttpDiagnosticHook hook) { diagnosticHook.store(hook); }

void ReportHttpDiagnostic(const std::string& line) {
  // Loaded once, so the hook tested is the hook called, even if replaced meanwhile.
  if (auto hook = diagnosticHook.load()) hook(line);
}
