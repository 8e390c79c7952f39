// Parties and party renders: the checks and their messages, the manager commands they become,
// the busy keys and the Party slot, what a failed send undoes, and the stand-in manager's answers
// that free a render's key and slot again.
#include "stand_in_worker.hpp"
#include "manager_fixture.hpp"
#include "app/ai_config.hpp"
#include "multistream/party_commands.hpp"

namespace tarvoni::multistream::test {
namespace {

// Reads the two things a party operation can hold: its busy key in the multi-stream state and its
// slot in the processing budget. Most tests compare both before and after a call, together with
// the lines the fake manager received.
class PartyTest : public ManagerBench {
 protected:
  // Returns a copy taken while the lock is held, so a test can compare it after the lock is gone.
  std::set<std::string> busy() { return **ms->busy_operations.lock(); }
  app::BudgetSnapshot slots() { return app::budget_snapshot(*budget); }
  void start_manager() {
    ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos() / "Zedodavivir"));
    // The first record entry is the argv of the start. Waiting for it means the fake manager is
    // up, and that entry 0 is not a command.
    ASSERT_TRUE(testing::eventually([&] { return !record().empty(); }));
  }
  std::size_t sent_count() { return command_lines().size(); }
  // The smallest request that passes the checks. Its party and candidate give the key
  // party-render:p1:c1 that the tests below look for.
  PartyRenderRequest render_request() {
    return {"p1",         "c1",         Json::array({1}), std::nullopt,   std::nullopt,
            std::nullopt, std::nullopt, "1080p",          Json::object(), std::nullopt};
  }
};

TEST_F(PartyTest, CreateChecksInOrder) {
  const std::string name80(80, 'n');
  std::string wide_name;
  // In UTF-8 this letter takes two bytes, so the name has 80 characters in 160 bytes. It passes
  // further down, which shows that the limit counts characters.
  for (int i = 0; i < 80; ++i) wide_name += "é";
  // The third row has one stream and also the unknown mode "Custom", yet gets the stream message:
  // the group is checked before the mode. The last two rows differ from accepted values by a
  // capital letter, so the match is case-sensitive.
  const std::vector<std::pair<PartyRequest, std::string>> refused{
      {{"   ", {"a", "b"}, "custom", "auto", false}, "Party Name wajib diisi dan maksimal 80 karakter."},
      {{name80 + "x", {"a", "b"}, "custom", "auto", false}, "Party Name wajib diisi dan maksimal 80 karakter."},
      {{"Party", {"a"}, "Custom", "auto", false}, "Party Group membutuhkan minimal 2 stream."},
      {{"Party", {"a", "b"}, "Custom", "auto", false}, "Mode Party Clip tidak valid."},
      {{"Party", {"a", "b"}, "custom", "Auto", false}, "Gameplay Director Mode tidak valid."},
  };
  for (const auto& [request, message] : refused) {
    auto answer = create_multistream_party(*ms, request);
    ASSERT_FALSE(answer) << message;
    EXPECT_EQ(answer.error(), message);
  }
  // Valid, but no manager runs: the send's error, and no key is left behind.
  auto no_manager =
      create_multistream_party(*ms, {" " + wide_name + " ", {"a", "a"}, "gameplay_multi_reaction", "dynamic", true});
  // Getting as far as the send also proves two smaller rules: the spaces around the 80 characters
  // are not counted, and the same stream given twice meets the minimum of 2.
  ASSERT_FALSE(no_manager);
  EXPECT_EQ(no_manager.error(), kManagerNotRunning);
  EXPECT_TRUE(busy().empty());
}

