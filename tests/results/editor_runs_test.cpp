// The editor's one-shot runs against the fake worker: edit context and assets, source context,
// asset progress, review, version restore, intro preview, translation and framing; and the lock
// that keeps two runs rewriting one result folder apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "app/ai_config.hpp"
#include "app/folders.hpp"
#include "app/job_sources.hpp"
#include "processing/process_registry.hpp"
#include "app/local_file_grants.hpp"
#include "results/clip_record_source.hpp"
#include "results/clip_rerender.hpp"
#include "results/clip_review.hpp"
#include "results/edit_context.hpp"
#include "results/edit_requests.hpp"
#include "results/editor_fixture.hpp"
#include "results/intro_preview.hpp"
#include "results/result_folder_lock.hpp"

namespace tarvoni::results::test {
namespace {

using namespace std::chrono_literals;

// Empty on purpose: the derived class gives these tests their own suite name, while make_result(),
// root() and the fake worker come from EditorRunTest.
class EditContextRun : public EditorRunTest {};

TEST_F(EditContextRun, ContextAndAssetsCommandLines) {
  const fs::path metadata = make_result();
  const std::string cache = (data_dir() / "cache").string();
  worker.scenario().stdout_json(Json{{"edit_cache_id", "x"}});
  arm();
  // Clip 12 of a result with two clips still reaches the worker, so this call does not compare the
  // index with the metadata. With assets switched off the command ends in the skip flag and names
  // no tools.
  auto context = run_clip_edit_context(app, metadata.string(), 12, std::nullopt, false, search);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(worker_args(), (Strings{"--clip-edit-context", metadata.string(), "--clip-index", "12", "--edit-cache-root",
                                    cache, "--skip-edit-assets"}));
  // Switching assets on replaces the skip flag with the ffprobe and ffmpeg arguments; the two
  // forms do not mix here, unlike in the source context, which passes the tools either way.
  ASSERT_TRUE(run_clip_edit_context(app, metadata.string(), 1, std::nullopt, true, search));
  EXPECT_EQ(worker_args(), (Strings{"--clip-edit-context", metadata.string(), "--clip-index", "1", "--edit-cache-root",
                                    cache, "--ffprobe", "ffprobe", "--ffmpeg", "ffmpeg"}));
  // Both the index and the path are bad, and the answer is about the index, so that check has to
  // come before the metadata is looked up.
  EXPECT_EQ(run_clip_edit_context(app, "/nowhere/metadata.json", 0, std::nullopt, false, search).error(),
            "Timing adjustment tidak valid.");
}

// The page may show the clip's source video and the pictures and playback copy in its own edit
// cache folder, and nothing else the metadata or the worker names.
TEST_F(EditContextRun, AllowsTheSourceVideoAndTheEditCachePictures) {
  const fs::path metadata = make_result();
  const fs::path video = fs::canonical(make_video("sources/talk.mp4"));
  const fs::path secret = fs::canonical(home.dir().write_file(".ssh/id_rsa", "key"));
  // The cache id is 24 characters long. A run of 'a' or 'b' fits the hexadecimal rule that
  // AssetProgress tests, while the run of 'G' further down has the right length but the wrong
  // letters.
  const std::string id(24, 'a');
  const fs::path cache = data_dir() / "cache";
  const fs::path frame = cache / id / "filmstrip-0.jpg", wave = cache / id / "waveform.png";
  const fs::path copy = cache / id / "playback.mp4";
  const fs::path elsewhere = cache / std::string(24, 'b') / "filmstrip-0.jpg";
  const fs::path copy_elsewhere = cache / std::string(24, 'b') / "playback.mp4";
  // Every file is really written, the ones in the other id's folder included, so a path left out
  // of the grants was left out because of where it lies and not because it was missing.
  for (const auto& file : {frame, wave, copy, elsewhere, copy_elsewhere}) testing::write_text(file, "picture");
  // Stands for an app that agrees to open files to the page; what it is asked to open collects in
  // app.allowed_files, in order.
  app.allow_file = true;
  struct Case {
    Json answer;
    std::vector<fs::path> files;
  };
  // Each case pairs the worker's answer with the exact grants in order: video, waveform, playback
  // copy, then frames. In the first, the null frame and the frame in the 'b' folder drop out. The
  // later ones cover a playback copy from the 'b' folder, a source marked unavailable, an id made
  // of path steps with files outside the cache, and a missing source with an invalid id.
  const std::vector<Case> cases = {
      {Json{{"source_available", true},
            {"source_path", video.string()},
            {"edit_cache_id", id},
            {"filmstrip_frames", {frame.string(), nullptr, elsewhere.string()}},
            {"waveform_path", wave.string()},
            {"playback_path", copy.string()}},
       {video, fs::canonical(wave), fs::canonical(copy), fs::canonical(frame)}},
      {Json{{"source_available", true},
            {"source_path", video.string()},
            {"edit_cache_id", id},
            {"playback_path", copy_elsewhere.string()}},
       {video}},
      {Json{{"source_available", false}, {"source_path", video.string()}}, {}},
      {Json{{"source_available", true},
            {"source_path", secret.string()},
            {"edit_cache_id", "../../.ssh"},
            {"filmstrip_frames", {secret.string()}},
            {"playback_path", secret.string()}},
       {}},
      {Json{{"source_available", true}, {"source_path", "/nowhere/gone.mp4"}, {"edit_cache_id", std::string(24, 'G')}},
       {}},
  };
  for (const auto& c : cases) {
    app.allowed_files.clear();
    // Scripted output adds up, so without a fresh scenario the second case would print two JSON
    // values and fail the one-value rule.
    worker.scenario() = {};
    worker.scenario().stdout_json(c.answer);
    arm();
    // The run must succeed even where nothing may be opened: a path that is not granted is left
    // out of the grants and does not turn the answer into an error.
    ASSERT_TRUE(run_clip_edit_context(app, metadata.string(), 1, std::nullopt, false, search)) << c.answer;
    EXPECT_EQ(app.allowed_files, c.files) << c.answer;
  }
  // The filmstrip's progress allows the frames and the playback copy of its own folder only.
  for (const auto& playback : {copy, copy_elsewhere}) {
    // The same progress file is rewritten on each pass with one frame of its own, one from another
    // id's folder and one private file; the passes differ in the playback path alone.
    testing::write_text(cache / id / "filmstrip-progress.json",
                        Json{{"complete", false},
                             {"frames", {frame.string(), elsewhere.string(), secret.string()}},
                             {"playback_path", playback.string()}}
                            .dump());
    app.allowed_files.clear();
    // The form that takes the app also opens files to the page; the form with just the id, used in
    // AssetProgress, has no app to ask.
    ASSERT_TRUE(clip_edit_asset_progress(app, id));
    // The playback copy comes before the frame, and in the second pass, where it lies in the 'b'
    // folder, it is absent and the frame stands alone.
    const std::vector<fs::path> allowed = playback == copy
                                              ? std::vector<fs::path>{fs::canonical(copy), fs::canonical(frame)}
                                              : std::vector<fs::path>{fs::canonical(frame)};
    EXPECT_EQ(app.allowed_files, allowed) << playback;
  }
}

// The one-JSON-value rule, with each run's own texts.
TEST_F(EditContextRun, OutcomesOfTheRun) {
  const fs::path metadata = make_result();
  const fs::path video = make_video("clips/source.MP4");
  struct Texts {
    std::string failed, invalid;
  };
  // Five kinds of run behind one signature, so each outcome below can be tried on each of them.
  // The name is also the key into the texts, and at() throws if a run is added without its pair.
  const std::vector<std::pair<std::string, std::function<Result<Json>()>>> runs = {
      {"clip", [&] { return run_clip_edit_context(app, metadata.string(), 1, std::nullopt, false, search); }},
      {"source", [&] { return source_edit_context(app, video.string(), std::nullopt, false, search); }},
      {"review",
       [&] {
         // A new processing state for every call keeps one review's busy mark from reaching the
         // next.
         return update_clip_review(app, std::make_shared<processing::ProcessingState>(), metadata.string(), 1,
                                   "approved", std::nullopt, search);
       }},
      {"translation",
       [&] { return translate_edit_subtitles(app, metadata.string(), 1, "[]", "en", std::nullopt, search); }},
      {"framing",
       [&] { return clip_effective_framing(app, metadata.string(), 1, 3, 7.5, "[]", std::nullopt, search); }},
  };
  const std::map<std::string, Texts> texts = {
      {"clip", {"Membaca konteks clip gagal.", "Timing worker returned invalid data."}},
      {"source", {"Membaca video sumber gagal.", "Worker mengembalikan data sumber yang tidak valid."}},
      {"review", {"Review clip gagal.", "Review worker returned invalid data."}},
      {"translation", {"Terjemahan subtitle gagal.", "Worker terjemahan mengembalikan data tidak valid."}},
      {"framing", {"Preview framing gagal dibuat.", "Worker framing mengembalikan data tidak valid."}},
  };
  // The expected value is a function of the run's texts: it returns the run's own message where
  // the wording differs, and a fixed string where the worker's output decides.
  struct Outcome {
    Script script;
    std::function<std::string(const Texts&)> expected;
  };
  // With exit code 0, standard output must hold exactly one JSON value: a bare 5 counts, but a
  // progress line before the object, two objects or no output give the invalid text. With exit
  // code 1 the error is the trimmed standard error, so " \n  kata \r" becomes "kata", and blank
  // standard error falls back to the failed text.
  const Outcome outcomes[] = {
      {[](auto& s) {
         // Noise on standard error does not matter as long as the worker exits with 0.
         s.stdout_json(Json{{"a", 1}}).stderr_line("noise");
       },
       [](auto&) { return std::string(R"({"a":1})"); }},
      {[](auto& s) { s.stdout_line("5"); }, [](auto&) { return std::string("5"); }},
      {[](auto& s) { s.stdout_line("progress 10%").stdout_json(Json::object()); }, [](auto& t) { return t.invalid; }},
      {[](auto& s) { s.stdout_json(Json::object()).stdout_json(Json::object()); }, [](auto& t) { return t.invalid; }},
      {[](auto&) {}, [](auto& t) { return t.invalid; }},
      {[](auto& s) { s.stderr_line(" \n  kata \r").exit_with(1); }, [](auto&) { return std::string("kata"); }},
      {[](auto& s) { s.stderr_line("   ").exit_with(1); }, [](auto& t) { return t.failed; }},
  };
  // The source run fails before the worker starts when the page may not be given the video, so the
  // grant must be on for its outcomes to come from the script.
  app.allow_file = true;
  for (const auto& [name, call] : runs)
    for (std::size_t i = 0; i < std::size(outcomes); ++i) {
      // Armed again before each of the 35 calls (five runs, seven outcomes), so no output is left
      // over from the previous script.
      arm_script(outcomes[i].script);
      auto answer = call();
      // Success and failure are folded into one string, the dumped JSON or the message, which lets
      // a single expected column serve both.
      EXPECT_EQ(answer ? answer->dump() : answer.error().message(), outcomes[i].expected(texts.at(name)))
          << name << " #" << i;
    }
}

TEST_F(EditContextRun, SourceContext) {
  app.allow_file = true;
  const fs::path video = make_video("clips/source.MP4");
  // The video is requested through this linked folder, while the worker must be given the resolved
  // path. The upper-case extension shows that case does not matter when the file type is judged.
  fs::create_directory_symlink(video.parent_path(), home.dir().path() / "link");
  worker.scenario().stdout_json(Json::object());
  const std::string cache = (data_dir() / "cache").string();
  using Size = std::optional<std::vector<std::uint32_t>>;
  // Both sides of the size must lie between 16 and 8192, ends included: 16x8192 passes through,
  // while 15 or 8193 on one side drops the whole size for 1080x1920. A list without exactly two
  // numbers, or no list, does the same without an error. Leaving out the assets choice counts as
  // wanting them.
  const struct {
    Size size;
    std::optional<bool> assets;
    std::string size_text;
    bool skip;
  } cases[] = {
      {std::vector<std::uint32_t>{720, 1280}, false, "720x1280", true},
      {std::vector<std::uint32_t>{16, 8192}, true, "16x8192", false},
      {std::vector<std::uint32_t>{15, 1920}, std::nullopt, "1080x1920", false},
      {std::vector<std::uint32_t>{1080, 8193}, false, "1080x1920", true},
      {std::vector<std::uint32_t>{720}, false, "1080x1920", true},
      {std::vector<std::uint32_t>{720, 1280, 3}, false, "1080x1920", true},
      {std::nullopt, false, "1080x1920", true},
  };
  for (const auto& c : cases) {
    arm();
    ASSERT_TRUE(
        source_edit_context(app, (home.dir().path() / "link" / "source.MP4").string(), c.size, c.assets, search));
    Strings expected = {"--source-edit-context",
                        fs::canonical(video).string(),
                        "--output-size",
                        c.size_text,
                        "--edit-cache-root",
                        cache,
                        "--ffprobe",
                        "ffprobe",
                        "--ffmpeg",
                        "ffmpeg"};
    // The flag comes last, after the tools, so its position matters to the comparison below.
    if (c.skip) expected.emplace_back("--skip-edit-assets");
    EXPECT_EQ(worker_args(), expected) << c.size_text;
  }
  // The page is granted the resolved path too, not the spelling through the link.
  EXPECT_EQ(app.allowed_files.back(), fs::canonical(video));

  // The record left by the loop has to go first, or worker_ran() at the end would still see one of
  // those runs.
  fs::remove(worker.record_file());
  // The path is missing and also has an unsupported extension; the answer speaks of the missing
  // file, so existence is checked first.
  EXPECT_EQ(source_edit_context(app, "/nowhere/a.txt", std::nullopt, false, search).error(),
            "Video sumber segmen tidak ditemukan.");
  const fs::path text = home.dir().write_file("notes.txt", "x");
  EXPECT_EQ(source_edit_context(app, text.string(), std::nullopt, false, search).error(),
            "Video sumber segmen tidak didukung.");
  // A folder with a video's extension shows that the name alone is not enough: the path must also
  // be a file.
  fs::create_directories(home.dir().path() / "folder.mp4");
  EXPECT_EQ(source_edit_context(app, (home.dir().path() / "folder.mp4").string(), std::nullopt, false, search).error(),
            "Video sumber segmen tidak didukung.");
  // The grant is asked for before the worker starts, so a refusal ends the request with no run to
  // wait for.
  app.allow_file = false;
  EXPECT_TRUE(source_edit_context(app, video.string(), std::nullopt, false, search)
                  .error()
                  .starts_with("Video sumber tidak bisa dibuka di editor: "));
  EXPECT_FALSE(worker_ran());
}

TEST_F(EditContextRun, AssetProgress) {
  // Sixteen digits and lower-case letters, six upper-case ones and two digits make 24, so
  // hexadecimal letters of both cases are covered in an id that must pass.
  const std::string id = "0123456789abcdefABCDEF01";
  const fs::path folder = data_dir() / "cache" / id;
  // The last two bad ids are also 24 characters long (11 + 4 + 9 for the one with path steps), so
  // a length check alone would let them through and join them to the cache path.
  for (const std::string& bad : {std::string(23, 'a'), std::string(25, 'a'), std::string(23, 'a') + "g",
                                 std::string(24, '.'), std::string(11, 'a') + "/../" + std::string(9, 'a')})
    EXPECT_EQ(clip_edit_asset_progress(bad).error(), "ID cache editor tidak valid.") << bad;
  // No progress file yet is a normal state, answered with an unfinished, empty list, and asking
  // must not create the cache folder.
  EXPECT_EQ(*clip_edit_asset_progress(id), (Json{{"complete", false}, {"frames", Json::array()}}));
  EXPECT_FALSE(fs::exists(folder));
  fs::create_directories(folder / "filmstrip-progress.json");  // a folder does not count
  EXPECT_EQ(*clip_edit_asset_progress(id), (Json{{"complete", false}, {"frames", Json::array()}}));
  // The folder has to make way before write_text() can put a file under the same name.
  fs::remove(folder / "filmstrip-progress.json");
  // Any JSON value is handed on as it stands, arrays and plain numbers included, since its shape
  // is not checked here. An empty or cut-off file is an error, unlike a missing one, so a reader
  // can tell "not started" from "unreadable".
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {R"( {"complete": true, "frames": ["a.jpg", null]} )", R"({"complete":true,"frames":["a.jpg",null]})"},
      {"[1,2]", "[1,2]"},
      {"7", "7"},
      {"", "Status filmstrip tidak valid."},
      {R"({"complete": tr)", "Status filmstrip tidak valid."},
  };
  for (const auto& c : cases) {
    testing::write_text(folder / "filmstrip-progress.json", c.content);
    auto answer = clip_edit_asset_progress(id);
    EXPECT_EQ(answer ? answer->dump() : answer.error().message(), c.expected) << c.content;
  }
}

class ReviewAndRestore : public EditorRunTest {
 protected:
  // One state per test, since the fixture is built anew for each. Sharing it between the runs of a
  // test lets processing_busy() show whether a run gave it back.
  std::shared_ptr<processing::ProcessingState> processing = std::make_shared<processing::ProcessingState>();
};

TEST_F(ReviewAndRestore, ReviewChecksAndCommandLine) {
  const fs::path metadata = make_result();
  // The status must match a known word exactly: a capital letter or a trailing space is refused,
  // and so is clip 0, because clips count from 1.
  for (const auto& [clip, status] :
       std::vector<std::pair<int, std::string>>{{0, "approved"}, {1, "Approved"}, {1, "approved "}, {1, "maybe"}})
    EXPECT_EQ(update_clip_review(app, processing, metadata.string(), clip, status, std::nullopt, search).error(),
              "Status review clip tidak valid.");
  // The file exists and has the right name, so its place outside the output root is what gets it
  // refused.
  const fs::path outside = home.dir().write_file("elsewhere/metadata.json", "{}");
  EXPECT_EQ(update_clip_review(app, processing, outside.string(), 1, "approved", std::nullopt, search).error(),
            "Metadata clip berada di luar folder hasil Tarvoni.");
  EXPECT_FALSE(worker_ran());
  worker.scenario().stdout_json(Json{{"review_status", "rejected"}});
  arm();
  EXPECT_EQ(*update_clip_review(app, processing, metadata.string(), 2, "rejected", std::nullopt, search),
            (Json{{"review_status", "rejected"}}));
  EXPECT_EQ(worker_args(),
            (Strings{"--review-metadata", metadata.string(), "--clip-index", "2", "--review-status", "rejected"}));
  // A finished review must leave the state free, or later work that asks for it would find it
  // busy.
  EXPECT_FALSE(*processing::processing_busy(*processing));
}

TEST_F(ReviewAndRestore, RestoreTakesOnlyAVersionInsideTheResultFolder) {
  const fs::path metadata = make_result();
  const fs::path version = result_folder() / "clip-01-v1.mp4";
  testing::write_text(version, "older");
  const fs::path elsewhere = home.dir().write_file("elsewhere/clip.mp4", "x");
  fs::create_symlink(elsewhere, result_folder() / "clip-01-v2.mp4");
  // One message covers every refusal. The path with dots goes from Judul up to uncategorized, back
  // into Judul and then up twice, ending at CPU_ONLY/x.mp4, outside the result folder. The folder
  // itself is inside but is not a version file, and clip 0 is refused even with a good version.
  const struct {
    std::uint64_t clip;
    std::string version;
  } refused[] = {
      {1, "   "},
      {0, version.string()},
      {1, elsewhere.string()},
      {1, (result_folder() / "clip-01-v2.mp4").string()},  // a link leading out
      {1, (result_folder() / ".." / "Judul" / ".." / ".." / "x.mp4").string()},
      {1, (result_folder() / "missing.mp4").string()},
      {1, result_folder().string()},
  };
  for (const auto& c : refused)
    EXPECT_EQ(restore_clip_version(app, processing, metadata.string(), c.clip, c.version, std::nullopt, search).error(),
              "Target versi tidak valid.")
        << c.version;
  EXPECT_FALSE(worker_ran());
  worker.scenario().stdout_json(Json{{"path", version.string()}});
  arm();
  // An extra "." in the path is accepted, but the worker is handed the canonical form, so the file
  // that was checked and the file that is restored have the same name.
  const std::string spelled = (result_folder() / "." / "clip-01-v1.mp4").string();
  ASSERT_TRUE(restore_clip_version(app, processing, metadata.string(), 1, spelled, std::nullopt, search));
  EXPECT_EQ(worker_args(), (Strings{"--restore-version", metadata.string(), "--clip-index", "1", "--version-path",
                                    fs::canonical(version).string(), "--ffprobe", "ffprobe"}));
  // The script writes nothing to standard error, so the run's own fallback text has to appear; the
  // state must be free after a failure as well.
  arm_script([](auto& s) { s.exit_with(1); });
  EXPECT_EQ(restore_clip_version(app, processing, metadata.string(), 1, spelled, std::nullopt, search).error(),
            "Pulihkan versi gagal.");
  EXPECT_FALSE(*processing::processing_busy(*processing));
}

// The real worker reads, changes and rewrites metadata.json: reviews of several clips of one
// result at once must keep every status.
TEST_F(ReviewAndRestore, ReviewsAtOnceKeepEveryStatus) {
  // Puts the built worker in place of the fake one, as the fake does not rewrite metadata.json;
  // this is also why nothing is armed here.
  install_tool("worker", fs::path(TARVONI_BUILD_DIR) / "bin" / "worker");
  constexpr int kClips = 8;
  const fs::path metadata = make_result(kClips);
  std::vector<std::future<Result<Json>>> reviews;
  for (int clip = 1; clip <= kClips; ++clip)
    reviews.push_back(std::async(std::launch::async, [&, clip] {
      // Odd clips are approved and even ones set to pending, so a status written to the wrong clip
      // shows up. The clip number is captured by value because the loop moves on while the thread
      // runs.
      return update_clip_review(app, processing, metadata.string(), clip, clip % 2 ? "approved" : "pending",
                                std::nullopt, search);
    }));
  // Every future is collected before the file is read, so no review is still writing when the
  // statuses are compared.
  for (auto& review : reviews) {
    auto answer = review.get();
    EXPECT_TRUE(answer) << answer.error();
  }
  // If two runs read the file before either wrote, the later write would drop the earlier status,
  // and that clip would lack its review_status here. Clip numbers start at 1 and the array at 0,
  // hence clip - 1.
  const Json stored = Json::parse(testing::read_text(metadata));
  for (int clip = 1; clip <= kClips; ++clip)
    EXPECT_EQ(stored["clips"][clip - 1]["review_status"], clip % 2 ? "approved" : "pending") << clip;
}

TEST(ResultFolderLock, SecondHolderWaitsForTheFirst) {
  // Held through a pointer so that the lock can be released in the middle of the test.
  auto first = std::make_unique<ResultFolderLock>(lock_result_folder("/r/a"));
  std::atomic<bool> entered{false};
  auto second = std::async(std::launch::async, [&] {
    // Another spelling of the same folder must lead to the same lock; compared as plain text,
    // "/r/./a" and "/r/a" would let both holders in.
    auto held = lock_result_folder("/r/./a");
    entered = true;
  });
  auto other = lock_result_folder("/r/b");  // another folder is not held up
  // Gives the second thread time to get past a lock that does not hold. A slow thread start cannot
  // make the next check fail, since it leaves the flag unset.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(entered.load());
  // The release must come before second.get(); the other way round the test would wait for a
  // thread that is waiting for the test.
  first.reset();
  second.get();
  EXPECT_TRUE(entered.load());
}

class IntroPreview : public EditorRunTest {
 protected:
  fs::path preview_folder() { return data_dir() / "cache" / "edit-intro"; }
  // A video inside the default output root, where a bare source may come from.
  fs::path approved_video(const std::string& relative) {
    testing::write_text(root() / relative, "video");
    return root() / relative;
  }
  // A request without metadata, so the video itself is the source; tests change single fields of
  // it to get a near-identical request.
  IntroPreviewRequest source_request(const fs::path& video) {
    IntroPreviewRequest r;
    r.source_path = video.string();
    r.output_size = std::vector<std::uint32_t>{720, 1280};
    r.intro = R"({"title":"Halo","text":"Dunia"})";
    return r;
  }
  // The path the worker was told to write.
  fs::path told_output() {
    const Strings args = worker_args();
    const auto found = std::ranges::find(args, "--intro-output");
    return found == args.end() ? fs::path() : fs::path(*(found + 1));
  }
};

TEST_F(IntroPreview, ModesAndCommandLines) {
  EXPECT_EQ(render_intro_preview(app, {.intro = "{}"}, search).error(), "Preview intro butuh klip atau video sumber.");
  // A request with neither clip nor video is turned down before the cache folder is made.
  EXPECT_FALSE(fs::exists(preview_folder()));
  const fs::path metadata = make_result();
  EXPECT_EQ(
      render_intro_preview(app, {.metadata_path = metadata.string(), .clip_index = 0, .intro = "{}"}, search).error(),
      "Klip untuk preview intro tidak valid.");
  EXPECT_EQ(render_intro_preview(app, {.source_path = "/nowhere.mp4", .intro = "{}"}, search).error(),
            "Video sumber untuk preview intro tidak ditemukan.");
  EXPECT_EQ(
      render_intro_preview(app, {.source_path = home.dir().write_file("a.txt", "x").string(), .intro = "{}"}, search)
          .error(),
      "Video sumber untuk preview intro tidak didukung.");

  const fs::path video = approved_video("source.mp4");
  // Nothing is scripted, so the worker exits with 0 and writes no picture; success is judged by
  // the file and not by the exit code alone.
  arm();
  IntroPreviewRequest r = source_request(video);
  auto failed_to_write = render_intro_preview(app, r, search);
  EXPECT_EQ(failed_to_write.error(), "Preview intro gagal dibuat.");  // exit 0 but no file
  const fs::path output = told_output();
  // The video arrives as its canonical path and the intro as the request's own text, unchanged.
  EXPECT_EQ(worker_args(),
            (Strings{"--intro-preview-source", fs::canonical(video).string(), "--intro-output-size", "720x1280",
                     "--intro", r.intro, "--intro-output", output.string(), "--ffmpeg", "ffmpeg"}));
  EXPECT_EQ(output.parent_path(), preview_folder());
  EXPECT_EQ(output.filename().string().size(), 20u);

  // Clip mode ignores the source path.
  IntroPreviewRequest clip{
      .metadata_path = metadata.string(), .clip_index = 2, .source_path = "/nowhere.mp4", .intro = r.intro};
  (void)render_intro_preview(app, clip, search);
  const Strings clip_args = worker_args();
  // Guards the slice below, which would run past the end of a shorter argument list.
  ASSERT_GE(clip_args.size(), 4u);
  EXPECT_EQ(Strings(clip_args.begin(), clip_args.begin() + 4),
            (Strings{"--intro-preview", metadata.string(), "--clip-index", "2"}));
}

TEST_F(IntroPreview, CacheFailureAndAge) {
  const fs::path video = approved_video("source.mp4");
  IntroPreviewRequest r = source_request(video);
  // The cache name follows from the request, so the test can work out where the picture belongs.
  // It must use the resolved video path, as the request does, or it would watch a different file.
  const fs::path output =
      preview_folder() / intro_preview_file_name(std::nullopt, fs::canonical(video), 720, 1280, 0, r.intro);
  // The worker writes part of the picture, then fails: nothing stays under the cache name, where
  // the next identical request would take it for a finished preview.
  arm_script([](auto& s) { s.sleep_ms(600).stderr_line("tidak ada frame").exit_with(1); });
  // A second thread plays the part of the half-written picture. Its 200 ms must fall after the
  // request has looked for a cached file and before the worker's 600 ms are over; earlier, the
  // half file would be answered as finished.
  auto half = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(200ms);
    testing::write_text(output, "half");
  });
  EXPECT_EQ(render_intro_preview(app, r, search).error(), "tidak ada frame");
  // Waiting for the writer makes sure that its file was there to be removed and does not appear
  // after the check.
  half.get();
  EXPECT_FALSE(fs::exists(output));

  // A file that exists answers at once, without the worker, and is opened to the page; when the
  // page may not be given it, the answer says so.
  testing::write_text(output, "png");
  // The failed run left its record behind; without it, worker_ran() below speaks of the cached
  // answers alone.
  fs::remove(worker.record_file());
  EXPECT_TRUE(render_intro_preview(app, r, search).error().starts_with("Preview intro tidak bisa ditampilkan: "));
  app.allow_file = true;
  EXPECT_EQ(*render_intro_preview(app, r, search), (Json{{"path", output.string()}}));
  EXPECT_EQ(app.allowed_files.back(), output);
  EXPECT_FALSE(worker_ran());
  // One space more is another request.
  IntroPreviewRequest spaced = r;
  // The intro text enters the name as it is, without being parsed or trimmed, so even a space that
  // changes nothing in the JSON gives a new file.
  spaced.intro += " ";
  arm();
  (void)render_intro_preview(app, spaced, search);
  EXPECT_NE(told_output(), output);

  // Older than an hour: removed, and the request renders anew.
  const auto now = fs::file_time_type::clock::now();
  // One second under the hour still answers from the cache. The age keeps growing while the test
  // runs, so the request has about a second before it would count as old.
  fs::last_write_time(output, now - std::chrono::seconds(3599));
  fs::remove(worker.record_file());
  EXPECT_TRUE(render_intro_preview(app, r, search));
  EXPECT_FALSE(worker_ran());
  fs::last_write_time(output, now - std::chrono::seconds(3601));
  (void)render_intro_preview(app, r, search);
  EXPECT_TRUE(worker_ran());
  // The worker writes no picture here, so the missing file shows that the old one was deleted and
  // not merely passed over.
  EXPECT_FALSE(fs::exists(output));
}

