// The built worker's modes for the tools panel: honest CPU-only reports, the refused GPU tool
// installation, the provider voice test without its audio input, the voice test naming what
// spoke, and the CapCut draft it writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "contract/worker_failures.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

// The default code of -1 stands for a run with no exit code to report, so a check for 0, 1 or 2
// fails on it instead of passing by accident.
struct Run {
  int code = -1;
  std::string out;
  std::string err;
};

// Puts the program path in front of the arguments and waits for the worker to end. A run that
// cannot be made is recorded as a test failure and comes back as an empty Run with code -1, so a
// caller's ASSERT on the code stops that test before it reads the output.
Run run_worker(std::vector<std::string> args, std::string_view input = {}) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // Without input the stdin mode keeps its default; a pipe is asked for just when there are bytes
  // to send, as with the AI configuration of the provider voice test.
  if (!input.empty()) options.stdin_mode = platform::Stdio::Pipe;
  auto run = platform::run_to_end(options, input);
  if (!run) {
    ADD_FAILURE() << run.error();
    return {};
  }
  return {run->status.code.value_or(-1), run->stdout_bytes, run->stderr_bytes};
}

// Output that is not strict JSON fails the test but does not end it: the caller goes on with a
// null value. The message carries standard error too, since that is where the worker explains
// itself.
Json output_of(const Run& run) {
  auto value = parse_json_strict(run.out);
  EXPECT_TRUE(value) << run.out << run.err;
  return value ? *value : Json();
}

TEST(WorkerToolModes, ReportsNameTheCpuOnly) {
  TempDir dir;
  const std::string data = dir.path().string();
  const auto diagnostics = run_worker({"--diagnostics", "--diagnostics-path", data, "--ffmpeg", "/usr/bin/ffmpeg"});
  ASSERT_EQ(diagnostics.code, 0) << diagnostics.err;
  const Json report = output_of(diagnostics);
  EXPECT_EQ(report["gpu"]["available"], false);
  EXPECT_TRUE(report["gpus"].empty());
  EXPECT_EQ(report["video_encoder"]["hardware"], false);
  EXPECT_GT(report["disk_free_bytes"].get<std::uint64_t>(), 0u);

  // Uses the same data folder as the diagnostics run, so the GPU block inside this report can be
  // compared with the one already read.
  const auto tools = run_worker({"--gpu-tools", "--diagnostics-path", data});
  ASSERT_EQ(tools.code, 0) << tools.err;
  const Json list = output_of(tools);
  expect_recorded_shape(list, "gpu_tools_without_gpu");
  EXPECT_EQ(list["all_ready"], false);
  EXPECT_EQ(list["diagnostics"]["gpu"], report["gpu"]);
  // The count is asserted before the loop because a loop over an empty list would pass without
  // checking anything.
  ASSERT_EQ(list["tools"].size(), 9u);
  for (const auto& tool : list["tools"]) {
    EXPECT_EQ(tool["installed"], false) << tool["id"];
    EXPECT_EQ(tool["downloadable"], false) << tool["id"];
  }
  // The folder is derived from the diagnostics path: for a data folder /d the report has to say
  // /d/gpu/runtime.
  EXPECT_EQ(list["download_location"], (dir.path() / "gpu" / "runtime").string());

  const auto benchmark = run_worker({"--gpu-benchmark", "--diagnostics-path", data});
  ASSERT_EQ(benchmark.code, 0) << benchmark.err;
  const Json result = output_of(benchmark);
  // The whole object is compared, so an added or missing key fails as surely as a changed value.
  EXPECT_EQ(result["recommended"],
            Json({{"backend", "cpu"}, {"encoder", "cpu"}, {"model", "small"}, {"preset", "balanced"}}));
  // The check works in both directions: a CPU test that did not pass fails here, and so does a
  // test of another backend that claims to have passed.
  for (const auto& test : result["tests"]) EXPECT_EQ(test["passed"], test["backend"] == "cpu") << test["id"];
}

TEST(WorkerToolModes, GpuToolsAreNotAvailableAndTheProviderVoiceNeedsItsAudioInput) {
  TempDir dir;
  // The refusal is exit code 1 with nothing on standard output; the message is read back from
  // standard error. Even --force does not get past it.
  const auto install =
      run_worker({"--install-gpu-tool", "nvidia-runtime", "--diagnostics-path", dir.path().string(), "--force"});
  EXPECT_EQ(install.code, 1);
  EXPECT_EQ(install.out, "");
  EXPECT_EQ(contract::refusal_of_output(install.err), Error("Tool GPU tidak tersedia di versi worker ini."));
  // Removing a tool that was never installed in this fresh folder still counts as success.
  EXPECT_EQ(run_worker({"--remove-gpu-tool", "nvidia-runtime", "--diagnostics-path", dir.path().string()}).code, 0);

  // The configuration goes in as one line of JSON on standard input, announced by
  // --ai-config-stdin. Its "audio":false is the setting under test, next to a key and a base URL
  // that are both filled in.
  const auto narration =
      run_worker({"--test-narration", "--narration-engine", "provider", "--narration-voice", "male",
                  "--narration-language", "id", "--ai-config-stdin"},
                 "{\"api_key\":\"k\",\"audio\":false,\"base_url\":\"https://a\",\"text_with_timestamp\":true}\n");
  // A voice that cannot speak is an answer, not a failed run: the exit code is 0 and the JSON
  // holds success false with the reason. Callers therefore have to read the field and not just the
  // code.
  ASSERT_EQ(narration.code, 0) << narration.err;
  const Json answer = output_of(narration);
  EXPECT_EQ(answer["success"], false);
  EXPECT_EQ(answer["engine"], "provider");
  // Just the word is looked for, so the rest of the sentence may change without breaking the test.
  EXPECT_NE(answer["error"].get<std::string>().find("Audio"), std::string::npos);

  // Two modes on one command line give code 2, which sets a command line the worker cannot accept
  // apart from the code 1 of a refused installation.
  EXPECT_EQ(run_worker({"--gpu-tools", "--capcut-draft", "x"}).code, 2);
  EXPECT_EQ(contract::refusal_of_output(run_worker({"--diagnostics", "--bogus"}).err),
            Error("Unknown argument: --bogus"));
}

