// The resumable transfer against the fake YouTube endpoint: the position query first, chunk
// ranges, resuming where the session stands, retries after interruptions with their waits, the
// limit of five attempts (also for a server that keeps answering 308 without moving), and every
// answer that ends the transfer.
#include "youtube/resumable_transfer.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "core/hashing.hpp"
#include "core/http_client.hpp"
#include "youtube_fixture.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;
using Kind = TransferOutcome::Kind;

// Each test scripts the fake service, calls transfer() and then reads three records: the returned
// Run, the requests the service noted (through ranges() and uploads()) and the sleeps the test
// clock noted.
class Transfer : public testing::YouTubeTest {
 protected:
  // positions keeps the values given to the position callback in call order; an empty list means
  // the transfer ended before it reported any position.
  struct Run {
    TransferOutcome outcome;
    std::vector<std::uint64_t> positions;
  };
  // A session of the fake for `file`, and the transfer of the file into it.
  Run transfer(const fs::path& file, std::optional<std::string> session = std::nullopt) {
    auto opened = open_clip(file.string());
    EXPECT_TRUE(opened) << opened.error();
    // Without a given session a new one is opened for exactly the clip's size. The id is kept in
    // session_id, so that a test can later ask the fake what that session holds.
    if (!session) session = service.youtube().open_session(opened->size);
    session_id = *session;
    Run run;
    // The result has two layers. Interrupted and Refused come back as ordinary outcomes, so the
    // check on the outer result below holds for them as well, and each test judges run.outcome
    // itself.
    auto outcome = run_transfer(TransferInput{*opened, session_url(*session), std::string("yt-token"), cancelled,
                                              [&](std::uint64_t held) { run.positions.push_back(held); }});
    EXPECT_TRUE(outcome) << outcome.error();
    run.outcome = outcome.value_or(TransferOutcome{});
    return run;
  }
  std::string session_url(const std::string& id) {
    return service.issuer() + test::kFakeYouTubeUploadPath + "?uploadType=resumable&upload_id=" + id;
  }
  // Gives the total of all waits, not the single ones. Starting from 0ms makes the sum a duration
  // in milliseconds and gives 0ms when nothing slept.
  std::chrono::milliseconds waited() {
    const auto sleeps = clock.sleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), 0ms);
  }
  // The position query and the chunks are both PUT requests to this path, so queued replies are
  // used up in order: the first one answers the position query, the next one whatever the transfer
  // sends after it.
  void queue(int status, std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "") {
    service.queue("PUT", test::kFakeYouTubeUploadPath,
                  FakeReply{status, std::move(body), "application/json", std::move(headers)});
  }
  std::string session_id;
};