TEST_F(PartyTest, CreateResyncRemoveCancelDiscardReachTheManager) {
  start_manager();
  auto first = create_multistream_party(*ms, {"  Duo  ", {"s2", "s1", "s2"}, "custom", "auto", true});
  ASSERT_TRUE(first) << first.error();
  auto second = create_multistream_party(*ms, {std::string(80, 'n'), {"s1", "s2"}, "auto_director", "stable", false});
  ASSERT_TRUE(second) << second.error();
  for (const auto& id : {*first, *second}) {
    // The ids are made by the create call: 12 lowercase hex digits, and different for the two
    // parties.
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  EXPECT_NE(*first, *second);
  // The sync keys outlive the calls that took them. A successful send does not free them.
  EXPECT_EQ(busy(), (std::set<std::string>{"party-sync:" + *first, "party-sync:" + *second}));

  ASSERT_TRUE(resync_multistream_party(*ms, "given id"));
  ASSERT_TRUE(remove_multistream_party(*ms, "given id"));
  ASSERT_TRUE(cancel_multistream_party_render(*ms, "p", "c"));
  ASSERT_TRUE(discard_multistream_party_candidate(*ms, "p", "c"));
  // Two creates and four further commands make six. The manager writes its record in its own
  // process, so the count is polled.
  ASSERT_TRUE(testing::eventually([&] { return sent_count() == 6; }));
  const auto lines = command_lines();
  // The name arrives trimmed, while the stream ids keep their order and the repeated "s2".
  EXPECT_EQ(lines[0], Json({{"command", "create_party"},
                            {"party_id", *first},
                            {"name", "Duo"},
                            {"stream_ids", {"s2", "s1", "s2"}},
                            {"mode", "custom"},
                            {"gameplay_director_mode", "auto"},
                            {"smart_audio", true}}));
  EXPECT_EQ(lines[2], Json({{"command", "resync_party"}, {"party_id", "given id"}}));
  EXPECT_EQ(lines[3], Json({{"command", "remove_party"}, {"party_id", "given id"}}));
  EXPECT_EQ(lines[4], Json({{"command", "cancel_party_render"}, {"party_id", "p"}, {"candidate_id", "c"}}));
  EXPECT_EQ(lines[5], Json({{"command", "discard_party_candidate"}, {"party_id", "p"}, {"candidate_id", "c"}}));
  // A resync takes the same kind of key as a create, built from the id it was given.
  EXPECT_TRUE(busy().contains("party-sync:given id"));
  // The keys go out in ascending byte order on the wire.
  const std::string raw = record()[1]["line"].get<std::string>();
  // The raw text is searched because the order on the wire is the point here. It comes from record
  // entry 1, as entry 0 is the argv.
  EXPECT_LT(raw.find("\"command\""), raw.find("\"gameplay_director_mode\""));
  EXPECT_LT(raw.find("\"name\""), raw.find("\"party_id\""));
}

TEST_F(PartyTest, RenderChecksInOrder) {
  // Applies one change to a fresh valid request, so a row fails for what its own lambda sets and
  // nothing carries over from the row before.
  auto with = [&](auto change) {
    PartyRenderRequest request = render_request();
    change(request);
    return request;
  };
  // In the object rows the first faulty key decides the message: {"a": 40, "b": "x"} gets the
  // range message for a, and {"a": "x", "b": 40} gets the message about numbers. The index [1e2]
  // is refused although it equals 100, since JSON reads it as a floating-point number.
  const std::vector<std::pair<PartyRenderRequest, std::string>> refused{
      {with([](auto& r) {
         // Both the timeline and the quality are wrong here; the timeline's message wins, which
         // fixes the order of these two checks.
         r.timeline = Json::object();
         r.render_quality = "8k";
       }),
       "Timeline Party Clip tidak valid."},
      {with([](auto& r) { r.render_quality = "1080P"; }), "Render Quality tidak valid."},
      {with([](auto& r) { r.render_options = Json::array(); }), "Opsi render Party Clip tidak valid."},
      {with([](auto& r) { r.manual_overrides = Json::parse("[2, 1.5]"); }),
       "Daftar koreksi manual Party Clip hanya boleh berisi indeks."},
      {with([](auto& r) { r.manual_overrides = Json::parse("[-1]"); }),
       "Daftar koreksi manual Party Clip hanya boleh berisi indeks."},
      {with([](auto& r) { r.manual_overrides = Json::parse("[1e2]"); }),
       "Daftar koreksi manual Party Clip hanya boleh berisi indeks."},
      {with([](auto& r) { r.manual_overrides = Json::object(); }), "Daftar koreksi manual Party Clip tidak valid."},
      {with([](auto& r) { r.source_offsets = Json::parse(R"({"a": 30.01})"); }),
       "Koreksi offset source Party Clip tidak valid."},
      {with([](auto& r) { r.source_offsets = Json::parse(R"({"": 1})"); }),
       "Koreksi offset source Party Clip tidak valid."},
      {with([](auto& r) { r.source_offsets = Json::parse(R"({"a": 40, "b": "x"})"); }),
       "Koreksi offset source Party Clip tidak valid."},
      {with([](auto& r) { r.source_offsets = Json::parse(R"({"a": "x", "b": 40})"); }),
       "Koreksi offset source Party Clip harus berupa angka."},
      {with([](auto& r) { r.source_offsets = Json::array(); }), "Koreksi offset source Party Clip tidak valid."},
      {with([](auto& r) { r.sync_points = Json::parse(R"({"a": -0.5})"); }), "Sync point Party Clip tidak valid."},
      {with([](auto& r) { r.sync_points = Json::parse(R"({"a": true})"); }),
       "Sync point Party Clip harus berupa angka."},
      {with([](auto& r) { r.sync_points = Json(5); }), "Sync point Party Clip tidak valid."},
      {with([](auto& r) {
         // The lowercase spelling is what gets refused. "NVENC" in capitals passes in the accepted
         // request below.
         r.render_options = Json{{"video_encoder", "nvenc"}};
       }),
       "Party Clip belum memiliki compositor CUDA. NVENC strict ditolak agar tidak diam-diam memakai CPU."},
  };
  for (const auto& [request, message] : refused) {
    // Building the command needs neither a manager nor a budget, so the checks can be tried
    // without starting anything.
    auto answer = build_party_render_command(request);
    ASSERT_FALSE(answer) << message;
    EXPECT_EQ(answer.error(), message);
  }
  // Edges that pass; null counts as not sent; an overlong anchor becomes null.
  auto accepted = build_party_render_command(with([](auto& r) {
    // The indices come back in the order given, 2 before 0, without sorting.
    r.manual_overrides = Json::parse("[2, 0]");
    // Both ends of the offset range count as valid: 30 and -30 pass, while 30.01 was refused
    // above.
    r.source_offsets = Json::parse(R"({"a": 30, "b": -30})");
    // Sync points run from 0 to 86400 with both ends included; -0.5 was refused above.
    r.sync_points = Json::parse(R"({"a": 86400, "b": 0})");
    // One character over the limit. The anchor is dropped without failing the request, unlike the
    // faulty fields above, and 128 characters are kept whole below.
    r.sync_anchor = std::string(129, 'x');
    r.render_options = Json{{"video_encoder", "NVENC"}, {"other", 1}};
  }));
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ((*accepted)["manual_overrides"], Json::parse("[2, 0]"));
  EXPECT_EQ((*accepted)["sync_anchor"], nullptr);
  auto defaults = build_party_render_command(with([](auto& r) {
    // This optional is filled, but with a JSON null. It has to end up as the same empty array that
    // a missing value gives.
    r.manual_overrides = Json(nullptr);
    r.sync_anchor = std::string(128, 'x');
  }));
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["manual_overrides"], Json::array());
  EXPECT_EQ((*defaults)["source_offsets"], Json::object());
  EXPECT_EQ((*defaults)["sync_points"], Json::object());
  EXPECT_EQ((*defaults)["sync_anchor"], std::string(128, 'x'));
}

