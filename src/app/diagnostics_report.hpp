#pragma once
// The diagnostics report the user saves (GPU tool status, system diagnostics, benchmark,
// processing settings), with every member that could carry a credential, a transcript or the
// location of the source video removed.
#include <chrono>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kDiagnosticsFolderName = "diagnostics";

// True for an object key whose member must not reach a report: anything credential-like (token,
// secret, key, password, cookie, authorization, session, ... in any case, as a word of the key or
// inside it), a transcript, or the source video's location ("source", "source_path",
// "source_original").
bool is_sensitive_key(std::string_view key);

// Removes every sensitive member, with its whole value, at every depth (arrays included), and the
// "value" of a pair whose "name" (or "key", "id") is sensitive. Elements of arrays are never
// removed; every text is scrubbed of secret-looking values (redact_secret_text).
void redact_sensitive_keys(Json& value);

// A report is a few kilobytes; a page cannot make the program write more than this.
inline constexpr std::size_t kMaxDiagnosticsReportBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kDiagnosticsReportTooLarge = "The diagnostics report is too large (over 8 MiB).";

// Writes the redacted report pretty (readable by the user only) to
// <output root>/diagnostics/gpu-diagnostics-<unix seconds>.json and answers the file's path.
Result<std::string> save_diagnostics_report(AppHandle& app, Json report);
Result<std::string> save_diagnostics_report(AppHandle& app, Json report, std::chrono::system_clock::time_point now);

}  // namespace tarvoni::app
