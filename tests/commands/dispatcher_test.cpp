// The dispatcher against a table of test commands: decoding texts, answers, ordering and
// concurrency.
#include "commands/dispatcher.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/record_fields.hpp"
#include "states/managed_states.hpp"
#include "dispatch_helpers.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/slowness.hpp"

namespace tarvoni::commands {
namespace {

using testing::call;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every argument kind, echoed back as one JSON object.
CommandTable kinds_table() {
  CommandTable table;
  // The body's parameters after the context are paired by position with the arg list below: the
  // first arg decodes into text, the second into flag, and so on. Changing the order of one means
  // changing the other.
  table.add(command(
      "kinds", Form::Synchronous,
      [](CommandContext&, std::string text, bool flag, std::uint64_t big, std::uint32_t small, double number,
         Json value, std::vector<std::string> list, std::optional<std::string> maybe,
         std::optional<std::uint64_t> maybe_big) -> Result<Json> {
        Json out;
        out["text"] = text;
        out["flag"] = flag;
        out["big"] = big;
        out["small"] = small;
        out["number"] = number;
        out["value"] = value;
        out["list"] = list;
        // An empty optional is echoed as a marker text, so a test can tell it from a null or an
        // empty string.
        out["maybe"] = maybe ? Json(*maybe) : Json("<absent>");
        out["maybeBig"] = maybe_big ? Json(*maybe_big) : Json("<absent>");
        return out;
      },
      arg<kind::Text>("text"), arg<kind::Flag>("flag"), arg<kind::U64>("big"), arg<kind::U32>("small"),
      arg<kind::Number>("number"), arg<kind::Value>("value"), arg<kind::ListOf<kind::Text>>("list"),
      arg<kind::Optional<kind::Text>>("maybe"), arg<kind::Optional<kind::U64>>("maybeBig")));
  table.add(command("nothing", Form::Synchronous, [](CommandContext&) -> Status { return {}; }));
  table.add(command("refuse", Form::Synchronous,
                    [](CommandContext&) -> Status { return fail("Berkas video tidak tersedia."); }));
  // The byte 0xff cannot occur in UTF-8. The body itself succeeds, and the failure comes only when
  // its answer is turned into JSON.
  table.add(command("bad_utf8", Form::Synchronous,
                    [](CommandContext&) -> Result<std::string> { return std::string("a\xff"); }));
  table.add(command("unicode", Form::Synchronous,
                    [](CommandContext&) -> Result<std::string> { return std::string("Ünggah \"x\"\n"); }));
  // An empty optional as the answer, which AnswersOfBodies expects to come back as null.
  table.add(command("maybe_text", Form::Synchronous,
                    [](CommandContext&) -> Result<std::optional<std::string>> { return std::nullopt; }));
  // The body runs in two steps: it checks its argument and may refuse at once, or it returns the
  // remaining work wrapped in Blocking. The wrapped work captures n by value because it runs after
  // the body has returned.
  table.add(command(
      "async_echo", Form::Asynchronous,
      [](CommandContext&, std::uint32_t n) -> Result<Blocking<std::uint32_t>> {
        if (n == 0) return fail("zero refused before blocking work");
        return Blocking<std::uint32_t>{[n]() -> Result<std::uint32_t> { return n * 2; }};
      },
      arg<kind::U32>("n")));
  return table;
}

// A complete set of arguments that each test then changes. big and small hold the largest u64 and
// u32, so the limits themselves are shown to be accepted. number is given as the integer 3, which
// must decode as a double. maybe and maybeBig are left out because they are optional.
Json valid_args() {
  return Json{{"text", ""},  {"flag", false},    {"big", 18446744073709551615ull}, {"small", 4294967295u},
              {"number", 3}, {"value", nullptr}, {"list", Json::array()}};
}

// Only the app and the states are shared. Each test builds its own dispatcher, because the command
// table is given to the constructor.
class DispatcherTest : public ::testing::Test {
 protected:
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
};

TEST_F(DispatcherTest, ValidCallDecodesEveryKind) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  Json args = valid_args();
  // maybe is null and maybeBig is missing; both must decode to an empty optional. The two keys
  // added next match no parameter and must be ignored.
  args["maybe"] = nullptr;
  args["extra"] = "ignored";
  args["app"] = 5;
  auto answer = call(dispatcher, "kinds", args);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The integer 3 comes back as 3.0 because it went through a double. The largest u64 keeps all
  // its digits, which a double could not hold. The keys are in alphabetical order.
  EXPECT_EQ(*answer, R"({"big":18446744073709551615,"flag":false,"list":[],"maybe":"<absent>","maybeBig":"<absent>",)"
                     R"("number":3.0,"small":4294967295,"text":"","value":null})");
}

TEST_F(DispatcherTest, RefusalTextsOfArgumentDecoding) {
  const std::string prefix = "invalid args ";
  struct Case {
    const char* key;
    Json value;  // discarded() = remove the key
    std::string expected;
  };
  // Null is one of the values under test, so removing a key needs a marker of its own.
  const Json removed = Json(Json::value_t::discarded);
  // A number of the right type but out of range gives "invalid value"; anything else gives
  // "invalid type". 2.0 is refused for u64 although it is whole, because it was written as a
  // float. 18446744073709551616 is one past the largest u64, so the JSON parser reads it as a
  // double and the text calls it a floating point. Lists and optionals report the text of the kind
  // inside them.
  const std::vector<Case> cases = {
      {"text", removed, "invalid args `text` for command `kinds`: command kinds missing required key text"},
      {"text", nullptr, "invalid args `text` for command `kinds`: invalid type: null, expected a string"},
      {"text", 5, "invalid args `text` for command `kinds`: invalid type: integer `5`, expected a string"},
      {"flag", "true", "invalid args `flag` for command `kinds`: invalid type: string \"true\", expected a boolean"},
      {"flag", 1, "invalid args `flag` for command `kinds`: invalid type: integer `1`, expected a boolean"},
      {"big", -1, "invalid args `big` for command `kinds`: invalid value: integer `-1`, expected u64"},
      {"big", 2.5, "invalid args `big` for command `kinds`: invalid type: floating point `2.5`, expected u64"},
      {"big", 2.0, "invalid args `big` for command `kinds`: invalid type: floating point `2.0`, expected u64"},
      {"big", Json::parse("18446744073709551616"),
       "invalid args `big` for command `kinds`: invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"big", "7", "invalid args `big` for command `kinds`: invalid type: string \"7\", expected u64"},
      {"small", 4294967296ull,
       "invalid args `small` for command `kinds`: invalid value: integer `4294967296`, expected u32"},
      {"small", -3, "invalid args `small` for command `kinds`: invalid value: integer `-3`, expected u32"},
      {"small", 0.5, "invalid args `small` for command `kinds`: invalid type: floating point `0.5`, expected u32"},
      {"number", true, "invalid args `number` for command `kinds`: invalid type: boolean `true`, expected f64"},
      {"number", nullptr, "invalid args `number` for command `kinds`: invalid type: null, expected f64"},
      {"value", removed, "invalid args `value` for command `kinds`: command kinds missing required key value"},
      {"list", Json::object(), "invalid args `list` for command `kinds`: invalid type: map, expected a sequence"},
      {"list", nullptr, "invalid args `list` for command `kinds`: invalid type: null, expected a sequence"},
      {"list", Json{"a", 5, "b"},
       "invalid args `list` for command `kinds`: invalid type: integer `5`, expected a string"},
      {"maybe", Json::array(), "invalid args `maybe` for command `kinds`: invalid type: sequence, expected a string"},
      {"maybe", 7, "invalid args `maybe` for command `kinds`: invalid type: integer `7`, expected a string"},
      {"maybeBig", -1, "invalid args `maybeBig` for command `kinds`: invalid value: integer `-1`, expected u64"},
  };
  CommandDispatcher dispatcher(app, states, kinds_table());
  for (const auto& c : cases) {
    // Starts from fresh valid arguments each round, so the one changed key is the only possible
    // cause of the refusal.
    Json args = valid_args();
    if (c.value.is_discarded())
      args.erase(c.key);
    else
      args[c.key] = c.value;
    auto answer = call(dispatcher, "kinds", args);
    ASSERT_FALSE(answer.has_value()) << c.key << " " << c.value.dump();
    EXPECT_EQ(answer.error(), c.expected);
  }
}

TEST_F(DispatcherTest, FirstFailingParameterInDeclarationOrderIsReported) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  Json args = valid_args();
  // The mistakes are made out of order on purpose. Decoding goes through parameters two, four and
  // seven in that order and stops at flag, so position decides which mistake is reported, not its
  // sort or the order of the keys.
  args["list"] = 1;    // seventh parameter, wrong
  args.erase("flag");  // second parameter, missing
  args["small"] = -1;  // fourth, wrong
  auto answer = call(dispatcher, "kinds", args);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "invalid args `flag` for command `kinds`: command kinds missing required key flag");
}

