// The download of a verified release from the fake server: ranges, resumption after a dropped
// connection, the hash check, the staging manifest, progress events and one download at a time.
#include <gtest/gtest.h>

#include <future>

#include "core/hashing.hpp"
#include "support/fake_release_server.hpp"
#include "support/temp_home.hpp"
#include "updates/component_download.hpp"
#include "updates/update_check.hpp"

namespace tarvoni::updates {
namespace {

namespace fs = std::filesystem;
using test::FakeReleaseServer;

// Downloads components from a local fake server into a temporary folder and checks the requests,
// waits, messages and files left behind. A test adds components, publishes and checks a manifest
// so that the shared UpdateState holds the verified release, then calls download_update with a
// newly built environment. The environment's hooks store progress payloads and retry waits in the
// fixture instead of showing or sleeping them. Components can be replaced on the server after the
// check, which makes the served bytes disagree with the verified manifest.
struct DownloadFixture : ::testing::Test {
  FakeReleaseServer release;
  testing::TempDir dir{"tarvoni-download"};
  UpdateState state;
  std::vector<OrderedJson> events;
  std::vector<std::chrono::milliseconds> waits;
  // Guards events and waits, because one test runs a download on a second thread while the test
  // thread calls download_update with hooks on the same vectors.
  std::mutex mutex;

  // The hooks capture this fixture, so an environment must not be used after the test ends.
  // Running version 2.0.3 lies below the 2.1.0 that the tests publish.
  UpdateEnvironment environment() {
    UpdateEnvironment env{.trust = {.host = "127.0.0.1",
                                    .public_key_b64 = std::string(test::kTestReleasePublicKey),
                                    .ca_file = release.certificate()},
                          .running_version = "2.0.3",
                          .metadata_override = release.metadata_url(),
                          .install_root = dir.path() / "install",
                          .data_dir = dir.path() / "data"};
    env.emit_progress = [this](const OrderedJson& payload) {
      std::lock_guard lock(mutex);
      events.push_back(payload);
    };
    // Only records the wait and returns at once, so a run through all the retries, with waits up
    // to 16 seconds, takes no real time.
    env.sleep = [this](std::chrono::milliseconds wait) {
      std::lock_guard lock(mutex);
      waits.push_back(wait);
    };
    return env;
  }
  // Publishes and checks the release, so that it is the verified one.
  void publish_and_check(const Json& manifest) {
    // The order matters: the check reads what the server publishes and stores it in state, and
    // download_update refuses a version that state does not hold as verified.
    release.publish(manifest);
    auto checked = check_for_updates(state, environment());
    ASSERT_TRUE(checked) << checked.error();
  }
  fs::path staging(std::string_view version) const { return dir.path() / "data/updates" / std::string(version); }
};

// Fills size bytes so that misplaced pieces change the hash. i * 131 alone repeats every 256
// bytes; the i / 4099 term shifts the sequence at each multiple of 4099. Index 3 gives 393 & 0xff
// = 137, while index 4099, which would also give 137 without the shift, gives 138.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
  return bytes;
}

TEST_F(DownloadFixture, AComponentOneByteOverARangeComesInTwoRangesAndIsStaged) {
  // One byte more than a range of 16777216 bytes. Range ends are inclusive, so the first request
  // ends at 16777215 and the second asks for the single byte 16777216.
  const std::string program = pattern(kRangeBytes + 1);
  release.add_component("2.1.0", "tarvoni", program);
  release.add_component("2.1.0", "bin/worker", "worker 2.1.0");
  testing::write_text(dir.path() / "install/bin/worker", "worker 2.1.0");  // unchanged: not fetched
  publish_and_check(release.manifest("2.1.0"));

  auto staged = download_update(state, environment(), "2.1.0");
  ASSERT_TRUE(staged) << staged.error();

  std::vector<std::string> ranges;
  // The server also records the metadata requests, so only component paths are counted. A needless
  // fetch of the unchanged worker would show up as a third range.
  for (const auto& request : release.server().requests())
    if (request.path.starts_with("/zedodavivir/releases/")) ranges.push_back(request.header("Range"));
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-16777215", "bytes=16777216-16777216"}));
  EXPECT_EQ(sha256_file_hex(staging("2.1.0") / "payload/tarvoni").value(), sha256_hex(program));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/bin/worker"));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/tarvoni.part"));

  EXPECT_EQ(staged->size_bytes, program.size());
  ASSERT_EQ(staged->files.size(), 1u);
  const Json manifest = Json::parse(testing::read_text(staging("2.1.0") / "manifest.json"));
  // Dumping and parsing again gives both sides the same Json type, so key order and indentation
  // play no part in the comparison.
  EXPECT_EQ(manifest, Json::parse(staged_update_json(*staged).dump()));
  EXPECT_EQ(manifest["staging_path"], staging("2.1.0").string());

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["progress"], 100);
  EXPECT_EQ(events.back()["message"], "Semua komponen terverifikasi. Update siap diterapkan.");
  // Looks at each event but the last: 100 may appear only once everything is verified, so earlier
  // events stop at 99.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_LE(events[i]["progress"].get<int>(), 99);
}