TEST_F(PartyTest, RenderHoldsAPartySlotUnderItsKeyAndAFullBudgetSendsNothing) {
  start_manager();
  // Later counts and indices are relative to this number, so they hold whatever was sent before.
  const std::size_t before = sent_count();
  // A refused check takes no slot.
  auto nvenc = render_request();
  nvenc.render_options = Json{{"video_encoder", "nvenc"}};
  // The encoder check fails the call, and the party count is still 0 afterwards.
  ASSERT_FALSE(render_multistream_party_candidate(app, *ms, budget, nvenc));
  EXPECT_EQ(slots().party, 0u);

  ASSERT_TRUE(render_multistream_party_candidate(app, *ms, budget, render_request()));
  EXPECT_EQ(slots().party, 1u);
  EXPECT_TRUE(busy().contains("party-render:p1:c1"));
  // One render sends two lines: the output root, then the render itself.
  ASSERT_TRUE(testing::eventually([&] { return sent_count() == before + 2; }));
  const auto lines = command_lines();
  // fs::canonical fails on a path that does not exist, so the render folder must be there by now.
  // Livestream is appended afterwards and need not exist for this comparison.
  EXPECT_EQ(lines[before], Json({{"command", "set_output_root"},
                                 {"path", (fs::canonical(home.videos() / "Zedodavivir") / "Livestream").string()}}));
  // Fields left out of the request still go out, as an empty array, an empty object or null, so
  // the manager gets the same set of keys either way.
  EXPECT_EQ(lines[before + 1], Json({{"command", "render_party_candidate"},
                                     {"party_id", "p1"},
                                     {"candidate_id", "c1"},
                                     {"timeline", {1}},
                                     {"render_quality", "1080p"},
                                     {"render_options", Json::object()},
                                     {"manual_overrides", Json::array()},
                                     {"source_offsets", Json::object()},
                                     {"sync_anchor", nullptr},
                                     {"sync_points", Json::object()}}));

  // With every slot taken, the budget's refusal; not even set_output_root goes out.
  auto other = app::acquire_processing_slot(budget, app::SlotKind::Dashboard, "dashboard-job");
  // The budget has two slots: the render of c1 holds one and this dashboard job takes the other,
  // which is the 2/2 in the message below.
  ASSERT_TRUE(other);
  auto refused = render_multistream_party_candidate(
      app, *ms, budget, {"p1", "c2", Json::array(), {}, {}, {}, {}, "auto", Json::object(), {}});
  ASSERT_FALSE(refused);
  // Just the start of the message is compared; the counts in it must match the two holders.
  EXPECT_TRUE(refused.error().starts_with("Kapasitas proses penuh (2/2: Multi-Stream 0, Dashboard 1, Party 1)"))
      << refused.error();
  EXPECT_EQ(sent_count(), before + 2);

  // The manager's end of the render frees the key and the slot.
  finish_operation(*ms, "party-render:p1:c1");
  // finish_operation is called directly in place of an event from the manager. The party count is
  // checked and not the total, because the dashboard job has nothing to do with this render.
  EXPECT_EQ(slots().party, 0u);
  EXPECT_TRUE(busy().empty());
}

