// Clip merge: the request's checks and messages, the worker's command line, the refusal of an
// item list too long for one argument, progress and completion against the scripted worker, the
// outcomes of a failed run, cancelling a merge that waits for the render lock, and a real merge
// of two generated clips by the stand-in worker.
#include <chrono>
#include <future>

#include "stand_in_worker.hpp"
#include "../processing/oneshot_fixture.hpp"
#include "../worker/worker_harness.hpp"
#include "multistream/clip_merge.hpp"
#include "processing/process_registry.hpp"
#include "processing/render_cancellation.hpp"
#include "support/slowness.hpp"

namespace tarvoni::multistream::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class MergeTest : public processing::test::OneShotTest {
 protected:
  fs::path render_root() { return home.videos() / "Zedodavivir"; }
  // canonical() fails on a missing path, so the render folder must exist before this is called;
  // clip() creates it. Resolving links here gives the same spelling of the path that the worker
  // receives.
  fs::path output_folder() { return fs::canonical(render_root()) / "Multi-Stream" / "Merged Clips"; }
  fs::path clip(const std::string& name) {
    const fs::path file = home.videos() / "Zedodavivir" / "clips" / name;
    testing::write_text(file, "mp4");
    return file;
  }
  // The spaces around the name are deliberate: the worker must be given "Gabungan" without them.
  MergeRequest request(std::vector<Json> clips, std::string transition = "cut") {
    return {std::move(clips), " Gabungan ", std::nullopt, Json::object(), std::move(transition), false, std::nullopt};
  }
  Result<Json> run(const MergeRequest& merge, const std::string& job_id = "merge-test") {
    auto registration = processing::hold_render_job(render_cancel, job_id, processing::kRenderKindMerge);
    if (!registration) return fail(registration.error());
    // The job takes over the registration, so its entry is gone once the job has ended.
    return run_merge_job(app, processing, std::move(*registration), merge, search);
  }
  std::shared_ptr<processing::ProcessingState> processing = std::make_shared<processing::ProcessingState>();
  std::shared_ptr<processing::RenderCancelState> render_cancel = std::make_shared<processing::RenderCancelState>();
};

