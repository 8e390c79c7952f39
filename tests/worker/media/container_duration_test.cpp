// The length a container's header states, read without a tool, against what ffprobe reports for
// the same files; and nothing where the header states no length the tiles could rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_home.hpp"
#include "worker/media/container_duration.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using testing::generated_video;

// 7.4 s of a small picture with sound, in the container of `name`'s extension.
fs::path seven_seconds(const std::string& name, std::vector<std::string> options) {
  std::vector<std::string> argv{"-f",       "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=7.4",
                                "-f",       "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=7.4",
                                "-shortest"};
  argv.insert(argv.end(), options.begin(), options.end());
  return generated_video(name, argv);
}

TEST(ContainerDuration, IsWhatFfprobeReportsForMp4QuickTimeAndMatroska) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"length-moov-last.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"length-moov-first.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"}},
      {"length.mov", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
      {"length.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"length.webm", {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = seven_seconds(c.name, c.options);
    const auto probed = testing::probe(file);
    ASSERT_TRUE(probed);
    const auto stated = container_duration(file);
    ASSERT_TRUE(stated);
    EXPECT_NEAR(*stated, probed->duration, 0.0015);
    EXPECT_NEAR(*stated, 7.4, 0.1);
  }
}

std::string be(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}
std::string box(const std::string& type, const std::string& payload) {
  return be(8 + payload.size(), 4) + type + payload;
}

// What a tool would have to read to the end for (or cannot tell) gives nothing: the tiles then
// wait for the probe.
TEST(ContainerDuration, NothingWhereTheHeaderStatesNoLength) {
  testing::TempDir dir;
  const fs::path fragmented = seven_seconds("length-fragmented.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                                                      "aac", "-movflags", "frag_keyframe+empty_moov"});
  const fs::path avi = seven_seconds("length.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
  const std::string whole = testing::read_text(seven_seconds(
      "length-moov-first.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"}));
  const fs::path cut = dir.write_file("cut.mp4", whole.substr(0, 40));
  const fs::path text = dir.write_file("notes.mp4", "not a video at all, only words in a file");
  const fs::path empty = dir.write_file("empty.mkv", "");
  for (const auto& file : {fragmented, avi, cut, text, empty, dir.path() / "missing.mp4"}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_FALSE(container_duration(file).has_value());
  }
}

// The rarer forms a long recording takes: a 64-bit box size and a movie header of version 1
// (64-bit times), made by hand since ffmpeg writes them only for very large or long files.
TEST(ContainerDuration, ReadsLargeBoxesAndWideMovieHeaders) {
  testing::TempDir dir;
  const std::string ftyp = box("ftyp", "isom" + be(512, 4) + "isomiso2mp41");
  const std::string mdat = be(1, 4) + "mdat" + be(16 + 5, 8) + "media";
  const std::string wide_header = std::string("\x01\0\0\0", 4) + be(0, 8) + be(0, 8) + be(90000, 4) +
                                  be(std::uint64_t{90000} * 7200 + 45000, 8) + std::string(80, '\0');
  const std::string moov = box("moov", box("mvhd", wide_header) + box("trak", ""));
  EXPECT_EQ(container_duration(dir.write_file("wide.mp4", ftyp + mdat + moov)), 7200.5);
  // A header that states an unknown length (all ones) gives nothing.
  const std::string unknown =
      std::string(4, '\0') + be(0, 4) + be(0, 4) + be(600, 4) + be(0xFFFFFFFF, 4) + std::string(80, '\0');
  EXPECT_FALSE(container_duration(dir.write_file("unknown.mp4", ftyp + box("moov", box("mvhd", unknown)))));
}

}  // namespace
}  // namespace tarvoni::worker