TEST_F(DownloadFixture, ADroppedConnectionIsRetriedFromTheStartOfItsRange) {
  const std::string program = pattern(100'000);
  release.add_component("2.1.0", "tarvoni", program);
  publish_and_check(release.manifest("2.1.0"));
  // Attempts one and two are dropped and the third succeeds: three requests, with waits of 1000
  // and 2000 ms between them. The 100,000 bytes fit in one range, so no other requests add to the
  // count.
  release.drop_next_component_requests(2);

  auto staged = download_update(state, environment(), "2.1.0");
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(release.component_requests(), 3u);
  EXPECT_EQ(waits,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)}));
  EXPECT_EQ(sha256_file_hex(staging("2.1.0") / "payload/tarvoni").value(), sha256_hex(program));
}

TEST_F(DownloadFixture, SixFailedAttemptsEndTheDownloadAndLeaveNoPartFile) {
  release.add_component("2.1.0", "tarvoni", pattern(1000));
  publish_and_check(release.manifest("2.1.0"));
  // Six drops use up all six attempts. Waits fall only between attempts, so there are five;
  // doubling from 1000 ms makes the fifth 16000 ms.
  release.drop_next_component_requests(6);

  auto staged = download_update(state, environment(), "2.1.0");
  ASSERT_FALSE(staged);
  // The component name is wrapped in the invisible Unicode isolates U+2068 and U+2069, which an
  // exact comparison must include. Only the start is compared, as the rest is the connection's own
  // error text.
  EXPECT_TRUE(
      staged.error().starts_with("Download \u2068tarvoni\u2069 terputus: setelah 6 percobaan, potongan 0-999 gagal: "))
      << staged.error();
  EXPECT_EQ(waits.size(), 5u);
  EXPECT_EQ(waits.back(), std::chrono::milliseconds(16000));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/tarvoni.part"));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "manifest.json"));
}

// A host that ignores the Range and sends a whole file larger than the range is refused for its
// status, before any of the body beyond the range is read.
TEST_F(DownloadFixture, AWholeFileAnsweredToARangeIsRefusedForItsStatus) {
  // With one byte more than a range, the first request covers only part of the file, so a 200
  // answer is itself the error. In the next test the range covers the whole component, and there
  // the length is judged instead.
  release.add_component("2.1.0", "tarvoni", pattern(kRangeBytes + 1));
  publish_and_check(release.manifest("2.1.0"));
  release.ignore_component_ranges(true);

  auto staged = download_update(state, environment(), "2.1.0");
  ASSERT_FALSE(staged);
  EXPECT_TRUE(staged.error().ends_with("setelah 6 percobaan, potongan 0-16777215 gagal: HTTP 200 OK"))
      << staged.error();
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "manifest.json"));
}

// A whole-file answer of the wrong length is reported with the bytes it gave, at most one more
// than the range asked for (no more is read).
TEST_F(DownloadFixture, AnAnswerOfTheWrongLengthSaysHowLongItWas) {
  release.add_component("2.1.0", "tarvoni", pattern(1000));
  publish_and_check(release.manifest("2.1.0"));
  release.ignore_component_ranges(true);
  const std::pair<std::size_t, std::string_view> cases[] = {
      {1001, "potongan 0-999 berukuran 1001 byte, seharusnya 1000"},
      {999, "potongan 0-999 berukuran 999 byte, seharusnya 1000"},
      {5000, "potongan 0-999 berukuran 1001 byte, seharusnya 1000"},
  };
  for (const auto& [served, error] : cases) {
    // Replaces only the served bytes. The verified manifest still says 1000, so each case asks for
    // 0-999 and expects 1000 bytes.
    release.add_component("2.1.0", "tarvoni", pattern(served));
    auto staged = download_update(state, environment(), "2.1.0");
    ASSERT_FALSE(staged) << served;
    EXPECT_EQ(staged.error(),
              "Download \u2068tarvoni\u2069 terputus: setelah 6 percobaan, potongan 0-999 gagal: " + std::string(error))
        << served;
  }
}

