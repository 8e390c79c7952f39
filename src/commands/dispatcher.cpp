#include "commands/dispatcher.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "commands/blocking_pool.hpp"
#include "commands/serial_executor.hpp"
#include "core/utf8.hpp"

namespace tarvoni::commands {

namespace {

// Threads of the task runtime: decoding, checks and answers of asynchronous commands; their
// blocking work goes to the blocking pool.
std::size_t runtime_threads() {
  const auto cores = std::thread::hardware_concurrency();
  return cores < 2 ? 2 : (cores > 4 ? 4 : cores);
}

// Runs decoding and body; whatever escapes a body still answers the call once.
Outcome run_guarded(const CommandDef& def, CommandContext& ctx, const Json& args) {
  try {
    return def.run(ctx, args);
  } catch (const std::exception& error) {
    return Outcome{fail(error.what()), {}};
  } catch (...) {
    return Outcome{fail("command " + def.name + " failed"), {}};
  }
}

Result<std::string> run_blocking_guarded(const std::function<Result<std::string>()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("blocking task failed");
  }
}

}  // namespace

std::string unknown_command_text(std::string_view name) {
  std::string shown(utf8_cut_bytes(name, kMaxEchoedCommandName));
  if (shown.size() < name.size()) shown += "…";
  return "Command " + shown + " not found";
}

struct CommandDispatcher::Impl {
  Impl(app::AppHandle& app, states::ManagedStates& states, CommandTable commands)
      : table(std::move(commands)), context{app, states}, runtime(runtime_threads()) {}

  ~Impl() {
    // Synchronous commands first: the executor's queue may still hold calls. Then the runtime,
    // whose tasks may still hand work to the blocking pool, which goes last.
    serial.reset();
    runtime.join();
    blocking.reset();
  }

  // Counts the call until its answer has gone out.
  Reply tracked(Reply reply) {
    {
      std::lock_guard lock(calls_mutex);
      ++calls_running;
    }
    return [this, reply = std::move(reply)](Result<std::string> answer) {
      reply(std::move(answer));
      std::lock_guard lock(calls_mutex);
      if (--calls_running == 0) calls_done.notify_all();
    };
  }

  bool refuse_if_closing(const Reply& reply) {
    if (!closing.load(std::memory_order_acquire)) return false;
    reply(fail(ErrorCode::closing, std::string(kDispatcherClosing)));
    return true;
  }

  CommandTable table;
  CommandContext context;
  std::atomic<bool> closing{false};
  std::mutex calls_mutex;
  std::condition_variable calls_done;
  std::size_t calls_running = 0;
  std::unique_ptr<BlockingPool> blocking = std::make_unique<BlockingPool>();
  boost::asio::thread_pool runtime;
  std::unique_ptr<SerialExecutor> serial = std::make_unique<SerialExecutor>();
};

CommandDispatcher::CommandDispatcher(app::AppHandle& app, states::ManagedStates& states, CommandTable table)
    : impl_(std::make_unique<Impl>(app, states, std::move(table))) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::has_command(std::string_view name) const { return impl_->table.find(name) != nullptr; }

void CommandDispatcher::stop_taking() { impl_->closing.store(true, std::memory_order_release); }

bool CommandDispatcher::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->calls_mutex);
  return impl_->calls_done.wait_for(lock, limit, [this] { return impl_->calls_running == 0; });
}

void CommandDispatcher::dispatch(std::string name, Json args, Reply reply) {
  Impl* impl = impl_.get();
  if (impl->refuse_if_closing(reply)) return;
  const CommandDef* def = impl_->table.find(name);
  if (def == nullptr) {
    reply(fail(ErrorCode::command_not_found, unknown_command_text(name)));
    return;
  }
  reply = impl->tracked(std::move(reply));
  if (def->form == Form::Synchronous) {
    impl->serial->post([impl, def, args = std::move(args), reply = std::move(reply)]() mutable {
      if (impl->refuse_if_closing(reply)) return;
      auto outcome = run_guarded(*def, impl->context, args);
      // A synchronous body has no blocking stage of its own; should one be given, it still runs
      // here, in order.
      if (outcome.blocking) outcome.answer = run_blocking_guarded(outcome.blocking);
      reply(std::move(outcome.answer));
    });
    return;
  }
  boost::asio::post(impl->runtime, [impl, def, args = std::move(args), reply = std::move(reply)]() mutable {
    if (impl->refuse_if_closing(reply)) return;
    auto outcome = run_guarded(*def, impl->context, args);
    if (!outcome.blocking) {
      reply(std::move(outcome.answer));
      return;
    }
    impl->blocking->spawn([impl, work = std::move(outcome.blocking), reply = std::move(reply)]() mutable {
      if (impl->refuse_if_closing(reply)) return;
      reply(run_blocking_guarded(work));
    });
  });
}

}  // namespace tarvoni::commands