// The preview is a picture the page reads: its video and still frame come only from the clip's
// own source or from inside an approved output folder, never from a private file the page names.
TEST_F(IntroPreview, FramesOnlyFromTheClipsSourceOrAnApprovedFolder) {
  const fs::path metadata = make_result();
  testing::write_text(data_dir() / "cache" / "talk" / "talk.mp4", "video");
  const fs::path own = fs::canonical(data_dir() / "cache" / "talk" / "talk.mp4");
  Json document = Json::parse(testing::read_text(metadata));
  // Naming the video in the metadata is what makes it this clip's own source. It lies in the data
  // folder, outside the output root, so only that entry can get it accepted as a frame.
  document["source_cache"] = own.string();
  testing::write_text(metadata, document.dump());
  const fs::path secret = fs::canonical(make_video("Private/family.mp4"));
  const fs::path picture = fs::canonical(home.dir().write_file(".ssh/screen.gif", "gif"));
  const fs::path inside = fs::canonical(approved_video("Lain/frame.mp4"));
  // The link sits inside the approved root but leads to the private picture, so the check has to
  // judge the resolved target.
  const fs::path link = root() / "link.gif";
  fs::create_symlink(picture, link);
  const auto intro = [](const fs::path& frame) {
    return Json{{"title", "Halo"}, {"frame_source", frame.string()}}.dump();
  };
  const std::string refused =
      "Frame intro hanya boleh diambil dari video sumber klip atau dari folder hasil yang disetujui.";
  struct Case {
    const char* name;
    IntroPreviewRequest request;
    std::string error;  // empty: the worker runs
  };
  const IntroPreviewRequest clip{.metadata_path = metadata.string(), .clip_index = 1};
  const IntroPreviewRequest bare{.source_path = inside.string(), .output_size = std::vector<std::uint32_t>{720, 1280}};
  // Takes the request by value, so each case gets its own copy and the shared clip and bare
  // requests stay without an intro.
  const auto with = [](IntroPreviewRequest r, std::string text) {
    r.intro = std::move(text);
    return r;
  };
  IntroPreviewRequest private_source = bare;
  private_source.source_path = secret.string();
  const std::vector<Case> cases = {
      {"clip: a private video", with(clip, intro(secret)), refused},
      {"clip: a private picture", with(clip, intro(picture)), refused},
      {"clip: a link inside the root to a private picture", with(clip, intro(link)), refused},
      {"clip: its own source", with(clip, intro(own)), ""},
      {"clip: a video inside the root", with(clip, intro(inside)), ""},
      {"clip: no frame source", with(clip, R"({"title":"Halo"})"), ""},
      {"bare: a private source video", with(private_source, R"({"title":"Halo"})"),
       "Video sumber untuk preview intro berada di luar folder hasil yang disetujui."},
      {"bare: a private picture", with(bare, intro(picture)), refused},
      {"bare: its own source", with(bare, intro(inside)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arm();
    fs::remove(worker.record_file());
    auto answer = render_intro_preview(app, c.request, search);
    // Accepted requests are judged by the worker having run, because it writes no picture and the
    // answer is an error in any case.
    if (c.error.empty()) {
      EXPECT_TRUE(worker_ran());
    } else {
      // The word "answered" stands in when a request that should be refused succeeds, so the
      // comparison fails with a readable text instead of asking a success for its error.
      EXPECT_EQ(answer ? std::string("answered") : answer.error().message(), c.error);
      EXPECT_FALSE(worker_ran());
    }
  }
}

class ClipRecordSource : public EditorRunTest {};

// A record is a file in a folder the page reaches, so the source it names is opened (its frames
// and sound shown to the page) only where the program puts sources: an approved output folder,
// the program's data folder, or a file the user picked in a dialog. Every run on a record's
// source checks it before the worker starts.
TEST_F(ClipRecordSource, EveryRunOnARecordsSourceTakesOnlyAProgramsSource) {
  const fs::path metadata = make_result();
  const fs::path in_root = root() / "Sumber" / "talk.mp4";
  testing::write_text(in_root, "video");
  const fs::path in_cache = data_dir() / "cache" / "0123" / "source.mp4";
  testing::write_text(in_cache, "video");
  const fs::path hidden = home.dir().write_file("home/Hidden/video.txt", "private");
  const fs::path picked = home.dir().write_file("home/Movies/picked.mp4", "video");
  // Marks the file as chosen by the user; its folder is not an approved place, so without this
  // note the case would be refused.
  app::note_dialog_file(picked);
  // A local video a clip job was started on, remembered from an earlier run.
  const fs::path job_source = home.dir().write_file("home/Downloads/job.mp4", "video");
  // Remembered under its canonical path, while the record below names the plain one, so the two
  // must be matched after resolving.
  ASSERT_TRUE(app::remember_job_source(fs::canonical(job_source)));
  const fs::path link = root() / "Sumber" / "link.mp4";
  fs::create_symlink(hidden, link);
  const std::string refused(kClipSourceOutside);
  struct Case {
    const char* name;
    Json sources;
    std::string error;  // empty: the worker runs
  };
  // A path in the root where no file is left is not turned away by this rule, so the run goes on.
  // A folder is refused like a file, and source_original is held to the same rule as source_cache.
  const std::vector<Case> cases = {
      {"inside the output root", {{"source_cache", in_root.string()}}, ""},
      {"in the program's cache",
       {{"source_cache", in_cache.string()}, {"source_original", "https://example.com/v"}},
       ""},
      {"picked in the file dialog", {{"source_cache", picked.string()}}, ""},
      {"a job's own local video", {{"source_cache", job_source.string()}}, ""},
      {"moved away", {{"source_cache", (root() / "gone.mp4").string()}}, ""},
      {"a private file", {{"source_cache", hidden.string()}}, refused},
      {"a link in the root to a private file", {{"source_cache", link.string()}}, refused},
      {"a private file as the original", {{"source_cache", ""}, {"source_original", hidden.string()}}, refused},
      {"a private folder", {{"source_cache", hidden.parent_path().string()}}, refused},
  };
  // Three ways to reach the record's source. The re-render is only prepared, which starts no
  // worker here, so its success is read from the answer; the empty Json merely fits the shared
  // signature.
  const std::vector<std::pair<std::string, std::function<Result<Json>()>>> runs = {
      {"edit context", [&] { return run_clip_edit_context(app, metadata.string(), 1, std::nullopt, true, search); }},
      {"intro preview",
       [&] {
         return render_intro_preview(app, {.metadata_path = metadata.string(), .clip_index = 1, .intro = "{}"}, search);
       }},
      {"re-render",
       [&]() -> Result<Json> {
         ClipTimingRequest r;
         r.metadata_path = metadata.string();
         r.clip_index = 1;
         r.start = 1;
         r.end = 2;
         r.force_rerender = true;
         auto prepared = prepare_clip_render(app, r, "abcdef012345", search);
         if (!prepared) return std::unexpected(prepared.error());
         return Json();
       }},
  };
  // Each case starts again from this copy, so the sources of one case do not leak into the next.
  const Json base = Json::parse(testing::read_text(metadata));
  app.allow_file = true;
  for (const auto& c : cases) {
    Json document = base;
    document.update(c.sources);
    testing::write_text(metadata, document.dump());
    for (const auto& [name, run] : runs) {
      SCOPED_TRACE(std::string(c.name) + ", " + name);
      // A cached preview would answer without the worker and hide whether this request got that
      // far.
      fs::remove_all(data_dir() / "cache" / "edit-intro");
      arm();
      fs::remove(worker.record_file());
      auto answer = run();
      if (c.error.empty()) {
        // The fake worker prints nothing and writes no picture, so an accepted run may still end
        // in an error; it just must not be the refusal.
        EXPECT_NE(answer ? std::string() : answer.error().message(), refused);
        EXPECT_TRUE(name == "re-render" ? answer.has_value() : worker_ran());
      } else {
        EXPECT_EQ(answer ? std::string("accepted") : answer.error().message(), c.error);
        EXPECT_FALSE(worker_ran());
        // The list is not cleared between cases, so this also covers the grants made by the
        // earlier ones.
        EXPECT_TRUE(std::ranges::none_of(app.allowed_files, [&](const fs::path& f) { return f == hidden; }));
      }
    }
  }
}

class RequestFiles : public EditorRunTest {};

TEST_F(RequestFiles, ChecksAndRequestFileLifetime) {
  EXPECT_EQ(check_translation_request(0, "en", "[]").error(), "Permintaan terjemahan subtitle tidak valid.");
  // Languages are matched exactly, so a capital or a trailing space is refused along with an
  // unknown or empty code; "en" and "id" are the ones accepted in this test.
  for (const char* language : {"EN", "en ", "fr", ""})
    EXPECT_EQ(check_translation_request(1, language, "[]").error(), "Permintaan terjemahan subtitle tidak valid.");
  // The limit is 2 MiB (2 x 1024 x 1024 = 2097152 bytes) and includes its end; one byte more is
  // refused. Spaces pass because the size is checked here and not the JSON.
  EXPECT_TRUE(check_translation_request(1, "id", std::string(2097152, ' ')));
  EXPECT_EQ(check_translation_request(1, "id", std::string(2097153, ' ')).error(), "Data subtitle terlalu besar.");
  EXPECT_EQ(check_framing_request(0, 1, 2, "[]").error(), "Permintaan preview framing tidak valid.");
  EXPECT_EQ(check_framing_request(1, 10, 10, "[]").error(), "Permintaan preview framing tidak valid.");
  // NaN makes every ordering comparison false, so a check written as "end <= start" would let it
  // through; the rule must ask for an end that is greater than the start.
  EXPECT_EQ(check_framing_request(1, 1, std::nan(""), "[]").error(), "Permintaan preview framing tidak valid.");
  EXPECT_TRUE(check_framing_request(1, 10, 10.001, "[]"));
  // A start before zero is allowed; what counts is that the end lies after it.
  EXPECT_TRUE(check_framing_request(1, -2, 1, std::string(2097152, ' ')));
  EXPECT_EQ(check_framing_request(1, 1, 2, std::string(2097153, ' ')).error(), "Data koreksi framing terlalu besar.");

  const fs::path metadata = make_result();
  const fs::path translations = data_dir() / "cache" / "translation-requests";
  const fs::path framings = data_dir() / "cache" / "framing-requests";
  arm_script([](auto& s) { s.stdout_json(Json{{"translations", Json::array()}}); });
  // The cues are not parsed on this side: even text that is not JSON goes to the worker, through a
  // file.
  ASSERT_TRUE(translate_edit_subtitles(app, metadata.string(), 1, "not json", "id", std::nullopt, search));
  Strings args = worker_args();
  // Stops the test before args[4] and args[5] are read from a list that is too short.
  ASSERT_EQ(args.size(), 10u);
  EXPECT_EQ(Strings(args.begin(), args.begin() + 4),
            (Strings{"--translate-edit-subtitles", metadata.string(), "--clip-index", "1"}));
  EXPECT_EQ(args[4], "--subtitle-cues-file");
  EXPECT_EQ(fs::path(args[5]).parent_path(), translations);
  EXPECT_EQ(Strings(args.begin() + 6, args.end()),
            (Strings{"--subtitle-target-language", "id", "--translation-cache-root", (data_dir() / "cache").string()}));
  // files_in() also returns an empty list for a folder that does not exist, so the check on the
  // file's parent above is what shows that this folder was the one used.
  EXPECT_TRUE(files_in(translations).empty());

  // With an AI service configured, the worker gets it as the clip job does: one line on standard
  // input behind "--ai-config-stdin", never on the command line.
  ASSERT_TRUE(app::save_ai_configuration(app, "https://llm.example.com/v1", "sk-secret", false, true));
  // The worker has to read its standard input to the end for the record to hold the line that is
  // checked below.
  arm_script([](auto& s) { s.read_stdin_to_end().stdout_json(Json{{"translations", Json::array()}}); });
  ASSERT_TRUE(translate_edit_subtitles(app, metadata.string(), 1, "[]", "en", std::nullopt, search));
  args = worker_args();
  // The ten arguments from before plus the flag, which comes last.
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args.back(), "--ai-config-stdin");
  for (const auto& arg : args) EXPECT_EQ(arg.find("sk-secret"), std::string::npos);
  const auto lines = worker.record()->stdin_lines;
  ASSERT_EQ(lines.size(), 1u);
  const Json service = Json::parse(lines[0]);
  EXPECT_EQ(service["api_key"], "sk-secret");
  EXPECT_EQ(service["base_url"], "https://llm.example.com/v1");
  EXPECT_TRUE(files_in(translations).empty());

  // The start of -2 is written without decimals and 7.5 keeps its one. The comparison stops at the
  // flag for the corrections file, because the value after it is not known beforehand.
  ASSERT_TRUE(clip_effective_framing(app, metadata.string(), 1, -2, 7.5, "[]", std::nullopt, search));
  args = worker_args();
  EXPECT_EQ(Strings(args.begin(), args.begin() + 9),
            (Strings{"--clip-effective-framing", metadata.string(), "--clip-index", "1", "--start", "-2", "--end",
                     "7.5", "--automation-corrections-file"}));
  EXPECT_TRUE(files_in(framings).empty());

  // Removed on every path, a missing worker included; nothing written for a refused metadata path.
  remove_worker();
  EXPECT_EQ(translate_edit_subtitles(app, metadata.string(), 1, "[]", "id", std::nullopt, search).error(),
            "Internal worker is missing.");
  EXPECT_EQ(clip_effective_framing(app, metadata.string(), 1, 1, 2, "[]", std::nullopt, search).error(),
            "Internal worker is missing.");
  EXPECT_TRUE(files_in(translations).empty());
  EXPECT_TRUE(files_in(framings).empty());
  // With the folder gone, its absence at the end proves that the metadata path is checked before a
  // request file is written; an empty list would not tell the two apart.
  fs::remove_all(framings);
  EXPECT_EQ(clip_effective_framing(app, "/nowhere/metadata.json", 1, 1, 2, "[]", std::nullopt, search).error(),
            "Metadata clip tidak tersedia.");
  EXPECT_FALSE(fs::exists(framings));
}

}  // namespace
}  // namespace tarvoni::results::test
