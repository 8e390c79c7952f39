// The command channel's answers as the page reads them: the texts the channel makes
// (command_answer_text) handed to the page's bridge script (host_bridge_script) in a script engine,
// the way the web engine hands a reply's error message to the page: as the message of the error
// its postMessage promise rejects with.
#include "shell/command_answer.hpp"
#include "shell/host_bridge_script.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/ai_config.hpp"
#include "app/processing_budget.hpp"
#include "commands/dispatch_helpers.hpp"
#include "commands/dispatcher.hpp"
#include "core/json.hpp"
#include "states/managed_states.hpp"
#include "support/fake_app_handle.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::shell {
namespace {

// Runs `script` and answers its value as JSON text. Promise jobs have run by the time an
// evaluation returns.
std::string evaluate(JSCContext* context, const std::string& script) {
  JSCValue* value = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    ADD_FAILURE() << jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
  }
  gchar* text = jsc_value_to_json(value, 0);
  std::string answer = text ? text : "undefined";
  g_free(text);
  g_object_unref(value);
  return answer;
}

// What invoke() settles with for each way the channel settles a call: {"resolved": value} or
// {"rejected": value}. `settle[i]` is a script expression: the promise the channel gives call i.
Json invoke_outcomes(const std::vector<std::string>& settle) {
  JSCContext* context = jsc_context_new();
  std::string setup = "var window = globalThis; var settle = [";
  for (const auto& expression : settle) setup += "function () { return " + expression + "; },";
  setup += "]; var calls = 0; var outcomes = [];";
  setup += "window.webkit = {messageHandlers: {tarvoni: {postMessage: function () { return settle[calls++](); }}}};";
  evaluate(context, setup);
  evaluate(context, host_bridge_script("main", "http://127.0.0.1:1/token"));
  evaluate(context,
           "settle.forEach(function (_, i) { window.__TARVONI_SHELL__.invoke('x', {}).then("
           "function (value) { outcomes[i] = {resolved: value === undefined ? 'undefined' : value}; },"
           "function (error) { outcomes[i] = {rejected: error}; }); });");
  Json outcomes = Json::parse(evaluate(context, "outcomes"));
  g_object_unref(context);
  return outcomes;
}

// The page gets the answer the channel made: as a rejection with the answer's text (what the web
// engine does with a reply's error message).
std::string answered(const Result<std::string>& result) {
  return "Promise.reject(new Error(" + Json(command_answer_text(result)).dump() + "))";
}

TEST(CommandAnswer, ThePageReadsEveryAnswerAsTheCommandGaveItAndTellsChannelFailuresApart) {
  const std::string spoof = std::string(kCommandAnswerPrefix) + R"({"ok":true,"value":1})";
  const struct {
    const char* name;
    std::string settle;
    Json outcome;
  } cases[] = {
      {"a value", answered(R"({"a":[1,"x"],"b":null})"), {{"resolved", {{"a", {1, "x"}}, {"b", nullptr}}}}},
      {"no value", answered(""), {{"resolved", nullptr}}},
      {"a text with quotes and non-ASCII", answered(R"("\"café\" ✓")"), {{"resolved", "\"café\" ✓"}}},
      {"a command's message",
       answered(fail("Lokasi tidak tersedia.")),
       {{"rejected", {{"message", "Lokasi tidak tersedia."}, {"code", "failed"}}}}},
      {"a coded message",
       answered(fail(ErrorCode::already_running, "A job is already running.")),
       {{"rejected", {{"message", "A job is already running."}, {"code", "already_running"}}}}},
      {"a message that looks like an answer",
       answered(fail(spoof)),
       {{"rejected", {{"message", spoof}, {"code", "failed"}}}}},
      {"a message with bytes that are not UTF-8",
       answered(fail("bad \xff byte")),
       {{"rejected", {{"message", "bad \xEF\xBF\xBD byte"}, {"code", "failed"}}}}},
      {"the channel failed",
       "Promise.reject(new Error('the page is gone'))",
       {{"rejected", "The command channel failed: the page is gone"}}},
      {"the channel answered a value",
       "Promise.resolve('x')",
       {{"rejected", "The command channel answered without a value."}}},
  };
  std::vector<std::string> settle;
  for (const auto& c : cases) settle.push_back(c.settle);
  const Json outcomes = invoke_outcomes(settle);
  ASSERT_EQ(outcomes.size(), std::size(cases)) << outcomes.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(outcomes[i], cases[i].outcome) << cases[i].name;
}

