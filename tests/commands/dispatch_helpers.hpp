/*
 * Hands one command to a dispatcher and blocks until its callback fills a promise, so a test can
 * use the callback interface like a plain call.
 */
#pragma once
// Calls a dispatcher and waits for the answer (tests only).
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "support/slowness.hpp"

namespace tarvoni::testing {

inline Result<std::string> call(commands::CommandDispatcher& dispatcher, std::string name, Json args) {
  // Shared with the callback, so an answer that arrives after the timeout still finds a promise to
  // fill.
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto future = promise->get_future();
  dispatcher.dispatch(std::move(name), std::move(args),
                      [promise](Result<std::string> answer) { promise->set_value(std::move(answer)); });
  if (future.wait_for(tarvoni::testing::scaled(std::chrono::seconds(20))) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within 20 s";
    return fail("no answer");
  }
  return future.get();
}

}  // namespace tarvoni::testing
