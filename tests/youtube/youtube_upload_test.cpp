// Whole uploads through the command's road against the fake account service and fake YouTube:
// publishing, the records, repeated commands, interrupted and stopped uploads, the confirmations
// (also one that keeps failing), the one-upload guard and the registry label, the commands
// through the dispatcher.
#include "youtube/youtube_upload.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/dispatch_helpers.hpp"
#include "commands/dispatcher.hpp"
#include "core/hashing.hpp"
#include "processing/processing_state.hpp"
#include "states/managed_states.hpp"
#include "youtube_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;

class YouTubeUpload : public testing::YouTubeTest {
 protected:
  // Only the channel and the file's content go into the key. The file name, title and item id do
  // not, so the same bytes on the same channel find the same record.
  std::string key(const fs::path& file, const std::string& channel = "UC-channel") {
    return record_key(channel, *sha256_file_hex(file));
  }
};

// Runs four commands against one store: a first publication, its repeat, the same clip with a
// changed title, and the same clip for another channel. The requests are cleared after the first,
// so the later counts cover the last three only.
TEST_F(YouTubeUpload, PublishesRecordsConfirmsAndNeverSendsTwice) {
  const auto file = clip(3000);
  auto answer = upload(options(file));
  ASSERT_TRUE(answer) << answer.error();
  const OrderedJson& result = (*answer)["result"];
  const std::string id = result["video_id"];
  // The fixture's default report, 1080x1920 and 60 seconds, is what makes is_short true and gives
  // the /shorts/ address.
  EXPECT_EQ(answer->dump(), R"({"result":{"video_id":")" + id + R"(","url":"https://www.youtube.com/shorts/)" + id +
                                R"(","privacy_status":"private","reused":false,"is_short":true}})");

  // The session request carries the clip's facts and the metadata.
  const auto init = service.requests_to("POST", kInit);
  ASSERT_EQ(init.size(), 1u);
  // An upload without a schedule sends publish_at as an explicit null, not as a missing key. The
  // body is compared as a whole, so an added or dropped field fails here.
  EXPECT_EQ(*parse_json(init[0].body), (Json{{"intent_key", "item-1"},
                                             {"channel_id", "UC-channel"},
                                             {"file_sha256", *sha256_file_hex(file)},
                                             {"video_size", 3000},
                                             {"duration_sec", 60.0},
                                             {"title", "Judul klip"},
                                             {"description", "Deskripsi"},
                                             {"privacy_status", "private"},
                                             {"made_for_kids", false},
                                             {"contains_synthetic_media", false},
                                             {"publish_at", nullptr}}));
  const auto confirm = service.requests_to("POST", kConfirm);
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(*parse_json(confirm[0].body),
            (Json{{"job_id", "yjob-1"}, {"video_id", id}, {"privacy_status", "private"}, {"is_short", true}}));
  // The first PUT is the position query, which on a freshly opened session already carries the
  // token from the init reply.
  EXPECT_EQ(uploads()[0].header("Authorization"), "Bearer yt-token-1");

  const auto events = progress();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Json{{"item_id", "item-1"}, {"progress", 0.0}, {"message", "Mengunggah ke YouTube Shorts"}}));
  EXPECT_EQ(events[1], (Json{{"item_id", "item-1"}, {"progress", 100.0}, {"message", "Shorts berhasil diupload"}}));

  // at() throws when the key is absent, so a record stored under another key fails the test here.
  const UploadRecord record = store().uploads.at(key(file));
  EXPECT_EQ(record.session_url, service.issuer() + test::kFakeYouTubeUploadPath + "?uploadType=resumable&upload_id=1");
  EXPECT_EQ(record.job_id, "yjob-1");
  EXPECT_TRUE(record.confirmed);
  EXPECT_EQ(record.result->video_id, id);
  // The record keeps reused as false; the repeat below answers true, so the flag belongs to the
  // answer of that command.
  EXPECT_FALSE(record.result->reused);

  // The same options again, from another queue item: the earlier result, nothing sent.
  service.clear_requests();
  app.events.clear();
  auto o = options(file);
  // The item id is not part of the comparison with the stored metadata, unlike the title changed
  // further down.
  o.item_id = "item-2";
  auto again = upload(o);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["result"]["reused"], true);
  EXPECT_EQ((*again)["result"]["video_id"], id);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(progress().empty());

  // A changed title for the same clip and channel is refused, even after publishing.
  o.title = "Judul lain";
  EXPECT_EQ(upload(o).error(),
            "Klip ini sudah punya sesi upload dengan metadata berbeda. Jangan kirim ulang; periksa YouTube Studio.");
  // Another channel is another upload.
  auto other = upload(options(file, "UC-other"));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ((*other)["result"]["reused"], false);
  // Just the other channel opened a session: the repeat and the refused title change sent no init
  // request.
  EXPECT_EQ(service.count("POST", kInit), 1u);
  EXPECT_EQ(store().uploads.size(), 2u);
}