// The voice test names what spoke its sample, and never passes an engine this worker cannot speak
// with: espeak-ng speaks for its own choice; Edge neural, which this worker lacks, fails in words.
// The answers are recorded for the page's test (the sample's Base64 cut to its first 64 characters).
TEST(WorkerToolModes, TheVoiceTestNamesWhatSpoke) {
  // The engine asked for is "windows", yet the answer has to name espeak-ng and the model it used,
  // so that the page does not credit a voice that never spoke.
  const auto espeak = run_worker({"--test-narration", "--narration-engine", "windows", "--narration-voice", "female",
                                  "--narration-language", "id"});
  ASSERT_EQ(espeak.code, 0) << espeak.err;
  // Not const, because the sample is shortened in place before the answer is compared with its
  // recording.
  Json spoken = output_of(espeak);
  EXPECT_EQ(spoken["success"], true) << spoken.value("error", "");
  EXPECT_EQ(spoken["spoken_by"], "espeak-ng");
  EXPECT_EQ(spoken["model"], "id+f3");
  // A sample of more than one second rules out an answer that claims success with empty or clipped
  // audio.
  EXPECT_GT(spoken["duration_seconds"].get<double>(), 1.0);
  // Cutting comes before the comparison, since the recording holds the shortened text. A sample
  // below 64 characters would be kept whole, as substr stops at the end of the string.
  spoken["audio_base64"] = spoken["audio_base64"].get<std::string>().substr(0, 64);
  expect_recorded_shape(spoken, "narration_test_espeak");

  const auto edge = run_worker(
      {"--test-narration", "--narration-engine", "edge", "--narration-voice", "female", "--narration-language", "id"});
  // As with the provider voice, the exit code is 0 although nothing was spoken; the failure is in
  // the recorded value, and no audio key may be present.
  ASSERT_EQ(edge.code, 0) << edge.err;
  const Json refused = output_of(edge);
  EXPECT_FALSE(refused.contains("audio_base64"));
  expect_recorded_value(refused, "narration_test_edge");
}

TEST(WorkerToolModes, CapCutDraftOfOneClip) {
  TempDir dir;
  // Of the two clips listed in the metadata just this one gets a file. The path of clip 1 points
  // at nothing, which the failing runs at the end of the test depend on.
  const fs::path clip = dir.write_file("result/clip-02.mp4", "video");
  const Json metadata{
      {"title", "Podcast"},
      {"source_metadata", {{"frame_rate", 25}}},
      {"clips", Json::array({Json{{"clip", 1}, {"path", (dir.path() / "result" / "clip-01.mp4").string()}},
                             Json{{"clip", 2}, {"path", clip.string()}, {"duration", 12.5}}})}};
  const fs::path metadata_file = dir.write_file("result/metadata.json", metadata.dump());
  const fs::path drafts = dir.make_dir("drafts");
  // This folder is not created here, unlike its parent, because the worker refuses a draft folder
  // that exists already. Its last part also returns as the draft name.
  const fs::path draft = drafts / "Tarvoni Podcast 02";

  // The index is matched with the clip's own number: 2 picks the entry whose "clip" is 2, which is
  // the second one and not the third as counting from zero would give.
  const auto run = run_worker({"--capcut-draft", metadata_file.string(), "--clip-index", "2", "--capcut-draft-dir",
                               draft.string(), "--diagnostics-path", dir.path().string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json answer = output_of(run);
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["draft_dir"], draft.string());
  EXPECT_EQ(answer["clip_path"], clip.string());
  const Json meta = Json::parse(read_text(draft / "draft_meta_info.json"));
  EXPECT_EQ(meta["draft_name"], "Tarvoni Podcast 02");
  // The duration is written in microseconds: 12.5 seconds times 1,000,000 is 12,500,000.
  EXPECT_EQ(meta["tm_duration"], 12'500'000);
  const Json content = Json::parse(read_text(draft / "draft_content.json"));
  EXPECT_EQ(content["materials"]["videos"][0]["path"], clip.string());
  // The segment refers to its video by id, so the two ids have to agree or the track would point
  // at no material.
  EXPECT_EQ(content["tracks"][0]["segments"][0]["material_id"], content["materials"]["videos"][0]["id"]);

  // An existing draft is never written over; a missing clip file or clip leaves nothing behind.
  const auto again =
      run_worker({"--capcut-draft", metadata_file.string(), "--clip-index", "2", "--capcut-draft-dir", draft.string()});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(contract::refusal_of_output(again.err), Error("Folder draft sudah ada: " + draft.string()));
  // Three ways to have no clip: 1 is listed but its file is missing, while 3 and 0 are not listed
  // at all. All of them share one target folder, which must still be absent after each run.
  for (const char* index : {"1", "3", "0"}) {
    const auto failed = run_worker({"--capcut-draft", metadata_file.string(), "--clip-index", index,
                                    "--capcut-draft-dir", (drafts / "other").string()});
    EXPECT_EQ(failed.code, 1) << index;
    EXPECT_FALSE(fs::exists(drafts / "other")) << index;
  }
}

}  // namespace
}  // namespace tarvoni::testing