// A render asked with subtitles hands the manager the AI service to transcribe with: its worker
// form once one is configured, null before (so a removed service is forgotten), and nothing for
// a render without subtitles.
TEST_F(PartyTest, ARenderWithSubtitlesHandsTheManagerTheAiService) {
  start_manager();
  auto with_subtitles = render_request();
  with_subtitles.render_options = Json{{"subtitle_mode", "on"}};
  // Filters the record anew on each call, so it can be polled and its size tells how many times
  // the service was sent.
  auto service_lines = [&] {
    std::vector<Json> found;
    for (const auto& line : command_lines())
      if (line["command"] == "set_ai_service") found.push_back(line);
    return found;
  };
  // No service is configured yet, so this render sends the command with a null config.
  ASSERT_TRUE(render_multistream_party_candidate(app, *ms, budget, with_subtitles));
  ASSERT_TRUE(testing::eventually([&] { return service_lines().size() == 1; }));
  EXPECT_EQ(service_lines()[0]["config"], nullptr);
  finish_operation(*ms, "party-render:p1:c1");

  // Saved between two renders with the manager still running: the next render must pick up the new
  // settings without a restart.
  ASSERT_TRUE(
      app::save_ai_configuration(app, "https://ai.example.com/v1/", std::string_view("sk-party-secret"), true, false));
  ASSERT_TRUE(render_multistream_party_candidate(app, *ms, budget, with_subtitles));
  ASSERT_TRUE(testing::eventually([&] { return service_lines().size() == 2; }));
  // The address was saved with a slash at its end and reaches the manager without it.
  EXPECT_EQ(service_lines()[1]["config"], Json({{"api_key", "sk-party-secret"},
                                                {"audio", true},
                                                {"base_url", "https://ai.example.com/v1"},
                                                {"text_with_timestamp", false}}));
  // It goes out before the render it serves (the render's own line may still be on its way).
  auto renders = [&] {
    std::size_t count = 0;
    for (const auto& line : command_lines()) count += line["command"] == "render_party_candidate";
    return count;
  };
  // Waits for the second render line, because the order check below reads the last two lines and
  // would otherwise look at an unfinished list.
  ASSERT_TRUE(testing::eventually([&] { return renders() == 2; }));
  const auto lines = command_lines();
  EXPECT_EQ(lines.back()["command"], "render_party_candidate");
  // The service must directly precede the render, with no other command between them.
  EXPECT_EQ(lines[lines.size() - 2]["command"], "set_ai_service");
  finish_operation(*ms, "party-render:p1:c1");

  const std::size_t before = sent_count();
  ASSERT_TRUE(render_multistream_party_candidate(app, *ms, budget, render_request()));
  // A render without subtitles adds two lines, the output root and the render. With a service line
  // there would be three.
  ASSERT_TRUE(testing::eventually([&] { return sent_count() == before + 2; }));
  EXPECT_EQ(service_lines().size(), 2u);
}

