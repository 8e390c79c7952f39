#pragma once
// How a worker's failure reaches the page: its "job_failed" event carries the message (the text
// shown, exactly) and a "code", the kind of failure the page decides on (try again or not, which
// plain sentence to show). The codes are core's ErrorCode names; the page lists the same ones as
// WORKER_FAILURE_CODES in web/host/errors.ts (checked against `tarvoni_command_list
// --worker-failure-codes`).
//
// A one-shot mode (one answer, no event stream) that refuses or fails ends with a non-zero exit
// code and one "refused" line, {"type":"refused","message":…,"code":…}, as the last line of its
// standard error; the host reads the message and the code back from it.
#include <optional>
#include <span>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::contract {

// The codes a worker's failure event may carry; any other failure carries "failed".
std::span<const ErrorCode> worker_failure_codes();

// The failure an ending event reports: its message and its code (one the worker does not send, or
// none, reads as "failed"). Nothing for an event that is no failure.
std::optional<Error> failure_of_event(const Json& event);

// The "refused" line of an error.
Json refusal_event(const Error& error);

// The refusal of a one-shot run: its standard error's last non-blank line read as a "refused"
// line (a code the worker does not send reads as "failed"). Nothing when that line is no such
// line (a worker of another version, a crash, a tool's own words).
std::optional<Error> refusal_of_output(std::string_view stderr_text);

}  // namespace tarvoni::contract
