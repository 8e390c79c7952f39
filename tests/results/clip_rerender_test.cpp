// Re-rendering a clip against the fake worker: the checks in their order, the worker's command
// line and environment, the render registry, the render lock and cancellation, and the one-JSON-
// value rule of the worker's answer.
#include "results/clip_rerender.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "processing/render_cancellation.hpp"
#include "processing/process_registry.hpp"
#include "results/editor_fixture.hpp"
#include "results/render_worker_run.hpp"
#include "support/slowness.hpp"

namespace tarvoni::results::test {
namespace {

using namespace std::chrono_literals;
using processing::RenderCancelState;

// Runs whole clip re-renders against the scripted worker. The processing state and the render
// registry are new for each test and held by shared pointers, so a test can take the render lock
// or cancel a job while a run is busy on another thread.
class ClipRerender : public EditorRunTest {
 protected:
  // A request that passes the checks as it stands: clip 1 of a made result, from 5 to 12.5. The
  // tests change single fields of it, and the two times come back on the worker's command line as
  // "5" and "12.5".
  ClipTimingRequest request() {
    ClipTimingRequest r;
    r.metadata_path = make_result().string();
    r.clip_index = 1;
    r.start = 5;
    r.end = 12.5;
    return r;
  }
  // Registers the job first, so a bad or duplicate id is refused before any render work, then
  // moves the registration into the job, which holds it until it ends. The token is fixed, so a
  // test can work out the temporary file name and the environment value beforehand.
  Result<Json> run(const ClipTimingRequest& r, const std::string& job_id = "edit-1") {
    auto registration = processing::hold_render_job(cancel, job_id, processing::kRenderKindClipTiming);
    if (!registration) return fail(registration.error());
    return run_clip_timing_job(app, processing, std::move(*registration), r, "abcdef012345", search);
  }
  std::shared_ptr<processing::ProcessingState> processing = std::make_shared<processing::ProcessingState>();
  std::shared_ptr<RenderCancelState> cancel = std::make_shared<RenderCancelState>();
};

// Each case starts from a request that passes and spoils one or two fields. Where two are spoilt,
// the message tells which check comes first. Only the preparation is called, so no job is
// registered here.
TEST_F(ClipRerender, ChecksInTheirOrder) {
  const std::string metadata = make_result().string();
  std::string accents;
  // 400 characters but 800 bytes: the case using it passes, which shows that the subtitle limit of
  // 400 counts characters, not bytes.
  for (int i = 0; i < 400; ++i) accents += "\xC3\xA9";  // "é", two bytes each
  const struct {
    const char* name;
    std::function<void(ClipTimingRequest&)> change;
    std::string expected;  // empty: passes every check
  } cases[] = {
      {"clip 0 before the path",
       [](auto& r) {
         // Both the index and the path are bad; the timing message shows that the index is looked
         // at before the path.
         r.clip_index = 0;
         r.metadata_path = "/nowhere/metadata.json";
       },
       "Timing adjustment tidak valid."},
      {"infinite end", [](auto& r) { r.end = std::numeric_limits<double>::infinity(); },
       "Timing adjustment tidak valid."},
      {"start after end passes",
       [](auto& r) {
         // Start 20 and end -3 are in the wrong order but finite, and that is enough here. The
         // infinite end in the case before is refused.
         r.start = 20;
         r.end = -3;
       },
       ""},
      {"401 characters", [](auto& r) { r.subtitle_override = std::string(401, 'a'); },
       "Teks subtitle maksimal 400 karakter."},
      {"400 two-byte characters", [&](auto& r) { r.subtitle_override = accents; }, ""},
      {"display mode case", [](auto& r) { r.subtitle_display_mode = "Translation"; },
       "Mode bahasa subtitle tidak valid."},
      {"target language case", [](auto& r) { r.subtitle_target_language = "ID"; }, "Mode bahasa subtitle tidak valid."},
      {"empty target language", [](auto& r) { r.subtitle_target_language = ""; }, "Mode bahasa subtitle tidak valid."},
      {"zoom 0.69", [](auto& r) { r.crop_zoom = 0.69; }, "Zoom framing harus antara 0.7 dan 2.0."},
      {"zoom 2.0", [](auto& r) { r.crop_zoom = 2.0; }, ""},
      {"pan y 1.01", [](auto& r) { r.crop_pan_y = 1.01; }, "Pan framing harus antara -1 dan 1."},
      {"pan x -1", [](auto& r) { r.crop_pan_x = -1; }, ""},
      {"outside the root", [&](auto& r) { r.metadata_path = home.dir().write_file("x/metadata.json", "{}").string(); },
       "Metadata clip berada di luar folder hasil Tarvoni."},
      {"intro before overlays",
       [](auto& r) {
         r.intro = "{";
         // Too long by itself, yet the intro's message is the one expected. The next cases mark
         // the limit, counted with blanks: 19999 spaces plus the two bytes of "[]" make 20001 and
         // are refused, 19998 plus two make 20000 and pass.
         r.overlays = std::string(20001, ' ');
       },
       "Data intro tidak valid."},
      {"overlays 20001 bytes", [](auto& r) { r.overlays = std::string(19999, ' ') + "[]"; },
       "Data frame tambahan tidak valid."},
      {"overlays 20000 bytes", [](auto& r) { r.overlays = std::string(19998, ' ') + "[]"; }, ""},
      {"overlays not JSON", [](auto& r) { r.overlays = "[1,"; }, "Data frame tambahan tidak valid."},
      {"layout map mode", [](auto& r) { r.layout_map = R"({"mode":"grid"})"; }, "Mode Peta Stream tidak valid."},
  };
  for (const auto& c : cases) {
    ClipTimingRequest r;
    r.metadata_path = metadata;
    r.clip_index = 1;
    r.start = 1;
    r.end = 2;
    c.change(r);
    auto prepared = prepare_clip_render(app, r, "abcdef012345", search);
    if (c.expected.empty())
      EXPECT_TRUE(prepared) << c.name << ": " << prepared.error();
    else
      EXPECT_EQ(prepared ? std::string("accepted") : prepared.error().message(), c.expected) << c.name;
  }
  // Comes after the table because the accepted cases need the worker in place: without it,
  // preparation ends with this error.
  remove_worker();
  ClipTimingRequest r;
  r.metadata_path = metadata;
  r.clip_index = 1;
  EXPECT_EQ(prepare_clip_render(app, r, "t", search).error(), "Internal worker is missing.");
}

// Each case lists only the arguments that follow the fixed head, so the comparison covers their
// order as well as their presence. An option left unset adds nothing.
TEST_F(ClipRerender, CommandLineAndEnvironment) {
  const struct {
    const char* name;
    std::function<void(ClipTimingRequest&)> change;
    Strings tail;  // after --ffmpeg ffmpeg
  } cases[] = {
      {"plain", [](auto&) {}, {}},
      {"every option",
       [](auto& r) {
         // The four switches become bare flags without a value. The last case sets two of them to
         // false and expects no argument, the same as leaving them unset.
         r.reset = r.force_rerender = true;
         r.free_trim = r.keep_previous = true;
         r.subtitle_override = "halo dunia";
         r.crop_zoom = 1.25;
         r.crop_pan_x = -0.25;
         // Negative zero keeps its sign on the way to text and is expected as "-0".
         r.crop_pan_y = -0.0;
         r.crop_keyframes = "[]";
         r.automation_corrections = "[{}]";
         r.subtitle_cues = R"([{"id":"a","start":5,"end":6,"text":"x"}])";
         // The text "null" is a value of its own: it is passed on to the worker, unlike an unset
         // field, which leaves the option out.
         r.background_music = "null";
         r.intro = "null";
         r.overlays = "null";
         r.layout_map = R"({"mode":"stack"})";
         r.subtitle_display_mode = "bilingual";
         r.subtitle_target_language = "en";
       },
       {"--reset-timing",
        "--force-rerender",
        "--free-trim",
        "--keep-previous",
        "--subtitle-override",
        "halo dunia",
        "--crop-zoom",
        "1.25",
        "--crop-pan-x",
        "-0.25",
        "--crop-pan-y",
        "-0",
        "--crop-keyframes",
        "[]",
        "--automation-corrections",
        "[{}]",
        "--subtitle-cues",
        R"([{"id":"a","start":5,"end":6,"text":"x"}])",
        "--background-music",
        "null",
        "--intro",
        "null",
        "--overlays",
        "null",
        "--layout-map",
        R"({"mode":"stack"})",
        "--subtitle-display-mode",
        "bilingual",
        "--subtitle-target-language",
        "en"}},
      {"false switches", [](auto& r) { r.free_trim = r.keep_previous = false; }, {}},
  };
  for (const auto& c : cases) {
    // Starts from an empty script, so that the answer of the case before is not played again.
    worker.scenario() = {};
    worker.scenario()
        .record_environment({"ZEDODAVIVIR_RENDER_TOKEN", "ZEDODAVIVIR_GPU_RUNTIME_DIR"})
        .stdout_json(Json{{"path", "new.mp4"}});
    arm();
    ClipTimingRequest r = request();
    c.change(r);
    auto answer = run(r);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, (Json{{"path", "new.mp4"}}));
    // Whole numbers are written without a decimal part: 5 becomes "5", not "5.0".
    Strings expected = {"--adjust-timing", r.metadata_path, "--clip-index", "1",     "--start", "5",
                        "--end",           "12.5",          "--ffmpeg",     "ffmpeg"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(worker_args(), expected) << c.name;
    auto record = worker.record();
    EXPECT_EQ(record->environment.at("ZEDODAVIVIR_RENDER_TOKEN"), "abcdef012345");
    EXPECT_EQ(record->environment.at("ZEDODAVIVIR_GPU_RUNTIME_DIR"), (data_dir() / "gpu" / "runtime").string());
  }
  // Everything released afterwards.
  EXPECT_FALSE(*processing::processing_busy(*processing));
  // A registration left behind would also have stopped the runs above, since all of them use the
  // id "edit-1" and an id still registered is refused.
  EXPECT_TRUE(cancel->renders.lock().value()->jobs.empty());
  EXPECT_TRUE(processing->render_lock->try_lock_even_if_broken().has_value());
}

TEST_F(ClipRerender, JobIdsAndTokens) {
  const std::string generated = clip_timing_job_id(std::nullopt, 7);
  EXPECT_TRUE(generated.starts_with("clip-timing:7:")) << generated;
  EXPECT_EQ(generated.size(), std::string("clip-timing:7:").size() + 32);
  EXPECT_TRUE(processing::is_valid_render_job_id(generated));
  // A given id is returned untouched, leading space included; whether it is acceptable is decided
  // when the job is registered, as the last check of this test shows.
  EXPECT_EQ(clip_timing_job_id(std::string(" edit-x"), 7), " edit-x");
  EXPECT_EQ(new_render_token().size(), 12u);
  // The clip number is padded to two digits and never cut: 7 gives "07", 123 stays "123".
  EXPECT_EQ(adjusted_temporary_name(7, "0123456789ab"), "clip-07-adjusted-0123456789ab.tmp.mp4");
  EXPECT_EQ(adjusted_temporary_name(123, "t"), "clip-123-adjusted-t.tmp.mp4");

  // The same id while the first still runs is refused at once.
  auto first = processing::hold_render_job(cancel, "edit-same", processing::kRenderKindClipTiming);
  // The id stays taken for as long as this registration lives, here to the end of the test.
  ASSERT_TRUE(first);
  EXPECT_EQ(run(request(), "edit-same").error(), "Job render dengan ID yang sama masih berjalan.");
  EXPECT_EQ(run(request(), "edit same").error(), "ID job render tidak valid.");
}

TEST_F(ClipRerender, WorkerAnswerIsExactlyOneJsonValue) {
  const fs::path folder = result_folder();
  const struct {
    const char* name;
    Script script;
    std::string expected;  // error text, or the JSON text of the answer
    // True just for the cases where the worker exits with a failure code. After exit code 0 with
    // an unusable answer the temporary file stays.
    bool temporary_removed;
  } cases[] = {
      {"pretty object", [](auto& s) { s.stdout_line("{\n  \"path\": \"a\",\n  \"end\": 3\n}"); },
       R"({"end":3,"path":"a"})", false},
      {"log line first", [](auto& s) { s.stdout_line("rendering").stdout_json(Json::object()); },
       "Timing worker returned invalid data.", false},
      {"two objects", [](auto& s) { s.stdout_json(Json::object()).stdout_json(Json::object()); },
       "Timing worker returned invalid data.", false},
      {"nothing", [](auto&) {}, "Timing worker returned invalid data.", false},
      {"message", [](auto& s) { s.stderr_line("  ffmpeg gagal  ").exit_with(2); }, "ffmpeg gagal", true},
      {"silent failure", [](auto& s) { s.exit_with(1); }, "Timing adjustment gagal.", true},
      {"invalid UTF-8 error", [](auto& s) { s.stderr_bytes("\xFF\xFE\n").exit_with(1); }, "Timing adjustment gagal.",
       true},
  };
  for (const auto& c : cases) {
    arm_script(c.script);
    ClipTimingRequest r = request();
    // Has to use the token that run() passes, or the file planted here would not be the one the
    // job cleans up.
    const fs::path temporary = folder / adjusted_temporary_name(1, "abcdef012345");
    testing::write_text(temporary, "half");
    auto answer = run(r);
    // The answer is compared as compact text with sorted keys, so the first case turns "path",
    // "end" into "end", "path".
    EXPECT_EQ(answer ? answer->dump() : answer.error().message(), c.expected) << c.name;
    EXPECT_EQ(!fs::exists(temporary), c.temporary_removed) << c.name;
    // Clears the file for the cases that keep it; removing one that is already gone is no error.
    fs::remove(temporary);
  }
}

TEST_F(ClipRerender, CancelWhileWaitingForTheRenderLock) {
  worker.scenario().stdout_json(Json::object());
  arm();
  // Held until the test ends, so the run can only come back because of the cancellation, not
  // because the lock became free.
  auto held = processing->render_lock->lock();  // a merge holds the lock
  const ClipTimingRequest r = request();
  auto waiting = std::async(std::launch::async, [&] { return run(r, "edit-wait"); });
  // The job is in the registry before it gets the render lock, which is what makes a waiting
  // render cancellable.
  ASSERT_TRUE(testing::eventually([&] { return cancel->renders.lock().value()->jobs.contains("edit-wait"); }));
  // Gives the other thread time to get from registering to waiting for the lock.
  std::this_thread::sleep_for(10ms);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(processing::cancel_active_render(*cancel, std::string("edit-wait"), std::string("clip_timing")));
  auto answer = waiting.get();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, tarvoni::testing::scaled(300ms));
  EXPECT_EQ(answer.error(), "Render dibatalkan. Hasil klip sebelumnya tetap utuh.");
  EXPECT_FALSE(worker_ran());
  EXPECT_EQ(processing::cancel_active_render(*cancel, std::string("edit-wait"), std::nullopt).error(),
            "Render tidak ditemukan atau sudah selesai.");
}

TEST_F(ClipRerender, CancelWhileTheWorkerRuns) {
  const fs::path child_pid = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(child_pid).stdout_line("working").sleep_ms(30000).stdout_json(Json::object());
  arm();
  const ClipTimingRequest r = request();
  const fs::path clip = result_folder() / "clip-01.mp4";
  const fs::path temporary = result_folder() / adjusted_temporary_name(1, "abcdef012345");
  auto running = std::async(std::launch::async, [&] { return run(r, "edit-run"); });
  // The file can exist before the pid is written into it, so its size is checked too; the pid is
  // read from it below.
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(child_pid) && fs::file_size(child_pid) > 0; }));
  testing::write_text(temporary, "half written");
  // Without a job id: the newest clip re-render not yet cancelled.
  ASSERT_TRUE(processing::cancel_active_render(*cancel, std::nullopt, std::nullopt));
  EXPECT_TRUE(processing::cancel_active_render(*cancel, std::string("edit-run"), std::nullopt))
      << "cancelling twice answers nothing";
  auto answer = running.get();
  EXPECT_EQ(answer.error(), "Render dibatalkan. Hasil klip sebelumnya tetap utuh.");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(testing::read_text(clip), "previous clip 1");
  // This is the worker's child, not the worker: cancelling has to end the whole process tree. The
  // wait allows for the moment the process takes to disappear.
  const int pid = std::stoi(testing::read_text(child_pid));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(pid); }));
  EXPECT_EQ(processing::cancel_active_render(*cancel, std::nullopt, std::nullopt).error(),
            "Tidak ada render aktif yang bisa dibatalkan.");
}