TEST_F(YouTubeUpload, AStoppedUploadContinuesTheStoredSessionWithoutResending) {
  // Without a job there is nobody to report to or confirm with, so the counts of those requests
  // can be checked for zero below.
  service.set_youtube_init(Json{{"job_id", nullptr}, {"upload_token", nullptr}});
  const auto file = clip(2000);
  // The fake keeps the first 1200 of the 2000 bytes and then breaks the connection, which fixes
  // where the second run has to continue.
  service.youtube().cut_next_chunk(1200);
  // The interruption, then a stop during the wait that follows it.
  std::thread stopper([&] {
    while (uploads().size() < 2) std::this_thread::sleep_for(1ms);
    // Two PUTs have been seen by now, the position query and the cut chunk, so the stop falls
    // after the interruption and not before the first byte.
    cancelled = true;
  });
  // Real time instead of the virtual clock, so that the wait after the interruption lasts long
  // enough for the other thread's stop to land in it.
  commercial::set_account_clock(nullptr);
  auto stopped = upload(options(file));
  // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  stopper.join();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), kStopped);
  // The record is there but has no result. This state is what lets the next command continue the
  // session.
  EXPECT_FALSE(store().uploads.at(key(file)).result);
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/youtube/publish/uncertain"), 0u) << "no job: no report";

  // The same command again: the stored session, a position query first, only the rest sent.
  service.clear_requests();
  // The fixture hands the same flag to each run_upload call, so without this reset the second run
  // would stop as well.
  cancelled = false;
  auto resumed = upload(options(file));
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(service.count("POST", kInit), 0u);
  // The query names just the total. With 1200 bytes held, the rest starts at offset 1200 and ends
  // at 1999, since Content-Range ends are inclusive: 800 bytes.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes */2000", "bytes 1200-1999/2000"}));
  EXPECT_EQ(uploads()[0].header("Authorization"), "");
  // The 1200 bytes of the first run and the 800 of the second must join into exactly the original
  // file, with no gap or overlap.
  EXPECT_EQ(service.youtube().held_sha256("1"), *sha256_file_hex(file));
  EXPECT_EQ(service.count("POST", kConfirm), 0u) << "no job: nothing to confirm";
  EXPECT_TRUE(store().uploads.at(key(file)).result);
}

TEST_F(YouTubeUpload, AFinishedSessionWhoseAnswerWasLostIsNeverSentAgain) {
  const auto file = clip(1500);
  // YouTube made the video, but its answer never arrived.
  service.queue("PUT", test::kFakeYouTubeUploadPath, FakeReply{308});  // the first position query
  // Queued replies are used in order: the query gets 308, so the upload sends its data, and that
  // PUT gets 403. The command therefore fails while the record keeps the session address and the
  // job.
  service.queue("PUT", test::kFakeYouTubeUploadPath, FakeReply{403});  // stands in for the lost answer
  ASSERT_FALSE(upload(options(file)));
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/youtube/publish/fail"), 1u);
  EXPECT_EQ(*parse_json(service.requests_to("POST", "/zedodavivir/social/youtube/publish/fail")[0].body),
            (Json{{"job_id", "yjob-1"},
                  {"code", "GOOGLE_UPLOAD_HTTP_403"},
                  {"message",
                   "YouTube menolak upload (HTTP 403). Periksa izin, kuota, dan status channel di YouTube "
                   "Studio."}}));
  // Meanwhile the session holds the whole file.
  HttpRequest whole;
  whole.method = "PUT";
  whole.url = store().uploads.at(key(file)).session_url;
  whole.ca_file = service.certificate();
  whole.header("Content-Range", "bytes 0-1499/1500");
  whole.bytes_body(testing::read_text(file));
  // Status 201 shows that the session is complete and has a video, which the next position query
  // will then report.
  ASSERT_EQ(http_send(whole)->status, 201);

  service.clear_requests();
  auto answer = upload(options(file));
  ASSERT_TRUE(answer) << answer.error();
  // True although no earlier command returned a result: the video was found by the query, not made
  // by this run.
  EXPECT_EQ((*answer)["result"]["reused"], true);
  EXPECT_EQ(service.count("POST", kInit), 0u) << "no second session";
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes */1500"});
  // The first run ended in a failure report, so the confirmation for the job is still due and is
  // sent now.
  EXPECT_EQ(service.count("POST", kConfirm), 1u);
  EXPECT_TRUE(store().uploads.at(key(file)).confirmed);
}

