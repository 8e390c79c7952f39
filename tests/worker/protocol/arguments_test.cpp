/*
 * Checks how a list of command-line arguments becomes one parsed value, without starting a worker.
 * The first test feeds a full clip job and compares the fields, the second checks which mode is
 * chosen and where its value is stored, and the third checks the exact messages of refusals. The
 * parser returns either the parsed arguments or an error text, so the tests assert which of the
 * two they hold before reading it in their main checks.
 */
#include <gtest/gtest.h>

#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {
namespace {

TEST(WorkerArguments, TakesTheHostsClipJobCommandLine) {
  // The clip job's flags in the order the host writes them, with the optional ones present.
  auto parsed = parse_worker_arguments({"--ai-config-stdin",
                                        "--url",
                                        "https://example.test/v",
                                        "--job-id",
                                        "job_0123",
                                        "--output-dir",
                                        "/out",
                                        "--temp-dir",
                                        "/cache/default",
                                        "--model-dir",
                                        "/models",
                                        "--ffmpeg",
                                        "ffmpeg",
                                        "--ffprobe",
                                        "/bin/ffprobe",
                                        "--clip-count",
                                        "5",
                                        "--clip-duration",
                                        "60",
                                        "--options-json",
                                        "{\"a\":1}",
                                        "--highlight-reel",
                                        "--highlight-inputs",
                                        "[]",
                                        "--highlight-shorts",
                                        "--highlight-music",
                                        "",
                                        "--highlight-selection",
                                        "s",
                                        "--background-music",
                                        "null",
                                        "--intro",
                                        "null",
                                        "--download-output-dir",
                                        "/downloads"});
  ASSERT_TRUE(parsed) << parsed.error();
  // No argument here names a mode, and that absence is what makes the run a clip job.
  EXPECT_EQ(parsed->mode, Mode::ClipJob);
  EXPECT_TRUE(parsed->ai_config_stdin);
  EXPECT_TRUE(parsed->highlight_reel);
  EXPECT_TRUE(parsed->highlight_shorts);
  EXPECT_EQ(parsed->highlight_inputs, "[]");
  // An empty argument is a value like any other: it is stored as given, and the flag after it,
  // --highlight-selection, is still read as a flag.
  EXPECT_EQ(parsed->highlight_music, "");
  EXPECT_EQ(parsed->highlight_selection, "s");
  // The word null is kept as plain text here, as it is for the intro; the parser does not turn it
  // into an absent value.
  EXPECT_EQ(parsed->background_music, "null");
  EXPECT_EQ(parsed->intro, "null");
  EXPECT_EQ(parsed->url, "https://example.test/v");
  // The source came as an address, so the field for a local file has to stay unset. The two are
  // separate fields, and a reader can tell from them which kind of source was given.
  EXPECT_FALSE(parsed->input_path);
  EXPECT_EQ(parsed->job_id, "job_0123");
  EXPECT_EQ(parsed->output_dir, "/out");
  EXPECT_EQ(parsed->temp_dir, "/cache/default");
  EXPECT_EQ(parsed->model_dir, "/models");
  EXPECT_EQ(parsed->ffmpeg, "ffmpeg");
  EXPECT_EQ(parsed->ffprobe, "/bin/ffprobe");
  // Numbers stay text at this stage: the count is the string "5" and not the integer, so checking
  // its range is not part of what is tested here.
  EXPECT_EQ(parsed->clip_count, "5");
  EXPECT_EQ(parsed->clip_duration, "60");
  // The options are carried through as the raw JSON text, with quotes and braces unchanged.
  EXPECT_EQ(parsed->options_json, "{\"a\":1}");
  EXPECT_EQ(parsed->download_output_dir, "/downloads");
}

TEST(WorkerArguments, ChoosesTheModeOfEachOneShotRun) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  };
  // The mode flag may stand anywhere: some cases start with --input-path or --url and name the
  // mode third. A mode this worker does not offer still parses, with the result Unsupported, so
  // that it can be told apart from a flag nobody knows.
  const std::vector<Case> cases = {
      {{"--input-path", "/v.mp4", "--probe-source-quality", "--ffprobe", "ffprobe"}, Mode::ProbeSourceQuality},
      {{"--url", "https://x.test/", "--probe-source-quality", "--ffprobe", "ffprobe", "--youtube-session-profile",
        "/profile"},
       Mode::ProbeSourceQuality},
      {{"--resolve-playlist", "https://x.test/list"}, Mode::ResolvePlaylist},
      {{"--local-thumbnail", "/v.mp4", "--thumbnail-dest", "/cache/thumbnails/ab.preview.jpg"}, Mode::LocalThumbnail},
      // The generic one-shot run adds the diagnostics path and ffmpeg after the mode.
      {{"--gpu-tools", "--diagnostics-path", "/data", "--ffmpeg", "/bin/ffmpeg"}, Mode::Unsupported},
      {{"--multistream-search", "query", "--search-limit", "5", "--diagnostics-path", "/data"}, Mode::Unsupported},
      {{"--input-path", "/v.mp4", "--smart-layout-preview", "--temp-dir", "/t", "--force"}, Mode::SmartLayoutPreview},
      {{"--prefetch-source", "https://x.test/v", "--temp-dir", "/c/k", "--ffmpeg", "ffmpeg", "--options-json", "{}"},
       Mode::PrefetchSource},
      {{"--channel-from-url", "https://x.test/v"}, Mode::ChannelFromUrl},
      {{"--detect-local-channel", "/v.mp4", "--ffprobe", "ffprobe"}, Mode::DetectLocalChannel},
  };
  for (const auto& c : cases) {
    auto parsed = parse_worker_arguments(c.args);
    // Asserted before the mode is read, because a refused command line holds an error and no
    // arguments. The first argument labels the case, though it is not always the mode flag.
    ASSERT_TRUE(parsed) << c.args.front() << ": " << parsed.error();
    EXPECT_EQ(parsed->mode, c.mode) << c.args.front();
  }
  // The table above checks just the mode, so the values are checked separately from here on. Each
  // of these modes puts its value in a field of its own and not in the url or input_path of a clip
  // job.
  auto playlist = parse_worker_arguments({"--resolve-playlist", "https://x.test/list"});
  EXPECT_EQ(playlist->playlist_url, "https://x.test/list");
  auto thumbnail = parse_worker_arguments({"--local-thumbnail", "/v.mp4", "--thumbnail-dest", "/t.jpg"});
  EXPECT_EQ(thumbnail->thumbnail_source, "/v.mp4");
  EXPECT_EQ(thumbnail->thumbnail_dest, "/t.jpg");
  // Parsing succeeds although no --temp-dir is given, unlike the command line in the table; a
  // missing companion flag is not an error at this level.
  EXPECT_EQ(parse_worker_arguments({"--prefetch-source", "https://x.test/v"})->prefetch_url, "https://x.test/v");
  EXPECT_EQ(parse_worker_arguments({"--channel-from-url", "https://x.test/c"})->channel_url, "https://x.test/c");
  EXPECT_EQ(parse_worker_arguments({"--detect-local-channel", "/v.mp4"})->channel_source, "/v.mp4");
  // Here the mode has no input path at all and is still accepted, which leaves such demands to the
  // code that runs the mode.
  EXPECT_TRUE(parse_worker_arguments({"--smart-layout-preview", "--force"})->force);
  auto other = parse_worker_arguments({"--gpu-tools"});
  // The flag is kept word for word with its dashes, so a later message can name the mode that was
  // asked for.
  EXPECT_EQ(other->unsupported_flag, "--gpu-tools");
}

TEST(WorkerArguments, RefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases are a flag at the end with no value after it, an unknown flag behind a valid pair, a
  // bare path, and two modes at once. A bare path is refused like an unknown flag, since no
  // argument is taken by position. The message about two modes names them in the order they were
  // given.
  const std::vector<Case> cases = {
      {{"--job-id"}, "Missing value for --job-id."},
      {{"--input-path", "/v.mp4", "--bogus"}, "Unknown argument: --bogus"},
      {{"/v.mp4"}, "Unknown argument: /v.mp4"},
      {{"--probe-source-quality", "--resolve-playlist", "https://x.test/"},
       "Only one worker mode may be given (--probe-source-quality and --resolve-playlist)."},
  };
  for (const auto& c : cases) {
    auto parsed = parse_worker_arguments(c.args);
    ASSERT_FALSE(parsed) << c.message;
    // The full text is compared, not a part of it, so a change of wording in the parser has to be
    // made here as well.
    EXPECT_EQ(parsed.error(), c.message);
  }
}

}  // namespace
}  // namespace tarvoni::worker
