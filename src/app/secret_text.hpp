#pragma once
// Secrets that sit inside free text (a log line, an error message, an address), found by their
// shape and replaced by "[redacted]":
// - the value of an assignment whose name looks like a credential: "API_KEY=…", "token: …",
//   "password=\"…\"" (names as is_sensitive_key reads them);
// - every value of an address's query: "https://x/cb?code=…&state=…" keeps the names only;
// - what follows "Bearer " or "Basic ";
// - tokens of well-known credential forms ("sk-…", "ghp_…", "xoxb-…", "AKIA…", "AIza…", and
//   JSON web tokens "eyJ….eyJ….…").
#include <string>
#include <string_view>

namespace tarvoni::app {

inline constexpr std::string_view kRedacted = "[redacted]";

std::string redact_secret_text(std::string_view text);

}  // namespace tarvoni::app