TEST_F(YouTubeUpload, AnUnfinishedSessionWithAJobGetsANewSessionAfterTheQuestion) {
  const auto file = clip(1500);
  // Refuses one PUT only, the first position query. The record and its session remain, with none
  // of the clip's bytes sent.
  service.youtube().fail_next(1, 403);
  ASSERT_FALSE(upload(options(file)));  // refused at its first position query
  service.clear_requests();
  auto answer = upload(options(file));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["result"]["reused"], false);
  EXPECT_EQ(service.count("POST", kInit), 1u);
  // Three steps: the old session is asked and holds no finished video, the new session is asked
  // for its position, then the whole clip goes to the new one. Asking first is what prevents a
  // second video.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes */1500", "bytes */1500", "bytes 0-1499/1500"}));
  EXPECT_EQ(uploads()[0].header("Authorization"), "") << "the old session is asked without a token";
  // The new session's job replaces yjob-1 under the same key, so later confirmations name the
  // right job.
  EXPECT_EQ(store().uploads.at(key(file)).job_id, "yjob-2");
}

TEST_F(YouTubeUpload, AConfirmationThatKeepsFailingHoldsUpNoOtherUpload) {
  const auto first = clip(1000, "first.mp4", 'a');
  // Published, but the confirmation is refused.
  service.queue_json("POST", kConfirm, 422, Json{{"detail", "Job tidak dikenal."}});
  auto published = upload(options(first));
  ASSERT_TRUE(published) << published.error();
  const auto events = progress();
  ASSERT_GE(events.size(), 2u);
  // The warning comes right before the last event, so it is looked up from the end.
  EXPECT_EQ(events[events.size() - 2]["message"],
            "Shorts sudah terbit, tetapi konfirmasi ke server Tarvoni gagal: Konfirmasi publikasi YouTube gagal: Job "
            "tidak dikenal.");
  EXPECT_FALSE(store().uploads.at(key(first)).confirmed);

  // Another clip to another channel: the old confirmation is tried, fails again, is noted on its
  // own record, and this upload goes on.
  service.queue_json("POST", kConfirm, 422, Json{{"detail", "Job tidak dikenal."}});
  const auto second = clip(1000, "second.mp4", 'k');
  auto next = upload(options(second, "UC-other"));
  ASSERT_TRUE(next) << next.error();
  // One copy of the records serves the three checks, so they all describe the same moment.
  const auto records = store().uploads;
  EXPECT_EQ(records.at(key(first)).confirm_error, "Konfirmasi publikasi YouTube gagal: Job tidak dikenal.");
  EXPECT_FALSE(records.at(key(first)).confirmed);
  EXPECT_TRUE(records.at(key(second, "UC-other")).confirmed);

  // Once the service takes it, the old record is confirmed by the next command.
  ASSERT_TRUE(upload(options(second, "UC-other")));
  // This command only repeats a finished upload, yet it still retries open confirmations. Success
  // also clears the stored error text.
  EXPECT_TRUE(store().uploads.at(key(first)).confirmed);
  EXPECT_EQ(store().uploads.at(key(first)).confirm_error, std::nullopt);
}

