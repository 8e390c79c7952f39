/*
 * Turns worker failures into JSON and back into Error values. failure_of_event reads a job's
 * ending event, while refusal_event writes the line that refusal_of_output finds at the end of a
 * one-shot run's error text. Both readers take the code through sent_code, which limits it to
 * kWorkerFailureCodes.
 */
#include "contract/worker_failures.hpp"

#include <array>
#include <string>

namespace tarvoni::contract {

namespace {

constexpr std::array kWorkerFailureCodes = {
    ErrorCode::failed,         ErrorCode::invalid_input, ErrorCode::network,           ErrorCode::not_video_page,
    ErrorCode::not_video_file, ErrorCode::video_private, ErrorCode::video_unavailable, ErrorCode::session_required,
};

}  // namespace

std::span<const ErrorCode> worker_failure_codes() { return kWorkerFailureCodes; }

namespace {

// An absent code, one that is not text and one outside the list all give the same result, so
// callers need no error path for the code.
ErrorCode sent_code(const Json& event) {
  const auto code = event.find("code");
  if (code != event.end() && code->is_string())
    for (const ErrorCode known : kWorkerFailureCodes)
      if (error_code_name(known) == code->get<std::string>()) return known;
  return ErrorCode::failed;
}

}  // namespace

// A missing or non-text message still counts as a failure, with empty text; refusal_of_output
// instead gives up.
std::optional<Error> failure_of_event(const Json& event) {
  if (!event.is_object() || event.value("type", "") != "job_failed") return std::nullopt;
  const auto message = event.find("message");
  return Error(message != event.end() && message->is_string() ? message->get<std::string>() : std::string(),
               sent_code(event));
}

Json refusal_event(const Error& error) {
  return Json{{"type", "refused"}, {"message", error.message()}, {"code", error_code_name(error.code())}};
}

std::optional<Error> refusal_of_output(std::string_view stderr_text) {
  std::string_view rest = stderr_text;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
    rest.remove_suffix(1);
  const std::size_t line_start = rest.find_last_of('\n');
  const std::string_view last = line_start == std::string_view::npos ? rest : rest.substr(line_start + 1);
  // The empty test must come first, since front() needs a character.
  if (last.empty() || last.front() != '{') return std::nullopt;
  const auto event = parse_json(last);
  if (!event || !event->is_object() || event->value("type", "") != "refused") return std::nullopt;
  const auto message = event->find("message");
  if (message == event->end() || !message->is_string()) return std::nullopt;
  return Error(message->get<std::string>(), sent_code(*event));
}

}  // namespace tarvoni::contract
