// The checks before anything is stored or sent: the request, the clip file, the probe report and
// the Shorts test. No failing case reaches the account service or YouTube, or writes the records.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "core/hashing.hpp"
#include "youtube/clip_probe.hpp"
#include "youtube/upload_request.hpp"
#include "youtube_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class UploadChecks : public testing::YouTubeTest {};

TEST_F(UploadChecks, RequestTableSendsNothingAndWritesNothing) {
  const auto file = clip(100);
  const std::string title_100 = "  " + std::string(99, 'x') + "\xC3\xA9  ";  // 100 characters inside blanks
  // change alters one thing in options that would otherwise pass, or the clip or the ffprobe
  // behind them, so the expected error can be traced to that one departure.
  struct Case {
    std::string name;
    std::function<void(UploadOptions&)> change;
    std::string error;
  };
  // A title of a space, a tab and the ideographic space U+3000 counts as blank. The folder is
  // named folder.mp4 so that it passes the extension check and is stopped by the size check. The
  // last rows leave the request valid and change only what ffprobe reports, or take ffprobe away.
  const std::vector<Case> cases = {
      {"no consent", [](auto& o) { o.consent = false; }, "Konfirmasi hak konten dan izin upload terlebih dahulu."},
      {"privacy case", [](auto& o) { o.privacy_status = "Public"; }, "Privasi YouTube tidak valid."},
      {"privacy empty", [](auto& o) { o.privacy_status = ""; }, "Privasi YouTube tidak valid."},
      {"kids unchosen", [](auto& o) { o.made_for_kids.reset(); }, "Pilih apakah konten dibuat untuk anak-anak."},
      {"title blank", [](auto& o) { o.title = " \t\u3000"; },
       "Judul wajib diisi, maksimal 100 karakter, tanpa tanda < atau >."},
      {"title 101", [](auto& o) { o.title = std::string(101, 'x'); },
       "Judul wajib diisi, maksimal 100 karakter, tanpa tanda < atau >."},
      {"title <", [](auto& o) { o.title = "a<b"; }, "Judul wajib diisi, maksimal 100 karakter, tanpa tanda < atau >."},
      {"description 5001", [](auto& o) { o.description = std::string(5001, 'd'); },
       "Deskripsi maksimal 5000 byte UTF-8, tanpa tanda < atau >."},
      {"description >", [](auto& o) { o.description = "ok >"; },
       "Deskripsi maksimal 5000 byte UTF-8, tanpa tanda < atau >."},
      {"item empty", [](auto& o) { o.item_id = ""; }, "Identitas klip atau channel kosong."},
      {"item 513", [](auto& o) { o.item_id = std::string(513, 'i'); }, "Identitas klip atau channel kosong."},
      {"channel empty", [](auto& o) { o.channel_id = ""; }, "Identitas klip atau channel kosong."},
      {"schedule public", [](auto& o) { o.privacy_status = "public", o.publish_at = " 2030-01-01T00:00:00Z "; },
       "Jadwal terbit hanya berlaku untuk privasi Private; YouTube yang menerbitkannya nanti."},
      {"file missing", [&](auto& o) { o.file_path = (home.root() / "missing.mp4").string(); },
       "File klip tidak ditemukan."},
      {"mov", [&](auto& o) { o.file_path = clip(10, "clip.mov").string(); }, "Upload Shorts hanya menerima MP4."},
      {"no extension", [&](auto& o) { o.file_path = clip(10, "clip").string(); }, "Upload Shorts hanya menerima MP4."},
      {"empty file", [&](auto& o) { o.file_path = clip(0, "empty.mp4").string(); },
       "Ukuran klip harus antara 1 byte dan 4 GB."},
      {"folder", [&](auto& o) { o.file_path = home.dir().make_dir("folder.mp4").string(); },
       "Ukuran klip harus antara 1 byte dan 4 GB."},
      {"landscape", [&](auto&) { set_probe(testing::probe_report(1920, 1080)); },
       "Video ini berdurasi 60 detik atau berorientasi landscape; YouTube Shorts menerima maksimal 180 detik dengan "
       "rasio vertikal/persegi. Video biasa tidak lagi didukung."},
      {"too long", [&](auto&) { set_probe(testing::probe_report(1080, 1920, "180.01")); },
       "Video ini berdurasi 180 detik atau berorientasi landscape; YouTube Shorts menerima maksimal 180 detik dengan "
       "rasio vertikal/persegi. Video biasa tidak lagi didukung."},
      {"probe fails", [&](auto&) { bin.add("ffprobe", {.exit_code = 1}); }, "File MP4 tidak dapat dibaca FFprobe."},
      {"probe garbage", [&](auto&) { bin.add("ffprobe", {.stdout_text = "{not json"}); },
       "Metadata video tidak valid."},
      {"no ffprobe", [&](auto&) { fs::remove(bin.folder() / "ffprobe"); },
       "FFprobe tidak tersedia untuk memeriksa klip."},
  };
  for (const auto& c : cases) {
    // Some cases replace or remove ffprobe, so a good portrait report is put back before each one.
    // This must come before change(), which would otherwise have its own probe overwritten.
    set_probe(testing::probe_report(1080, 1920));
    UploadOptions o = options(file);
    c.change(o);
    auto answer = upload(o);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // Checked once after the loop: a single request, record or progress report from any of the cases
  // would show here.
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(fs::exists(store_file()));
  EXPECT_TRUE(progress().empty());
}

TEST_F(UploadChecks, BoundariesThatPassAndTheMetadataObject) {
  UploadOptions o = options(clip(10));
  // The title's limit counts characters after the outer blanks are cut: 99 letters and one
  // two-byte letter are 100 characters, though 101 bytes.
  o.title = "  " + std::string(99, 'x') + "\xC3\xA9  ";
  // The description's limit counts bytes, and its blanks stay: 4999 letters and the trailing space
  // make exactly 5000, and the space is still there in the metadata below.
  o.description = std::string(4999, 'd') + " ";
  o.item_id = std::string(512, 'i');
  o.privacy_status = "public";
  // A schedule of blanks only counts as none. It therefore passes together with public privacy,
  // and the metadata gets null.
  o.publish_at = " \t ";
  o.made_for_kids = true;
  const auto metadata = check_upload_request(o);
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(*metadata, (Json{{"title", std::string(99, 'x') + "\xC3\xA9"},
                             {"description", std::string(4999, 'd') + " "},
                             {"privacy_status", "public"},
                             {"made_for_kids", true},
                             {"contains_synthetic_media", false},
                             {"publish_at", nullptr}}));
  // A real schedule needs private privacy; the blanks around the time are cut before it goes into
  // the metadata.
  o.privacy_status = "private";
  o.publish_at = " 2030-01-01T10:00:00Z ";
  o.description = "";
  EXPECT_EQ(check_upload_request(o)->at("publish_at"), "2030-01-01T10:00:00Z");
  // The extension in capitals passes; the file is opened and kept.
  auto opened = open_clip("  " + clip(3, "CLIP.MP4").string() + " ");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->size, 3u);
}