TEST_F(DispatcherTest, ArgumentBodyThatIsNoObjectHasEveryKeyMissing) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  // A body that is no object is treated like an empty one, so the first parameter, text, is the
  // one reported.
  for (const Json& body : {Json(nullptr), Json::array({"x"}), Json("text")}) {
    auto answer = call(dispatcher, "kinds", body);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "invalid args `text` for command `kinds`: command kinds missing required key text");
  }
  // A key in another letter case counts as missing.
  Json args = valid_args();
  args.erase("text");
  args["Text"] = "x";
  EXPECT_EQ(call(dispatcher, "kinds", args).error(),
            "invalid args `text` for command `kinds`: command kinds missing required key text");
}

TEST_F(DispatcherTest, AnswersOfBodies) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  EXPECT_EQ(call(dispatcher, "nothing", Json::object()).value(), "null");
  EXPECT_EQ(call(dispatcher, "maybe_text", Json::object()).value(), "null");
  EXPECT_EQ(call(dispatcher, "refuse", Json::object()).error(), "Berkas video tidak tersedia.");
  EXPECT_EQ(call(dispatcher, "unicode", Json::object()).value(), "\"Ünggah \\\"x\\\"\\n\"");
  auto bad = call(dispatcher, "bad_utf8", Json::object());
  ASSERT_FALSE(bad.has_value());
  // The wording comes from the JSON encoder, so only the telling part of it is compared.
  EXPECT_NE(bad.error().find("invalid UTF-8"), std::string::npos) << bad.error();
}

