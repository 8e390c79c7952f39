// Social publishing against the fake account service: the checks, the init request, the chunked
// and storage routes with injected failures, the completion and the status polling.
#include "commercial/social_publish.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "core/hashing.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;

// Publishes small generated clips to the fake account service and checks each stage of the call:
// local checks, init request, upload, completion, and polling while the platform is still
// processing. The init reply picks the route, either chunks sent to the service itself or one PUT
// to a storage address, and the derived fixture below turns on the second. The fake numbers its
// jobs in order, so replies for a later publish in the same test are queued under job-2, job-3 and
// so on. Waits go to the fixture's clock, which lets limits of minutes and hours be tested at
// once.
class SocialPublish : public testing::AccountTest {
 protected:
  SocialPublish() { sign_in(); }

  // The bytes run through a to z, so chunks differ in content: byte 1000 is 'm', because 1000 % 26
  // is 12. A chunk taken from the wrong offset would not match.
  fs::path clip(std::size_t size, const std::string& name = "clip.mp4") {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return home.dir().write_file(name, bytes);
  }
  // The fields are set by position: intent key, file, platform, account, title, description and
  // duration in seconds. A new member in the middle of the struct would shift them.
  SocialPublishRequest request(const fs::path& file, std::string platform = "x") {
    return SocialPublishRequest{"item-1", file.string(), std::move(platform), "acc-1", "Judul", "Deskripsi", 30};
  }
  // Events pile up over the whole test, so after several publishes the list holds those of each.
  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : app.events_snapshot()) {
      if (e.name == "social-upload-progress") out.push_back(e.payload);
    }
    return out;
  }
  // Ranges come in sending order and over all jobs, so an empty list means that no PUT was sent at
  // all.
  std::vector<std::string> ranges() {
    std::vector<std::string> out;
    for (const auto& r : service.requests()) {
      if (r.method == "PUT") out.push_back(r.header("Content-Range"));
    }
    return out;
  }
  static constexpr const char* kInit = "/zedodavivir/social/publish/init";
};

TEST_F(SocialPublish, RequestAndFileChecks) {
  const auto ok = clip(10);
  const auto empty = clip(0, "empty.mp4");
  // Only the last extension counts, so this is a .mov file despite the .mp4 in its name.
  const auto twice = clip(10, "clip.mp4.mov");
  const auto bare = clip(10, "clip");
  // Has the right extension and does exist, but is no regular file, so it ends up with the size
  // error.
  const auto folder = home.dir().make_dir("folder.mp4");
  const auto huge = clip(1, "huge.MP4");
  // Grows the file to 4 GiB plus one byte without writing that much data. Its upper-case extension
  // is accepted, otherwise the case would stop at the MP4 error.
  fs::resize_file(huge, 4'294'967'297);
  struct Case {
    std::string path;
    std::string platform;
    std::string error;
  };
  // The cases also fix the order of the checks: missing.mov is reported as missing and not as the
  // wrong type, so existence is looked at before the extension.
  const std::vector<Case> cases = {
      {ok.string(), "X", "Platform publikasi tidak valid."},
      {ok.string(), " x", "Platform publikasi tidak valid."},
      {ok.string(), "tiktok", "Platform publikasi tidak valid."},
      {(home.root() / "missing.mov").string(), "x", "File klip tidak ditemukan."},
      {twice.string(), "x", "Publikasi sosial hanya menerima MP4."},
      {bare.string(), "x", "Publikasi sosial hanya menerima MP4."},
      {empty.string(), "x", "Ukuran video harus antara 1 byte dan 4 GB."},
      {folder.string(), "x", "Ukuran video harus antara 1 byte dan 4 GB."},
      {huge.string(), "x", "Ukuran video harus antara 1 byte dan 4 GB."},
  };
  for (const auto& c : cases) {
    auto answer = publish_social_video(app, request(c.path, c.platform));
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
  // Each of these refusals must come before the first request, so that no job is opened for a file
  // that cannot be sent.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SocialPublish, ChunkedRouteFromInitToPublished) {
  service.set_publish_init(Json{{"chunk_size", 1000}});
  const auto file = clip(2500);
  auto req = request(file);
  // The blanks around the path are dropped before the file is opened.
  req.file_path = "  " + file.string() + " \n";
  // A blank description is sent as it stands, but the text member then falls back to the title, as
  // the expected body shows.
  req.description = "  ";
  auto answer = publish_social_video(app, req);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "published");
  EXPECT_TRUE((*answer)["url"].get<std::string>().starts_with("https://social.example/p/"));

  const auto init = service.requests_to("POST", kInit);
  ASSERT_EQ(init.size(), 1u);
  // An exact text comparison: the members are in sorted order, the duration is written as a
  // floating-point number, and the hash covers the whole file.
  EXPECT_EQ(init[0].body,
            R"({"account_id":"acc-1","description":"  ","duration_sec":30.0,"file_sha256":")" +
                sha256_hex(testing::read_text(file)) +
                R"(","file_size":2500,"intent_key":"item-1","provider":"x","text":"Judul","title":"Judul"})");
  // Both ends of a range are inclusive, so 1000 bytes are 0-999. The last chunk holds only the
  // remaining 500.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-999/2500", "bytes 1000-1999/2500", "bytes 2000-2499/2500"}));
  for (const auto& r : service.requests()) {
    if (r.method != "PUT") continue;
    EXPECT_EQ(r.header("Content-Type"), "video/mp4");
    EXPECT_EQ(r.header("Authorization"), "Bearer access-a");
  }
  const auto events = progress();
  ASSERT_EQ(events.size(), 3u);
  // The upload fills the bar only up to 95: after 1000 of 2500 bytes, 0.4 x 95 gives 38. The rest
  // is left for the completion.
  EXPECT_EQ(events[0], Json({{"item_id", "item-1"}, {"message", "Mengunggah ke platform: 38%"}, {"progress", 38}}));
  EXPECT_EQ(events[2]["progress"], 95);
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/publish/" + init[0].body.substr(0, 0) + "job-1/complete"), 1u)
      << "the fake's first job";
}

