// The worker's AI service client and the pure parts of the AI step, against the fake service:
// requests, retries and bounds, model choice, transcription answers, the check of the chat
// answer, narration, and the fallbacks of the AI step when the answer is refused, late or wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/base64.hpp"
#include "support/fake_ai_service.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"
#include "worker/ai/ai_analysis.hpp"
#include "worker/ai/ai_clip_choice.hpp"
#include "worker/ai/ai_narration.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/ai/ai_transcription.hpp"
#include "worker/ai/ai_translation.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

using namespace std::chrono_literals;
using namespace tarvoni::worker;
using test::FakeAiReply;
using test::FakeAiService;

// A fixed, recognisable text, so the tests can look for it in headers, bodies and error messages
// and tell exactly where it went.
constexpr const char* kKey = "sk-test-SECRET-4242";

// Points the client at the fake service. Both inputs, audio and timed text, are open by default; a
// test that closes one passes false for it.
AiServiceConfig config_for(const FakeAiService& service, bool audio = true, bool text = true) {
  return AiServiceConfig{service.base_url(), kKey, audio, text};
}

// Shortens the pauses between tries so that retry tests finish quickly, and gives chat two
// seconds. Every other limit keeps its default, including the number of attempts, on which the
// request counts below depend.
AiLimits quick_limits() {
  AiLimits limits;
  limits.retry_pause = 10ms;
  limits.longest_retry_pause = 50ms;
  limits.chat = 2000ms;
  return limits;
}

TEST(AiServiceConfig, TakesTheHostsWorkerFormOnlyWhenSomethingMayBeSent) {
  // One open input is enough for a config, so audio is on and text off here. The trailing slash of
  // the address is dropped, which lets paths such as "/models" be appended directly.
  const Json full{
      {"api_key", "k"}, {"audio", true}, {"base_url", "http://127.0.0.1:9/v1/"}, {"text_with_timestamp", false}};
  auto config = ai_service_config(full);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->base_url, "http://127.0.0.1:9/v1");
  EXPECT_TRUE(config->audio);
  EXPECT_FALSE(config->text_with_timestamp);

  // Each variant spoils one thing in the accepted form, so a refusal can only come from that one.
  // Null and an array follow, since the input may not be an object at all.
  Json both_off = full;
  both_off["audio"] = false;
  Json no_key = full;
  no_key["api_key"] = "";
  Json not_http = full;
  not_http["base_url"] = "file:///etc";
  for (const Json& refused : {both_off, no_key, not_http, Json(nullptr), Json::array()})
    EXPECT_FALSE(ai_service_config(refused)) << refused.dump();
}

TEST(AiClient, SendsTheKeyOnlyAsBearerAndRetriesBoundedWithoutLeakingIt) {
  FakeAiService service;
  AiClient client(config_for(service), quick_limits());

  // Two overloaded answers, then the list: three requests, each with the key in its header only.
  service.queue("/models", {.status = 503});
  // Queued replies are used up in order. When the queue of a path is empty the fake gives its
  // built-in answer, here the list of three models, so the third try succeeds.
  service.queue("/models", {.status = 429});
  auto models = list_models(client);
  ASSERT_TRUE(models) << models.error();
  EXPECT_EQ(*models, (std::vector<std::string>{"whisper-1", "gpt-4o-mini", "tts-1"}));
  ASSERT_EQ(service.requests().size(), 3u);
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(request.body.find(kKey), std::string::npos);
  }
  // The counter counts tries sent, not calls: one list_models call has cost three.
  EXPECT_EQ(client.requests_made(), 3);

  // Refusals are not retried; an error text that echoes the key never carries it on.
  service.queue("/models", {.status = 401, .body = std::string(R"({"error":{"message":"bad key )") + kKey + "\"}}"});
  auto refused = list_models(client);
  ASSERT_FALSE(refused);
  // The service's own message is kept because it explains the refusal, with the key inside it
  // replaced by stars.
  EXPECT_EQ(refused.error(), "HTTP 401: bad key ***");
  EXPECT_EQ(client.requests_made(), 4);

  // A service that keeps failing gets `attempts` tries and no more.
  for (int i = 0; i < 5; ++i) service.queue("/models", {.status = 500});
  // Five failures wait but only three are taken, so the count goes from 4 to 7. The spare two
  // matter: with exactly three queued, a fourth try would meet the built-in list and succeed.
  EXPECT_FALSE(list_models(client));
  EXPECT_EQ(client.requests_made(), 7);
}

