// Clip checks per platform: the rules as a table, the probe's figures from small generated clips.
#include "commercial/social_media_check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "platform/process.hpp"
#include "processing/worker_run.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commercial {
namespace {

// Checks clips against the publishing rules of each platform on three levels. The rule table feeds
// hand-made metadata to the rule function, so limits can be hit exactly without a video. The probe
// tests generate small clips with ffmpeg and send them through the full validation, including
// files that cannot be probed and a probe that never answers. The last test hands probe reports to
// the parser as JSON, for shapes a real file would hardly give. Errors make a clip incompatible,
// while warnings do not.
const std::string kContainer = "mov,mp4,m4a,3gp,3g2,mj2";
const std::string kQuality = "Target kualitas Tarvoni adalah 1080 x 1920; video ini lebih rendah.";

// The defaults give a clip that facebook accepts without error or warning, so a case names only
// what it changes.
SocialMediaMetadata clip(double duration = 60, std::uint64_t width = 1080, std::uint64_t height = 1920,
                         double fps = 30) {
  return SocialMediaMetadata{duration, width, height, fps, "h264", "aac", kContainer, 50'000'000};
}

TEST(SocialMediaRules, EveryPlatformAndRule) {
  struct Case {
    std::string platform;
    SocialMediaMetadata metadata;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  // Takes the metadata by value and returns the changed copy, so a case can alter a field that
  // clip has no parameter for.
  auto with = [](SocialMediaMetadata m, auto change) {
    change(m);
    return m;
  };
  const double nan = std::nan("");
  // Most limits come as a pair, one value just inside and one just outside. The check uses the
  // exact value while the message rounds it: 180.4 s fails for youtube but is reported as 180, and
  // 90.2 s as 90. A duration of 0 passes for youtube, which has no lower limit here, but not for
  // facebook. NaN must be refused although it compares false with both limits. 4'294'967'296 bytes
  // is 4 x 1024^3 and still allowed; one byte more is not.
  const std::vector<Case> cases = {
      {"facebook", clip(), {}, {}},
      {"facebook", clip(60, 720, 1280), {}, {kQuality}},
      {"instagram", clip(60, 1080, 1080), {}, {kQuality}},
      {"x",
       clip(60, 1920, 1080),
       {"Video ini berukuran 1920x1080; publikasi sosial menerima rasio vertikal 9:16 atau persegi."},
       {kQuality}},
      {"tiktok",
       clip(60, 0, 0),
       {"Video ini berukuran 0x0; publikasi sosial menerima rasio vertikal 9:16 atau persegi.",
        "Resolusi video minimal 540 x 960."},
       {kQuality}},
      {"tiktok", with(clip(), [](auto& m) { m.container = "matroska,webm"; }), {"Container harus MP4."}, {}},
      {"tiktok", with(clip(), [](auto& m) { m.audio_codec = ""; }), {"Codec audio harus AAC."}, {}},
      {"tiktok",
       with(clip(),
            [](auto& m) {
              // The codec is changed first, but the container error is expected first: the order
              // belongs to the rules, not to the changes.
              m.video_codec = "vp9";
              m.container = "webm";
            }),
       {"Container harus MP4.", "Codec video harus H.264."},
       {}},
      {"x", clip(7500), {}, {}},
      {"x", clip(7500.5), {"Durasi video melewati batas akun X Premium."}, {}},
      {"youtube", clip(180), {}, {}},
      {"youtube", clip(180.4), {"Video ini berdurasi 180 detik; YouTube Shorts menerima maksimal 180 detik."}, {}},
      {"youtube", clip(0), {}, {}},
      {"facebook", clip(3), {}, {}},
      {"facebook", clip(90.2), {"Video ini berdurasi 90 detik; Facebook Reels menerima 3 sampai 90 detik."}, {}},
      {"facebook", clip(0), {"Video ini berdurasi 0 detik; Facebook Reels menerima 3 sampai 90 detik."}, {}},
      {"facebook", clip(60, 1080, 1920, 23.9), {}, {}},
      {"facebook", clip(60, 1080, 1920, 60), {}, {}},
      {"facebook", clip(60, 1080, 1920, 23.8), {"Facebook Reels menerima 24 sampai 60 FPS."}, {}},
      {"facebook", clip(60, 1080, 1920, 60.1), {"Facebook Reels menerima 24 sampai 60 FPS."}, {}},
      {"facebook",
       clip(nan, 1080, 1920, 0),
       {"Video ini berdurasi NaN detik; Facebook Reels menerima 3 sampai 90 detik.",
        "Facebook Reels menerima 24 sampai 60 FPS."},
       {}},
      {"instagram", clip(900), {}, {}},
      {"instagram", clip(2.9), {"Instagram Reels menerima durasi 3 detik sampai 15 menit."}, {}},
      {"tiktok", clip(100000), {}, {}},
      {"tiktok", with(clip(), [](auto& m) { m.file_size = 4'294'967'296; }), {}, {}},
      {"tiktok",
       with(clip(), [](auto& m) { m.file_size = 4'294'967'297; }),
       {"Ukuran video harus antara 1 byte dan 4 GB."},
       {}},
      {"tiktok", with(clip(), [](auto& m) { m.file_size = 0; }), {"Ukuran video harus antara 1 byte dan 4 GB."}, {}},
  };
  for (const auto& c : cases) {
    const auto found = check_social_media_rules(c.platform, c.metadata);
    // Comparing whole vectors checks the order and the number of messages as well as their text.
    EXPECT_EQ(found.errors, c.errors) << c.platform << " " << c.metadata.duration_sec;
    EXPECT_EQ(found.warnings, c.warnings) << c.platform;
  }
}

TEST(SocialMediaRules, FrameRatesAndPlatforms) {
  // 30000 / 1001 is about 29.97, the usual way to write that rate as an exact fraction.
  EXPECT_NEAR(parse_frame_rate("30000/1001"), 29.97, 0.001);
  // Only two numbers with one slash and a divisor other than zero give a rate. A bare "30" is no
  // fraction, and "0/0" must not turn into NaN.
  for (const char* zero : {"30", "0/0", "a/1", "30/", "1/2/3", "", "/"}) EXPECT_EQ(parse_frame_rate(zero), 0) << zero;
  // Names are matched exactly, with no folding of case and no trimming.
  for (const char* bad : {"YouTube", "X", " x", "meta"}) {
    EXPECT_EQ(validate_publish_platform(bad).error(), "Platform publikasi tidak valid.");
  }
}

class SocialMediaProbe : public ::testing::Test {
 protected:
  // A short generated clip.
  std::filesystem::path make(const std::string& name, const std::vector<std::string>& options) {
    const auto path = dir.path() / name;
    // The -y stops ffmpeg from asking before it overwrites a file. The output path is appended
    // last, because ffmpeg applies options to the file that follows them.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path.string());
    platform::ProcessOptions process;
    process.argv = argv;
    auto run = platform::run_to_end(process);
    // If the process did not start there is no stderr to show, so the message comes from the run
    // error instead.
    EXPECT_TRUE(run && run->status.success()) << (run ? run->stderr_bytes : run.error().message());
    return path;
  }
  Json check(const std::filesystem::path& file, const std::string& platform) {
    auto result = validate_social_media(app, file.string(), platform);
    EXPECT_TRUE(result) << result.error();
    // A failed validation is recorded above and gives an empty value, so the test goes on without
    // reading a missing result.
    return result.value_or(Json());
  }
  testing::TempDir dir;
  testing::FakeAppHandle app;
};

TEST_F(SocialMediaProbe, AConformingClipAndItsFigures) {
  // The clip sits close to the limits: 540 x 960 is exactly the smallest accepted size and 3.5 s
  // is just over the 3 s facebook asks for. The -shortest option ends the file with the shorter of
  // its two streams.
  const auto file =
      make("ok.mp4", {"-f", "lavfi", "-i", "testsrc=size=540x960:rate=30:duration=3.5", "-f", "lavfi", "-i",
                      "sine=duration=3.5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
  const Json result = check(file, "facebook");
  EXPECT_EQ(result["compatible"], true) << result.dump();
  EXPECT_EQ(result["needs_transcode"], false);
  // Below 1080 x 1920 is only a matter of quality, so the clip stays compatible and needs no
  // transcoding.
  EXPECT_EQ(result["warnings"], Json::array({kQuality}));
  EXPECT_EQ(result["target_profile"], "mp4-h264-aac-1080x1920-30fps");
  const Json& m = result["metadata"];
  EXPECT_EQ(m["width"], 540);
  EXPECT_EQ(m["height"], 960);
  EXPECT_NEAR(m["fps"].get<double>(), 30, 0.01);
  // Allows some slack, since audio and video are cut in whole frames and the file need not last
  // exactly 3.5 s.
  EXPECT_NEAR(m["duration_sec"].get<double>(), 3.5, 0.1);
  EXPECT_EQ(m["video_codec"], "h264");
  EXPECT_EQ(m["audio_codec"], "aac");
  EXPECT_EQ(m["container"], "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(m["file_size"], std::filesystem::file_size(file));
  // Members in sorted order, as every untyped object.
  EXPECT_TRUE(result.dump().starts_with(R"({"compatible":)"));
}

TEST_F(SocialMediaProbe, ALandscapeWebmWithoutSoundCollectsItsErrorsInRuleOrder) {
  // One clip that breaks six rules at once: WebM, VP9, no audio because of -an, 16:9, too small
  // and too short.
  const auto file = make("wide.webm", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=1", "-c:v",
                                       "libvpx-vp9", "-deadline", "realtime", "-an"});
  const Json result = check(file, "instagram");
  EXPECT_EQ(result["compatible"], false);
  EXPECT_EQ(result["needs_transcode"], true);
  // The file rules come first (container, video codec, audio codec), then shape and size, and the
  // duration rule of the platform last.
  EXPECT_EQ(result["errors"], Json::array({"Container harus MP4.", "Codec video harus H.264.", "Codec audio harus AAC.",
                                           "Video ini berukuran 320x180; publikasi sosial menerima rasio vertikal 9:16 "
                                           "atau persegi.",
                                           "Resolusi video minimal 540 x 960.",
                                           "Instagram Reels menerima durasi 3 detik sampai 15 menit."}));
}

TEST_F(SocialMediaProbe, FilesThatCannotBeProbed) {
  EXPECT_EQ(validate_social_media(app, (dir.path() / "missing.mp4").string(), "x").error(),
            "File klip tidak ditemukan.");
  const auto text = dir.write_file("notes.mp4", "not a video");
  EXPECT_EQ(validate_social_media(app, text.string(), "x").error(), "Video tidak dapat dibaca FFprobe.");
  // An audio-only file can be probed, so it gets past the unreadable case and fails for its
  // missing video track.
  const auto sound = make("sound.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  EXPECT_EQ(validate_social_media(app, sound.string(), "x").error(), "Video track tidak ditemukan.");
  testing::ScopedEnvironment environment;
  // Must come after the clip is made, because make needs ffmpeg from the same PATH.
  environment.set("PATH", dir.path().string());  // no ffprobe anywhere
  EXPECT_EQ(validate_social_media(app, sound.string(), "x").error(), "FFprobe tidak tersedia untuk memeriksa video.");
}

TEST_F(SocialMediaProbe, AFifoIsNotProbedAndAHangingProbeEndsAtItsLimitWithWhatItStarted) {
  // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here. It
  // has to be turned away before a probe touches it.
  const auto fifo = dir.path() / "clip.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Taken before the FIFO call, so the time limit at the end covers both parts.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(validate_social_media(app, fifo.string(), "x").error(), "Video tidak dapat dibaca FFprobe.");

  // A bundled ffprobe that never answers, with a child of its own.
  const auto child_pid = dir.path() / "child.pid";
  app.resources = dir.make_dir("resources");
  // The script starts a child, writes down its process id and waits for it. Its 60 s are far
  // beyond the limit set below, so it can only end in time by being stopped.
  testing::write_text(app.resources / "bin" / "ffprobe",
                      "#!/bin/sh\nsleep 60 &\necho $! > '" + child_pid.string() + "'\nwait\n");
  // A freshly written text file is not executable, and the script could not be started without
  // this.
  std::filesystem::permissions(app.resources / "bin" / "ffprobe", std::filesystem::perms::owner_all);
  const auto video = dir.write_file("clip2.mp4", "bytes");
  // Lowers the limit for a single run to three seconds, so the test need not wait for the usual
  // one.
  processing::OneShotLimitOverride limit(std::chrono::seconds(3));
  EXPECT_EQ(validate_social_media(app, video.string(), "x").error(), "Video tidak dapat dibaca FFprobe.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(std::chrono::seconds(20)));
  // What the probe had started by then goes with it (a very slow start may not have got that far).
  if (std::filesystem::exists(child_pid)) {
    const int child = std::stoi(testing::read_text(child_pid));
    // Stopping only the shell would leave its sleep running. The end of a process takes a moment
    // to show, hence the repeated look instead of one.
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  }
}

TEST(SocialMediaReport, ReportsWithoutStreams) {
  // A report without a streams member and one with an empty list are different errors.
  EXPECT_EQ(metadata_from_probe(Json{{"format", Json::object()}}, 1).error(), "Video tidak memiliki stream.");
  EXPECT_EQ(metadata_from_probe(Json{{"streams", Json::array()}}, 1).error(), "Video track tidak ditemukan.");
  // A negative width becomes 0 instead of wrapping round to a huge unsigned number. The frame rate
  // and the duration are absent and read as 0 too.
  const auto m = metadata_from_probe(Json{{"streams", {{{"codec_type", "video"}, {"width", -5}}}}}, 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->width, 0u);
  EXPECT_EQ(m->fps, 0);
  EXPECT_EQ(m->duration_sec, 0);
}

}  // namespace
}  // namespace tarvoni::commercial