TEST_F(DispatcherTest, UnknownNamesAreRefusedExactly) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  EXPECT_EQ(call(dispatcher, "start_jobs", Json::object()).error(), "Command start_jobs not found");
  // Names are compared whole and with their letter case: a capital, a missing last letter or a
  // trailing space makes another name.
  EXPECT_EQ(call(dispatcher, "Nothing", Json::object()).error(), "Command Nothing not found");
  EXPECT_EQ(call(dispatcher, "nothin", Json::object()).error(), "Command nothin not found");
  EXPECT_TRUE(dispatcher.has_command("nothing"));
  EXPECT_FALSE(dispatcher.has_command("nothing "));

  // A long name is echoed by its first 64 bytes only, never cutting a character in two.
  const std::string name64(64, 'n');
  // Exactly 64 bytes still fits, so the name is echoed whole and without an ellipsis.
  EXPECT_EQ(call(dispatcher, name64, Json::object()).error(), "Command " + name64 + " not found");
  // Ten million bytes shrink to 64 and an ellipsis, which keeps a huge name out of the error text.
  EXPECT_EQ(call(dispatcher, std::string(10'000'000, 'x'), Json::object()).error(),
            "Command " + std::string(64, 'x') + "… not found");
  // é takes two bytes, the 64th and 65th of this name. A cut after 64 would leave half of it, so
  // the cut moves back to 63.
  EXPECT_EQ(call(dispatcher, std::string(63, 'a') + "é" + "tail", Json::object()).error(),
            "Command " + std::string(63, 'a') + "… not found");
}

TEST_F(DispatcherTest, AsynchronousCommandsDecodeCheckAndAnswerFromTheBlockingPool) {
  CommandDispatcher dispatcher(app, states, kinds_table());
  EXPECT_EQ(call(dispatcher, "async_echo", Json{{"n", 21}}).value(), "42");
  // This refusal comes from the body's first step, so no blocking work is made for it.
  EXPECT_EQ(call(dispatcher, "async_echo", Json{{"n", 0}}).error(), "zero refused before blocking work");
  EXPECT_EQ(call(dispatcher, "async_echo", Json{{"n", -1}}).error(),
            "invalid args `n` for command `async_echo`: invalid value: integer `-1`, expected u32");
}

