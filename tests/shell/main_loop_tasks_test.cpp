// Work handed to the main loop from other threads, a call's reply answered there, and the loop's
// sleep: order (also through a loop run inside a task), no task lost while the loop falls asleep,
// and an awaited answer keeping the loop awake only a short while.
#include "shell/main_loop_tasks.hpp"

#include <glib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/command_answer.hpp"
#include "shell/main_loop_reply.hpp"
#include "support/slowness.hpp"

namespace tarvoni::shell {
namespace {

using namespace std::chrono_literals;
using tarvoni::testing::scaled;

// Runs the default main loop on this thread until `quit` is called on it, or fails after `limit`.
class MainLoop {
 public:
  MainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~MainLoop() { g_main_loop_unref(loop_); }

  void run(std::chrono::milliseconds limit) {
    timed_out_ = false;
    GSource* timeout = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timeout,
        [](gpointer self) {
          static_cast<MainLoop*>(self)->timed_out_ = true;
          static_cast<MainLoop*>(self)->quit();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timeout, nullptr);
    g_main_loop_run(loop_);
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
  void quit() { g_main_loop_quit(loop_); }
  bool timed_out() const { return timed_out_; }

 private:
  GMainLoop* loop_;
  bool timed_out_ = false;
};

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(MainLoopTasks, TasksFromAnotherThreadRunOnTheLoopInOrderAlsoThroughALoopInsideATask) {
  constexpr int kTasks = 3000;
  MainLoop loop;
  const auto loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  bool off_the_loop = false;
  bool inner_loop_saw_later_tasks = false;
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      run_on_main([&, i] {
        off_the_loop |= std::this_thread::get_id() != loop_thread;
        ran.push_back(i);
        if (i == 100) {
          // A loop run inside a task (a modal wait) goes on with the tasks after it.
          const auto until = g_get_monotonic_time() + scaled(5s).count() * 1000;
          while (ran.size() < 200 && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
          inner_loop_saw_later_tasks = ran.size() >= 200;
        }
        if (i == kTasks - 1) loop.quit();
      });
      if (i % 300 == 299) std::this_thread::sleep_for(2ms);  // the loop sleeps now and then
    }
  });
  loop.run(scaled(10s));
  poster.join();
  EXPECT_FALSE(loop.timed_out());
  EXPECT_FALSE(off_the_loop);
  EXPECT_TRUE(inner_loop_saw_later_tasks);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(ran[i], i);
}

TEST(MainLoopTasks, ATaskHandedOverWhileTheLoopFallsAsleepWakesIt) {
  MainLoop loop;
  std::atomic<bool> lost{false};
  std::thread poster([&] {
    for (int round = 0; round < 2000 && !lost; ++round) {
      std::promise<void> ran;
      run_on_main([&] { ran.set_value(); });
      if (ran.get_future().wait_for(scaled(2s)) != std::future_status::ready) lost = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 60);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    run_on_main([&] { loop.quit(); });
  });
  loop.run(scaled(60s));
  poster.join();
  EXPECT_FALSE(lost);
  EXPECT_FALSE(loop.timed_out());
}

TEST(MainLoopTasks, AnAwaitedAnswerKeepsTheLoopAwakeOnlyAShortWhile) {
  MainLoop loop;
  // Nothing awaited: the loop sleeps.
  double start = thread_cpu_seconds();
  loop.run(500ms);
  EXPECT_LT(thread_cpu_seconds() - start, 0.05);
  // An answer that does not come: awake for kAnswerWait, then asleep again.
  answer_awaited();
  start = thread_cpu_seconds();
  loop.run(1000ms);
  EXPECT_LT(thread_cpu_seconds() - start, 0.05);
  answer_arrived();
}

TEST(MainLoopReply, AnswersOnceOnTheLoopAndADroppedReplyStillAnswers) {
  MainLoop loop;
  const auto loop_thread = std::this_thread::get_id();
  struct Sent {
    std::vector<std::string> texts;
    bool off_the_loop = false;
    int released_off_the_loop = 0;
    int released = 0;
  } sent;
  // Records its end: a sender (holding a page's reply) is released on the loop only.
  struct Guard {
    Sent* sent;
    std::thread::id loop_thread;
    ~Guard() {
      ++sent->released;
      if (std::this_thread::get_id() != loop_thread) ++sent->released_off_the_loop;
    }
  };
  auto sender = [&](const std::shared_ptr<Guard>& guard) {
    return [&, guard](const std::string& text) {
      sent.off_the_loop |= std::this_thread::get_id() != loop_thread;
      sent.texts.push_back(text);
      if (sent.texts.size() == 2) run_on_main([&] { loop.quit(); });
    };
  };
  CommandReply answered = reply_on_main(sender(std::make_shared<Guard>(&sent, loop_thread)));
  CommandReply dropped = reply_on_main(sender(std::make_shared<Guard>(&sent, loop_thread)));
  std::thread other([answered = std::move(answered), dropped = std::move(dropped)]() mutable {
    answered(std::string("1"));
    answered(std::string("2"));  // a second answer is ignored
    answered = nullptr;
    dropped = nullptr;  // its last copy goes here, unanswered
  });
  other.join();
  loop.run(scaled(5s));
  // Let the loop release what the answers left to it.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(loop.timed_out());
  EXPECT_FALSE(sent.off_the_loop);
  EXPECT_EQ(sent.texts, (std::vector<std::string>{command_answer_text(std::string("1")),
                                                  command_answer_text(fail("command failed"))}));
  EXPECT_EQ(sent.released, 2);
  EXPECT_EQ(sent.released_off_the_loop, 0);
}

}  // namespace
}  // namespace tarvoni::shell
