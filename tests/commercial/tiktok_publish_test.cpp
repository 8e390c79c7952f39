// TikTok publishing against the fake account service and its stand-in for TikTok's upload address.
#include "commercial/tiktok_publish.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "core/hashing.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;

// The 64-bit type matters because sizes here reach 4 GiB, which does not fit in 32 bits.
constexpr std::uint64_t MiB = 1024 * 1024;

// Up to 64 MiB the plan is one chunk. Above that it cuts 32 MiB chunks and folds the remainder
// into the last one instead of sending a short tail: 100 MiB holds three whole chunks, so the last
// grows to 36 MiB.
TEST(TikTokUploadPlan, ChunksBySize) {
  struct Case {
    std::uint64_t size;
    std::vector<std::uint64_t> chunks;
  };
  // The sizes sit on the edges of the rule. 96 MiB less one byte holds only two whole 32 MiB
  // chunks, so the last is 64 MiB - 1, the largest a folded chunk can get. 4 GiB divides evenly
  // into 128 chunks and leaves no remainder.
  const std::vector<Case> cases = {
      {1, {1}},
      {64 * MiB, {64 * MiB}},
      {64 * MiB + 1, {32 * MiB, 32 * MiB + 1}},
      {100 * MiB, {32 * MiB, 32 * MiB, 36 * MiB}},
      {96 * MiB - 1, {32 * MiB, 64 * MiB - 1}},
      {4'294'967'296, std::vector<std::uint64_t>(128, 32 * MiB)},
  };
  for (const auto& c : cases) EXPECT_EQ(tiktok_upload_plan(c.size), c.chunks) << c.size;
}

// Signing in happens in the constructor, so GoogleTest repeats it on a new fixture for each test,
// and replies queued or sleeps recorded in one test must not be counted on in another.
class TikTokPublish : public testing::AccountTest {
 protected:
  TikTokPublish() { sign_in(); }

  // The bytes are a run of the letter v, not real video. Publishing accepts them, so its checks
  // rest on path, size and the stated duration rather than on the content.
  fs::path clip(std::size_t size, const std::string& name = "clip.mp4") {
    std::string bytes(size, 'v');
    return home.dir().write_file(name, bytes);
  }
  // A request that passes the checks as it stands, so a test changes only the field it is about.
  // One toggle is set to true to make the init body show that the flags are not mixed up.
  TikTokPublishRequest request(const fs::path& file) {
    TikTokPublishRequest r;
    r.item_id = "item-7";
    r.intent_key = "item-7:tiktok:0";
    r.file_path = file.string();
    r.account_id = "tt-1";
    r.mode = "direct";
    r.duration_sec = 30;
    r.title = "Judul";
    r.disable_duet = true;
    return r;
  }
  // Keeps the order in which events were emitted and drops those of other features, so tests can
  // index into the result and count it exactly.
  std::vector<testing::FakeAppHandle::Event> events() {
    std::vector<testing::FakeAppHandle::Event> out;
    for (auto& e : app.events_snapshot()) {
      if (e.name.starts_with("tiktok-")) out.push_back(e);
    }
    return out;
  }
  std::vector<double> progress() {
    std::vector<double> out;
    for (auto& e : events()) {
      if (e.name == "tiktok-upload-progress") out.push_back(e.payload["progress"].get<double>());
    }
    return out;
  }
  static constexpr const char* kInit = "/zedodavivir/social/tiktok/publish/init";
  static constexpr const char* kStatus = "/zedodavivir/social/tiktok/publish/status";
};

// Bad requests must be refused locally, before the session is opened. Each case breaks a single
// field of a valid request, so the message can be tied to that field.
TEST_F(TikTokPublish, ChecksBeforeAnythingIsSent) {
  const auto ok = clip(10);
  const auto spaced = clip(10, "Upper.MP4");
  const auto mov = clip(10, "clip.mov");
  const auto empty = clip(0, "empty.mp4");
  // A directory with an .mp4 name gets past the extension check and is refused with the size
  // message, not as a missing file.
  const auto folder = home.dir().make_dir("dir.mp4");
  const auto huge = clip(1, "huge.mp4");
  // One byte over the 4 GiB limit. Growing a one-byte file avoids building that much data in
  // memory, as clip() would.
  fs::resize_file(huge, 4'294'967'297);
  struct Case {
    std::function<void(TikTokPublishRequest&)> change;
    std::string error;
  };
  // The mode is compared case-sensitively, unlike the extension. The duration must be above 0 and
  // at most 3600 seconds, so 3600.5 and infinity both fail. The missing file still ends in .mp4,
  // so that its absence is what gets reported.
  const std::vector<Case> cases = {
      {[](auto& r) { r.mode = "Direct"; }, "Mode publikasi TikTok tidak valid."},
      {[&](auto& r) { r.file_path = mov.string(); }, "TikTok upload hanya menerima hasil MP4 Tarvoni."},
      {[&](auto& r) { r.file_path = (home.root() / "gone.mp4").string(); }, "File klip tidak ditemukan."},
      {[&](auto& r) { r.file_path = empty.string(); }, "Ukuran klip TikTok harus antara 1 byte dan 4 GB."},
      {[&](auto& r) { r.file_path = folder.string(); }, "Ukuran klip TikTok harus antara 1 byte dan 4 GB."},
      {[&](auto& r) { r.file_path = huge.string(); }, "Ukuran klip TikTok harus antara 1 byte dan 4 GB."},
      {[](auto& r) { r.duration_sec = 3600.5; }, "Durasi klip TikTok tidak valid."},
      {[](auto& r) { r.duration_sec = 0; }, "Durasi klip TikTok tidak valid."},
      {[](auto& r) { r.duration_sec = -1; }, "Durasi klip TikTok tidak valid."},
      {[](auto& r) { r.duration_sec = std::numeric_limits<double>::infinity(); }, "Durasi klip TikTok tidak valid."},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one case's change from leaking into the next.
    auto r = request(ok);
    c.change(r);
    EXPECT_EQ(publish_tiktok_video(app, r).error(), c.error);
  }
  // This has to come before the accepted publish below, which does send requests. It also relies
  // on the fixture's sign-in leaving nothing in the request log.
  EXPECT_TRUE(service.requests().empty());
  auto r = request(spaced);
  r.file_path = "  " + spaced.string() + "  ";
  r.duration_sec = 3600;
  EXPECT_TRUE(publish_tiktok_video(app, r)) << "trimmed path, upper-case extension, 3600 s";
}

// Follows one publish through its three exchanges: the init call opens a session, the file goes by
// PUT to the address that session gave, and the status call is read until TikTok reports
// completion.
TEST_F(TikTokPublish, OpensUploadsAndFollowsToTheEnd) {
  const auto file = clip(1000);
  auto answer = publish_tiktok_video(app, request(file));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "PUBLISH_COMPLETE");
  const std::string publish_id = (*answer)["publish_id"];
  EXPECT_TRUE(publish_id.starts_with("pub-"));
  EXPECT_TRUE((*answer)["job_id"].get<std::string>().starts_with("tjob-"));

  const auto init = service.requests_to("POST", kInit);
  ASSERT_EQ(init.size(), 1u);
  // Compared as text, so key order and number format count too: the keys are sorted and the
  // duration is written as 30.0. An unset privacy level is sent as null rather than left out, and
  // the hash covers the whole file.
  EXPECT_EQ(init[0].body, R"({"account_id":"tt-1","brand_content_toggle":false,"brand_organic_toggle":false,)"
                          R"("disable_comment":false,"disable_duet":true,"disable_stitch":false,"duration_sec":30.0,)"
                          R"("file_sha256":")" +
                              sha256_hex(testing::read_text(file)) +
                              R"(","intent_key":"item-7:tiktok:0","is_aigc":false,"mode":"direct",)"
                              R"("privacy_level":null,"title":"Judul","video_size":1000})");
  const auto upload = service.requests_to("PUT", "/tiktok-upload/" + publish_id);
  ASSERT_EQ(upload.size(), 1u);
  EXPECT_EQ(upload[0].header("Authorization"), "");
  // Both ends of the range are inclusive, so 1000 bytes end at 999.
  EXPECT_EQ(upload[0].header("Content-Range"), "bytes 0-999/1000");
  EXPECT_EQ(upload[0].header("Content-Type"), "video/mp4");
  // Parsed before comparing, so here only the content counts and not the key order.
  EXPECT_EQ(Json::parse(service.requests_to("POST", kStatus)[0].body),
            Json({{"mode", "direct"}, {"publish_id", publish_id}}));

  // Four progress events plus the session event, which comes second: the publish ID is announced
  // before the upload reports any progress.
  const auto seen = events();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].payload.dump(), R"({"item_id":"item-7","message":"Membuat sesi upload TikTok","progress":1.0})");
  EXPECT_EQ(seen[1].name, "tiktok-publish-session");
  EXPECT_EQ(seen[1].payload["publish_id"], publish_id);
  // 1 is the session being opened, 90 the finished upload, 92 the first status poll and 100
  // completion. A second poll would have added a value just above 92.
  EXPECT_EQ(progress(), (std::vector<double>{1, 90, 92, 100}));
}