// A command whose arguments make one record, decoded by the record's field list.
struct ExportRequest {
  // The member initialisers are only starting values: path, clipIndex and speed must still be
  // sent, as the refusals below show. The std::optional members may be missing or null.
  std::string path;
  std::uint64_t clip = 0;
  double speed = 0;
  std::optional<bool> loud;
  std::optional<std::vector<std::uint32_t>> size;
  std::optional<std::string> note;

  // Ties each argument key to its member. The keys may differ from the member names, as with
  // clipIndex for clip and outputSize for size, and the order of the list is the order in which
  // arguments are decoded and refused.
  static constexpr auto fields() {
    using R = ExportRequest;
    return std::make_tuple(field("path", &R::path), field("clipIndex", &R::clip), field("speed", &R::speed),
                           field("loud", &R::loud), field("outputSize", &R::size), field("note", &R::note));
  }
};

CommandTable record_table() {
  CommandTable table;
  // The body takes a single record, and args_record stands where the separate arg entries would
  // be.
  table.add(command(
      "export", Form::Synchronous,
      [](CommandContext&, ExportRequest r) -> Result<Json> {
        return Json{{"path", r.path},
                    {"clip", r.clip},
                    {"speed", r.speed},
                    {"loud", r.loud ? Json(*r.loud) : Json("<absent>")},
                    {"size", r.size ? Json(*r.size) : Json("<absent>")},
                    {"note", r.note ? Json(*r.note) : Json("<absent>")}};
      },
      args_record<ExportRequest>()));
  return table;
}

TEST_F(DispatcherTest, ArgumentsDecodedIntoOneRecordByItsFieldList) {
  const CommandTable table = record_table();
  const CommandDef* def = table.find("export");
  // An assertion that stops the test, because def is dereferenced next.
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->keys, (std::vector<std::string>{"path", "clipIndex", "speed", "loud", "outputSize", "note"}));
  // The kinds are derived from the member types: "[]" marks a list and "?" an optional, so an
  // optional vector of std::uint32_t becomes u32[]?.
  EXPECT_EQ(def->kinds, (std::vector<std::string>{"text", "u64", "number", "flag?", "u32[]?", "text?"}));

  CommandDispatcher dispatcher(app, states, record_table());
  // The null note decodes as absent. The answer says clip and size rather than clipIndex and
  // outputSize because the body picks its own key names.
  EXPECT_EQ(call(dispatcher, "export",
                 Json{{"path", "/v/a.mp4"},
                      {"clipIndex", 3},
                      {"speed", 1.5},
                      {"loud", true},
                      {"outputSize", {1080, 1920}},
                      {"note", nullptr}})
                .value(),
            R"({"clip":3,"loud":true,"note":"<absent>","path":"/v/a.mp4","size":[1080,1920],"speed":1.5})");

  // Refused with the texts of single arguments, the first failure in the field list's order.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json{{"clipIndex", 3}, {"speed", 1}},
       "invalid args `path` for command `export`: command export missing required key path"},
      {Json{{"path", "/v"}, {"clipIndex", -1}, {"speed", "x"}},
       "invalid args `clipIndex` for command `export`: invalid value: integer `-1`, expected u64"},
      {Json{{"path", "/v"}, {"clipIndex", 1}, {"speed", 1}, {"loud", "yes"}, {"note", 5}},
       "invalid args `loud` for command `export`: invalid type: string \"yes\", expected a boolean"},
      {Json{{"path", "/v"}, {"clipIndex", 1}, {"speed", 1}, {"outputSize", {1, -2}}},
       "invalid args `outputSize` for command `export`: invalid value: integer `-2`, expected u32"},
      {Json("text"), "invalid args `path` for command `export`: command export missing required key path"},
  };
  // Two rows hold more than one mistake: a bad clipIndex wins over a bad speed, and a bad loud
  // over a bad note, because they come earlier in the field list. The bad element -2 is reported
  // under the key of its list, outputSize.
  for (const auto& [args, expected] : refused) EXPECT_EQ(call(dispatcher, "export", args).error(), expected) << args;
}