TEST(AiClient, StopsAtTheRequestBudgetAndAtItsTimeLimit) {
  FakeAiService service;
  AiLimits limits = quick_limits();
  // The budget belongs to the client and runs across calls, so two successful calls use it up and
  // the third is refused.
  limits.max_requests = 2;
  AiClient client(config_for(service), limits);
  EXPECT_TRUE(list_models(client));
  EXPECT_TRUE(list_models(client));
  auto third = list_models(client);
  ASSERT_FALSE(third);
  EXPECT_NE(third.error().find("batas 2 permintaan per job"), std::string::npos);
  // Still two requests at the service: the third call was stopped before anything was sent.
  EXPECT_EQ(service.requests().size(), 2u);

  AiLimits slow = quick_limits();
  // The limit holds for each try. Two tries of 300 ms and one pause of at most 50 ms come to about
  // 650 ms, well below the 1500 ms allowed further down, while waiting out a single delayed answer
  // would take 2000 ms.
  slow.models = 300ms;
  slow.attempts = 2;
  AiClient late(config_for(service), slow);
  // One slow reply for each of the two tries; with only one queued, the retry would get the
  // built-in list and the call would succeed.
  service.queue("/models", {.delay = 2000ms});
  service.queue("/models", {.delay = 2000ms});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(list_models(late));
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(1500ms));
}

TEST(AiModels, ChoosesByNameWithTheOptionsFirst) {
  // One choice of model: the names the service lists, the job's options, and the name that must
  // come out.
  struct Case {
    ModelTask task;
    std::vector<std::string> listed;
    Json options;
    std::string expected;
  };
  // A name in the options wins even if the service doesn't list it, and an empty one counts as not
  // set. Next comes a listed name that suits the task. For chat, a list with nothing suitable
  // still yields a listed model ("whisper-1"), and only the empty list gives "gpt-4o-mini";
  // transcription instead falls back to "whisper-1" even when only "llama3" is listed.
  const std::vector<Case> cases = {
      {ModelTask::Transcription, {"gpt-4o", "whisper-large-v3"}, Json::object(), "whisper-large-v3"},
      {ModelTask::Transcription, {"gpt-4o-mini-transcribe", "gpt-4o"}, Json::object(), "gpt-4o-mini-transcribe"},
      {ModelTask::Transcription, {"llama3"}, Json::object(), "whisper-1"},
      {ModelTask::Chat, {"whisper-1", "text-embedding-3-small", "tts-1", "qwen2.5:7b"}, Json::object(), "qwen2.5:7b"},
      {ModelTask::Chat, {"whisper-1"}, Json::object(), "whisper-1"},
      {ModelTask::Chat, {}, Json::object(), "gpt-4o-mini"},
      {ModelTask::Chat, {"gpt-4o"}, Json{{"ai_chat_model", "my-model"}}, "my-model"},
      {ModelTask::Chat, {"gpt-4o"}, Json{{"ai_chat_model", ""}}, "gpt-4o"},
      {ModelTask::Speech, {"gpt-4o", "gpt-4o-mini-tts"}, Json::object(), "gpt-4o-mini-tts"},
      {ModelTask::Speech, {"gpt-4o"}, Json{{"ai_speech_model", "kokoro"}}, "kokoro"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_model(c.task, c.listed, c.options), c.expected) << c.expected;
}

TEST(AiTranscription, ReadsWordsAtTheTopOrInsideSegmentsMovedToTheSource) {
  Transcript transcript;
  // The 600 is where the piece begins in the source, and it is added to each time: 1 becomes 601
  // and 2.5 becomes 602.5.
  ASSERT_TRUE(add_transcription_answer(Json::parse(R"({"text":"a b","words":[{"word":" halo ","start":1,"end":1.5},
      {"word":"","start":2,"end":2.1},{"word":"x","start":"3","end":4},{"word":"dunia","start":2,"end":2.5}],
      "segments":[{"start":1,"end":2.5,"text":"halo dunia"}]})"),
                                       600, transcript));
  // Two of the four words remain. The one with empty text and the one whose start is a string are
  // skipped without failing the whole answer, and " halo " loses its spaces.
  ASSERT_EQ(transcript.words.size(), 2u);
  EXPECT_EQ(transcript.words[0].text, "halo");
  EXPECT_DOUBLE_EQ(transcript.words[0].start, 601);
  EXPECT_DOUBLE_EQ(transcript.words[1].end, 602.5);
  ASSERT_EQ(transcript.segments.size(), 1u);

  // Some services put the words inside their segments instead of at the top; they must end up in
  // the same flat word list.
  Transcript nested;
  ASSERT_TRUE(add_transcription_answer(
      Json::parse(R"({"segments":[{"start":0,"end":1,"text":"hai","words":[{"word":"hai","start":0.1,"end":0.4}]}]})"),
      0, nested));
  ASSERT_EQ(nested.words.size(), 1u);
  const auto cues = transcript_cues(nested);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].id, "c1");
  EXPECT_EQ(cues[0].text, "hai");
  ASSERT_EQ(cues[0].words.size(), 1u) << "the word's time stays with its phrase";
  EXPECT_DOUBLE_EQ(cues[0].words[0].start, 0.1);

  Transcript silent;
  // Silence is a valid result: an empty text succeeds and leaves the transcript empty. The answer
  // after it has none of the known fields, so it counts as a failure and not as silence.
  EXPECT_TRUE(add_transcription_answer(Json::parse(R"({"text":""})"), 0, silent));
  EXPECT_TRUE(silent.empty());
  EXPECT_FALSE(add_transcription_answer(Json::parse(R"({"result":1})"), 0, silent));
}

