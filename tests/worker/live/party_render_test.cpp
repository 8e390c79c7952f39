// The Party Clip render from live buffers cut into ten-second segments, as the stream reader cuts
// them: a stream whose buffer ends at a segment's start (its newest seconds not recorded yet when
// the render reads it) holds its last picture there, not a black tile.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker/live/party_render.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

// A stream of one colour for `seconds`, 10 pictures a second, as ten-second MPEG-TS segments.
std::shared_ptr<StreamBuffer> coloured_buffer(const fs::path& folder, const std::string& colour, double seconds) {
  fs::create_directories(folder);
  platform::ProcessOptions options;
  options.argv = {"ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "color=c=" + colour + ":s=320x180:r=10:d=" + std::to_string(seconds),
                  "-f",
                  "lavfi",
                  "-i",
                  "aevalsrc='0.01*sin(2*PI*440*t)':s=22050:d=" + std::to_string(seconds),
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-g",
                  "20",
                  "-c:a",
                  "aac",
                  "-f",
                  "segment",
                  "-segment_time",
                  "10",
                  "-reset_timestamps",
                  "1",
                  "-segment_list",
                  (folder / "list.csv").string(),
                  "-segment_list_type",
                  "csv",
                  (folder / "seg_%03d.ts").string()};
  auto run = platform::run_to_end(options);
  EXPECT_TRUE(run && run->status.success()) << (run ? run->stderr_bytes : run.error().message());
  auto buffer = std::make_shared<StreamBuffer>();
  std::ifstream list(folder / "list.csv");
  std::string line;
  while (std::getline(list, line)) {
    std::stringstream fields(line);
    std::string name, start, stop;
    std::getline(fields, name, ',');
    std::getline(fields, start, ',');
    std::getline(fields, stop, ',');
    buffer->push({folder / name, std::stod(start), std::stod(stop)});
  }
  return buffer;
}

// The average colour (r, g, b) of a small square of the clip's picture at `seconds`.
std::array<int, 3> colour_at(const fs::path& clip, double seconds, double x, double y) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-hide_banner", "-v", "error", "-ss", std::to_string(seconds), "-i", clip.string(),
                  "-frames:v", "1", "-vf",
                  "crop=16:16:" + std::to_string(x) + "*iw-8:" + std::to_string(y) + "*ih-8,scale=1:1:flags=area",
                  "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"};
  auto run = platform::run_to_end(options);
  if (!run || run->stdout_bytes.size() != 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(run->stdout_bytes[0]), static_cast<unsigned char>(run->stdout_bytes[1]),
          static_cast<unsigned char>(run->stdout_bytes[2])};
}

bool reddish(const std::array<int, 3>& c) { return c[0] > 180 && c[1] < 80 && c[2] < 80; }
bool bluish(const std::array<int, 3>& c) { return c[2] > 180 && c[0] < 80 && c[1] < 80; }

TEST(PartyRender, AStreamWhoseBufferEndsAtASegmentsStartHoldsItsLastPicture) {
  testing::TempDir temp;
  // Red holds 20 s (its last segment ends a frame or two later), its segment after 20 s not recorded yet; blue holds the whole half minute.
  PartyRenderRequest request;
  request.candidate_id = "p1-1";
  request.title = "Duo";
  request.duration = 30;
  request.source_ids = {"red", "blue"};
  request.sources["red"] = {coloured_buffer(temp.path() / "red", "red", 20), 0, true};
  request.sources["blue"] = {coloured_buffer(temp.path() / "blue", "blue", 31), 0, true};
  ASSERT_GT(request.sources["red"].buffer->span().second, 20);
  ASSERT_LT(request.sources["red"].buffer->span().second, 20.2);
  request.timeline = Json::array({Json{{"start", 0.0},
                                       {"end", 20.0},
                                       {"layout", "gameplay_only"},
                                       {"source", "red"},
                                       {"sources", {"red"}},
                                       {"game_source", "red"}},
                                  Json{{"start", 20.0},
                                       {"end", 30.0},
                                       {"layout", "reaction_grid"},
                                       {"source", "blue"},
                                       {"sources", {"red", "blue"}},
                                       {"audio", {{"primary", "blue"}}}}});
  request.work_dir = temp.path() / "work";
  request.output_dir = temp.path() / "out";
  fs::create_directories(request.work_dir);
  fs::create_directories(request.output_dir);
  ToolRunner runner;
  auto outcome = render_party_clip(request, runner, [](double, const std::string&, const std::string&,
                                                       const std::string&) {});
  ASSERT_TRUE(outcome) << outcome.error();
  for (const double seconds : {21.0, 25.0, 29.0}) {
    SCOPED_TRACE(seconds);
    const auto top = colour_at(outcome->path, seconds, 0.5, 0.25);
    EXPECT_TRUE(reddish(top)) << "rgb " << top[0] << " " << top[1] << " " << top[2];
    EXPECT_TRUE(bluish(colour_at(outcome->path, seconds, 0.5, 0.75)));
  }
  EXPECT_TRUE(reddish(colour_at(outcome->path, 10, 0.5, 0.5)));
}

}  // namespace
}  // namespace tarvoni::worker
