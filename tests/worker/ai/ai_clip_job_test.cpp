// The built worker's clip job with the AI service configured, as the host runs it: the fake
// service chooses and titles the clip and transcribes the words; a bad answer falls back to the
// local choice; the switches decide what leaves the machine; the key is written nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "contract/worker_failures.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/fake_ai_service.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;
using test::FakeAiService;

constexpr const char* kKey = "sk-test-SECRET-4242";

struct JobRun {
  int code = 0;
  std::vector<Json> events;
  std::string stderr_text;
  Json metadata;
};

// One clip job over the loud fixture (loud at 9-13 s and 27-31 s), clips of 4 s, or over `video`
// with clips of `seconds`.
JobRun run_job(const TempDir& dir, const std::optional<Json>& ai_config, int clip_count,
               const std::string& options = R"({"framing_mode":"center","subtitle_mode":"on"})",
               const fs::path& video = loud_fixture_video(), int seconds = 4) {
  const fs::path output = dir.path() / "render";
  std::vector<std::string> args = {"--input-path",    video.string(),
                                   "--job-id",        "job_ai",
                                   "--output-dir",    output.string(),
                                   "--temp-dir",      (dir.path() / "cache").string(),
                                   "--model-dir",     (dir.path() / "models").string(),
                                   "--ffmpeg",        "ffmpeg",
                                   "--ffprobe",       "ffprobe",
                                   "--clip-count",    std::to_string(clip_count),
                                   "--clip-duration", std::to_string(seconds),
                                   "--options-json",  options};
  if (ai_config) args.insert(args.begin(), "--ai-config-stdin");
  WorkerSession session(args);
  if (ai_config) session.send(ai_config->dump());
  JobRun run;
  run.code = session.finish();
  run.events = session.events();
  run.stderr_text = session.stderr_text();
  if (!run.events.empty() && run.events.back().contains("metadata_path"))
    run.metadata = Json::parse(*platform::read_file(run.events.back()["metadata_path"].get<std::string>()));
  return run;
}

Json worker_form(const FakeAiService& service, bool audio, bool text) {
  return Json{{"api_key", kKey}, {"audio", audio}, {"base_url", service.base_url()}, {"text_with_timestamp", text}};
}

std::vector<Json> of_type(const JobRun& run, const std::string& type) {
  std::vector<Json> found;
  for (const auto& event : run.events)
    if (event.value("type", "") == type) found.push_back(event);
  return found;
}

void expect_key_written_nowhere(const TempDir& dir, const JobRun& run) {
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    auto bytes = platform::read_file(entry.path());
    ASSERT_TRUE(bytes) << entry.path();
    EXPECT_EQ(bytes->find(kKey), std::string::npos) << entry.path();
  }
  for (const auto& event : run.events) EXPECT_EQ(event.dump().find(kKey), std::string::npos) << event.dump();
  EXPECT_EQ(run.stderr_text.find(kKey), std::string::npos);
}