// A partial answer is judged by its Content-Range before its length: a range that does not name
// the asked one is refused as such, even when the body is too long as well.
TEST_F(DownloadFixture, APartialAnswerNamingAnotherRangeIsRefusedForItsRangeFirst) {
  release.add_component("2.1.0", "tarvoni", pattern(1000));
  publish_and_check(release.manifest("2.1.0"));
  // The header must name both the asked range and the known total. An unknown total (*) is refused
  // even when the body has the right 1000 bytes, and a range shifted by one is refused before its
  // 1001 bytes are counted.
  const std::pair<std::string, std::size_t> cases[] = {
      {"bytes 0-999/*", 1001},
      {"bytes 0-999/*", 1000},
      {"bytes 1-1000/1001", 1001},
  };
  for (const auto& [range, served] : cases) {
    release.add_component("2.1.0", "tarvoni", pattern(served));
    release.answer_components_partial(range);
    auto staged = download_update(state, environment(), "2.1.0");
    ASSERT_FALSE(staged) << range;
    EXPECT_EQ(staged.error(),
              "Download \u2068tarvoni\u2069 terputus: setelah 6 percobaan, potongan 0-999 gagal: "
              "Content-Range tidak cocok (" +
                  range + ", seharusnya bytes 0-999/1000)")
        << range << " " << served;
  }
}

TEST_F(DownloadFixture, AWrongHashEndsTheDownloadWithoutAStagedFile) {
  release.add_component("2.1.0", "tarvoni", "the real program");
  // Takes the manifest while the real bytes are served and publishes it after the swap. Both texts
  // are 16 bytes long, so the length check passes and only the hash can tell them apart.
  Json manifest = release.manifest("2.1.0");
  release.add_component("2.1.0", "tarvoni", "the fake program");  // same size, other bytes
  publish_and_check(manifest);

  auto staged = download_update(state, environment(), "2.1.0");
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), "Verification Failed: SHA-256 komponen tidak cocok.");
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/tarvoni"));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/tarvoni.part"));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "manifest.json"));
}

TEST_F(DownloadFixture, ANewDownloadRebuildsThePayloadFolder) {
  release.add_component("2.1.0", "tarvoni", "program");
  publish_and_check(release.manifest("2.1.0"));
  // Puts a file in the payload folder that belongs to no component, so its absence afterwards
  // shows that the folder was emptied and not just written over.
  testing::write_text(staging("2.1.0") / "payload/leftover", "old");
  ASSERT_TRUE(download_update(state, environment(), "2.1.0"));
  EXPECT_FALSE(fs::exists(staging("2.1.0") / "payload/leftover"));
}

TEST_F(DownloadFixture, OnlyTheVerifiedVersionAndOneDownloadAtATime) {
  // Nothing has been checked yet, so state holds no verified release and even the right version
  // number is refused.
  EXPECT_EQ(download_update(state, environment(), "2.1.0").error(),
            "Periksa update kembali sebelum mengunduh atau menerapkan.");
  release.add_component("2.1.0", "tarvoni", pattern(1000));
  publish_and_check(release.manifest("2.1.0"));
  EXPECT_EQ(download_update(state, environment(), "2.1.1").error(),
            "Manifest update sudah berubah. Periksa update kembali.");

  // A download that is stuck in its first wait: a second call is refused, a later one accepted.
  std::promise<void> waiting;
  // Two one-shot signals fix the order of the threads: waiting tells the test that the first
  // download has reached its retry wait, and go_on lets that download continue.
  std::promise<void> go_on;
  auto env = environment();
  env.sleep = [&](std::chrono::milliseconds) {
    waiting.set_value();
    go_on.get_future().wait();
  };
  // Exactly one drop, because the hook above may run only once: a second set_value on the same
  // promise would throw.
  release.drop_next_component_requests(1);
  auto first = std::async(std::launch::async, [&] { return download_update(state, env, "2.1.0"); });
  // Without this wait the second call could start before the first one has claimed the download,
  // and the refusal would depend on timing.
  waiting.get_future().wait();
  EXPECT_EQ(download_update(state, environment(), "2.1.0").error(), "Download update lain masih berjalan.");
  go_on.set_value();
  EXPECT_TRUE(first.get());
  // The flag must be cleared when a download ends, or the call below would be refused as well.
  EXPECT_FALSE(state.download_running.load());
  EXPECT_TRUE(download_update(state, environment(), "2.1.0"));
}

}  // namespace
}  // namespace tarvoni::updates