TEST(CommandTable, NameGivenTwiceIsRefused) {
  CommandTable table;
  // add returns whether the command was taken. A second one with the same name is turned away and
  // the table keeps its single entry.
  EXPECT_TRUE(table.add(command("x", Form::Synchronous, [](CommandContext&) -> Status { return {}; })));
  EXPECT_FALSE(table.add(command("x", Form::Synchronous, [](CommandContext&) -> Status { return {}; })));
  EXPECT_EQ(table.size(), 1u);
}

// Ordering and overlap, observed through timestamps recorded by the bodies.
struct Span {
  // n is the number the call was given, which lets a test match a span to its place in the calling
  // order.
  int n;
  Clock::time_point start;
  Clock::time_point end;
  std::thread::id thread;
};

// Shared by bodies that may run on several threads: the counters are atomic, and spans is guarded
// by the mutex while bodies are still recording.
struct Recorder {
  std::mutex mutex;
  std::vector<Span> spans;
  std::atomic<int> running{0};
  std::atomic<int> max_running{0};

  void record(int n, std::chrono::milliseconds length) {
    // The increment returns the new count in one atomic step, so two bodies starting together
    // cannot both read the same number.
    const int now_running = ++running;
    int seen = max_running.load();
    // Raises the maximum without a lock. If another thread changes it first, the exchange fails
    // and loads the new value into seen; the loop ends once the stored maximum is at least
    // now_running. With seen at 1 and now_running at 2, it tries to store 2.
    while (now_running > seen && !max_running.compare_exchange_weak(seen, now_running)) {
    }
    Span span{n, Clock::now(), {}, std::this_thread::get_id()};
    std::this_thread::sleep_for(length);
    span.end = Clock::now();
    // Counted down before the lock is taken, so waiting for the mutex does not pass for running.
    --running;
    std::lock_guard lock(mutex);
    // Spans are added as bodies finish, so their order in the vector is the order of completion.
    spans.push_back(span);
  }
};

TEST_F(DispatcherTest, SynchronousCommandsRunOneAtATimeInCallOrderOffTheCallersThread) {
  // The body stored in the table holds its own share of the recorder, and the test keeps one to
  // read the results afterwards.
  auto recorder = std::make_shared<Recorder>();
  CommandTable table;
  table.add(command(
      "slow", Form::Synchronous,
      [recorder](CommandContext&, std::uint32_t n) -> Result<std::uint32_t> {
        // Even calls take 40 ms and odd ones 5 ms, 3 * 40 + 3 * 5 = 135 ms in all. If calls
        // overlapped, the short call 1 would probably finish before the long call 0 and upset the
        // order.
        recorder->record(static_cast<int>(n), n % 2 == 0 ? 40ms : 5ms);
        return n;
      },
      arg<kind::U32>("n")));
  CommandDispatcher dispatcher(app, states, std::move(table));

  std::mutex answers_mutex;
  std::vector<std::string> answers;
  std::promise<void> all_done;
  constexpr int kCalls = 6;
  const auto before = Clock::now();
  for (int n = 0; n < kCalls; ++n) {
    // The callback refers to locals of this test, which is why the test waits for the last answer
    // before it reads them.
    dispatcher.dispatch("slow", Json{{"n", n}}, [&](Result<std::string> answer) {
      std::lock_guard lock(answers_mutex);
      answers.push_back(answer.value_or("error"));
      // True only for the sixth answer, so the promise is set once; setting it twice would throw.
      if (answers.size() == kCalls) all_done.set_value();
    });
  }
  const auto dispatching = Clock::now() - before;
  // Six calls worth 135 ms of work were handed over without waiting for any of them.
  EXPECT_LT(dispatching, tarvoni::testing::scaled(30ms));
  // Stops the test on a timeout, because the checks below read answers and spans without taking
  // their locks.
  ASSERT_EQ(all_done.get_future().wait_for(tarvoni::testing::scaled(10s)), std::future_status::ready);

  EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  ASSERT_EQ(recorder->spans.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(recorder->max_running.load(), 1);
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(recorder->spans[i].n, i);
    // The work must not run on the thread that dispatched it, which is this test's own.
    EXPECT_NE(recorder->spans[i].thread, std::this_thread::get_id());
    if (i > 0) {
      // Each call starts no earlier than the end of the one before it, which also shows that they
      // did not overlap.
      EXPECT_LE(recorder->spans[i - 1].end, recorder->spans[i].start);
    }
  }
}

