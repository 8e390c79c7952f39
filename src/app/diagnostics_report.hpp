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

// Removes every sensitive member, with its whole value, at every depth (arrays included).
// Elements of arrays are never removed; texts are never inspected.
void redact_sensitive_keys(Json& value);

// Writes the redacted report pretty to
// <output root>/diagnostics/gpu-diagnostics-<unix seconds>.json and answers the file's path.
Result<std::string> save_diagnostics_report(AppHandle& app, Json report);
Result<std::string> save_diagnostics_report(AppHandle& app, Json report,
                                            std::chrono::system_clock::time_point now);

}  // namespace tarvoni::app