TEST(AiTranslation, ABatchEndsWithASentenceWhenOneEndsSoonAfterItsPlainSize) {
  // Builds cues in which only one ends with a full stop. The position counts from one, so 18 marks
  // the cue at index 17, and 0 marks none.
  auto phrases = [](std::size_t count, std::size_t sentence_end) {
    std::vector<CueText> cues;
    for (std::size_t i = 0; i < count; ++i)
      cues.push_back({std::to_string(i), i + 1 == sentence_end ? "akhir." : "frasa"});
    return cues;
  };
  struct Case {
    // The expected value is the index just past the batch's last cue, which is also where the next
    // batch begins.
    std::size_t count, sentence_end, begin, expected;
  };
  // The plain size is 15 cues. From 0 a sentence ending at 18 is 3 cues past it and is taken; one
  // ending at 30 is 15 past and is not. From 15 the plain end is 30, so 36 is 6 past and still
  // taken.
  const std::vector<Case> cases = {
      {40, 18, 0, 18},                   // the sentence ends in the 18th cue: the batch takes it
      {40, 30, 0, 15},                   // too far: the plain size
      {40, 15, 0, 15},  {10, 0, 0, 10},  // fewer cues than a batch
      {40, 36, 15, 36},                  // a later batch too
  };
  for (const auto& c : cases)
    EXPECT_EQ(translation_batch_end(phrases(c.count, c.sentence_end), c.begin), c.expected)
        << c.count << " " << c.sentence_end;
}

// Wraps a text as a chat completion. The content is a string even when it holds JSON, so the
// reader has to parse it a second time.
Json completion_with(const std::string& content) {
  return Json{{"choices", Json::array({Json{{"message", {{"role", "assistant"}, {"content", content}}}}})}};
}

