#pragma once
// The user's OpenAI-compatible AI service as the worker reaches it: the configuration the host
// hands over on standard input, and a client that keeps every request of one job inside fixed
// bounds (a time limit each, a few retries, a number of requests per job).
//
// The API key goes only into the Authorization header. No text this client produces (errors,
// notes) ever holds it: every message passes through `redact` first.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

struct AiServiceConfig {
  std::string base_url;  // without a trailing "/"
  std::string api_key;
  bool audio = false;
  bool text_with_timestamp = false;

  // Whether anything may be sent at all.
  bool any_input() const { return audio || text_with_timestamp; }
};

// The host's worker form ({"api_key","audio","base_url","text_with_timestamp"}). Nothing when it
// is not an object, lacks a base URL or key, or has both switches off: the job then runs locally.
std::optional<AiServiceConfig> ai_service_config(const Json& worker_form);

// Requests per job, all attempts counted: one models listing, the transcription pieces (each at
// most 10 minutes of audio) and the chat request, with their retries.
inline constexpr int kMaxAiRequestsPerJob = 40;

struct AiLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds models{20'000};
  std::chrono::milliseconds transcription{180'000};  // one piece
  std::chrono::milliseconds chat{120'000};
  std::chrono::milliseconds speech{60'000};
  int attempts = 3;                              // per request: the first try and two retries
  std::chrono::milliseconds retry_pause{1'000};  // doubled after each retry
  std::chrono::milliseconds longest_retry_pause{8'000};
  int max_requests = kMaxAiRequestsPerJob;
};

// One answer of the service. `status` 0 never appears: a request without an HTTP answer fails.
struct AiReply {
  long status = 0;
  std::string body;
  std::string content_type;
};

class AiClient {
 public:
  AiClient(AiServiceConfig config, AiLimits limits = {});

  const AiServiceConfig& config() const { return config_; }
  const AiLimits& limits() const { return limits_; }
  int requests_made() const { return requests_; }

  // GET/POST of `path` below the base URL ("/models", "/chat/completions", ...). Retries a
  // failed connection, 408, 429 and 5xx answers (after Retry-After, when the service names a
  // pause within the longest pause); any other status is the answer. Fails when no answer came
  // after the last attempt, when the job's request budget is spent, or when `should_stop` says
  // so between attempts. Messages never carry the key.
  Result<AiReply> send(const std::string& method, const std::string& path, std::string body, std::string content_type,
                       std::chrono::milliseconds time_limit);

  // A 2xx JSON answer, or a message naming the status and the service's own error text.
  Result<Json> send_json(const std::string& method, const std::string& path, const Json* body,
                         std::chrono::milliseconds time_limit);

  // Replaces every occurrence of the key (and of its Authorization form) in `text`.
  std::string redact(std::string text) const;
  Error redact(const Error& error) const { return Error(redact(error.message()), error.code()); }

  // Checked between attempts (a cancelled job stops retrying).
  std::function<bool()> should_stop;

 private:
  AiServiceConfig config_;
  AiLimits limits_;
  int requests_ = 0;
};

// A multipart/form-data body: text fields, then one file field.
struct MultipartBody {
  std::string content_type;  // with its boundary
  std::string bytes;
};
MultipartBody multipart_body(const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& file_field, const std::string& file_name, const std::string& file_type,
                             const std::string& file_bytes);

// The body of a chat completion asked to answer one JSON object: the model, the instructions as
// the system message and `user` as the user message, at a low temperature.
Json json_chat_request(const std::string& model, const std::string& instructions, const std::string& user);

// The JSON object a chat completion's first message holds (also inside a ```json fence or with
// words around it), or what is wrong with it ("jawaban tanpa isi pesan", "isi jawaban bukan JSON").
Result<Json> chat_answer_json(const Json& completion);

// The configuration line the host writes on standard input ("--ai-config-stdin"), read to the end
// of the input; nothing when it holds no usable service.
std::optional<AiServiceConfig> read_ai_config_line(std::FILE* in);

// The models the service lists ("data"[]."id", in its order); an answer without that list fails.
Result<std::vector<std::string>> list_models(AiClient& client);

// The model for a task: the one the job options name under `option_key` (a non-empty text) wins;
// else the first listed model that looks made for the task; else the first listed model for chat,
// and `fallback` when the list is empty or has nothing for transcription or speech.
enum class ModelTask { Transcription, Chat, Speech };
std::string choose_model(ModelTask task, const std::vector<std::string>& listed, const Json& options);

}  // namespace tarvoni::worker
