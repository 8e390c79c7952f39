/*
 * Talks to an AI service over HTTP and interprets what comes back. ai_service_config checks the
 * settings from which AiClient is built; AiClient::send carries each request, with retries, a
 * request budget and a stop check, and send_json adds status and JSON checks on top. The remaining
 * functions build request bodies, unpack chat answers and pick model names. The request count
 * lives in the client and is not reset by send, so calls made through the same client share one
 * budget.
 */
#include "worker/ai/ai_service.hpp"
#include "worker/common/json_values.hpp"

#include <algorithm>
#include <thread>

#include "core/random.hpp"
#include "core/utf8.hpp"

namespace tarvoni::worker {

namespace {

bool retryable(long status) { return status == 408 || status == 429 || status >= 500; }

// Seconds of a Retry-After header given as a number; nothing for a date or anything else.
std::optional<std::chrono::milliseconds> retry_after(const HttpResponse& response) {
  auto value = response.header("retry-after");
  // At most six digits are accepted, which caps the value at 999,999 seconds and keeps the
  // conversion and the multiplication by 1000 from overflowing. "120" gives 120,000 ms.
  if (!value || value->empty() || value->size() > 6) return std::nullopt;
  if (value->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::chrono::milliseconds(std::stoll(*value) * 1000);
}

// The service's own error text: {"error":{"message":...}} or {"error":"..."} or {"message":...}.
std::string service_error_text(const std::string& body) {
  auto parsed = parse_json(body);
  if (!parsed || !parsed->is_object()) return {};
  const Json& value = *parsed;
  if (auto error = value.find("error"); error != value.end()) {
    if (error->is_string()) return error->get<std::string>();
    if (error->is_object()) return text_or(*error, "message");
  }
  return text_or(value, "message");
}

std::string shortened(std::string text, std::size_t limit = 200) {
  if (text.size() <= limit) return text;
  // The limit counts bytes. If byte 200 is the second byte of a two-byte character, the cut moves
  // back to 199 and that character is dropped whole. The ellipsis comes on top of the limit.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return text.substr(0, cut) + "…";
}

// Only the model name is lowered, so the words must be given in lower case. A match anywhere in
// the name counts.
bool mentions(const std::string& model, std::initializer_list<const char*> words) {
  const std::string lower = ascii_lower(model);
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return lower.find(word) != std::string::npos; });
}

}  // namespace

std::optional<AiServiceConfig> ai_service_config(const Json& worker_form) {
  if (!worker_form.is_object()) return std::nullopt;
  AiServiceConfig config;
  config.base_url = text_or(worker_form, "base_url");
  while (!config.base_url.empty() && config.base_url.back() == '/') config.base_url.pop_back();
  config.api_key = text_or(worker_form, "api_key");
  config.audio = flag_or(worker_form, "audio", false);
  config.text_with_timestamp = flag_or(worker_form, "text_with_timestamp", false);
  // A form that lacks the address or the key, or has no input switched on, counts as no
  // configuration at all.
  if (config.base_url.empty() || config.api_key.empty() || !config.any_input()) return std::nullopt;
  if (!config.base_url.starts_with("https://") && !config.base_url.starts_with("http://")) return std::nullopt;
  return config;
}

AiClient::AiClient(AiServiceConfig config, AiLimits limits) : config_(std::move(config)), limits_(limits) {}

std::string AiClient::redact(std::string text) const {
  const std::string& key = config_.api_key;
  if (key.empty()) return text;
  // The search goes on after the three stars just written, so it does not scan its own replacement
  // and it ends even for a key made of stars.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 3))
    text.replace(at, key.size(), "***");
  return text;
}