// Each bad reply must stop the upload before any PUT and before the store is written. Hence the
// same clip can go through all cases: no record from one case influences the next.
TEST_F(YouTubeUpload, SessionRepliesThatAreRefused) {
  const auto file = clip(1000);
  struct Case {
    Json reply;
    int status;
    std::string error;
  };
  // In order: plain http to port 1, an address with a fragment, a channel other than the requested
  // UC-channel, no address at all, then two error statuses. A 404 with the detail "Not Found"
  // gives the fixed kBackendUnsupported text, while the 400 has its own detail quoted after a
  // prefix.
  const std::vector<Case> cases = {
      {Json{{"upload_url", "http://127.0.0.1:1/upload/youtube/v3/videos"}}, 200,
       "Server memberikan alamat sesi upload yang tidak aman."},
      {Json{{"upload_url", "https://www.googleapis.com/upload/youtube/v3/videos#x"}}, 200,
       "Server memberikan alamat sesi upload yang tidak aman."},
      {Json{{"upload_url", "https://www.googleapis.com/upload/youtube/v3/videos"}, {"channel_id", "UC-else"}}, 200,
       "Channel YouTube berubah sejak dialog dibuka. Tutup dialog lalu buka lagi."},
      {Json{{"job_id", "j"}}, 200, "Server tidak memberikan alamat sesi upload."},
      {Json{{"detail", "Not Found"}}, 404, kBackendUnsupported},
      {Json{{"detail", "Kuota habis."}}, 400, "Membuka sesi upload YouTube gagal: Kuota habis."},
  };
  for (const auto& c : cases) {
    service.queue_json("POST", kInit, c.status, c.reply);
    auto answer = upload(options(file));
    ASSERT_FALSE(answer) << c.reply.dump();
    EXPECT_EQ(answer.error(), c.error) << c.reply.dump();
  }
  EXPECT_TRUE(uploads().empty());
  EXPECT_FALSE(fs::exists(store_file()));
}

// Runs uploads through the dispatcher with JSON arguments, as the commands receive them, so that
// decoding, the one-upload guard, the cancel flag and the registry label are covered too.
class YouTubeCommands : public testing::YouTubeTest {
 protected:
  Json call_options(const fs::path& file) {
    // Commands take camelCase keys, whereas the requests to the service use snake_case.
    return Json{{"itemId", "item-1"},
                {"filePath", file.string()},
                {"channelId", "UC-channel"},
                {"title", "Judul"},
                {"description", ""},
                {"privacyStatus", "public"},
                {"madeForKids", false},
                {"containsSyntheticMedia", false},
                {"consent", true}};
  }
  bool label_held() {
    auto registry = states.processing->registry->lock();
    // Also false when the registry could not be locked, so a true result proves the label is
    // there.
    return registry && (*registry)->contains(kUploadLabel);
  }
  // Declared before dispatcher, which is constructed from it; members are initialized in
  // declaration order.
  states::ManagedStates states = states::create_managed_states();
  commands::CommandDispatcher dispatcher{app, states};
};

TEST_F(YouTubeCommands, CancelDuringABackOffEndsWithin100MsAndGivesEverythingBack) {
  commercial::set_account_clock(nullptr);               // real waits
  service.set_youtube_init(Json{{"job_id", nullptr}});  // no report to wait for after the stop
  const auto file = clip(1000);
  // More failures than the upload has attempts, so no attempt can succeed and only the cancel can
  // end it this early.
  service.youtube().fail_next(100, 503);
  EXPECT_EQ(testing::call(dispatcher, "youtube_cancel", Json::object()), "null");  // nothing runs: no effect later

  // Runs on its own thread because the call blocks until the upload ends, and the test must cancel
  // it meanwhile.
  auto pending = std::async(std::launch::async, [&] {
    return testing::call(dispatcher, "youtube_upload_short", {{"options", call_options(file)}});
  });
  // The second attempt failed: the upload now waits 2 s.
  while (uploads().size() < 2) std::this_thread::sleep_for(1ms);
  // The fake records a request before the upload has handled its reply. 300 ms let it enter the 2
  // s wait and leave most of that wait for the checks.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(label_held());
  // The second call is turned away at once and must not disturb the running upload, its label or
  // its cancel flag.
  EXPECT_EQ(testing::call(dispatcher, "youtube_upload_short", {{"options", call_options(file)}}).error(),
            "Operasi YouTube lain masih berjalan.");
  // Taken before the cancel call, so the limit covers the call itself, the waking of the upload
  // and its clean-up.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::call(dispatcher, "youtube_cancel", Json::object()), "null");
  const auto answer = pending.get();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, tarvoni::testing::scaled(100ms));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kStopped);
  EXPECT_FALSE(label_held());
  EXPECT_FALSE(states.youtube->upload_running->load());
  // Still the two requests from before the stop: waking up from the wait must not start a third
  // attempt.
  EXPECT_EQ(uploads().size(), 2u);
}