TEST_F(DispatcherTest, AsynchronousCommandsRunConcurrently) {
  // Four calls that each wait until all four are running: they finish only if they overlap.
  struct Meeting {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by the mutex and only ever raised, so once it reaches 4 every waiter sees the
    // condition met, however late it wakes.
    int arrived = 0;
  };
  auto meeting = std::make_shared<Meeting>();
  CommandTable table;
  table.add(command(
      "meet", Form::Asynchronous,
      [meeting](CommandContext&, std::uint32_t n) -> Result<Blocking<std::uint32_t>> {
        return Blocking<std::uint32_t>{[meeting, n]() -> Result<std::uint32_t> {
          std::unique_lock lock(meeting->mutex);
          ++meeting->arrived;
          meeting->cv.notify_all();
          // The wait releases the lock, so the other calls can arrive meanwhile. The time limit
          // turns calls that run one after another into a failure text instead of a hang.
          if (!meeting->cv.wait_for(lock, tarvoni::testing::scaled(5s), [&] { return meeting->arrived >= 4; }))
            return fail("calls did not overlap");
          return n;
        }};
      },
      arg<kind::U32>("n")));
  CommandDispatcher dispatcher(app, states, std::move(table));
  std::vector<std::future<Result<std::string>>> answers;
  // call blocks until its answer is there, so each call needs a thread of its own; from one thread
  // the second would not be sent before the first had ended. std::launch::async rules out deferred
  // running, which would have the same effect.
  for (int n = 0; n < 4; ++n)
    answers.push_back(std::async(std::launch::async, [&, n] { return call(dispatcher, "meet", Json{{"n", n}}); }));
  // Each future must yield its own n, so answers may not be swapped between calls running at the
  // same time.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(answers[n].get().value_or("error"), std::to_string(n));
}

TEST_F(DispatcherTest, AsynchronousCallsAreNotHeldUpByASlowSynchronousOne) {
  std::promise<void> release;
  // A shared future can be copied into the body and waited on by more than one call.
  auto released = release.get_future().share();
  CommandTable table;
  table.add(command("hold", Form::Synchronous, [released](CommandContext&) -> Status {
    // The limit lets the body end by itself if the test never gets as far as the release.
    released.wait_for(5s);
    return {};
  }));
  // An asynchronous body may also answer directly, without wrapping any work in Blocking.
  table.add(command("quick", Form::Asynchronous, [](CommandContext&) -> Result<std::string> { return "quick"; }));
  CommandDispatcher dispatcher(app, states, std::move(table));
  std::promise<Result<std::string>> held;
  dispatcher.dispatch("hold", Json::object(), [&](Result<std::string> answer) { held.set_value(answer); });
  // The release is set only after this answer has arrived, so quick does not depend on it.
  EXPECT_EQ(call(dispatcher, "quick", Json::object()).value(), "\"quick\"");
  release.set_value();
  EXPECT_EQ(held.get_future().get().value(), "null");
}

TEST_F(DispatcherTest, DroppingTheDispatcherAnswersEveryQueuedCall) {
  // Declared outside the block, because callbacks still count while the dispatcher is being
  // destroyed at the end of it.
  std::atomic<int> answered{0};
  {
    CommandTable table;
    table.add(command("tick", Form::Synchronous, [](CommandContext&) -> Status {
      std::this_thread::sleep_for(5ms);
      return {};
    }));
    table.add(command("tock", Form::Asynchronous, [](CommandContext&) -> Result<Blocking<void>> {
      return Blocking<void>{[]() -> Status {
        std::this_thread::sleep_for(5ms);
        return {};
      }};
    }));
    CommandDispatcher dispatcher(app, states, std::move(table));
    // The ten ticks run one after another and need at least 50 ms, far longer than handing over
    // the calls should take, so the dispatcher is normally dropped with calls still waiting.
    for (int i = 0; i < 10; ++i) {
      dispatcher.dispatch("tick", Json::object(), [&](Result<std::string>) { ++answered; });
      dispatcher.dispatch("tock", Json::object(), [&](Result<std::string>) { ++answered; });
    }
  }
  // Ten ticks and ten tocks. The count is read right after the block, so the destructor may not
  // return before the last callback has run.
  EXPECT_EQ(answered.load(), 20);
}