TEST(AiClipChoice, AcceptsOnlyAnswersThatFitTheJob) {
  // As the messages below show: a 40-second video, clips of 2 to 6 seconds, and at most 2 of them.
  const ClipChoiceLimits limits{40, 2, 6, 2};
  // Models often wrap JSON in a Markdown code fence although asked not to, so the fence must be
  // removed before parsing. The title's outer spaces go too.
  auto good = read_clip_choice(
      completion_with("```json\n{\"clips\":[{\"start\":27,\"end\":31,\"title\":\" Puncak \",\"hook\":\"Dengar\","
                      "\"score\":88,\"reason\":\"paling ramai\"}]}\n```"),
      limits);
  ASSERT_TRUE(good) << good.error();
  ASSERT_EQ(good->size(), 1u);
  EXPECT_EQ((*good)[0].title, "Puncak");
  EXPECT_EQ((*good)[0].score, 88);

  struct Case {
    std::string content;
    std::string message;
  };
  // Each answer breaks one rule and keeps the others, which ties the message to its check. For
  // example, 38-42 lasts an allowed 4 seconds but ends after 40, and 10-15 and 13-17 have allowed
  // lengths but share 13 to 15. An end before its start is reported as outside the video, not as a
  // wrong duration. Clip numbers in the messages count from one.
  const std::vector<Case> cases = {
      {"tidak ada", "isi jawaban bukan JSON"},
      {R"({"moments":[]})", "jawaban tanpa daftar \"clips\""},
      {R"({"clips":[]})", "jawaban tidak memilih klip"},
      {R"({"clips":[{"start":1,"end":4,"title":"a"},{"start":10,"end":14,"title":"b"},{"start":20,"end":24,"title":"c"}]})",
       "jawaban memilih 3 klip, diminta paling banyak 2"},
      {R"({"clips":[{"start":"1","end":4,"title":"a"}]})", "klip 1: start dan end harus angka"},
      {R"({"clips":[{"start":38,"end":42,"title":"a"}]})", "klip 1: 38-42 di luar video 40 detik"},
      {R"({"clips":[{"start":5,"end":4,"title":"a"}]})", "klip 1: 5-4 di luar video 40 detik"},
      {R"({"clips":[{"start":1,"end":20,"title":"a"}]})", "klip 1: durasi 19 detik di luar 2-6 detik"},
      {R"({"clips":[{"start":1,"end":5,"title":"  "}]})", "klip 1: tanpa judul"},
      {R"({"clips":[{"start":1,"end":5,"title":"a","score":140}]})", "klip 1: score harus 0-100"},
      {R"({"clips":[{"start":10,"end":15,"title":"a"},{"start":13,"end":17,"title":"b"}]})",
       "klip 10-15 dan 13-17 tumpang-tindih"},
  };
  for (const auto& c : cases) {
    auto read = read_clip_choice(completion_with(c.content), limits);
    // One bad clip refuses the whole answer; the good clips beside it are not kept.
    ASSERT_FALSE(read) << c.content;
    EXPECT_EQ(read.error(), c.message) << c.content;
  }
  EXPECT_EQ(read_clip_choice(Json{{"choices", Json::array()}}, limits).error(), "jawaban tanpa isi pesan");
}

TEST(AiClipChoice, RequestCarriesTheTimedTranscriptAndTheMeasuredCues) {
  Transcript transcript;
  transcript.segments = {{1.0, 3.0, "halo semua"}, {27.0, 29.5, "ini puncaknya"}};
  // Twelve loudness values become three entries in the request, since they are grouped by five and
  // the last group holds the remaining two.
  const Json request = clip_choice_request("gpt-4o-mini", transcript, std::vector<double>(12, -30.0),
                                           std::vector<double>(12, 1.0), ClipChoiceLimits{40, 2, 6, 2});
  EXPECT_EQ(request["model"], "gpt-4o-mini");
  EXPECT_EQ(request["response_format"]["type"], "json_object");
  const std::string user = request["messages"][1]["content"];
  // Whole seconds are written without decimals, so 27.0 appears as 27 while 29.5 stays as it is.
  EXPECT_NE(user.find("[27-29.5] ini puncaknya"), std::string::npos) << user;
  EXPECT_NE(user.find("\"loudness_db_per_5s\":[-30.0,-30.0,-30.0]"), std::string::npos) << user;
  const std::string system = request["messages"][0]["content"];
  // The form asked for here names the same fields that read_clip_choice reads, so a renamed field
  // has to change in both places.
  EXPECT_NE(system.find("{\"clips\":[{\"start\":<seconds>,\"end\":<seconds>,\"title\":<text>,\"hook\":<text>,"
                        "\"score\":<0-100>,\"reason\":<text>}]}"),
            std::string::npos);
}

