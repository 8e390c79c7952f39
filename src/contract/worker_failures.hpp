#pragma once
// How a worker's failure reaches the page: its "job_failed" event carries the message (the text
// shown, exactly) and a "code", the kind of failure the page decides on (try again or not, which
// plain sentence to show). The codes are core's ErrorCode names; the page lists the same ones as
// WORKER_FAILURE_CODES in web/host/errors.ts (checked against `tarvoni_command_list
// --worker-failure-codes`).
#include <optional>
#include <span>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::contract {

// The codes a worker's failure event may carry; any other failure carries "failed".
std::span<const ErrorCode> worker_failure_codes();

// The failure an ending event reports: its message and its code (one the worker does not send, or
// none, reads as "failed"). Nothing for an event that is no failure.
std::optional<Error> failure_of_event(const Json& event);

}  // namespace tarvoni::contract