// Shutdown: once it stops taking calls, new and queued calls answer at once without running,
// and wait_idle tells whether the call already running has ended.
TEST_F(DispatcherTest, StoppingAnswersQueuedAndNewCallsAndWaitsOnlyForRunningWork) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Counts the bodies that really ran, which tells a call that was run from one that was merely
  // answered.
  std::atomic<int> bodies_run{0};
  CommandTable table;
  table.add(command("hold", Form::Synchronous, [released, &bodies_run](CommandContext&) -> Status {
    ++bodies_run;
    released.wait_for(5s);
    return {};
  }));
  table.add(command("work", Form::Asynchronous, [&bodies_run](CommandContext&) -> Result<Blocking<void>> {
    return Blocking<void>{[&bodies_run]() -> Status {
      ++bodies_run;
      return {};
    }};
  }));
  CommandDispatcher dispatcher(app, states, std::move(table));
  std::promise<Result<std::string>> held;
  dispatcher.dispatch("hold", Json::object(), [&](Result<std::string> answer) { held.set_value(answer); });
  // The first call must be inside its body before the test goes on. If it were still queued when
  // the dispatcher stops, it would be answered as closing and nothing would be left running to
  // wait for.
  ASSERT_TRUE(testing::eventually([&] { return bodies_run.load() == 1; }));
  std::promise<Result<std::string>> queued;
  // Synchronous calls run one at a time, so this one stays queued behind the first until the
  // release.
  dispatcher.dispatch("hold", Json::object(), [&](Result<std::string> answer) { queued.set_value(answer); });

  dispatcher.stop_taking();
  EXPECT_EQ(call(dispatcher, "work", Json::object()).error(), kDispatcherClosing);
  // An unknown name gets the closing text too, so the check for stopping comes before the lookup
  // of the name.
  EXPECT_EQ(call(dispatcher, "no_such_command", Json::object()).error(), kDispatcherClosing);
  EXPECT_FALSE(dispatcher.wait_idle(50ms));  // the first call still runs

  release.set_value();
  EXPECT_TRUE(dispatcher.wait_idle(5s));
  EXPECT_EQ(held.get_future().get().value(), "null");
  // The queued call was answered although its body did not run, so its caller is not left waiting.
  EXPECT_EQ(queued.get_future().get().error(), kDispatcherClosing);
  // Only the first hold ran: neither the queued hold nor the work call reached its body.
  EXPECT_EQ(bodies_run.load(), 1);
}

TEST_F(DispatcherTest, AThrowingBodyStillAnswersOnce) {
  CommandTable table;
  // The exception is caught by the dispatcher and its what() text becomes the error answer.
  table.add(command("throws", Form::Synchronous, [](CommandContext&) -> Status { throw std::runtime_error("boom"); }));
  CommandDispatcher dispatcher(app, states, std::move(table));
  EXPECT_EQ(call(dispatcher, "throws", Json::object()).error(), "boom");
  // The second call shows that the dispatcher still serves calls after a body has thrown.
  EXPECT_EQ(call(dispatcher, "throws", Json::object()).error(), "boom");
}

}  // namespace
}  // namespace tarvoni::commands

namespace tarvoni::commands {
namespace {

TEST(ReaderFloatText, WritesNumbersAsTheReaderDescribesThem) {
  // The number part of the "floating point" refusals. Whole values keep a ".0" so that they do not
  // look like integers. Plain digits are used up to 1e15 and an exponent from 1e16 on; on the
  // small side 1e-5 is still written out and 1e-6 is not. The value just past the largest u64 gets
  // the shortest digits that read back as the same double, 1.8446744073709552e19.
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5"},
      {2.0, "2.0"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.25e-7, "1.25e-7"},
      {123.456, "123.456"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(reader_float_text(value), text) << value;
}

}  // namespace
}  // namespace tarvoni::commands
