// The Party Clip render from live buffers cut into ten-second segments, as the stream reader cuts
// them: a stream whose buffer ends at a segment's start (its newest seconds not recorded yet when
// the render reads it) holds its last picture there, not a black tile.
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/picture_colour.hpp"
#include "support/temp_home.hpp"
#include "worker/live/party_render.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using testing::bluish;
using testing::colour_at;
using testing::reddish;
using testing::rgb_text;

// A stream of one colour for `seconds`, 10 pictures a second, as ten-second MPEG-TS segments.
std::shared_ptr<StreamBuffer> coloured_buffer(const fs::path& folder, const std::string& colour, double seconds) {
  fs::create_directories(folder);
  platform::ProcessOptions options;
  options.argv = {"ffmpeg",   "-hide_banner",
                  "-nostdin", "-v",
                  "error",    "-y",
                  "-f",       "lavfi",
                  "-i",       "color=c=" + colour + ":s=320x180:r=10:d=" + std::to_string(seconds),
                  "-f",       "lavfi",
                  "-i",       "aevalsrc='0.01*sin(2*PI*440*t)':s=22050:d=" + std::to_string(seconds),
                  "-c:v",     "libx264",
                  "-preset",  "ultrafast",
                  "-g",       "20",
                  "-c:a",     "aac"};
  const auto output = segment_output(folder / "list.csv", folder);
  options.argv.insert(options.argv.end(), output.begin(), output.end());
  auto run = platform::run_to_end(options);
  EXPECT_TRUE(run && run->status.success()) << (run ? run->stderr_bytes : run.error().message());
  auto buffer = std::make_shared<StreamBuffer>();
  std::size_t read = 0;
  for (auto& segment : read_segment_list(folder / "list.csv", folder, read)) buffer->push(std::move(segment));
  return buffer;
}

TEST(PartyRender, AStreamWhoseBufferEndsAtASegmentsStartHoldsItsLastPicture) {
  testing::TempDir temp;
  // Red holds 20 s (its last segment ends a frame or two later), its segment after 20 s not
  // recorded yet; blue holds the whole half minute.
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
  auto outcome =
      render_party_clip(request, runner, [](double, const std::string&, const std::string&, const std::string&) {});
  ASSERT_TRUE(outcome) << outcome.error();
  for (const double seconds : {21.0, 25.0, 29.0}) {
    SCOPED_TRACE(seconds);
    const auto top = colour_at(outcome->path, seconds, 0.5, 0.25);
    const auto bottom = colour_at(outcome->path, seconds, 0.5, 0.75);
    EXPECT_TRUE(reddish(top)) << rgb_text(top);
    EXPECT_TRUE(bluish(bottom)) << rgb_text(bottom);
  }
  const auto alone = colour_at(outcome->path, 10, 0.5, 0.5);
  EXPECT_TRUE(reddish(alone)) << rgb_text(alone);
}

}  // namespace
}  // namespace tarvoni::worker