// Returns a reply for statuses outside the retryable set and also for a retryable one on the last
// attempt, so callers must check the status themselves. It fails when the last attempt got no
// response, the budget is used up or a stop is asked for.
Result<AiReply> AiClient::send(const std::string& method, const std::string& path, std::string body,
                               std::string content_type, std::chrono::milliseconds time_limit) {
  HttpRequest request;
  request.method = method;
  request.url = config_.base_url + path;
  request.connect_timeout = limits_.connect;
  request.timeout = time_limit;
  // 32u << 20 is 32 MiB.
  request.max_body_bytes = 32u << 20;
  request.header("Authorization", "Bearer " + config_.api_key);
  if (method != "GET") {
    request.body = std::move(body);
    request.header("Content-Type", content_type);
  }
  auto pause = limits_.retry_pause;
  std::string last_problem;
  for (int attempt = 1; attempt <= std::max(1, limits_.attempts); ++attempt) {
    // Checked before each attempt, and each attempt counts, so retries use up the budget as well.
    // With one request left, a call that meets a 429 gets no second try and fails here, with the
    // earlier problem added to the message.
    if (requests_ >= limits_.max_requests)
      return fail(redact("batas " + std::to_string(limits_.max_requests) + " permintaan per job tercapai" +
                         (last_problem.empty() ? "" : " (" + last_problem + ")")));
    // Asked before each attempt, so a stop that comes during a pause takes effect when the pause
    // ends.
    if (should_stop && should_stop()) return fail("dibatalkan");
    ++requests_;
    auto response = http_send(request);
    std::optional<std::chrono::milliseconds> wait;
    if (!response) {
      last_problem =
          response.error().find("timed out") != std::string::npos
              ? "tidak ada jawaban dalam batas waktu " + display_to_string(time_limit.count() / 1000.0) + " detik"
              : response.error().message();
    } else if (!retryable(response->status)) {
      return AiReply{response->status, std::move(response->body), response->header("content-type").value_or("")};
    } else {
      last_problem = "HTTP " + std::to_string(response->status);
      if (auto text = service_error_text(response->body); !text.empty()) last_problem += ": " + shortened(text);
      wait = retry_after(*response);
      if (attempt == limits_.attempts)
        return AiReply{response->status, std::move(response->body), response->header("content-type").value_or("")};
    }
    if (attempt == limits_.attempts) break;
    // The service's requested wait is used only up to longest_retry_pause; a longer one is passed
    // over for the client's own pause. That pause doubles after each failed attempt, whichever was
    // used, up to the same maximum: 1, 2, 4 seconds when it starts at 1.
    auto sleep = wait && *wait <= limits_.longest_retry_pause ? *wait : pause;
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, limits_.longest_retry_pause);
  }
  return fail(redact(last_problem));
}

// A null body sends an empty one. Unlike send, a status outside 2xx becomes an error here, with
// the service's own text shortened and the key removed.
Result<Json> AiClient::send_json(const std::string& method, const std::string& path, const Json* body,
                                 std::chrono::milliseconds time_limit) {
  auto reply = TRY(send(method, path, body ? body->dump() : std::string(), "application/json", time_limit));
  if (reply.status < 200 || reply.status >= 300) {
    std::string text = "HTTP " + std::to_string(reply.status);
    if (auto detail = service_error_text(reply.body); !detail.empty()) text += ": " + shortened(detail);
    return fail(redact(text));
  }
  auto parsed = parse_json(reply.body);
  if (!parsed) return fail("jawaban bukan JSON");
  return std::move(*parsed);
}

MultipartBody multipart_body(const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& file_field, const std::string& file_name, const std::string& file_type,
                             const std::string& file_bytes) {
  // A fresh random boundary for each body makes it very unlikely that the file's bytes contain it.
  // content_type names the same boundary, so it must be sent along with these bytes.
  const std::string boundary = "tarvoni-" + new_uuid_v4_simple();
  MultipartBody body;
  body.content_type = "multipart/form-data; boundary=" + boundary;
  for (const auto& [name, value] : fields) {
    body.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body.bytes += value + "\r\n";
  }
  body.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file_field + "\"; filename=\"" +
                file_name + "\"\r\nContent-Type: " + file_type + "\r\n\r\n";
  body.bytes += file_bytes;
  // The line break before the boundary belongs to the delimiter and not to the file, so the file's
  // bytes arrive unchanged. The closing "--" marks the end of the body.
  body.bytes += "\r\n--" + boundary + "--\r\n";
  return body;
}