TEST(AiClipJob, TheServicesChoiceIsTheClipWithItsTitleAndTheTranscribedWordsAsAPhrase) {
  TempDir dir;
  FakeAiService service;
  service.set_words({{"lain", 10.0, 10.3}, {"halo", 27.2, 27.6}, {"semua", 28.0, 28.4}, {"penonton", 29.0, 29.6}});
  service.set_chat_clips(Json::parse(
      R"([{"start":27,"end":31,"title":"Puncak acara","hook":"Dengar ini","score":91,"reason":"nada paling keras"}])"));

  const JobRun run = run_job(dir, worker_form(service, true, true), 2,
                             R"({"framing_mode":"center","subtitle_mode":"on","narration_enabled":true,)"
                             R"("narration_engine":"provider","narration_voice":"male"})");
  ASSERT_EQ(run.code, 0) << run.stderr_text;
  ASSERT_EQ(run.events.back()["type"], "job_completed") << run.events.back().dump();

  // Exactly the one moment the service picked, though two were asked for.
  const auto ready = of_type(run, "clip_ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_NEAR(ready[0]["start"].get<double>(), 27, 1.5);
  EXPECT_NEAR(ready[0]["end"].get<double>(), 31, 1.5);
  EXPECT_EQ(ready[0]["title"], "Puncak acara");
  EXPECT_EQ(ready[0]["ai_review"]["status"], "applied");
  // The render back-ends as the results panel lists them.
  EXPECT_EQ(ready[0]["render_backends"], Json::parse(R"({"decode":"cpu","compose":"cpu","overlay":"none",)"
                                                     R"("subtitle":"libass","encode":"libx264",)"
                                                     R"("cpu_stages":["decode","compose","subtitle","encode"]})"));
  expect_recorded_shape(ready[0], "clip_ready_with_ai_review");

  ASSERT_EQ(run.metadata["clips"].size(), 1u);
  const Json& clip = run.metadata["clips"][0];
  EXPECT_EQ(clip["title"], "Puncak acara");
  EXPECT_EQ(clip["hook"], "Dengar ini");
  EXPECT_EQ(clip["score"], 91);
  EXPECT_EQ(clip["ai_review"],
            Json({{"status", "applied"}, {"model", "gpt-4o-mini"}, {"message", "\u2068nada paling keras\u2069"}}));
  // The three words inside the clip are one caption phrase that keeps each word's time.
  ASSERT_EQ(clip["subtitle_cues"].size(), 1u) << clip["subtitle_cues"].dump();
  EXPECT_EQ(clip["subtitle_cues"][0]["text"], "halo semua penonton");
  std::vector<std::string> cue_words;
  for (const auto& word : clip["subtitle_cues"][0]["words"]) cue_words.push_back(word["text"]);
  EXPECT_EQ(cue_words, (std::vector<std::string>{"halo", "semua", "penonton"}));
  EXPECT_EQ(clip["text"], "halo semua penonton");
  EXPECT_TRUE(fs::exists(clip["subtitle_path"].get<std::string>()));
  EXPECT_EQ(run.metadata["analysis"]["ai"], true);

  // The intro voice speaks the title through the service, laid over the clip's start.
  EXPECT_EQ(clip["narration_review"]["status"], "applied") << clip["narration_review"].dump();
  EXPECT_EQ(clip["narration_review"]["model"], "tts-1");
  auto facts = probe(clip["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->audio_codec, "aac");
  EXPECT_NEAR(facts->duration, clip["duration"].get<double>(), 0.3);

  // One models listing, one audio piece, one chat request, one speech; the key only in the header.
  std::vector<std::string> paths;
  for (const auto& request : service.requests()) {
    paths.push_back(request.path);
    EXPECT_EQ(request.authorization, std::string("Bearer ") + kKey);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/models", "/audio/transcriptions", "/chat/completions", "/audio/speech"}));
  const Json speech = Json::parse(service.requests_to("/audio/speech").at(0).body);
  EXPECT_EQ(speech["input"], "Puncak acara");
  EXPECT_EQ(speech["voice"], "onyx");
  expect_key_written_nowhere(dir, run);
}

TEST(AiClipJob, AnInvalidAnswerFallsBackToTheLocalChoiceWithItsEvent) {
  TempDir dir;
  FakeAiService service;
  service.set_words({{"halo", 9.2, 9.6}, {"hai", 27.2, 27.6}});
  service.set_chat_clips(Json::parse(R"([{"start":20,"end":60,"title":"Terlalu panjang"}])"));

  const JobRun run = run_job(dir, worker_form(service, true, true), 1);
  ASSERT_EQ(run.code, 0) << run.stderr_text;
  ASSERT_EQ(run.events.back()["type"], "job_completed");
  std::vector<Json> fallbacks;
  for (const auto& warning : of_type(run, "warning"))
    if (warning.contains("ai_review")) fallbacks.push_back(warning);
  ASSERT_EQ(fallbacks.size(), 1u);
  EXPECT_EQ(fallbacks[0]["ai_review"]["status"], "fallback");
  EXPECT_NE(fallbacks[0]["message"].get<std::string>().find("di luar video"), std::string::npos) << fallbacks[0].dump();

  // The local choice: one of the two loud places, without a service title.
  ASSERT_EQ(run.metadata["clips"].size(), 1u);
  const Json& clip = run.metadata["clips"][0];
  const double start = clip["start"].get<double>();
  EXPECT_TRUE(std::abs(start - 9) <= 1.5 || std::abs(start - 27) <= 1.5) << start;
  EXPECT_FALSE(clip.contains("title"));
  EXPECT_EQ(clip["ai_review"]["status"], "fallback");
  EXPECT_EQ(clip["ai_review"]["message"], fallbacks[0]["message"]);
  EXPECT_EQ(clip["subtitle_cues"].size(), 1u);  // the transcript still serves the subtitles
  EXPECT_EQ(run.metadata["analysis"]["ai"], false);
  expect_key_written_nowhere(dir, run);
}

TEST(AiClipJob, TheSwitchesDecideWhatLeavesTheMachine) {
  struct Case {
    const char* name;
    bool audio;
    bool text;
    std::optional<std::string> review_status;
    std::string narration_engine;  // with a narration: spoken offline, still nothing sent
  };
  for (const Case& c :
       {Case{"text only: no audio, so nothing at all", false, true, "disabled", ""},
        Case{"both off: nothing at all", false, false, std::nullopt, "edge"},
        Case{"text only with the provider's voice: offline instead", false, true, "disabled", "provider"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeAiService service;
    const std::string options =
        c.narration_engine.empty()
            ? std::string(R"({"framing_mode":"center","subtitle_mode":"on"})")
            : R"({"framing_mode":"center","narration_enabled":true,"narration_engine":")" + c.narration_engine + "\"}";
    const JobRun run = run_job(dir, worker_form(service, c.audio, c.text), 1, options);
    ASSERT_EQ(run.code, 0) << run.stderr_text;
    ASSERT_EQ(run.events.back()["type"], "job_completed");
    EXPECT_TRUE(service.requests().empty());
    const Json& clip = run.metadata["clips"][0];
    EXPECT_EQ(clip.contains("ai_review"), c.review_status.has_value());
    if (c.review_status) {
      EXPECT_EQ(clip["ai_review"]["status"], *c.review_status);
    }
    EXPECT_TRUE(clip["subtitle_cues"].empty());
    if (!c.narration_engine.empty()) {
      EXPECT_EQ(clip["narration_review"]["model"], "id+f3") << clip.dump();
      // Neither the provider without its audio input nor Edge neural (not in this worker) spoke.
      EXPECT_EQ(clip["narration_review"]["status"], "fallback");
    }
  }
}

// Two spoken passages with 14 s of room tone (about -68 dB) between them.
const BuiltTalk& talk_with_a_long_silence() {
  static const BuiltTalk talk = built_talk(
      "long-silence",
      {{TalkPiece::Silence, 1, ""},
       {TalkPiece::Speech, 0, "Welcome to the show. Today we find the moment in a long video that people want to see."},
       {TalkPiece::Silence, 14, ""},
       {TalkPiece::Speech, 0, "That is all for today. Thank you for watching, and see you again next week."},
       {TalkPiece::Silence, 1, ""}});
  return talk;
}

// A moment the service chooses whose sound stays below -45 dB all through is no clip, as one of
// the worker's own would be none: the service's other choices stay, with their titles; when none
// of its choices is heard, the local choice takes over, and the review and a warning say why.
TEST(AiClipJob, AChosenMomentThatCannotBeHeardIsNoClip) {
  const BuiltTalk& talk = talk_with_a_long_silence();
  ASSERT_EQ(talk.parts.size(), 2u);
  const TalkPart& first = talk.parts[0];
  const double quiet = first.end + 3;  // 8 s well inside the silence, out of reach of both passages
  const Json heard = {{"start", first.start - 0.2}, {"end", first.end + 0.4}, {"title", "Pembukaan"}};
  const Json silent = {{"start", quiet}, {"end", quiet + 8}, {"title", "Hening"}};
  struct Case {
    const char* name;
    Json chosen;
    std::vector<std::string> titles;  // of the clips made; empty: the local choice's
    std::string review;
  };
  const Case cases[] = {
      {"one heard, one not", Json::array({heard, silent}), {"Pembukaan"}, "applied"},
      {"nothing heard", Json::array({silent}), {}, "fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeAiService service;
    service.set_words({{"welcome", first.start, first.start + 0.5}, {"show", first.start + 0.9, first.start + 1.3}});
    service.set_chat_clips(c.chosen);
    const JobRun run = run_job(dir, worker_form(service, true, true), 2,
                               R"({"framing_mode":"center","subtitle_mode":"off"})", talk.video, 12);
    ASSERT_EQ(run.code, 0) << run.stderr_text;
    ASSERT_EQ(run.events.back()["type"], "job_completed") << run.events.back().dump();
    const Json& clips = run.metadata["clips"];
    ASSERT_FALSE(clips.empty());
    std::vector<std::string> titles;
    for (const auto& clip : clips) {
      SCOPED_TRACE(clip.dump());
      const double start = clip["start"].get<double>();
      const double end = clip["end"].get<double>();
      EXPECT_TRUE(std::any_of(talk.parts.begin(), talk.parts.end(), [&](const TalkPart& part) {
        return part.start < end && part.end > start;
      })) << "a clip of room tone";
      EXPECT_EQ(clip["ai_review"]["status"], c.review);
      if (clip.contains("title")) titles.push_back(clip["title"]);
    }
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(run.metadata["analysis"]["ai"], c.titles.size() > 0);
    bool warned = false;
    for (const auto& warning : of_type(run, "warning"))
      warned |= warning["message"].get<std::string>().find("terlalu pelan untuk didengar") != std::string::npos;
    EXPECT_TRUE(warned);
  }
}

// The editor's translation of cues, with the configuration line on standard input as the host
// writes it. Answers the exit code, standard output and standard error.
struct TranslationRun {
  int code = -1;
  Json answer;
  std::string err;
};
TranslationRun run_translation(const TempDir& dir, const std::string& cues, const std::optional<Json>& ai_config) {
  const fs::path metadata = dir.write_file("metadata.json", R"({"clips":[{"clip":1}],"options":{}})");
  const fs::path request = dir.write_file("request.json", cues);
  platform::ProcessOptions options;
  options.argv = {worker_program().string(),
                  "--translate-edit-subtitles",
                  metadata.string(),
                  "--clip-index",
                  "1",
                  "--subtitle-cues-file",
                  request.string(),
                  "--subtitle-target-language",
                  "en",
                  "--translation-cache-root",
                  dir.path().string()};
  if (ai_config) options.argv.push_back("--ai-config-stdin");
  options.stdin_mode = platform::Stdio::Pipe;
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  auto run = platform::run_to_end(options, ai_config ? ai_config->dump() + "\n" : std::string());
  TranslationRun result;
  if (!run) return result;
  result.code = run->status.code.value_or(-1);
  result.err = run->stderr_bytes;
  if (result.code == 0) result.answer = parse_json(run->stdout_bytes).value_or(Json());
  return result;
}

TEST(AiTranslation, CuesAreTranslatedInBatchesThroughTheServiceAndKeepTheirIds) {
  TempDir dir;
  FakeAiService service;
  Json cues = Json::array();
  for (int i = 0; i < 20; ++i)
    cues.push_back(Json{{"id", i == 0 ? Json("a") : Json(i)}, {"text", "Kalimat " + std::to_string(i)}});
  const TranslationRun run = run_translation(dir, cues.dump(), worker_form(service, false, true));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.answer["translated"], true);
  EXPECT_FALSE(run.answer.contains("note"));
  const Json& translations = run.answer["translations"];
  ASSERT_EQ(translations.size(), 20u);
  EXPECT_EQ(translations[0], (Json{{"id", "a"}, {"translation", "[en] Kalimat 0"}}));
  EXPECT_EQ(translations[19], (Json{{"id", "19"}, {"translation", "[en] Kalimat 19"}}));
  // Two chat requests of at most 15 cues, the key only in the header, no times sent.
  const auto chats = service.requests_to("/chat/completions");
  ASSERT_EQ(chats.size(), 2u);
  for (const auto& chat : chats) {
    EXPECT_EQ(chat.authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(chat.body.find(kKey), std::string::npos);
    EXPECT_EQ(chat.body.find("\\\"start\\\""), std::string::npos);
  }
  EXPECT_EQ(run.err.find(kKey), std::string::npos);
}

TEST(AiTranslation, AFailingServiceFailsTheRunWithoutTheKeyAndNoServiceKeepsTheNote) {
  TempDir dir;
  FakeAiService service;
  for (int i = 0; i < 3; ++i)
    service.queue("/chat/completions", {.status = 401, .body = R"({"error":{"message":"bad key"}})"});
  const TranslationRun failed =
      run_translation(dir, R"([{"id":"a","text":"Halo"}])", worker_form(service, true, false));
  EXPECT_NE(failed.code, 0);
  const auto refusal = contract::refusal_of_output(failed.err);
  ASSERT_TRUE(refusal.has_value()) << failed.err;
  EXPECT_TRUE(refusal->message().starts_with("Terjemahan subtitle gagal: ")) << failed.err;
  EXPECT_EQ(failed.err.find(kKey), std::string::npos);

  const TranslationRun local = run_translation(dir, R"([{"id":"a","text":"Halo"}])", std::nullopt);
  ASSERT_EQ(local.code, 0) << local.err;
  EXPECT_EQ(local.answer["translations"], (Json{{{"id", "a"}, {"translation", "Halo"}}}));
  EXPECT_EQ(local.answer["translated"], false);
  EXPECT_TRUE(local.answer["note"].get<std::string>().starts_with("Layanan terjemahan belum dikonfigurasi"));
}

}  // namespace
}  // namespace tarvoni::testing