// Works on the registry alone, without a worker. Cancelling sets a job's flag and leaves the job
// registered, so the three registrations stay in place throughout.
TEST(CancelActiveRender, ChoosesByIdOrByKind) {
  RenderCancelState state;
  auto merge = processing::register_render_job(state, "merge-1", processing::kRenderKindMerge);
  auto older = processing::register_render_job(state, "clip-1", processing::kRenderKindClipTiming);
  auto newer = processing::register_render_job(state, "clip-2", processing::kRenderKindClipTiming);
  ASSERT_TRUE(merge && older && newer);
  // With an id given, the kind must match that job's own. An unknown kind gets the same mismatch
  // message here, and its own message only when no id is given.
  EXPECT_EQ(processing::cancel_active_render(state, std::string("clip-1"), std::string("merge")).error(),
            "Jenis render tidak cocok dengan ID yang dibatalkan.");
  EXPECT_EQ(processing::cancel_active_render(state, std::string("clip-1"), std::string("other")).error(),
            "Jenis render tidak cocok dengan ID yang dibatalkan.");
  EXPECT_FALSE(older->cancelled->load());
  EXPECT_EQ(processing::cancel_active_render(state, std::nullopt, std::string("other")).error(),
            "Jenis job render tidak dikenal.");
  // Both waiting: the newer first, then the older, then none.
  ASSERT_TRUE(processing::cancel_active_render(state, std::nullopt, std::nullopt));
  EXPECT_TRUE(newer->cancelled->load());
  EXPECT_FALSE(older->cancelled->load());
  // "clip-2" is still registered but already cancelled, so it is passed over and "clip-1" is next.
  ASSERT_TRUE(processing::cancel_active_render(state, std::nullopt, std::string("clip_timing")));
  EXPECT_TRUE(older->cancelled->load());
  EXPECT_EQ(processing::cancel_active_render(state, std::nullopt, std::nullopt).error(),
            "Tidak ada render aktif yang bisa dibatalkan.");
  // Without a kind only clip re-renders are considered: the merge was not touched even when no
  // other job was left to cancel.
  EXPECT_FALSE(merge->cancelled->load());
  ASSERT_TRUE(processing::cancel_active_render(state, std::nullopt, std::string("merge")));
  EXPECT_TRUE(merge->cancelled->load());
  EXPECT_EQ(processing::cancel_active_render(state, std::string("gone"), std::nullopt).error(),
            "Render tidak ditemukan atau sudah selesai.");
}

}  // namespace
}  // namespace tarvoni::results::test
