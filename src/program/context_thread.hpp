#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
#include <functional>

#include "context/app_context.hpp"

namespace tarvoni::program {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;  // 8,388,608 bytes

enum class ContextThreadFailure { ThreadNotCreated, BuildFailed };

struct ContextThreadOutcome {
  std::optional<context::AppContext> context;
  std::optional<ContextThreadFailure> failure;
  std::string error;  // the builder's message when it failed
};

ContextThreadOutcome build_context_on_thread(const std::function<Result<context::AppContext>()>& build);

}  // namespace tarvoni::program