TEST_F(SocialPublish, InitRepliesThatEndTheCallOrSkipTheUpload) {
  const auto file = clip(100);
  // A reply that is already published ends the call, and its JSON is returned unchanged.
  service.queue_json("POST", kInit, 200, Json{{"status", "published"}, {"url", "u"}});
  EXPECT_EQ(*publish_social_video(app, request(file)), Json({{"status", "published"}, {"url", "u"}}));
  service.queue_json("POST", kInit, 200,
                     Json{{"status", "verification_required"}, {"error", {{"message", "Cek akun."}}}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Cek akun.");
  // Without an error message in the reply, a fixed text takes its place.
  service.queue_json("POST", kInit, 200, Json{{"status", "verification_required"}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Sesi provider perlu diperiksa sebelum mencoba lagi.");
  // The job id must be a string; a number is treated as missing.
  service.queue_json("POST", kInit, 200, Json{{"job_id", 7}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Server tidak memberikan publish job ID.");
  // One byte more than the clip has. A position equal to the size is fine and skips the upload, as
  // the end of this test shows.
  service.queue_json("POST", kInit, 200, Json{{"job_id", "j"}, {"bytes_uploaded", 101}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Server melaporkan posisi upload melebihi ukuran video.");
  // Five failures in a row use up the attempts at the init request. The error then carries the
  // detail of the reply.
  service.queue_json("POST", kInit, 500, Json{{"detail", "Server sibuk"}});
  service.queue_json("POST", kInit, 500, Json{{"detail", "Server sibuk"}});
  service.queue_json("POST", kInit, 500, Json{{"detail", "Server sibuk"}});
  service.queue_json("POST", kInit, 500, Json{{"detail", "Server sibuk"}});
  service.queue_json("POST", kInit, 500, Json{{"detail", "Server sibuk"}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Membuat publish job gagal: Server sibuk");
  // None of the replies so far may have led to a chunk.
  EXPECT_TRUE(ranges().empty());

  service.set_publish_init(Json{{"bytes_uploaded", 100}});  // the service holds it all already
  ASSERT_TRUE(publish_social_video(app, request(file)));
  EXPECT_TRUE(ranges().empty());
}

TEST_F(SocialPublish, ChunkLengthsAndPositions) {
  // Raised to one byte, because an empty chunk would never move the upload forward.
  EXPECT_EQ(chunk_length(Json{{"chunk_size", 0}}), 1u);
  // Capped at 8'388'608 bytes, which is 8 x 1024 x 1024. A negative, fractional or missing size
  // falls back to the same number.
  EXPECT_EQ(chunk_length(Json{{"chunk_size", 20'000'000}}), 8'388'608u);
  EXPECT_EQ(chunk_length(Json{{"chunk_size", -5}}), 8'388'608u);
  EXPECT_EQ(chunk_length(Json{{"chunk_size", 1.5}}), 8'388'608u);
  EXPECT_EQ(chunk_length(Json::object()), 8'388'608u);
  // A whole number written as a float is not taken as a position either; only non-negative
  // integers are.
  EXPECT_EQ(reported_bytes_uploaded(Json{{"bytes_uploaded", 100.0}}), std::nullopt);
  EXPECT_EQ(reported_bytes_uploaded(Json{{"bytes_uploaded", -1}}), std::nullopt);
  EXPECT_EQ(reported_bytes_uploaded(Json{{"bytes_uploaded", 10}}), 10u);
}

TEST_F(SocialPublish, TheJobIdIsOnePathSegment) {
  // The reported 5 bytes are the whole clip, so no chunk is sent and the completion is the next
  // request to use the id.
  service.queue_json("POST", kInit, 200, Json{{"job_id", "../../me?x=1"}, {"bytes_uploaded", 5}});
  // The fake sees the path decoded; what went over the wire is the target.
  service.queue_json("POST", "/zedodavivir/social/publish/../../me?x=1/complete", 200, Json{{"done", true}});
  auto answer = publish_social_video(app, request(clip(5)));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json({{"done", true}}));
  const auto last = service.requests().back();
  // Slashes, the question mark and the equals sign are escaped, so the id stays one segment.
  // Unescaped, it would climb out of the publish path and address another route.
  EXPECT_EQ(last.target, "/zedodavivir/social/publish/..%2F..%2Fme%3Fx%3D1/complete");
}

TEST_F(SocialPublish, AcknowledgementsThatAreNotProgressFail) {
  service.set_publish_init(Json{{"chunk_size", 10}});
  const auto file = clip(30);
  // The first chunk is acknowledged with the position it started from. Accepting that would send
  // the same bytes again and again.
  service.queue_json("PUT", "/zedodavivir/social/publish/job-1/chunk", 200, Json{{"bytes_uploaded", 0}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Server memberikan posisi upload tidak valid.");
  // A success without a position is an error too: the upload does not assume that the chunk
  // arrived.
  service.queue_json("PUT", "/zedodavivir/social/publish/job-2/chunk", 200, Json{{"received", true}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Server tidak memberikan posisi upload.");
  // This body is not JSON, so it fails before a position can be looked for.
  service.queue("PUT", "/zedodavivir/social/publish/job-3/chunk", {.status = 200, .body = "ok"});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Upload chunk sosial gagal: respons server tidak valid.");
}

TEST_F(SocialPublish, FiveFailedChunksPauseTheJobAfterGrowingWaits) {
  const auto file = clip(30);
  for (int i = 0; i < 5; ++i) service.queue("PUT", "/zedodavivir/social/publish/job-1/chunk", {.status = 500});
  auto answer = publish_social_video(app, request(file));
  EXPECT_EQ(
      answer.error(),
      "Upload sosial terputus setelah 5 percobaan. Byte yang sudah terkirim tersimpan; Coba Lagi akan melanjutkan.");
  // The wait doubles after each failure, and there are four of them between five attempts; the
  // last failure is followed by none.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s}));
  // After each failed chunk the service is asked where it stands, since part of the chunk may have
  // arrived.
  EXPECT_EQ(service.count("GET", "/zedodavivir/social/publish/job-1"), 5u);
  // The job is paused once at the end and not cancelled, which fits the message that a retry will
  // continue.
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/publish/job-1/pause"), 1u);
}

TEST_F(SocialPublish, AServiceThatKeepsMovingThePositionCannotHoldTheUploadForever) {
  service.set_publish_init(Json{{"chunk_size", 10}});
  const auto file = clip(30);
  // Each chunk fails while the reported position jumps between 10 and 20. If any change of
  // position reset the count of failures, this would go on until the queue ran dry. Forty rounds
  // are far more than the call may use.
  for (int i = 0; i < 40; ++i) {
    service.queue("PUT", "/zedodavivir/social/publish/job-1/chunk", {.status = 500});
    service.queue_json("GET", "/zedodavivir/social/publish/job-1", 200, Json{{"bytes_uploaded", i % 2 == 0 ? 10 : 20}});
  }
  auto answer = publish_social_video(app, request(file));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Upload sosial terputus setelah 5 percobaan.")) << answer.error();
  // A bound and not an exact count, because a first real advance may start the count of attempts
  // again.
  EXPECT_LE(ranges().size(), 10u);
}

TEST_F(SocialPublish, APositionBeyondTheFileIsAnErrorNotCompletion) {
  const auto file = clip(30);
  service.queue("PUT", "/zedodavivir/social/publish/job-1/chunk", {.status = 500});
  // One past the 30 bytes of the clip. A plain test for "at least the size" would take this for a
  // finished upload and complete the job.
  service.queue_json("GET", "/zedodavivir/social/publish/job-1", 200, Json{{"bytes_uploaded", 31}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Server melaporkan posisi upload melebihi ukuran video.");
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/publish/job-1/complete"), 0u);
}

TEST_F(SocialPublish, AChunkAnswered401IsSentAgainWithARefreshedSession) {
  const auto file = clip(30);
  service.queue_json("PUT", "/zedodavivir/social/publish/job-1/chunk", 401, Json{{"detail", "expired"}});
  auto answer = publish_social_video(app, request(file));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(service.count("POST", "/token"), 1u);
  const auto puts = service.requests_to("PUT", "/zedodavivir/social/publish/job-1/chunk");
  // The clip fits in one chunk, so two PUTs are the same chunk sent twice, the second time with
  // the new token.
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_NE(puts[1].header("Authorization"), puts[0].header("Authorization"));
}

TEST_F(SocialPublish, CompletionAnswersAndPolling) {
  const auto file = clip(30);
  // 503: the platform is still at it; the status is polled every 5 s.
  service.queue("POST", "/zedodavivir/social/publish/job-1/complete", {.status = 503});
  service.queue_json("GET", "/zedodavivir/social/publish/job-1", 200, Json{{"status", "processing"}});
  service.queue_json("GET", "/zedodavivir/social/publish/job-1", 200, Json{{"status", "published"}, {"url", "p"}});
  EXPECT_EQ(*publish_social_video(app, request(file)), Json({{"status", "published"}, {"url", "p"}}));
  // The wait comes before each read of the status: two reads, two waits of 5 s.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{5s, 5s}));
  EXPECT_EQ(progress().back()["progress"], 95);

  // A plain 500 is a final answer and is not polled, unlike 503 above and 524 below.
  service.queue("POST", "/zedodavivir/social/publish/job-2/complete", {.status = 500});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Publikasi sosial gagal: HTTP 500 Internal Server Error");

  service.queue("POST", "/zedodavivir/social/publish/job-3/complete", {.status = 524});
  // The rejected status comes without a message, so the general text is used.
  service.queue_json("GET", "/zedodavivir/social/publish/job-3", 200, Json{{"status", "rejected"}});
  EXPECT_EQ(publish_social_video(app, request(file)).error(), "Publikasi sosial gagal.");
}

TEST_F(SocialPublish, PollingGivesUpAfterFifteenMinutes) {
  const auto file = clip(30);
  service.queue("POST", "/zedodavivir/social/publish/job-1/complete", {.status = 502});
  // More replies than the nine reads that fit, so it is the time limit that ends the polling and
  // not a lack of answers.
  for (int i = 0; i < 20; ++i) {
    service.queue_json("GET", "/zedodavivir/social/publish/job-1", 200, Json{{"status", "processing"}});
  }
  // The fixture's clock moves on by the 5 s asked for plus these 95 s.
  clock.extra_per_sleep = 95s;  // 100 s per poll
  EXPECT_EQ(
      publish_social_video(app, request(file)).error(),
      "Platform belum selesai memproses setelah 15 menit. Buka akun platform untuk memeriksa, lalu Coba Lagi bila "
      "belum terbit.");
  // 9 x 100 s is 900 s, exactly the 15 minutes after which the call gives up.
  EXPECT_EQ(clock.sleeps().size(), 9u);

  // Reads that fail name the last failure.
  clock.clear_sleeps();
  service.queue("POST", "/zedodavivir/social/publish/job-2/complete", {.status = 504});
  for (int i = 0; i < 20; ++i) {
    service.queue_json("GET", "/zedodavivir/social/publish/job-2", 404, Json{{"detail", "Job hilang"}});
  }
  EXPECT_EQ(
      publish_social_video(app, request(file)).error(),
      "Status publikasi tidak dapat dibaca: Membaca status publikasi gagal: Job hilang. Coba Lagi untuk memeriksa "
      "ulang.");
}

// The base constructor has signed in by the time this one runs, so only the transport has to be
// switched. The storage path names job-1 and therefore fits only the first publish of a test;
// later ones spell out their path.
class StoragePublish : public SocialPublish {
 protected:
  StoragePublish() { service.set_publish_init(Json{{"transport", "r2"}}); }
  static constexpr const char* kStorage = "/zedodavivir/social/publish/job-1/storage";
};

TEST_F(StoragePublish, OnePutToTheStorageAddressWithItsHeadersAndProgress) {
  const auto file = clip(300'000);
  auto answer = publish_social_video(app, request(file, "instagram"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "published");
  const auto put = service.requests_to("PUT", "/storage/job-1");
  ASSERT_EQ(put.size(), 1u);
  // The bearer token belongs to the account service and must not go to the storage address.
  EXPECT_EQ(put[0].header("Authorization"), "");
  EXPECT_EQ(put[0].header("Content-Type"), "video/mp4");
  EXPECT_EQ(put[0].header("X-Storage-Checksum"), "sha256");
  EXPECT_EQ(put[0].header("Content-Length"), "300000");
  // The hash is taken over what the storage received, so it shows that the whole file arrived
  // unchanged in the single PUT.
  EXPECT_EQ(service.upload_sha256("/storage/job-1"), sha256_hex(testing::read_text(file)));
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/publish/job-1/storage/complete"), 1u);
  const auto events = progress();
  // Also guards the index below, which would wrap round with fewer than two events.
  ASSERT_GE(events.size(), 2u);
  // On this route the upload fills the bar up to 90, and 92 follows while the platform fetches the
  // video.
  EXPECT_EQ(events[events.size() - 2]["progress"], 90);
  EXPECT_EQ(
      events.back(),
      Json({{"item_id", "item-1"}, {"message", "Platform sedang mengambil dan memproses video..."}, {"progress", 92}}));
  // Leaves out the last event, which was compared in full above. The others must rise strictly, so
  // no percentage is reported twice.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_GT(events[i]["progress"], events[i - 1]["progress"]);
}

TEST_F(StoragePublish, TheStorageAddressMustBeHttps) {
  service.queue_json("POST", kStorage, 200,
                     Json{{"storage", {{"state", "ready"}, {"upload", {{"url", "http://127.0.0.1:9/x"}}}}}});
  EXPECT_EQ(publish_social_video(app, request(clip(10))).error(), "Server memberikan URL upload yang tidak aman.");
  // A ready state without an upload member has no address to judge, so it gets an error of its
  // own.
  service.queue_json("POST", "/zedodavivir/social/publish/job-2/storage", 200, Json{{"storage", {{"state", "ready"}}}});
  EXPECT_EQ(publish_social_video(app, request(clip(10))).error(), "Server tidak memberikan URL upload.");
}

TEST_F(StoragePublish, QueueWaitsAreBounded) {
  struct Case {
    Json retry_after;
    std::chrono::milliseconds wait;
  };
  // Whole numbers are kept between 3 and 60 seconds: 1 becomes 3 and 600 becomes 60. A fraction
  // such as 2.5 or a missing value gives the default of 10.
  for (const auto& c : std::vector<Case>{{1, 3s}, {600, 60s}, {2.5, 10s}, {nullptr, 10s}}) {
    clock.clear_sleeps();
    // The reply has to be queued before the job exists, so its id is worked out from the number of
    // init requests so far plus one.
    const std::string job = "job-" + std::to_string(service.count("POST", kInit) + 1);
    Json storage{{"state", "queued"}, {"message", "Antre"}};
    // The null case leaves the member out altogether instead of sending a null.
    if (!c.retry_after.is_null()) storage["retry_after"] = c.retry_after;
    service.queue_json("POST", "/zedodavivir/social/publish/" + job + "/storage", 200, Json{{"storage", storage}});
    ASSERT_TRUE(publish_social_video(app, request(clip(10))));
    // Only one queued state was prepared, so the second request gets the fake's usual answer and
    // there is exactly one wait.
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{c.wait}) << c.retry_after;
  }
  // While it waits, the call shows the service's own message with the bar at 0.
  EXPECT_EQ(progress()[0], Json({{"item_id", "item-1"}, {"message", "Antre"}, {"progress", 0}}));
}

TEST_F(StoragePublish, AQueueStillFullAfterSixHoursEndsTheCall) {
  for (int i = 0; i < 20; ++i) {
    service.queue_json("POST", kStorage, 200, Json{{"storage", {{"state", "queued"}, {"retry_after", 60}}}});
  }
  // Added to the 60 s the service asks for, this makes each wait exactly two hours on the
  // fixture's clock.
  clock.extra_per_sleep = std::chrono::milliseconds(std::chrono::hours(2)) - 60s;  // two hours per wait
  EXPECT_EQ(publish_social_video(app, request(clip(10))).error(),
            "Server upload masih penuh setelah 6 jam. Coba Lagi untuk kembali mengantre.");
  EXPECT_EQ(service.count("POST", kStorage), 5u);  // 0, 2, 4, 6 h, then past 6 h
}

TEST_F(StoragePublish, RefusedPutsAndStates) {
  // A single refusal is enough: 400 is taken as a checksum mismatch, and sending the same bytes
  // again would not help.
  service.queue("PUT", "/storage/job-1", {.status = 400});
  EXPECT_EQ(
      publish_social_video(app, request(clip(10))).error(),
      "Penyimpanan sementara menolak file (checksum tidak cocok). File klip mungkin berubah; render ulang lalu coba "
      "lagi.");
  clock.clear_sleeps();
  // Unlike 400, a 403 is tried again, up to three times.
  for (int i = 0; i < 3; ++i) service.queue("PUT", "/storage/job-2", {.status = 403});
  EXPECT_EQ(
      publish_social_video(app, request(clip(10))).error(),
      "Upload ke penyimpanan sementara gagal setelah 3 percobaan (HTTP 403 Forbidden). Coba Lagi akan mengulang.");
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2s, 4s}));
  // Each attempt asks the service for the storage state again instead of reusing the address that
  // was refused.
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/publish/job-2/storage"), 3u);

  // The storage already holds the file, so the PUT is skipped and the publish still goes through.
  service.queue_json("POST", "/zedodavivir/social/publish/job-3/storage", 200,
                     Json{{"storage", {{"state", "uploaded"}}}});
  ASSERT_TRUE(publish_social_video(app, request(clip(10))));
  EXPECT_EQ(service.count("PUT", "/storage/job-3"), 0u);

  service.queue_json("POST", "/zedodavivir/social/publish/job-4/storage", 200, Json::object());
  // The reply names no state, so nothing follows the colon.
  EXPECT_EQ(publish_social_video(app, request(clip(10))).error(), "Status penyimpanan upload tidak dikenal: ");
}

TEST_F(StoragePublish, AStaleSessionIsRefreshedBeforeTheStorageCompletion) {
  // Replaces the session from the constructor with one that is already 3000 s old.
  sign_in(/*age=*/3000);
  ASSERT_TRUE(publish_social_video(app, request(clip(10))));
  EXPECT_EQ(service.count("POST", "/token"), 1u);
  const auto stored = **load_identity_session(app);
  // (The refresh took a number of the fake's, so the job's number is not known here.)
  std::vector<std::string> completions;
  // Found by the end of the path, whatever the job's number is.
  for (const auto& r : service.requests()) {
    if (r.path.ends_with("/storage/complete")) completions.push_back(r.header("Authorization"));
  }
  // Exactly one completion, and it carries the token now in the session file, so the refresh was
  // stored and came first.
  EXPECT_EQ(completions, std::vector<std::string>{"Bearer " + stored.access_token});
}

}  // namespace
}  // namespace tarvoni::commercial
