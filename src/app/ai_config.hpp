#pragma once
// The user's AI service connection (an OpenAI-compatible endpoint) and the inputs the worker may
// send to it. Stored protected; the API key leaves the host only in the worker form.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kAiConfigFileName = "tarvoni-ai-config.dpapi";

// The stored record. Empty texts with both switches off mean "no configuration".
struct AiConfig {
  std::string base_url;  // normalised: trimmed, no "/" at the end
  std::string api_key;   // trimmed; a secret: never logged, shown or written in the clear
  bool audio = false;
  bool text_with_timestamp = false;
};
// Stored form: the four keys in field order. Reading requires all four with their types.
void to_json(OrderedJson& json, const AiConfig& config);
void from_json(const Json& json, AiConfig& config);

// What the interface sees of the configuration: never the key.
struct AiConfigView {
  std::string base_url;
  bool has_api_key = false;
  bool audio = false;
  bool text_with_timestamp = false;

  bool operator==(const AiConfigView&) const = default;
};
AiConfigView ai_config_view(const AiConfig& config);

// The stored configuration; the empty one when no file exists.
Result<AiConfig> load_ai_config(AppHandle& app);
// Normalises base URL and key in place and checks the rules; the first rule broken decides the
// message.
Status validate_ai_config(AiConfig& config);

Result<AiConfigView> get_ai_configuration(AppHandle& app);
Result<AiConfigView> save_ai_configuration(AppHandle& app, std::string_view base_url,
                                           std::optional<std::string_view> api_key, bool audio,
                                           bool text_with_timestamp);

// {"api_key","audio","base_url","text_with_timestamp"} when the stored configuration passes its
// checks and at least one switch is on; otherwise null (the worker then runs in local mode).
// Never fails.
Json worker_ai_config(AppHandle& app);

}  // namespace tarvoni::app