TEST(ProbeReport, ShortsTestAndItsRefusals) {
  // Starts from a portrait stream of 1080 by 1920 and lets extra replace or add fields. stream({})
  // passes null and not an object, which update() doesn't accept, hence the test before it.
  const auto stream = [](Json extra) {
    Json s{{"width", 1080}, {"height", 1920}};
    if (extra.is_object()) s.update(extra);
    return s;
  };
  // The duration is text by default; one case passes a number to show that both forms are read.
  const auto report = [](Json s, Json duration = "60.0") {
    return Json{{"streams", Json::array({s})}, {"format", {{"duration", duration}}}};
  };
  // is_short matters only where error is empty. A report can be read without fault and still not
  // be a Short.
  struct Case {
    std::string name;
    Json report;
    std::string error;  // empty: read
    bool is_short = false;
  };
  // A turn by 90 degrees swaps the sides, so 1920 by 1080 becomes portrait, while -180 leaves it
  // landscape. Rotation entries that are fractions or lack the field are passed over: after 45.5
  // the -90 counts and turns the portrait default into landscape. A whole 45 is an error instead.
  // The pixel ratio scales the width: 1440 * 3 / 4 = 1080, a square. Exactly 180 seconds still
  // passes.
  const std::vector<Case> cases = {
      {"vertical", report(stream({})), "", true},
      {"square", report(stream({{"width", 1080}, {"height", 1080}})), "", true},
      {"landscape turned 90",
       report(stream({{"width", 1920}, {"height", 1080}, {"side_data_list", {{{"rotation", 90}}}}})), "", true},
      {"landscape turned 180",
       report(stream({{"width", 1920}, {"height", 1080}, {"side_data_list", {{{"rotation", -180}}}}})), "", false},
      {"rotation skips fractions",
       report(stream({{"side_data_list", {{{"rotation", 45.5}}, {{"other", 1}}, {{"rotation", -90}}}}})), "", false},
      {"sample aspect 3:4", report(stream({{"width", 1440}, {"height", 1080}, {"sample_aspect_ratio", "3:4"}})), "",
       true},
      {"sample aspect N/A", report(stream({{"sample_aspect_ratio", "N/A"}})), "", true},
      {"180.0 s", report(stream({}), "180.0"), "", true},
      {"180.01 s", report(stream({}), "180.01"), "", false},
      {"duration as number", report(stream({}), 12.5), "", true},
      {"duration N/A", report(stream({}), "N/A"), "Durasi video tidak terbaca."},
      {"duration 0", report(stream({}), "0"), "Durasi video tidak terbaca."},
      {"no streams", Json{{"streams", Json::array()}, {"format", {{"duration", "1"}}}}, "Video track tidak ditemukan."},
      {"width 0", report(stream({{"width", 0}})), "Lebar video tidak valid."},
      {"width text", report(stream({{"width", "1080"}})), "Lebar video tidak valid."},
      {"height fraction", report(stream({{"height", 1920.5}})), "Tinggi video tidak valid."},
      {"sample aspect 1:0", report(stream({{"sample_aspect_ratio", "1:0"}})), "Rasio piksel video tidak valid."},
      {"rotation 45", report(stream({{"side_data_list", {{{"rotation", 45}}}}})),
       "Rotasi video harus kelipatan 90 derajat."},
  };
  for (const auto& c : cases) {
    const auto read = read_probe_report(c.report);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(read->is_short, c.is_short) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
  }
  // The first 24 characters end with the blank after 180, which shows that 180.01 is written as
  // whole seconds.
  EXPECT_EQ(not_short_message(180.01).substr(0, 24), "Video ini berdurasi 180 ");
}