// The virtual clock stays in place here, so the waits between the five attempts cost no real time.
TEST_F(YouTubeCommands, AnInterruptedUploadIsReportedAsUncertain) {
  const auto file = clip(1000);
  service.youtube().fail_next(100, 503);
  const auto answer = testing::call(dispatcher, "youtube_upload_short", {{"options", call_options(file)}});
  const std::string text = "Upload terhenti setelah 5 percobaan. Klik Lanjutkan untuk memulihkan sesi yang sama.";
  EXPECT_EQ(answer.error(), text);
  const auto reports = service.requests_to("POST", "/zedodavivir/social/youtube/publish/uncertain");
  ASSERT_EQ(reports.size(), 1u);
  // The service gets the same text as the user, together with the job of the session.
  EXPECT_EQ(*parse_json(reports[0].body),
            (Json{{"job_id", "yjob-1"}, {"code", "YOUTUBE_UPLOAD_UNCERTAIN"}, {"message", text}}));
  EXPECT_FALSE(label_held());
  // A failed report changes nothing of the answer.
  service.youtube().fail_next(100, 503);
  service.queue_json("POST", "/zedodavivir/social/youtube/publish/uncertain", 400, Json{{"detail", "x"}});
  service.queue_json("POST", kInit, 200,
                     Json{{"upload_url", service.issuer() + test::kFakeYouTubeUploadPath +
                                             "?upload_id=" + service.youtube().open_session(1000)},
                          {"job_id", "yjob-x"}});
  EXPECT_EQ(testing::call(dispatcher, "youtube_upload_short", {{"options", call_options(file)}}).error(), text);
}

TEST_F(YouTubeCommands, DecodingScheduleAndAFreshStart) {
  const auto file = clip(1000);
  Json o = call_options(file);
  o.erase("consent");
  // A missing field fails while the arguments are decoded. A null madeForKids below passes
  // decoding and is refused later, with a message meant for the user.
  EXPECT_EQ(testing::call(dispatcher, "youtube_upload_short", {{"options", o}}).error(),
            "invalid args `options` for command `youtube_upload_short`: missing field `consent`");
  o = call_options(file);
  o["madeForKids"] = nullptr;
  EXPECT_EQ(testing::call(dispatcher, "youtube_upload_short", {{"options", o}}).error(),
            "Pilih apakah konten dibuat untuk anak-anak.");
  EXPECT_FALSE(label_held());

  // A stop asked while nothing ran does not stop the next upload.
  states.youtube->cancel->store(true);
  const auto published = testing::call(dispatcher, "youtube_upload_short", {{"options", call_options(file)}});
  ASSERT_TRUE(published) << published.error();
  // A real upload took place: the two refused calls before it left no record that could have been
  // reused.
  EXPECT_NE(published->find(R"("reused":false)"), std::string::npos) << *published;

  EXPECT_EQ(*parse_json(*testing::call(dispatcher, "get_youtube_schedule", {{"channelId", "UC a&b"}})),
            (Json{{"channel_id", "UC a&b"}, {"latest_publish_at", nullptr}, {"truncated", false}}));
  // The space becomes + and the ampersand %26; a raw & would end the value and start a new
  // parameter.
  EXPECT_EQ(service.requests_to("GET", "/zedodavivir/social/youtube/schedule").back().target,
            "/zedodavivir/social/youtube/schedule?channel_id=UC+a%26b");
  service.queue_json("GET", "/zedodavivir/social/youtube/schedule", 404, Json{{"detail", "Not Found"}});
  EXPECT_EQ(testing::call(dispatcher, "get_youtube_schedule", {{"channelId", "UC"}}).error(), kBackendUnsupported);
}

}  // namespace
}  // namespace tarvoni::youtube