TEST_F(Transfer, ChunkRangesForFilesAtAndJustOverOneChunk) {
  // 8,388,608 bytes is 8 * 1024 * 1024, exactly one chunk. Content ranges include their last byte,
  // so the chunk ends at 8388607, and no empty second chunk may follow.
  const auto exact = clip(8'388'608, "exact.mp4");
  auto run = transfer(exact);
  ASSERT_EQ(run.outcome.kind, Kind::Completed) << run.outcome.message;
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes */8388608", "bytes 0-8388607/8388608"}));
  // Only the position from the opening query is reported; the final answer that completes the
  // upload adds none.
  EXPECT_EQ(run.positions, std::vector<std::uint64_t>{0});

  service.clear_requests();
  // One byte more forces a second chunk of a single byte, whose first and last position are both
  // 8388608. The callback then gets 0 from the query and 8388608 after the first chunk.
  const auto over = clip(8'388'609, "over.mp4");
  run = transfer(over);
  ASSERT_EQ(run.outcome.kind, Kind::Completed) << run.outcome.message;
  EXPECT_EQ(ranges(),
            (std::vector<std::string>{"bytes */8388609", "bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609"}));
  EXPECT_EQ(run.positions, (std::vector<std::uint64_t>{0, 8'388'608}));
  EXPECT_EQ(service.youtube().held_sha256(session_id), *sha256_file_hex(over));
  EXPECT_EQ(run.outcome.answer["status"]["privacyStatus"], "private");
  // Every request carries the session's token and goes to the address as given.
  for (const auto& request : uploads()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer yt-token");
    EXPECT_EQ(request.target,
              std::string(test::kFakeYouTubeUploadPath) + "?uploadType=resumable&upload_id=" + session_id);
  }
  EXPECT_EQ(uploads()[0].body_size, 0u);
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(Transfer, AContinuedSessionResumesWhereYouTubeStands) {
  const auto file = clip(2500);
  const std::string id = service.youtube().open_session(2500);
  // The first 1000 bytes reached YouTube in an earlier run.
  HttpRequest first;
  // This chunk is sent by hand, not through run_transfer, so the session holds exactly bytes 0 to
  // 999 before the transfer under test begins. The 308 confirms that the session is still
  // incomplete.
  first.method = "PUT";
  first.url = session_url(id);
  first.ca_file = service.certificate();
  first.header("Content-Range", "bytes 0-999/2500");
  first.bytes_body(testing::read_text(file).substr(0, 1000));
  ASSERT_EQ(http_send(first)->status, 308);
  // Removes the handmade chunk from the record, so ranges() below lists the transfer's own
  // requests only.
  service.clear_requests();

  const auto run = transfer(file, id);
  ASSERT_EQ(run.outcome.kind, Kind::Completed);
  // With 0-999 held, the next byte is 1000, and the remaining 1500 bytes go out as 1000-1999 would
  // be wrong: the range must run to 2499.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes */2500", "bytes 1000-2499/2500"}));
  EXPECT_EQ(run.positions, std::vector<std::uint64_t>{1000});
  EXPECT_EQ(service.youtube().held_sha256(id), *sha256_file_hex(file));
}

TEST_F(Transfer, AnInterruptedChunkIsFollowedByAPositionQueryAfterOneSecond) {
  const auto file = clip(2000);
  // The fake keeps 700 bytes of the chunk and breaks off. The transfer can't know how many
  // arrived, so it must ask again and go on at 700, neither from 0 nor from the end of the chunk.
  service.youtube().cut_next_chunk(700);
  const auto run = transfer(file);
  ASSERT_EQ(run.outcome.kind, Kind::Completed) << run.outcome.message;
  EXPECT_EQ(ranges(),
            (std::vector<std::string>{"bytes */2000", "bytes 0-1999/2000", "bytes */2000", "bytes 700-1999/2000"}));
  EXPECT_EQ(waited(), 1000ms);
  EXPECT_EQ(service.youtube().held_sha256(session_id), *sha256_file_hex(file));
}

TEST_F(Transfer, FiveAttemptsWithoutProgressEndTheTransfer) {
  const auto file = clip(2000);
  // Far more failures than the limit allows, so it is the limit that ends the transfer and not a
  // server that recovers.
  service.youtube().fail_next(100, 503);
  auto run = transfer(file);
  EXPECT_EQ(run.outcome.kind, Kind::Interrupted);
  EXPECT_EQ(run.outcome.message,
            "Upload terhenti setelah 5 percobaan. Klik Lanjutkan untuk memulihkan sesi yang sama.");
  EXPECT_EQ(uploads().size(), 5u);
  // The wait doubles from one second and lies between attempts: five attempts have four waits, 15
  // seconds in all, with none after the last.
  EXPECT_EQ(waited(), 1000ms + 2000ms + 4000ms + 8000ms);

  // A server that keeps saying it holds every byte without ever giving the video: the questions
  // for the final answer count as attempts too.
  service.youtube().fail_next(0, 503);
  service.clear_requests();
  clock.clear_sleeps();
  // A last byte of 1999 means 2000 bytes held, the whole file. No chunk is left to send, so the
  // transfer can only repeat its question.
  for (int i = 0; i < 20; ++i) queue(308, {{"Range", "bytes=0-1999"}});
  run = transfer(file);
  EXPECT_EQ(run.outcome.kind, Kind::Interrupted);
  EXPECT_EQ(run.outcome.message,
            "Upload terhenti setelah 5 percobaan. Klik Lanjutkan untuk memulihkan sesi yang sama.");
  // One request more than in the 503 case: the first answer still moves the position to 2000, and
  // the five after it bring nothing new.
  EXPECT_EQ(uploads().size(), 6u);
  EXPECT_EQ(ranges(), std::vector<std::string>(6, "bytes */2000"));
}

TEST_F(Transfer, AnswersThatEndTheTransfer) {
  const auto file = clip(2000);
  // A case that gives no code leaves it empty, so the loop also checks that only the refusal
  // carries one.
  struct Case {
    std::string name;
    std::function<void()> script;
    Kind kind;
    std::string message;
    std::string code;
  };
  const std::string position = "YouTube mengembalikan posisi upload tidak valid.";
  const std::vector<Case> cases = {
      {"open range",
       [&] {
         queue(308, {{"Range", "bytes=0-"}});
       },
       Kind::Interrupted, position},
      {"not from zero",
       [&] {
         queue(308, {{"Range", "bytes=5-9"}});
       },
       Kind::Interrupted, position},
      {"trailing text",
       [&] {
         queue(308, {{"Range", "bytes=0-12x"}});
       },
       Kind::Interrupted, position},
      {"too large for 64 bits",
       [&] {
         // Twenty nines exceed the largest unsigned 64-bit number, 18446744073709551615; the value
         // must be refused and not wrap round to a plausible position.
         queue(308, {{"Range", "bytes=0-99999999999999999999"}});
       },
       Kind::Interrupted, position},
      {"beyond the file",
       [&] {
         // The header is well formed, but a last byte of 2000 means 2001 bytes held of a file of
         // 2000, hence a message of its own.
         queue(308, {{"Range", "bytes=0-2000"}});
       },
       Kind::Interrupted, "Posisi upload YouTube melebihi ukuran file."},
      {"refused", [&] { queue(403); }, Kind::Refused,
       "YouTube menolak upload (HTTP 403). Periksa izin, kuota, dan status channel di YouTube Studio.",
       "GOOGLE_UPLOAD_HTTP_403"},
      {"not implemented", [&] { queue(501); }, Kind::Interrupted, "Respons upload YouTube tidak didukung (HTTP 501)."},
      {"redirect not followed",
       [&] {
         // The target lies on the fake itself, so a followed redirect would show up in the count
         // for /elsewhere checked in the loop.
         queue(307, {{"Location", service.issuer() + "/elsewhere"}});
       },
       Kind::Interrupted, "Respons upload YouTube tidak didukung (HTTP 307)."},
      {"final answer not JSON", [&] { queue(200, {}, "<html>"); }, Kind::Interrupted,
       "Respons YouTube tidak valid; lanjutkan sesi yang sama."},
      {"final answer too large", [&] { queue(200, {}, "\"" + std::string(1'048'577, 'x') + "\""); }, Kind::Interrupted,
       "Respons YouTube terlalu besar."},
  };
  // Each pass opens a new session and queues one reply, which meets the position query. The
  // transfer must end right there, which is why no position may have been reported.
  for (const auto& c : cases) {
    service.clear_requests();
    c.script();
    const auto run = transfer(file);
    EXPECT_EQ(run.outcome.kind, c.kind) << c.name;
    EXPECT_EQ(run.outcome.message, c.message) << c.name;
    EXPECT_EQ(run.outcome.code, c.code) << c.name;
    EXPECT_EQ(service.count("PUT", "/elsewhere"), 0u) << c.name;
    EXPECT_TRUE(run.positions.empty()) << c.name;
  }
}

TEST_F(Transfer, AChunkAcknowledgedBeyondWhatWasSentEndsTheSession) {
  const auto file = clip(8'388'609);
  queue(308);                                  // the position query: nothing held
  // Only bytes 0-8388607 were sent, yet the answer claims 8,388,609 bytes. That equals the file
  // size, so a check against the size alone would let it through; the claim has to be compared
  // with what was sent.
  queue(308, {{"Range", "bytes=0-8388608"}});  // the first chunk "acknowledged" in full
  const auto run = transfer(file);
  EXPECT_EQ(run.outcome.kind, Kind::Interrupted);
  EXPECT_EQ(run.outcome.message, "YouTube mengakui byte yang belum dikirim. Sesi dihentikan.");
}

TEST(TransferAnswer, ResultFromTheFinalAnswer) {
  const std::string invalid = "ID video tidak valid. Periksa YouTube Studio; jangan membuat upload baru.";
  // In turn: ten characters, twelve characters, a character outside the allowed set, a number
  // instead of text, no id, and no object at all. The accepted id below has eleven characters,
  // among them _ and -.
  for (const Json& answer : {Json{{"id", "abcdefghij"}}, Json{{"id", "abcdefghijkl"}}, Json{{"id", "abcde+ghijk"}},
                             Json{{"id", 12345678901}}, Json::object(), Json::array()}) {
    EXPECT_EQ(result_from_answer(answer).error(), invalid) << answer.dump();
  }
  const auto bare = result_from_answer(Json{{"id", "aB3_-xYz901"}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (UploadResult{"aB3_-xYz901", "https://www.youtube.com/shorts/aB3_-xYz901", "unknown", false, true}));
  EXPECT_EQ(
      result_from_answer(Json{{"id", "aB3_-xYz901"}, {"status", {{"privacyStatus", "unlisted"}}}})->privacy_status,
      "unlisted");
  // Privacy values are compared with their case, so "Public" counts as unknown, just like a
  // missing status.
  EXPECT_EQ(result_from_answer(Json{{"id", "aB3_-xYz901"}, {"status", {{"privacyStatus", "Public"}}}})->privacy_status,
            "unknown");
  // The arguments are first byte, length and total; the last byte is 8388608 + 1 - 1.
  EXPECT_EQ(chunk_range(8'388'608, 1, 8'388'609), "bytes 8388608-8388608/8388609");
  // A plus sign before the number is accepted. Last byte 41 means 42 bytes held, and so the next
  // position is 42.
  EXPECT_EQ(*position_after_308("bytes=0-+41", 100), 42u);
  EXPECT_EQ(position_after_308("bytes=0-1\x01", 100).error(), "Header posisi upload tidak valid.");
}

}  // namespace
}  // namespace tarvoni::youtube