// ffprobe that does not end: the time limit and a stop request both end it, and it is gone.
TEST_F(UploadChecks, HangingProbeIsKilledAtTheLimitOrOnStop) {
  const auto script = bin.folder() / "ffprobe";
  // The shell notes its own process id and then becomes sleep through exec, which keeps the id.
  // The file therefore names the very process that has to be ended.
  testing::write_text(script,
                      "#!/bin/sh\necho $$ > \"" + (home.root() / "probe.pid").string() + "\"\nexec /bin/sleep 30\n");
  fs::permissions(script, fs::perms::owner_all);
  const auto file = clip(10);

  auto started = std::chrono::steady_clock::now();
  // The limit is shortened to 300 ms for the test; the message names 30 seconds all the same,
  // because its text doesn't follow the argument.
  auto answer = probe_clip(app, file, cancelled, 300ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Pemeriksaan video melewati batas 30 detik.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(5s));
  const int pid = std::stoi(testing::read_text(home.root() / "probe.pid"));
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for would still be found, so this also requires that the probe was reaped.
  EXPECT_NE(::kill(pid, 0), 0) << "ffprobe still runs";

  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    cancelled = true;
  });
  started = std::chrono::steady_clock::now();
  // Without a limit argument the default applies, so only the stop request, raised after 200 ms,
  // can end the probe within the bound checked below.
  answer = probe_clip(app, file, cancelled);
  // The join comes before the assertions, since a failing ASSERT returns at once and destroying a
  // thread that is still joinable ends the whole program.
  stopper.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(2s));
}

TEST_F(UploadChecks, FingerprintIsTheFilesDigestAndStopsWhenCancelled) {
  const auto file = clip(200'000);
  auto opened = open_clip(file.string());
  ASSERT_TRUE(opened);
  const auto digest = fingerprint_clip(*opened, cancelled);
  ASSERT_TRUE(digest) << digest.error();
  EXPECT_EQ(*digest, *sha256_file_hex(file));
  // Rewound: the same handle gives the same digest again.
  EXPECT_EQ(*fingerprint_clip(*opened, cancelled), *digest);
  // With the flag already set the result must be the stop text, even though the same handle has
  // just given a digest twice.
  cancelled = true;
  EXPECT_EQ(fingerprint_clip(*opened, cancelled).error(), kStopped);
}

TEST_F(UploadChecks, AClipStillOpenForWritingIsRefused) {
  const auto file = clip(10);
  {
    // Only file systems with leases can tell; elsewhere the clip is opened.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A trial lease on a read-only descriptor shows whether this file system supports them. It is
    // given back at once, because a lease still held would hold up the writer opened below.
    const bool leases = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (leases) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    // The skip leaves the function, so the descriptor is closed before it.
    if (!leases) GTEST_SKIP() << "no file leases here";
  }
  // Append mode keeps the clip's ten bytes, so the open writer is the only reason left for a
  // refusal. Linux grants no read lease on a file that is open for writing.
  std::ofstream writer(file, std::ios::app);
  ASSERT_TRUE(writer);
  auto opened = open_clip(file.string());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "File klip sedang ditulis atau tidak dapat dibaca. Tunggu render selesai.");
  writer.close();
  // Once the writer is closed the same clip opens, so the refusal is temporary and leaves no mark
  // on the file.
  EXPECT_TRUE(open_clip(file.string()));
}

}  // namespace
}  // namespace tarvoni::youtube