// The AI step over the loud fixture (loud at 9-13 s and 27-31 s), with events into a file.
class AiAnalysisTest : public ::testing::Test {
 protected:
  // The loudness is measured by the real ffmpeg, which must be on the path. The words are given
  // out of time order: "lain" at 10 s comes last here but must become the first cue. The 0.4 s
  // between "halo" and "semua" keeps those two in one cue.
  void SetUp() override {
    events_file_ = std::tmpfile();
    events_.emplace(events_file_, "job_ai");
    track_ = *measure_loudness(runner_, "ffmpeg", loud_fixture_video().string(), {});
    service_.set_words({{"halo", 27.2, 27.6}, {"semua", 28.0, 28.4}, {"lain", 10.0, 10.3}});
  }
  void TearDown() override { std::fclose(events_file_); }

  // Runs the whole step once for one 4-second clip. The client is new each time, so its request
  // budget starts afresh, while the fake service and the events file keep what earlier runs in the
  // same test left.
  AiAnalysis run(bool audio = true, bool text = true, AiLimits limits = quick_limits()) {
    AiAnalysisInput input;
    input.ffmpeg = "ffmpeg";
    input.source = loud_fixture_video().string();
    input.source_seconds = 40;
    input.has_audio = true;
    input.track = &track_;
    input.clip_count = 1;
    input.clip_seconds = 4;
    input.subtitles_wanted = true;
    input.work_folder = dir_.path().string();
    AiClient client(config_for(service_, audio, text), limits);
    return run_ai_analysis(client, input, runner_, *events_);
  }
  // Returns all events since the start of the test, not just the new ones. The same stream is
  // written and read, so it must be flushed and rewound first; reading on to the end of the file
  // is what lets the next run write again.
  std::vector<Json> events() {
    std::fflush(events_file_);
    std::rewind(events_file_);
    std::vector<Json> out;
    // An event must fit into this buffer with its newline, because a longer line would arrive in
    // parts that don't parse.
    char line[65536];
    while (std::fgets(line, sizeof line, events_file_)) out.push_back(Json::parse(line));
    return out;
  }
  // Picks the warnings that carry a review, so unrelated warnings don't disturb the counts.
  std::vector<Json> fallback_warnings() {
    std::vector<Json> found;
    for (auto& event : events())
      if (event["type"] == "warning" && event.contains("ai_review")) found.push_back(event);
    return found;
  }

  TempDir dir_;
  FakeAiService service_;
  ToolRunner runner_;
  std::FILE* events_file_ = nullptr;
  // Optional because the writer needs the file, which exists only from SetUp on.
  std::optional<EventWriter> events_;
  LoudnessTrack track_;
};

