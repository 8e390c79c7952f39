/*
 * Checks how a request for a highlight reel becomes a plan, and how that plan is launched as a
 * dashboard job. Planning checks the request, resolves its paths and fills in defaults; the
 * finished plan gives a resume key, which names the job's cache folder. Fixed vectors hold the key
 * and the thumbnail names steady, and a table goes through the refusals. The last test starts a
 * scripted worker and compares its recorded arguments with a plan made again from the same
 * request.
 */
#include "processing/highlight_reel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/cache_cleanup.hpp"
#include "dashboard_job_fixture.hpp"
#include "processing/local_thumbnail_probe.hpp"
#include "processing/path_hash.hpp"

namespace tarvoni::processing::test {
namespace {

using Strings = std::vector<std::string>;

// Reference values from an independent script: the byte stream built by hand and hashed by
// CPython 3.11 (hash() of bytes with PYTHONHASHSEED=0 is SipHash-1-3 under the all-zero key).
TEST(ContentKeys, KnownVectors) {
  // A thumbnail's name is 16 hex digits computed from the path, then a fixed ending. The next two
  // lines fix the result for a path with dot, doubled and trailing slashes, and for the root.
  EXPECT_EQ(thumbnail_file_name("/home/user/Videos/Match.mkv"), "cc1598521527b28c.preview.jpg");
  EXPECT_EQ(thumbnail_file_name("/a/./b//c/"), "da512403de630c20.preview.jpg");
  EXPECT_EQ(thumbnail_file_name("/"), "bd60acb658c79e45.preview.jpg");

  // Filled by hand and not by the planner, so the recordings need not exist. This plan sets
  // shorts, music, intro and aspect; the second one sets selection and background music instead.
  HighlightReelPlan plan;
  plan.recordings = {"/rec/one.mp4", "/rec/two.mkv"};
  plan.shorts = true;
  plan.music = "/music/song.mp3";
  plan.total_min = 30;
  plan.total_max = 180;
  plan.clip_min = 0.5;
  plan.clip_max = 20;
  plan.intro = R"({"voice":null})";
  plan.aspect = "9:16";
  // If the hashed bytes or their order change, this value changes too, and a repeated reel would
  // no longer get the cache folder it had before.
  EXPECT_EQ(highlight_resume_key(plan), "highlights_fae9203295dfb53e");

  HighlightReelPlan other;
  other.recordings = {"/rec/one.mp4"};
  other.selection = "best";
  other.total_min = 10;
  other.total_max = 600;
  other.clip_min = 0.2;
  other.clip_max = 60;
  other.background_music = R"({"path":"/m"})";
  EXPECT_EQ(highlight_resume_key(other), "highlights_cf36f0df3284b8f1");
}

TEST(ContentKeys, WhatChangesTheResumeKey) {
  HighlightReelPlan base;
  base.recordings = {"/r/a.mp4", "/r/b.mp4"};
  base.total_min = 30;
  base.total_max = 600;
  base.clip_min = 0.5;
  base.clip_max = 20;
  base.aspect = "16:9";
  const std::string key = highlight_resume_key(base);

  // The aspect is left out of the key, so the same reel in another ratio keeps its key and its
  // cache folder.
  auto aspect = base;
  aspect.aspect = "9:16";
  EXPECT_EQ(highlight_resume_key(aspect), key);

  std::vector<std::pair<const char*, HighlightReelPlan>> changed;
  // Each change is applied to a fresh copy of base, so a plan differs from it in one respect and a
  // failure names the field the key ignores.
  auto add = [&](const char* name, auto change) {
    auto plan = base;
    change(plan);
    changed.emplace_back(name, plan);
  };
  // The same two recordings in another order make a different reel, so the key must depend on
  // their order and not just on the set.
  add("order", [](auto& p) { std::ranges::reverse(p.recordings); });
  add("duration", [](auto& p) { p.clip_max = 21; });
  add("music", [](auto& p) { p.music = "/m.mp3"; });
  add("selection", [](auto& p) { p.selection = ""; });
  add("intro", [](auto& p) { p.intro = "{}"; });
  add("background music", [](auto& p) { p.background_music = "{}"; });
  add("shorts", [](auto& p) { p.shorts = true; });
  for (const auto& [name, plan] : changed) EXPECT_NE(highlight_resume_key(plan), key) << name;
}

class HighlightReel : public DashboardJobTest {
 protected:
  DashboardJobContext context() { return {app, states.worker, states.processing, states.budget}; }
  // Everything but the recordings stays unset, so a test sees the planner's defaults wherever it
  // does not set a field itself.
  HighlightReelRequest with_inputs(Strings inputs) {
    HighlightReelRequest request;
    request.inputs = std::move(inputs);
    return request;
  }
  // Writes the file below the test's home folder and returns its full path. The content is the
  // same for all files, so whatever tells them apart lies in their names and places.
  std::string file(const std::string& relative) { return home.dir().write_file(relative, "media").string(); }
  Result<HighlightReelPlan> plan(const HighlightReelRequest& request) { return plan_highlight_reel(app, request); }
};

TEST_F(HighlightReel, ChecksInOrder) {
  const std::string video = file("rec/match.mkv");
  const std::string text_file = file("rec/notes.txt");
  // Has no recordings, a total minimum below 10 and a ratio that is not accepted. The answer names
  // the recordings, so that check runs ahead of the other two.
  HighlightReelRequest all_wrong;
  all_wrong.total_min_seconds = 1;
  all_wrong.aspect = "4:3";
  EXPECT_EQ(plan(all_wrong).error(), "Pilih minimal satu rekaman.");

  const struct {
    const char* name;
    std::function<void(HighlightReelRequest&)> change;
    std::string expected;
  } cases[] = {
      {"missing second recording", [&](auto& r) { r.inputs.push_back(home.dir().path() / "gone.mp4"); },
       "Berkas match tidak tersedia."},
      {"unsupported recording", [&](auto& r) { r.inputs.push_back(text_file); },
       "Salah satu berkas match tidak didukung."},
      {"blank music", [](auto& r) { r.music = "   "; }, "Berkas musik tidak tersedia."},
      {"missing music", [&](auto& r) { r.music = (home.dir().path() / "none.mp3").string(); },
       "Berkas musik tidak tersedia."},
      {"midi music", [&](auto& r) { r.music = file("song.mid"); }, "Format berkas musik tidak didukung."},
      {"total minimum 9.99", [](auto& r) { r.total_min_seconds = 9.99; },
       "Total durasi kompilasi Highlight harus antara 10 dan 3600 detik."},
      {"total maximum above 3600", [](auto& r) { r.total_max_seconds = 3600.5; },
       "Total durasi kompilasi Highlight harus antara 10 dan 3600 detik."},
      {"shorts, total minimum 200",
       [](auto& r) {
         // With shorts on, the total maximum defaults to 180, so 200 is above it. Without shorts
         // the default is 600 and 200 would be accepted.
         r.shorts = true;
         r.total_min_seconds = 200;
       },
       "Total durasi minimum Highlight tidak boleh melebihi maksimum."},
      {"shorts, moment maximum 200",
       [](auto& r) {
         // Shorts do not change the range for a single moment: 200 is still above 60.
         r.shorts = true;
         r.clip_max_seconds = 200;
       },
       "Durasi per-momen Highlight harus antara 0.2 dan 60 detik."},
      {"moment minimum 0.1", [](auto& r) { r.clip_min_seconds = 0.1; },
       "Durasi per-momen Highlight harus antara 0.2 dan 60 detik."},
      {"moment minimum above maximum",
       [](auto& r) {
         // Both values lie within 0.2 to 60, so only their order, 30 above 10, is at fault.
         r.clip_min_seconds = 30;
         r.clip_max_seconds = 10;
       },
       "Durasi per-momen minimum Highlight tidak boleh melebihi maksimum."},
      {"moment longer than the reel",
       [](auto& r) {
         // 45 is within the 60 allowed for a moment and 20 to 40 is a proper total range, so what
         // fails is 45 against the total maximum of 40.
         r.total_min_seconds = 20;
         r.total_max_seconds = 40;
         r.clip_max_seconds = 45;
       },
       "Durasi per-momen tidak boleh lebih panjang dari total kompilasi."},
      {"background music not imported",
       [&](auto& r) {
         // The file exists but lies outside the music folder, so the refusal is about where it is
         // and not whether it can be found.
         r.background_music = Json{{"path", video}}.dump();
       },
       "Musik latar belum diimpor."},
      {"intro Null in capitals", [](auto& r) { r.intro = "Null"; }, "Data intro tidak valid."},
      {"intro frame from a missing video",
       [&](auto& r) {
         r.intro = Json{{"frame_source", "/nope.mp4"}}.dump();
       },
       "Video sumber frame intro tidak ditemukan."},
      {"intro frame from another video",
       [&](auto& r) {
         // Unlike the case before, this video exists; it is refused because it is not among the
         // request's recordings.
         r.intro = Json{{"frame_source", file("other.mp4")}}.dump();
       },
       "Frame intro harus diambil dari salah satu video Highlight."},
      {"aspect 4:3", [](auto& r) { r.aspect = "4:3"; }, "Rasio hanya mendukung 16:9 atau 9:16."},
  };
  for (const auto& c : cases) {
    // Starts again from a request that is valid with one recording, so a case's message comes from
    // its own change.
    auto request = with_inputs({video});
    c.change(request);
    auto result = plan(request);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

TEST_F(HighlightReel, DefaultsAndAcceptedForms) {
  const std::string video = file("rec/match.mp4");
  auto shorts = with_inputs({video});
  shorts.shorts = true;
  // Blanks around the path are trimmed, and the extension is accepted in capitals.
  shorts.music = "  " + file("music/Theme.MKA") + " ";
  // The word null counts as no background music even with blanks and a line break around it, so
  // the plan holds no value.
  shorts.background_music = "  null \n";
  shorts.aspect = "";
  // The frame source written another way names the same recording.
  shorts.intro = Json{{"frame_source", home.dir().path().string() + "/rec/./match.mp4"}}.dump();
  auto planned = plan(shorts);
  ASSERT_TRUE(planned.has_value()) << planned.error();
  // The request sets no durations. 30 to 180 in total is the default for shorts, with 0.5 to 20
  // for a single moment.
  EXPECT_EQ(planned->total_min, 30);
  EXPECT_EQ(planned->total_max, 180);
  EXPECT_EQ(planned->clip_min, 0.5);
  EXPECT_EQ(planned->clip_max, 20);
  EXPECT_EQ(planned->aspect, "16:9");
  EXPECT_EQ(planned->music, fs::canonical(home.dir().path() / "music" / "Theme.MKA").string());
  EXPECT_FALSE(planned->background_music.has_value());

  auto wide = with_inputs({video});
  wide.total_min_seconds = 60;
  EXPECT_EQ(plan(wide)->total_max, 600);
  // The total maximum is still unset in the request, so switching shorts on lowers its default
  // from 600 to 180 and the minimum of 60 has to be checked against that.
  wide.shorts = true;
  EXPECT_TRUE(plan(wide).has_value());  // 60 is not above 180
}

TEST_F(HighlightReel, StartsTheDashboardJob) {
  // Keeps the worker waiting for input, so the job is still running when a second reel is asked
  // for at the end.
  worker.scenario().wait_line_or_exit_at_eof(0);
  ASSERT_TRUE(worker.write_scenario());
  const std::string first = file("rec/one.mp4");
  const std::string second = file("rec/two.MOV");
  fs::create_directories(*app::edit_music_dir(app));
  // The helper takes a path relative to the home folder, so the music folder's full path is turned
  // back into one. The file has to lie there to count as imported.
  const std::string bed = file(fs::relative(*app::edit_music_dir(app) / "bed.mp3", home.dir().path()).string());
  auto request = with_inputs({first, second});
  request.selection = "action";
  request.aspect = "9:16";
  request.total_max_seconds = 120;
  request.background_music = Json{{"path", bed}}.dump();

  auto job_id = start_highlight_reel(context(), request);
  ASSERT_TRUE(job_id.has_value()) << job_id.error();
  // start_highlight_reel can return before the worker has recorded itself, so the record is polled
  // for.
  ASSERT_TRUE(testing::eventually([&] { return worker.record().has_value(); }));
  const auto record = *worker.record();
  const Strings args(record.argv.begin() + 1, record.argv.end());
  // Planned a second time from the same request. The key computed from it must equal the one the
  // launch used, so planning has to give the same result each time.
  const auto planned = *plan(request);
  const std::string key = highlight_resume_key(planned);

  // Returns a visible word for a missing flag, so that a failed comparison prints it and an absent
  // flag can be expected by name.
  auto value_after = [&](std::string_view flag) {
    auto found = std::ranges::find(args, flag);
    return found == args.end() || found + 1 == args.end() ? std::string("<missing>") : *(found + 1);
  };
  // The first recording also serves as the job's ordinary input; the full list travels in its own
  // argument below.
  EXPECT_EQ(value_after("--input-path"), fs::canonical(first).string());
  EXPECT_EQ(value_after("--temp-dir"), (home.local_app_data() / "com.obrelu.zedodavivir" / "cache" / key).string());
  EXPECT_EQ(value_after("--clip-count"), "1");
  EXPECT_EQ(value_after("--highlight-inputs"),
            Json::array({fs::canonical(first).string(), fs::canonical(second).string()}).dump());
  EXPECT_EQ(value_after("--highlight-selection"), "action");
  EXPECT_EQ(value_after("--highlight-aspect"), "<missing>") << "the aspect travels in the options only";
  // The text of the request is passed on as it was given.
  EXPECT_EQ(value_after("--background-music"), *request.background_music);
  EXPECT_EQ(std::ranges::count(args, "--highlight-shorts"), 0);
  EXPECT_EQ(std::ranges::count(args, "--intro"), 0);
  const Json options = Json::parse(value_after("--options-json"));
  EXPECT_EQ(options["resume_key"], key);
  EXPECT_EQ(options["highlight_aspect"], "9:16");
  EXPECT_EQ(options["highlight_total_max_seconds"], 120.0);
  // The request leaves this unset, so the options carry the planned default and not a null. The
  // total maximum above is the 120 the request asked for.
  EXPECT_EQ(options["highlight_clip_min_seconds"], 0.5);
  // Parts the reel does not use are null in the options, while their flags are missing from the
  // command line.
  EXPECT_TRUE(options["highlight_music"].is_null());
  EXPECT_TRUE(options["highlight_intro"].is_null());

  // One dashboard job at a time, refused only after the reel's own checks.
  const auto refused = start_highlight_reel(context(), request);
  EXPECT_EQ(refused.error(), "A job is already running.");
  EXPECT_EQ(refused.error().code(), ErrorCode::already_running);
  auto broken = request;
  broken.aspect = "1:1";
  EXPECT_EQ(start_highlight_reel(context(), broken).error(), "Rasio hanya mendukung 16:9 atau 9:16.");
}

}  // namespace
}  // namespace tarvoni::processing::test