// Here the checks pass and the send fails, so whatever was taken for the render must be undone by
// the call itself.
TEST_F(PartyTest, WithoutAManagerARenderGivesItsSlotBack) {
  auto answer = render_multistream_party_candidate(app, *ms, budget, render_request());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kManagerNotRunning);
  // The total is checked, so a slot left behind under any kind would show.
  EXPECT_EQ(slots().active, 0u);
  EXPECT_TRUE(busy().empty());
}

// The stand-in worker watches no streams "s1" and "s2": the sync fails, and the render of a
// candidate it never offered is refused with the event that ends it, so neither a busy key nor
// a Party slot stays behind.
TEST_F(PartyTest, TheStandInManagerFreesEveryKeyAndSlot) {
  SKIP_WITHOUT_STAND_IN_WORKER();
  // Replaces the fake manager that SetUp installed. This has to happen before the start below,
  // which launches whatever is installed as the worker.
  install_tool("worker", stand_in_worker());
  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos() / "Zedodavivir"));
  auto party = create_multistream_party(*ms, {"Duo", {"s1", "s2"}, "custom", "auto", false});
  ASSERT_TRUE(party) << party.error();
  ASSERT_TRUE(render_multistream_party_candidate(app, *ms, budget, render_request()));
  // No finish_operation is called in this test, so the key and the slot can be freed only by what
  // the manager's answers set off. Both conditions are polled together, as the two operations end
  // independently.
  ASSERT_TRUE(testing::eventually([&] { return busy().empty() && slots().active == 0; }))
      << "busy: " << busy().size() << ", slots: " << slots().active;
  std::vector<std::string> types;
  // An event without a type becomes an empty string, so it cannot break the search below.
  for (const auto& event : payloads("multistream-event")) types.push_back(event.value("type", ""));
  // The two failures are looked up by type, not by position, so their order does not matter.
  EXPECT_NE(std::find(types.begin(), types.end(), "party_sync_failed"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "party_render_failed"), types.end());
}

}  // namespace
}  // namespace tarvoni::multistream::test