TEST(CommandAnswer, AnAnswerIsThePrefixAndOneJsonValue) {
  EXPECT_EQ(command_answer_text(std::string("[1,2]")),
            std::string(kCommandAnswerPrefix) + R"({"ok":true,"value":[1,2]})");
  EXPECT_EQ(command_answer_text(fail("nope")),
            std::string(kCommandAnswerPrefix) + R"({"ok":false,"error":"nope","code":"failed"})");
  EXPECT_EQ(command_answer_text(fail(ErrorCode::capacity_full, "full")),
            std::string(kCommandAnswerPrefix) + R"({"ok":false,"error":"full","code":"capacity_full"})");
}

// The refusals the page decides on, made by the real program (its command table, dispatcher and
// subsystems) and read by the real bridge script: each reaches the page as {message, code}. The
// page's tests take these rejections from tests/fixtures/recorded/host_error_rejections.json.
TEST(CommandAnswer, ThePageGetsTheCodeOfEveryRefusalItDecidesOn) {
  namespace fs = std::filesystem;
  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  commands::CommandDispatcher dispatcher{app, states};

  // A full processing budget; a readable video for the job it refuses.
  std::vector<app::ProcessingSlot> held;
  for (int i = 0; i < 2; ++i)
    held.push_back(*app::acquire_processing_slot(states.budget, app::SlotKind::MultiStream, "hook-queue"));
  const fs::path video = home.root() / "source.mp4";
  { std::ofstream(video) << "not decoded before the budget is asked"; }
  // An AI store whose key is gone.
  ASSERT_TRUE(app::save_ai_configuration(app, "https://llm.example.com", "sk-1", true, false));
  fs::remove_all(home.config() / "com.obrelu.zedodavivir");

  const struct {
    const char* name;
    const char* command;
    Json args;
  } calls[] = {
      {"command_not_found", "no_such_command", Json::object()},
      {"capacity_full", "start_local_job", {{"path", video.string()}, {"options", Json::object()}}},
      {"already_finished", "cancel_active_render", {{"jobId", "job_gone"}, {"kind", "clip_timing"}}},
      {"store_unreadable", "get_ai_configuration", Json::object()},
      {"failed", "cancel_active_render", {{"kind", "unknown"}}},
  };
  std::vector<std::string> settle;
  for (const auto& c : calls) settle.push_back(answered(testing::call(dispatcher, c.command, c.args)));
  dispatcher.stop_taking();
  settle.push_back(answered(testing::call(dispatcher, "get_ai_configuration", Json::object())));

  const Json outcomes = invoke_outcomes(settle);
  ASSERT_EQ(outcomes.size(), std::size(calls) + 1) << outcomes.dump();
  OrderedJson rejections = OrderedJson::object();
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(outcomes[i]["rejected"]["code"], calls[i].name) << outcomes[i].dump();
    rejections[calls[i].name] = OrderedJson::parse(outcomes[i]["rejected"].dump());
  }
  EXPECT_EQ(outcomes.back()["rejected"], (Json{{"message", commands::kDispatcherClosing}, {"code", "closing"}}));
  rejections["closing"] = OrderedJson::parse(outcomes.back()["rejected"].dump());
  testing::expect_recorded_value(Json::parse(rejections.dump()), "host_error_rejections");
}

}  // namespace
}  // namespace tarvoni::shell