TEST_F(AiAnalysisTest, RefusedLateOrInvalidAnswersFallBackWithTheirEvent) {
  struct Case {
    const char* name;
    FakeAiReply reply;
    std::string says;
    int sent = 1;  // answers the client reads (a late one is retried once)
  };
  // Only the chat reply is replaced; listing and transcription get the fake's usual answers, so
  // each run reaches the chat step. The late reply takes 1500 ms against a limit of 400 ms and is
  // queued for both tries. The others are sent once because none of them is retried. In the
  // invalid one, the clip ends at 50 in a 40-second video.
  const std::vector<Case> cases = {
      {"refused",
       {.status = 401, .body = R"({"error":{"message":"Incorrect API key"}})"},
       "HTTP 401: Incorrect API key"},
      {"late", {.delay = 1500ms}, "tidak ada jawaban dalam batas waktu 0.4 detik", 2},
      {"invalid",
       {.body = completion_with(R"({"clips":[{"start":30,"end":50,"title":"x"}]})").dump()},
       "di luar video"},
      {"not json", {.body = "<html>busy</html>", .content_type = "text/html"}, "jawaban bukan JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AiLimits limits = quick_limits();
    limits.chat = 400ms;
    limits.attempts = 2;
    for (int i = 0; i < c.sent; ++i) service_.queue("/chat/completions", c.reply);
    // The events file grows over the cases, so each case compares with the count before its own
    // run.
    const std::size_t before = fallback_warnings().size();
    const AiAnalysis ai = run(true, true, limits);
    EXPECT_FALSE(ai.applied);
    EXPECT_TRUE(ai.moments.empty());
    ASSERT_TRUE(ai.review);
    EXPECT_EQ((*ai.review)["status"], "fallback");
    EXPECT_EQ((*ai.review)["model"], "gpt-4o-mini");
    const std::string message = (*ai.review)["message"];
    // The cause is only a part of the message, which also tells the user that the local timing is
    // used instead.
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("timing lokal dipakai"), std::string::npos) << message;
    const auto warnings = fallback_warnings();
    ASSERT_EQ(warnings.size(), before + 1);
    // The event and the returned review must give the same text, so the user reads one explanation
    // in both places.
    EXPECT_EQ(warnings.back()["ai_review"]["message"], message);
    // The transcript still gives the subtitles: "lain", then "halo semua" after a long pause.
    EXPECT_EQ(ai.cues.size(), 2u);
  }
}

TEST_F(AiAnalysisTest, AChosenMomentComesBackInPausesWithItsTitleAndReview) {
  service_.set_chat_clips(Json::parse(
      R"([{"start":27,"end":31,"title":"Puncak acara","hook":"Dengar ini","score":91,"reason":"nada paling keras"}])"));
  const AiAnalysis ai = run();
  ASSERT_TRUE(ai.applied);
  ASSERT_EQ(ai.moments.size(), 1u);
  EXPECT_NEAR(ai.moments[0].start, 27, 1.5);
  EXPECT_NEAR(ai.moments[0].end, 31, 1.5);
  // Together with the two checks above, this lets the cut move outward to a pause but hardly
  // inward: the start may lie from 25.5 to 27.05 and the end from 30.95 to 32.5, so the chosen
  // moment is not clipped.
  EXPECT_LE(ai.moments[0].start, 27.05);
  EXPECT_GE(ai.moments[0].end, 30.95);
  EXPECT_EQ(ai.moments[0].score, 91);
  EXPECT_EQ(ai.clip_fields[0]["title"], "Puncak acara");
  // The model's reason comes back between two Unicode isolate marks, which keep text of another
  // writing direction from disturbing the line around it.
  EXPECT_EQ(
      ai.clip_fields[0]["ai_review"],
      OrderedJson({{"status", "applied"}, {"model", "gpt-4o-mini"}, {"message", "\u2068nada paling keras\u2069"}}));
  EXPECT_EQ(ai.requests, 3);  // models, one piece, chat

  // The audio went out as 16 kHz mono PCM WAV, with word and segment times asked for.
  const auto uploads = service_.requests_to("/audio/transcriptions");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].fields.at("model"), "whisper-1");
  EXPECT_EQ(uploads[0].fields.at("response_format"), "verbose_json");
  EXPECT_EQ(uploads[0].file_type, "audio/wav");
  const std::string head = uploads[0].file_head;
  // A plain PCM WAV header takes 44 bytes; the length is checked first because the lines below
  // index into it.
  ASSERT_GE(head.size(), 44u);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(static_cast<unsigned char>(head[22]), 1);  // channels
  // The sample rate is stored low byte first: 16000 is 0x3E80, so the bytes are 0x80 and 0x3E.
  // Without the casts 0x80 could turn negative where char is signed and spoil the sum. Two of the
  // field's four bytes are enough for this value.
  EXPECT_EQ(static_cast<unsigned char>(head[24]) | (static_cast<unsigned char>(head[25]) << 8), 16000);
  // Pieces are removed after use.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(AiAnalysisTest, WithoutTheAudioInputNothingIsSent) {
  const AiAnalysis ai = run(false, true);
  EXPECT_FALSE(ai.applied);
  EXPECT_TRUE(ai.cues.empty());
  ASSERT_TRUE(ai.review);
  EXPECT_EQ((*ai.review)["status"], "disabled");
  // Not even the model list is fetched. Permission for text alone is of no use here, as the text
  // would have to come from the audio.
  EXPECT_TRUE(service_.requests().empty());

  // Audio alone transcribes for the subtitles and skips the chat step.
  const AiAnalysis transcribed = run(true, false);
  EXPECT_FALSE(transcribed.applied);
  EXPECT_EQ(transcribed.cues.size(), 2u);
  // The status speaks of the choice of clips, so it is "disabled" even though the transcription
  // ran and gave two cues.
  EXPECT_EQ((*transcribed.review)["status"], "disabled");
  EXPECT_TRUE(service_.requests_to("/chat/completions").empty());
}

