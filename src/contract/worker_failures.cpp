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

std::optional<Error> failure_of_event(const Json& event) {
  if (!event.is_object() || event.value("type", "") != "job_failed") return std::nullopt;
  const auto message = event.find("message");
  const auto code = event.find("code");
  ErrorCode found = ErrorCode::failed;
  if (code != event.end() && code->is_string())
    for (const ErrorCode known : kWorkerFailureCodes)
      if (error_code_name(known) == code->get<std::string>()) found = known;
  return Error(message != event.end() && message->is_string() ? message->get<std::string>() : std::string(), found);
}

}  // namespace tarvoni::contract