Json json_chat_request(const std::string& model, const std::string& instructions, const std::string& user) {
  return Json{
      {"model", model},
      {"temperature", 0.2},
      {"response_format", {{"type", "json_object"}}},
      {"messages",
       Json::array({Json{{"role", "system"}, {"content", instructions}}, Json{{"role", "user"}, {"content", user}}})},
  };
}

// Only the first choice is read. Each level is tested for its type before the next is opened, so
// an unexpected shape gives an error message.
Result<Json> chat_answer_json(const Json& completion) {
  const Json* content = nullptr;
  if (completion.is_object() && completion.contains("choices") && completion["choices"].is_array() &&
      !completion["choices"].empty()) {
    const Json& choice = completion["choices"][0];
    if (choice.is_object() && choice.contains("message") && choice["message"].is_object() &&
        choice["message"].contains("content") && choice["message"]["content"].is_string())
      content = &choice["message"]["content"];
  }
  if (!content) return fail("jawaban tanpa isi pesan");
  const std::string_view text = content->get_ref<const std::string&>();
  std::optional<Json> answer = parse_json(text);
  if (!answer) {
    // Models sometimes wrap the object in prose or a code fence. Taking the text from the first
    // "{" to the last "}" turns 'Here: {"clips":[]} Done' into '{"clips":[]}'.
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
      answer = parse_json(text.substr(open, close - open + 1));
  }
  if (!answer || !answer->is_object()) return fail("isi jawaban bukan JSON");
  return std::move(*answer);
}

std::optional<AiServiceConfig> read_ai_config_line(std::FILE* in) {
  std::string text;
  char buffer[4096];
  // Reads until the end of input or 1 MiB, not until the newline, so the writer has to close its
  // end before this returns. Only the first line is then parsed.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0 && text.size() < (1u << 20);)
    text.append(buffer, n);
  auto line = parse_json(text.substr(0, text.find('\n')));
  if (!line) return std::nullopt;
  return ai_service_config(*line);
}

Result<std::vector<std::string>> list_models(AiClient& client) {
  const Json answer = TRY(client.send_json("GET", "/models", nullptr, client.limits().models));
  auto data = answer.find("data");
  if (!answer.is_object() || data == answer.end() || !data->is_array()) return fail("daftar model tidak dikenali");
  std::vector<std::string> models;
  // Entries without a string id are skipped, so the list can be shorter than the service's, or
  // empty, without an error.
  for (const auto& entry : *data)
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
      models.push_back(entry["id"].get<std::string>());
  return models;
}

// A non-empty name in the options wins even if the service does not list it. Next comes the first
// listed model whose name fits the task, then a fixed default.
std::string choose_model(ModelTask task, const std::vector<std::string>& listed, const Json& options) {
  const char* key = task == ModelTask::Transcription ? "ai_transcription_model"
                    : task == ModelTask::Chat        ? "ai_chat_model"
                                                     : "ai_speech_model";
  if (options.is_object())
    if (auto named = options.find(key);
        named != options.end() && named->is_string() && !named->get<std::string>().empty())
      return named->get<std::string>();
  auto first = [&](auto&& wanted) -> std::optional<std::string> {
    auto found = std::find_if(listed.begin(), listed.end(), wanted);
    return found == listed.end() ? std::nullopt : std::optional<std::string>(*found);
  };
  switch (task) {
    case ModelTask::Transcription:
      return first([](const std::string& m) {
               return mentions(m, {"whisper", "transcri", "stt"});
             })
          .value_or("whisper-1");
    case ModelTask::Speech:
      return first([](const std::string& m) { return mentions(m, {"tts", "speech"}); }).value_or("tts-1");
    case ModelTask::Chat:
      // Chat models share no common word, so they are found by exclusion: from "whisper-1",
      // "tts-1" and "gpt-4o" the third is taken. If each listed name is excluded, the first one is
      // used.
      if (auto chat = first([](const std::string& m) {
            return !mentions(
                m, {"whisper", "transcri", "stt", "tts", "speech", "embed", "moderation", "dall-e", "image", "rerank"});
          }))
        return *chat;
      return listed.empty() ? "gpt-4o-mini" : listed.front();
  }
  return {};
}

}  // namespace tarvoni::worker
