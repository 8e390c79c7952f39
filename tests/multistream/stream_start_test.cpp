// Live addresses, stream start (checks, capacity, the duplicate index, the "add" command) and the
// stream-control commands with their layout-map check, against the scripted fake manager.
#include "manager_fixture.hpp"
#include "multistream/live_address.hpp"
#include "multistream/runtime_report.hpp"
#include "multistream/stream_control.hpp"
#include "multistream/stream_start.hpp"

namespace tarvoni::multistream::test {
namespace {

TEST(LiveAddress, RecognitionAndDuplicateKeys) {
  struct Case {
    const char* address;
    bool live;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases{
      {"https://www.twitch.tv/SomeOne/", true, "twitch:someone"},
      {"https://twitch.tv/videos", false, "twitch:videos"},
      {"https://twitch.tv/Videos", true, "twitch:videos"},
      {"https://twitch.tv/someone/clips", false, "twitch:someone"},
      {"https://www.tiktok.com/@Star/live", true, "tiktok:@star"},
      {"https://www.tiktok.com/@star", false, "tiktok:@star"},
      {"https://www.tiktok.com/@star/LIVE", false, "tiktok:@star"},
      {"https://www.tiktok.com/star/live", false, "tiktok:star"},
      {"https://youtu.be/AbC123", true, "youtube:AbC123"},
      {"https://www.youtube.com/watch?v=AbC123&t=5", true, "youtube:AbC123"},
      {"https://m.youtube.com/live/AbC123", true, "youtube:AbC123"},
      {"https://www.youtu.be/AbC123", false, "youtube:AbC123"},
      {"https://youtube.com/watch?v=&v=x", true, "youtube:"},
      {"https://youtu.be?a=1", true, "youtu.be/?a=1"},
      {"https://www.youtube.com/@channel", true, "youtube.com/@channel?"},
      {"https://notyoutube.com/watch?v=x", false, "youtube:x"},
      {"https://eviltwitch.tv/someone", false, "eviltwitch.tv/someone?"},
      {"ftp://twitch.tv/someone", false, "twitch:someone"},
      {"not an address", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_live_address(c.address), c.live);
    EXPECT_EQ(stream_url_key(c.address), c.key);
  }
}

TEST(LayoutMap, BoxesAndMaps) {
  // The third value may run over 1 by 0.0001 to absorb rounding: 1.0001 passes and 1.0002 does
  // not. A zero width, a negative start, a fifth number and a number written as text are each
  // refused.
  for (const auto& [box, valid] : std::vector<std::pair<Json, bool>>{
           {Json::parse("[0,0,1.0001,1]"), true},
           {Json::parse("[0,0,1.0002,1]"), false},
           {Json::parse("[0,0,0,1]"), false},
           {Json::parse("[-0.1,0,0.5,0.5]"), false},
           {Json::parse("[0,0,0.5,0.5,0.1]"), false},
           {Json::parse("[0,\"0\",0.5,0.5]"), false},
           {Json::parse("[0,0,1,1]"), true},
       }) {
    EXPECT_EQ(is_valid_layout_box(box), valid) << box.dump();
  }
  // A valid map from which each row departs in one place, so a refusal can be traced to that
  // change. The unknown key "extra" shows that keys outside the checked set are tolerated.
  const Json base = Json::parse(R"({"mode":"stack","streamer":{"box":[0,0,0.5,0.5]},"guests":{"tiles":[]},"extra":1})");
  auto with = [&](const std::string& pointer, Json value) {
    Json map = base;
    // Indexing by JSON pointer creates a missing member, so the same helper both replaces "/mode"
    // and adds "/donations".
    map[Json::json_pointer(pointer)] = std::move(value);
    return map;
  };
  auto without = [&](const std::string& key) {
    Json map = base;
    map.erase(key);
    return map;
  };
  // A "face" that is present but null is refused, unlike a missing one. "hidden" counts only as a
  // real true, so the text "yes" does not refuse the map. "donations" may be left out or be an
  // empty array, but its entries are checked too.
  const std::vector<std::pair<Json, bool>> maps{
      {base, true},
      {with("/streamer/face", nullptr), false},
      {with("/streamer/hidden", true), false},
      {with("/streamer/hidden", "yes"), true},
      {without("guests"), false},
      {with("/guests", Json::object()), false},
      {with("/guests/tiles", Json::parse(R"([{"box":[0,0,1,1],"hidden":true}])")), false},
      {with("/guests/tiles", Json::parse(R"([{"box":[0,0,1,1]},{"box":[0,0,1,1]}])")), false},
      {with("/donations", Json::array()), true},
      {with("/donations", Json::array({1})), false},
      {with("/donations", Json::object()), false},
      {with("/mode", "Stack"), false},
  };
  for (const auto& [map, valid] : maps) {
    auto checked = validate_manual_layout_map(map);
    EXPECT_EQ(bool(checked), valid) << map.dump();
    // The error text is the same whichever rule failed, so callers cannot learn the reason from
    // it.
    if (!checked) {
      EXPECT_EQ(checked.error(), kManualMapRefused);
    }
  }
  // The size limit counts the compact text: exactly 128000 bytes pass, one more does not.
  Json sized = base;
  sized["pad"] = "";
  // The empty "pad" is added before measuring, so its key and quotes are already counted, and each
  // 'p' then adds exactly one byte. The map is 90 bytes at that point, which leaves room for
  // 127910.
  const std::size_t room = kManualMapMaxBytes - sized.dump().size();
  sized["pad"] = std::string(room, 'p');
  EXPECT_TRUE(validate_manual_layout_map(sized));
  sized["pad"] = std::string(room + 1, 'p');
  EXPECT_FALSE(validate_manual_layout_map(sized));
}

class StreamStartTest : public ManagerBench {
 protected:
  // A request that passes the field checks; tests spoil one field at a time. It carries no
  // capacity hint, so a start also needs a capacity that was stored earlier.
  StreamStartRequest request(std::string url) {
    StreamStartRequest r;
    r.url = std::move(url);
    r.mode = "auto";
    r.layout = "auto";
    r.clip_length = 60;
    r.buffer_minutes = 5;
    return r;
  }
  // Reads the recorded commands afresh on each call, so it can be polled while the manager is
  // still receiving them.
  std::vector<Json> adds() {
    std::vector<Json> found;
    for (const auto& line : command_lines())
      if (line["command"] == "add") found.push_back(line);
    return found;
  }
};

TEST_F(StreamStartTest, RefusalsComeInOrderAndStartNothing) {
  auto r = request("https://twitch.tv/someone");
  // Takes its request by value, so a spoiled copy never leaks into the next check.
  const auto refused = [&](StreamStartRequest req) { return start_multistream(environment(), std::move(req)).error(); };
  {
    // Two faults at once, a map with the "auto" layout and a bad address. The map's message wins,
    // which fixes the order of these two checks.
    auto map = request("https://twitch.tv/someone");
    map.manual_layout_map = Json::object();
    map.url = "nonsense";
    EXPECT_EQ(refused(map), "Peta Stream manual hanya berlaku untuk layout Peta Stream.");
  }
  EXPECT_EQ(refused(request("https://example.com/live")),
            "Gunakan URL livestream YouTube, Twitch, atau TikTok Live yang valid.");
  auto bad = r;
  bad.mode = "Auto";
  EXPECT_EQ(refused(bad), "Mode Multi-Stream tidak valid.");
  bad = r;
  bad.clip_length = 45;
  EXPECT_EQ(refused(bad), "Durasi klip Multi-Stream harus 30, 60, atau 90 detik.");
  bad = r;
  bad.buffer_minutes = 31;
  EXPECT_EQ(refused(bad), "Rolling buffer harus 5 sampai 30 menit.");
  bad = r;
  bad.gpu_index = 32;
  EXPECT_EQ(refused(bad), "Konfigurasi akselerasi Multi-Stream tidak valid.");
  // With no capacity stored yet, a missing hint, 0 and 65 all count as no test result. A hint that
  // is too large is refused rather than cut down to the limit.
  for (std::optional<std::uint64_t> hint :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(65)}) {
    bad = r;
    bad.safe_capacity_hint = hint;
    EXPECT_EQ(refused(bad), "Jalankan compatibility test sebelum menambah livestream.");
  }
  // No manager was launched by any refusal, and the refused hint of 65 was not stored as the
  // capacity.
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(ms->safe_capacity.load(), 0u);
}

TEST_F(StreamStartTest, OneStreamPerLiveStreamWithinTheCapacityUnlessForced) {
  auto first = request("https://youtu.be/Vid123");
  // An accepted hint is stored in the shared state, so the later requests here need none of their
  // own.
  first.safe_capacity_hint = 2;
  first.video_encoder = "nvenc";
  first.compute_backend = "cpu";
  auto id = start_multistream(environment(), first);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(id->size(), 12u);
  EXPECT_EQ(ms->safe_capacity.load(), 2u);
  EXPECT_TRUE(fs::is_directory(home.videos() / "Zedodavivir" / "Livestream"));

  // The same video by its watch address and its live address: the same id, nothing sent.
  EXPECT_EQ(start_multistream(environment(), request("https://www.youtube.com/watch?v=Vid123")).value(), *id);
  EXPECT_EQ(start_multistream(environment(), request("https://youtube.com/live/Vid123")).value(), *id);
  // The manager is another process, so its record has to be waited for. Three starts of one video
  // must leave a single "add".
  ASSERT_TRUE(testing::eventually([&] { return adds().size() == 1; }));
  // The request asked for "cpu" computing together with "nvenc", yet the command carries "cuda"
  // for both backends. The unset fields show their defaults: not optimized, GPU 0 and a null map.
  EXPECT_EQ(adds()[0], Json({{"command", "add"},
                             {"stream_id", *id},
                             {"url", "https://youtu.be/Vid123"},
                             {"mode", "auto"},
                             {"layout", "auto"},
                             {"clip_length", 60},
                             {"buffer_minutes", 5},
                             {"optimized", false},
                             {"compute_backend", "cuda"},
                             {"vision_backend", "cuda"},
                             {"video_encoder", "nvenc"},
                             {"gpu_index", 0},
                             {"manual_layout_map", nullptr}}));

  // The second stream uses up the stored capacity of 2, so the next one meets the limit.
  ASSERT_TRUE(start_multistream(environment(), request("https://twitch.tv/two")));
  auto third = request("https://twitch.tv/three");
  EXPECT_EQ(start_multistream(environment(), third).error(),
            "SYSTEM CAPACITY WARNING: kapasitas aman 2, stream aktif 2. Gunakan Optimize Automatically atau Continue "
            "Anyway.");
  // An address already watched is refused the same way while the capacity is used up.
  EXPECT_FALSE(start_multistream(environment(), request("https://youtu.be/Vid123")));
  // Force lifts just the capacity refusal; the same request then becomes the third stream over a
  // capacity of 2.
  third.force = true;
  ASSERT_TRUE(start_multistream(environment(), third));
  auto report = get_multistream_runtime(*ms);
  EXPECT_EQ((*report)["active_streams"].size(), 3u);
  EXPECT_EQ((*report)["running"], true);

  // Stop goes to the manager; its "stream_removed" takes the stream and its addresses away.
  ASSERT_TRUE(stop_multistream(*ms, *id));
  // A successful stop means the command was sent. The stream leaves the map later, when the
  // manager's event arrives.
  ASSERT_TRUE(testing::eventually([&] { return (*ms->active_streams.lock())->count(*id) == 0; }));
  // Read once without waiting, so the address entry has to be gone by the time the stream's own
  // entry is.
  EXPECT_EQ((*ms->url_index.lock())->count("youtube:Vid123"), 0u);
}

TEST_F(StreamStartTest, AStartWhoseAddIsNotWrittenLeavesNoTrace) {
  // Both settings must be in place before the manager is launched below. The "never" path is not
  // created by this test, so the stall lasts.
  home.environment().set("FAKE_MANAGER_MODE", "stall");
  home.environment().set("FAKE_MANAGER_GO", (home.dir().path() / "never").string());
  // Set directly, so the start gets past the capacity check and reaches the write.
  ms->safe_capacity = 8;
  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos()));
  // Fill the pipe so the writer is stuck on an earlier command, then the start's "add" times out.
  std::thread blocker([&] {
    (void)send_manager_command(ms->manager, Json{{"command", "x"}, {"pad", std::string(300'000, 'x')}});
  });
  // Gives the blocker time to get its 300,000 bytes under way. If the "add" went first, it would
  // fit in the pipe and the start would succeed.
  std::this_thread::sleep_for(300ms);
  auto started = start_multistream(environment(), request("https://twitch.tv/someone"));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Multi-Stream manager tidak merespons dalam 5s (stdin write timeout).");
  // The stream and its address are entered before the write is confirmed, so a failure must take
  // both back. A leftover address would make the next start answer with the id of a stream that
  // does not run.
  EXPECT_TRUE((*ms->active_streams.lock())->empty());
  EXPECT_TRUE((*ms->url_index.lock())->empty());
  (**ms->manager.lock())->job.close();  // the begun write fails; the blocker returns
  // Joined after the job is closed, since the close is what frees the blocked write. A thread
  // still joinable when destroyed would end the test program.
  blocker.join();
}

TEST_F(StreamStartTest, ControlCommandsAndTheirChecks) {
  EXPECT_EQ(stop_multistream(*ms, "s").error(), "Multi-Stream manager belum berjalan.");
  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos()));
  // "auto" is a valid layout when starting a stream but not when changing one that runs.
  EXPECT_EQ(update_multistream_layout(*ms, "s", "auto").error(), "Smart Layout tidak valid.");
  EXPECT_EQ(set_multistream_layout_map(*ms, "s", nullptr).error(), kManualMapRefused);
  // No id and an empty id mean the same: the command goes out without "stream_id".
  ASSERT_TRUE(pause_multistream_detection(*ms, std::nullopt));
  ASSERT_TRUE(pause_multistream_detection(*ms, ""));
  // No stream "s" was ever started, so these calls do not check the id against the active streams;
  // they only need a running manager.
  ASSERT_TRUE(resume_multistream_detection(*ms, "s"));
  ASSERT_TRUE(reanalyze_multistream_layout(*ms, "s"));
  ASSERT_TRUE(update_multistream_layout(*ms, "s", "stream_map"));
  const Json map = Json::parse(R"({"mode":"stack","streamer":{"box":[0,0,1,1]},"guests":{"tiles":[]},"own":[1]})");
  ASSERT_TRUE(set_multistream_layout_map(*ms, "s", map));
  // Six commands for six accepted calls, so the refused layout and the refused null map sent
  // nothing. The comparison below also fixes their order, and shows that the map's unknown "own"
  // key travels along unchanged.
  ASSERT_TRUE(testing::eventually([&] { return command_lines().size() == 6; }));
  EXPECT_EQ(command_lines(),
            (std::vector<Json>{Json({{"command", "pause_detection"}}), Json({{"command", "pause_detection"}}),
                               Json({{"command", "resume_detection"}, {"stream_id", "s"}}),
                               Json({{"command", "reanalyze_layout"}, {"stream_id", "s"}}),
                               Json({{"command", "set_layout"}, {"stream_id", "s"}, {"layout", "stream_map"}}),
                               Json({{"command", "set_layout_map"}, {"stream_id", "s"}, {"layout_map", map}})}));
}

}  // namespace
}  // namespace tarvoni::multistream::test