TEST(AiNarration, SpeaksThroughTheServiceOrOfflineWithoutFallingBackSilently) {
  FakeAiService service;
  const Json provider = narration_test_answer("provider", "male", "id", config_for(service), quick_limits());
  ASSERT_EQ(provider["success"], true) << provider.dump();
  EXPECT_EQ(provider["mime_type"], "audio/wav");
  EXPECT_NEAR(provider["duration_seconds"].get<double>(), 1.0, 0.01);
  EXPECT_EQ(provider["model"], "tts-1");
  // The service's audio is passed on byte for byte, and the duration above matches the one second
  // it holds.
  EXPECT_EQ(base64_decode(provider["audio_base64"].get<std::string>()), test::fake_wav(1.0));
  const auto speech = service.requests_to("/audio/speech");
  ASSERT_EQ(speech.size(), 1u);
  const Json body = Json::parse(speech[0].body);
  // The service knows voices by name, so the requested "male" is turned into one of them.
  EXPECT_EQ(body["voice"], "onyx");
  EXPECT_EQ(body["input"], narration_sample_text("id"));

  // Without the audio input the provider is not asked, and nothing else speaks for it.
  const Json closed = narration_test_answer("provider", "female", "en", config_for(service, false, true));
  EXPECT_EQ(closed["success"], false);
  // The count is still the one from the first call, which shows that the closed input stopped this
  // one before sending.
  EXPECT_EQ(service.requests_to("/audio/speech").size(), 1u);

  service.queue("/audio/speech", {.status = 400, .body = R"({"error":{"message":"no such voice"}})"});
  const Json refused = narration_test_answer("provider", "female", "en", config_for(service), quick_limits());
  EXPECT_EQ(refused["success"], false);
  // The user sees the status in the worker's own words; the service's "no such voice" is not
  // repeated here.
  EXPECT_EQ(refused["error"], "Layanan AI menolak permintaan suara (HTTP 400).");

  // Edge neural, which this worker lacks, fails in words rather than speaking with espeak-ng.
  const Json edge = narration_test_answer("edge", "female", "en", std::nullopt);
  EXPECT_EQ(edge["success"], false);
  EXPECT_EQ(edge["error"], "Edge neural tidak tersedia di versi ini; klip dengan pilihan ini bersuara espeak-ng.");
  EXPECT_FALSE(edge.contains("audio_base64"));

  const Json offline = narration_test_answer("windows", "female", "en", std::nullopt);
  // Offline speech needs no service config, but espeak-ng has to be installed where the test runs.
  ASSERT_EQ(offline["success"], true) << offline.dump();
  // The answer names the real speaker, since the choice "windows" is spoken by another engine
  // here.
  EXPECT_EQ(offline["spoken_by"], "espeak-ng");
  EXPECT_EQ(offline["language"], "en");
  EXPECT_GT(offline["duration_seconds"].get<double>(), 0.5);
  // For offline speech the model field holds the espeak-ng voice: the language, then the female
  // variant that follows from the request.
  EXPECT_EQ(offline["model"], "en+f3");
}

}  // namespace
}  // namespace tarvoni::testing