TEST_F(MergeTest, TheRequestIsCheckedBeforeAnyWorker) {
  const Json one = Json{{"path", clip("a.mp4").string()}};
  std::string name80;
  // Each "ü" takes two bytes in UTF-8, so these 80 characters are 160 bytes. The name is accepted
  // below and refused with one more character, which shows the limit counts characters.
  for (int i = 0; i < 80; ++i) name80 += "ü";
  auto named = [&](std::string name) {
    auto merge = request({one});
    merge.name = std::move(name);
    return merge;
  };
  struct Case {
    MergeRequest merge;
    std::string message;
  };
  // Each request fails for the reason its message gives. "Fade" shows that transitions are
  // case-sensitive, and a name of blanks counts as empty. gone.mp4 is both missing and outside the
  // render folder, and the missing file is reported first. outside.mp4 does exist, so only its
  // place can be at fault. In the last row the second use of the clip ends at 2, before its start
  // at 3.
  const std::vector<Case> cases{
      {request({}), "Pilih 1 sampai 200 klip untuk digabungkan."},
      {request(std::vector<Json>(201, one)), "Pilih 1 sampai 200 klip untuk digabungkan."},
      {request({one}, "Fade"), "Transisi merge tidak valid."},
      {named("   "), "Nama hasil merge tidak valid."},
      {named("a/b"), "Nama hasil merge tidak valid."},
      {named("a\tb"), "Nama hasil merge tidak valid."},
      {named(name80 + "x"), "Nama hasil merge tidak valid."},
      {request({Json{{"path", 5}}}), "Path klip merge tidak valid."},
      {request({Json{{"path", (home.dir().path() / "gone.mp4").string()}}}), "Klip tidak ditemukan."},
      {request({Json{{"path", home.dir().write_file("outside.mp4", "x").string()}}}),
       "Klip harus berada di folder render aktif."},
      {request({Json{{"path", clip("b.webm").string()}}}), "Merge hanya menerima file MP4."},
      {request({one, Json{{"path", one["path"]}, {"start", 3}, {"end", 2}}}), "Trim klip merge tidak valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto answer = run(c.merge);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.message);
  }
  EXPECT_FALSE(worker_ran());
  // The largest values still accepted: 80 characters and 200 clips. The same clip may appear more
  // than once.
  EXPECT_TRUE(check_merge_request(named(name80)));
  EXPECT_TRUE(check_merge_request(request(std::vector<Json>(200, one))));
  // Refused requests must leave neither a busy state nor a registered job behind.
  EXPECT_FALSE(processing::processing_busy(*processing).value());
  EXPECT_TRUE((*render_cancel->renders.lock())->jobs.empty());
}

TEST_F(MergeTest, TheWorkerGetsTheItemsAsOneArgumentAndTheFlagsInOrder) {
  const fs::path a = clip("a.mp4");
  // The upper-case extension must pass the MP4 check too.
  const fs::path b = clip("B.MP4");
  // The first item names just its path, to show the defaults. The second sets most members, one of
  // them with the wrong type: "loud" as a gain is not refused but becomes 0.
  auto merge = request({Json{{"path", a.string()}}, Json{{"path", b.string()},
                                                         {"start", 1.5},
                                                         {"end", 4},
                                                         {"layout", "fill"},
                                                         {"transition", "cut"},
                                                         {"crop_zoom", 2},
                                                         {"audio_gain_db", "loud"}}},
                       "fade");
  merge.audio_normalize = true;
  merge.options = Json{{"video_encoder", "cpu"}};
  // The completion event is needed for success; without one the run counts as failed even if the
  // worker ends normally.
  arm_script([](auto& s) {
    s.record_environment({"ZEDODAVIVIR_VIDEO_ENCODER", "ZEDODAVIVIR_GPU_RUNTIME_DIR"});
    s.stdout_json({{"type", "multistream_merge_completed"}, {"output_path", "x"}});
  });
  auto answer = run(merge);
  ASSERT_TRUE(answer) << answer.error();
  const Strings args = worker_args();
  // "--merge-clips" and its list are 2, five flags with a value make 10, and the lone normalise
  // flag is the last: 13.
  ASSERT_EQ(args.size(), 13u);
  const Json items = Json::parse(args[1]);
  // The path arrives resolved, and every member is written out with its default. The item's
  // transition stays empty because the one for the whole merge travels as its own flag.
  EXPECT_EQ(items[0], Json({{"path", fs::canonical(a).string()},
                            {"start", 0.0},
                            {"end", nullptr},
                            {"layout", "fit"},
                            {"transition", ""},
                            {"crop_zoom", 1.0},
                            {"crop_pan_x", 0.0},
                            {"crop_pan_y", 0.0},
                            {"audio_gain_db", 0.0}}));
  EXPECT_EQ(items[1]["end"], 4);
  EXPECT_EQ(items[1]["layout"], "fill");
  EXPECT_EQ(items[1]["audio_gain_db"], 0);
  EXPECT_EQ(args[1].find(' '), std::string::npos);  // compact
  EXPECT_EQ(Strings(args.begin() + 2, args.end()),
            (Strings{"--merge-name", "Gabungan", "--merge-transition", "fade", "--output-dir", output_folder().string(),
                     "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe", "--merge-audio-normalize"}));
  EXPECT_EQ(args[0], "--merge-clips");
  EXPECT_TRUE(fs::is_directory(output_folder()));
  auto record = worker.record();
  ASSERT_TRUE(record);
  // The encoder choice reaches the worker through its environment, not through the argument list.
  EXPECT_EQ(record->environment["ZEDODAVIVIR_VIDEO_ENCODER"], "cpu");
  // Set for the worker although the request's options do not mention it.
  EXPECT_TRUE(record->environment["ZEDODAVIVIR_GPU_RUNTIME_DIR"].has_value());
}

TEST_F(MergeTest, AListTooLongForOneArgumentIsRefusedBeforeAnyWorker) {
  // 200 clips whose paths alone pass the system's limit for one argument.
  std::vector<Json> clips;
  // Below the clips folder each path is at least 607 characters long, so 200 of them pass 121,000.
  // The folder's own path and the other members of each item take the list over the limit. The
  // length is spread over three names of about 200 because file systems commonly allow no more
  // than 255 bytes in one name.
  const std::string folders = std::string(200, 'd') + "/" + std::string(200, 'e') + "/";
  for (int i = 0; i < 200; ++i)
    clips.push_back(Json{{"path", clip(folders + std::string(200, 'x') + std::to_string(i) + ".mp4").string()}});
  auto answer = run(request(clips));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Daftar klip merge terlalu panjang untuk dikirim ke worker ("))
      << answer.error();
  // 131,071 is 128 × 1,024 less one byte for the closing zero.
  EXPECT_NE(answer.error().find("batas 131071 byte"), std::string::npos);
  EXPECT_FALSE(worker_ran());
}

TEST_F(MergeTest, ProgressIsForwardedAsItComesAndTheCompletionIsTheAnswer) {
  const Json first{{"type", "multistream_merge_progress"}, {"progress", 10}, {"message", "a"}};
  const Json second{{"type", "multistream_merge_progress"}, {"progress", 90}, {"message", "b"}};
  const Json done{{"type", "multistream_merge_completed"}, {"output_path", "/x/Gabungan.mp4"}, {"duration", 4.5}};
  // Between the two progress reports come a line that is no JSON, an unknown type, an early
  // completion and bytes that are not UTF-8. None of them may stop the reading or reach the app as
  // progress. With two completions the later one is the answer.
  arm_script([&](auto& s) {
    s.stdout_json(first)
        .stdout_line("not json at all")
        .stdout_json({{"type", "other"}})
        .stdout_json({{"type", "multistream_merge_completed"}, {"output_path", "earlier"}});
    s.stdout_bytes("\xff\xfe\n").stdout_json(second).stdout_json(done).stderr_line("some log");
  });
  auto answer = run(request({Json{{"path", clip("a.mp4").string()}}}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, done);
  // The payloads are the worker's own objects, unchanged and in order.
  EXPECT_EQ(payloads("multistream-merge-progress"), (std::vector<Json>{first, second}));
  // Every hold is given back.
  EXPECT_FALSE(processing::processing_busy(*processing).value());
  EXPECT_TRUE((*render_cancel->renders.lock())->jobs.empty());
  EXPECT_TRUE(processing->render_lock->try_lock_even_if_broken());
}

TEST_F(MergeTest, TheOutcomesOfARunThatDidNotComplete) {
  const Json item{{"path", clip("a.mp4").string()}};
  struct Case {
    Script script;
    std::string message;
  };
  // How the message is chosen: a run without a completion event gets the "no result" text. A
  // failing exit uses the worker's error output with outer blanks trimmed, or a general text when
  // there is none or it is not valid UTF-8.
  const std::vector<Case> cases{
      {[](auto& s) {
         s.stdout_json({{"type", "multistream_merge_progress"}, {"progress", 5}});
       },
       "Worker merge tidak mengembalikan hasil."},
      {[](auto& s) { s.exit_with(1); }, "Merge klip gagal."},
      {[](auto& s) { s.stderr_line("  ffmpeg broke  ").exit_with(1); }, "ffmpeg broke"},
      {[](auto& s) { s.stderr_bytes("\xff broken").exit_with(1); }, "Merge klip gagal."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    arm_script(c.script);
    // The scripted worker writes no video, so the partial file is planted before each run. Its
    // name is the trimmed merge name with a leading dot and ".merging.mp4", and a run that fails
    // has to delete it.
    testing::write_text(output_folder() / ".Gabungan.merging.mp4", "partial");
    auto answer = run(request({item}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.message);
    EXPECT_FALSE(fs::exists(output_folder() / ".Gabungan.merging.mp4"));
  }
}

TEST_F(MergeTest, TheSameJobIdTwiceAtOnceIsRefused) {
  auto first = processing::hold_render_job(render_cancel, "merge:same", processing::kRenderKindMerge);
  ASSERT_TRUE(first);
  // The first registration is still held in this scope, so the id is taken.
  auto second = processing::hold_render_job(render_cancel, "merge:same", processing::kRenderKindMerge);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Job render dengan ID yang sama masih berjalan.");
  // A made-up id is "merge:" (6 characters) plus 32 more. An id given by the caller is used as it
  // is, without the prefix.
  EXPECT_EQ(merge_job_id(std::nullopt).size(), 6u + 32u);
  EXPECT_TRUE(merge_job_id(std::nullopt).starts_with("merge:"));
  EXPECT_EQ(merge_job_id("mine"), "mine");
}

TEST_F(MergeTest, AMergeWaitingForTheRenderLockIsCancelledAtOnceWithoutAWorker) {
  // If the worker did start it would complete at once, so the merge would succeed instead of
  // giving the cancel text.
  arm_script([](auto& s) { s.stdout_json({{"type", "multistream_merge_completed"}}); });
  // Held until the end of the test, so the merge can never get the lock and only the cancel can
  // end it.
  auto held = processing->render_lock->lock();  // a re-render is running
  ASSERT_TRUE(held);
  // Registered before the thread starts, so the cancel finds the job however late the thread gets
  // going. The registration is then moved into the lambda and on into the job, which is why the
  // lambda is mutable.
  auto registration = processing::hold_render_job(render_cancel, "merge:waiting", processing::kRenderKindMerge);
  ASSERT_TRUE(registration);
  auto merge = std::async(std::launch::async, [&, registration = std::move(*registration)]() mutable {
    return run_merge_job(app, processing, std::move(registration), request({Json{{"path", clip("a.mp4").string()}}}),
                         search);
  });
  // Time for the thread to reach the lock; the check after it confirms that the merge is still
  // waiting.
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(merge.wait_for(0ms), std::future_status::timeout);
  const auto cancelled_at = std::chrono::steady_clock::now();
  // The job is looked up by its id and its kind together.
  ASSERT_TRUE(processing::cancel_active_render(*render_cancel, "merge:waiting", "merge"));
  // A bounded wait, so that a merge which misses the cancel fails this check instead of blocking
  // in get().
  ASSERT_EQ(merge.wait_for(tarvoni::testing::scaled(2s)), std::future_status::ready);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
  auto answer = merge.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Merge dibatalkan. Klip sumber tidak berubah.");
  // One poll of the lock is 50 ms; the rest is scheduling on a busy machine.
  EXPECT_LT(took, tarvoni::testing::scaled(150ms)) << "cancel took " << took.count() << " ms";
  EXPECT_FALSE(worker_ran());
  EXPECT_TRUE((*render_cancel->renders.lock())->jobs.empty());
}

// The stand-in worker merges two generated clips for real: the merged video lasts as long as
// both clips together, less the fade.
TEST_F(MergeTest, TheStandInWorkerMergesTwoClips) {
  SKIP_WITHOUT_STAND_IN_WORKER();
  // Takes the place of the scripted worker for this test.
  install_tool("worker", stand_in_worker());
  const fs::path first = render_root() / "clips" / "first.mp4";
  const fs::path second = render_root() / "clips" / "second.mp4";
  fs::create_directories(first.parent_path());
  // Copied into the render folder because clips from anywhere else are refused.
  fs::copy_file(
      testing::generated_video("merge-first-2s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v",
                                                      "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
      first);
  // Another size and no sound: framed into the first clip's frame, silence added.
  fs::copy_file(testing::generated_video("merge-second-3s-silent.mp4",
                                         {"-f", "lavfi", "-i", "testsrc2=size=240x320:rate=30:duration=3", "-c:v",
                                          "libx264", "-pix_fmt", "yuv420p"}),
                second);
  struct Case {
    std::string transition;
    bool normalize;
    double expected;
  };
  // The clips last 2 and 3 seconds: a cut gives 5.0, and a fade overlaps them by half a second,
  // giving 4.5.
  for (const auto& c : std::vector<Case>{{"cut", false, 5.0}, {"fade", true, 4.5}}) {
    SCOPED_TRACE(c.transition);
    auto merge = request({Json{{"path", first.string()}}, Json{{"path", second.string()}}}, c.transition);
    // A name for each transition keeps the two results in separate files and shows up in the
    // expected path below.
    merge.name = "Gabungan " + c.transition;
    merge.audio_normalize = c.normalize;
    auto answer = run(merge);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["type"], "multistream_merge_completed");
    const fs::path output = (*answer)["output_path"].get<std::string>();
    EXPECT_EQ(output, output_folder() / ("Gabungan " + c.transition + ".mp4"));
    auto facts = testing::probe(output);
    ASSERT_TRUE(facts);
    // The tolerance is a little under four frames at the first clip's 25 a second, since video
    // frames and audio packets do not end at the same moment.
    EXPECT_NEAR(facts->duration, c.expected, 0.15);
    // The first clip sets the frame; the second is upright, 240 by 320.
    EXPECT_EQ(facts->width, 320);
    EXPECT_EQ(facts->height, 240);
    // The result has sound although the second clip brings none.
    EXPECT_EQ(facts->audio_codec, "aac");
  }
  const auto progress = payloads("multistream-merge-progress");
  // back() needs a list that is not empty. Both merges reported into this one, so the last entry
  // belongs to the fade.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["progress"], 100);
  // The sources are untouched and no partial file is left.
  EXPECT_TRUE(fs::exists(first));
  // Partial files are the ones whose names start with a dot.
  for (const auto& entry : fs::directory_iterator(output_folder()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

}  // namespace
}  // namespace tarvoni::multistream::test