// One byte over the single-chunk limit gives the smallest upload that needs two PUTs, 33554432
// bytes and then 33554433.
TEST_F(TikTokPublish, AFileOverSixtyFourMebibytesGoesUpInTwoChunks) {
  const auto file = clip(64 * MiB + 1);
  auto answer = publish_tiktok_video(app, request(file));
  ASSERT_TRUE(answer) << answer.error();
  std::vector<std::string> ranges;
  // Requests are read in the order they arrived, so the comparison below also proves that the
  // chunks go up in sequence.
  for (const auto& r : service.requests()) {
    if (r.method == "PUT") ranges.push_back(r.header("Content-Range"));
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes 0-33554431/67108865", "bytes 33554432-67108864/67108865"}));
  const auto p = progress();
  ASSERT_GE(p.size(), 3u);
  // Upload progress is the share of bytes sent, scaled to 90. The result is a hair under 45, and
  // the tolerance is tight enough to tell it from a plain half, which a count of chunks would
  // give.
  EXPECT_NEAR(p[1], 33554432.0 / 67108865.0 * 90, 1e-9);
}

TEST_F(TikTokPublish, ChunkRetriesAndRefusals) {
  service.set_publish_init(Json::object());
  // The fake names upload addresses after its counter; take them from its init replies.
  const auto upload_path = [&] {
    // Queues one init reply with a fixed publish ID, so the test knows the PUT path before
    // publishing. It must be called again ahead of each publish, because a queued reply serves one
    // request.
    service.queue_json(
        "POST", kInit, 200,
        Json{{"upload_url", service.issuer() + "/tiktok-upload/u1"}, {"publish_id", "p1"}, {"job_id", "j1"}});
    return std::string("/tiktok-upload/u1");
  };
  const auto file = clip(10);
  // The call does two jobs here: it queues the init reply and returns the path for the first
  // failure.
  service.queue("PUT", upload_path(), {.status = 503});
  service.queue("PUT", "/tiktok-upload/u1", {.status = 503});
  ASSERT_TRUE(publish_tiktok_video(app, request(file)));
  // Two 503 replies cost two waits, the second twice as long, and the third attempt succeeds. No
  // status wait shows up in the list, so the first poll already ended the publish.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{400ms, 800ms}));

  clock.clear_sleeps();
  upload_path();
  // Three failures use up the attempts. Only two sleeps follow, since there is no wait after the
  // last one, and the server's text ends up in the error.
  for (int i = 0; i < 3; ++i) service.queue("PUT", "/tiktok-upload/u1", {.status = 503, .body = "sibuk"});
  EXPECT_EQ(publish_tiktok_video(app, request(file)).error(), "Upload TikTok gagal: sibuk");
  EXPECT_EQ(clock.sleeps().size(), 2u);

  clock.clear_sleeps();
  upload_path();
  // A 403 is final: no retry and no sleep, and the message gives the status code.
  service.queue("PUT", "/tiktok-upload/u1", {.status = 403, .body = ""});
  EXPECT_EQ(publish_tiktok_video(app, request(file)).error(), "Upload TikTok gagal: HTTP 403");
  EXPECT_TRUE(clock.sleeps().empty());
}

// An init reply must carry an https upload address, a publish ID and a job ID. Each reply here
// spoils one of the three and keeps the others valid, so each message has a single cause.
TEST_F(TikTokPublish, TheUploadAddressMustBeHttps) {
  service.queue_json("POST", kInit, 200,
                     Json{{"upload_url", "http://127.0.0.1:9/up"}, {"publish_id", "p"}, {"job_id", "j"}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(), "TikTok memberikan upload URL yang tidak aman.");
  service.queue_json("POST", kInit, 200, Json{{"publish_id", "p"}, {"job_id", "j"}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(), "TikTok tidak memberikan upload URL.");
  service.queue_json("POST", kInit, 200, Json{{"upload_url", "https://x"}, {"job_id", "j"}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(), "TikTok tidak memberikan publish ID.");
  service.queue_json("POST", kInit, 200, Json{{"upload_url", "https://x"}, {"publish_id", "p"}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(), "Identity tidak memberikan job ID TikTok.");
}

// A 409 has two meanings. With the active-session code in an object it becomes a successful answer
// carrying the existing IDs, while with plain text it is an error. A 404 is reported as a server
// too old for TikTok uploads.
TEST_F(TikTokPublish, SessionOpenConflictsAndMissingSupport) {
  service.queue_json("POST", kInit, 409,
                     Json{{"detail", {{"code", "TIKTOK_SESSION_ACTIVE"}, {"publish_id", "p9"}, {"job_id", "j9"}}}});
  auto answer = publish_tiktok_video(app, request(clip(10)));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json({{"status", "PROCESSING_UPLOAD"},
                           {"publish_id", "p9"},
                           {"job_id", "j9"},
                           {"processing", true},
                           {"reconciled", true}}));
  EXPECT_EQ(events().back().name, "tiktok-publish-session");
  // The existing session is only reported; the file is not sent to it again.
  EXPECT_EQ(service.count("PUT", "/tiktok-upload/p9"), 0u);

  service.queue_json("POST", kInit, 409, Json{{"detail", "Sesi lain masih berjalan."}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(),
            "Membuat sesi upload TikTok gagal: Sesi lain masih berjalan.");
  service.queue_json("POST", kInit, 404, Json{{"detail", "Not Found"}});
  EXPECT_EQ(publish_tiktok_video(app, request(clip(10))).error(),
            "Server Tarvoni belum mendukung upload TikTok. Perbarui backend Identity lalu coba lagi.");
}

TEST_F(TikTokPublish, AFailedStatusIsAnAnswerTheInterfaceReads) {
  // The interface drops its intent key only when it reads status FAILED from the answer, so a
  // refusal by TikTok answers that status instead of failing the command.
  service.queue_json("POST", kStatus, 200, Json{{"status", "FAILED"}});
  auto answer = publish_tiktok_video(app, request(clip(10)));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "FAILED");
  EXPECT_EQ((*answer)["fail_reason"], "TikTok menolak video.");
  EXPECT_TRUE((*answer)["publish_id"].is_string());
  // A reason given by TikTok replaces the default text and is passed on word for word.
  service.queue_json("POST", kStatus, 200, Json{{"status", "FAILED"}, {"fail_reason", "spam_risk_too_many_posts"}});
  EXPECT_EQ((*publish_tiktok_video(app, request(clip(10))))["fail_reason"], "spam_risk_too_many_posts");
  EXPECT_NE(progress().back(), 100);
}

// Running out of polls is not a failure, because TikTok may still finish the video. The answer is
// the last status reply, marked as processing; the counter n shows which reply that was.
TEST_F(TikTokPublish, StillProcessingAfterSixtyPollsOrUnreadable) {
  for (int i = 0; i < 60; ++i)
    service.queue_json("POST", kStatus, 200, Json{{"status", "PROCESSING_UPLOAD"}, {"n", i}});
  auto answer = publish_tiktok_video(app, request(clip(10)));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["n"], 59);
  EXPECT_EQ((*answer)["processing"], true);
  // Poll i reports 92 + i / 60 * 7, so the last one, i = 59, gives about 98.88 and the bar stays
  // below 100 without a completed status.
  EXPECT_NEAR(progress().back(), 92 + 59.0 / 60.0 * 7.0, 1e-9);
  // Sixty polls need 59 waits of two seconds, with none after the last.
  EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>(59, 2s));

  // Unreadable status replies do not fail the command either, since the file is already uploaded.
  // The answer says processing and carries the read error in poll_error.
  for (int i = 0; i < 5; ++i) service.queue("POST", kStatus, {.status = 500});
  answer = publish_tiktok_video(app, request(clip(10)));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["status"], "PROCESSING_UPLOAD");
  EXPECT_EQ((*answer)["poll_error"], "Membaca status TikTok gagal: HTTP 500 Internal Server Error");
}

// A single poll adds no fields to the reply, unlike the publish, and sends the publish ID as
// given: the spaces around p survive, whereas a file path is trimmed.
TEST_F(TikTokPublish, PollingAnswersTheStatusReplyUnchanged) {
  service.queue_json("POST", kStatus, 200, Json{{"status", "FAILED"}, {"fail_reason", "x"}});
  EXPECT_EQ(*poll_tiktok_publish(app, " p ", "draft"), Json({{"status", "FAILED"}, {"fail_reason", "x"}}));
  EXPECT_EQ(Json::parse(service.requests_to("POST", kStatus)[0].body),
            Json({{"mode", "draft"}, {"publish_id", " p "}}));
}

}  // namespace
}  // namespace tarvoni::commercial
