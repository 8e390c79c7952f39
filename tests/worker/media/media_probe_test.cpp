/*
 * Checks how ffprobe's JSON becomes a media description, and which inputs are refused with which
 * message. The JSON is written out in the tests, so neither ffprobe nor a video is needed. The
 * quality label is checked separately, from width and height alone.
 */
#include <gtest/gtest.h>

#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {
namespace {

TEST(MediaProbe, ReadsFfprobesDescription) {
  // The cover art comes first on purpose: taking the first video stream would give mjpeg at 600 by
  // 600. The frame rate is a fraction, 30000 / 1001 = 29.97, and the duration and sample rate are
  // numbers held in strings.
  auto info = media_info_from_ffprobe_json(R"({
    "streams": [
      {"codec_type": "video", "codec_name": "mjpeg", "width": 600, "height": 600, "disposition": {"attached_pic": 1}},
      {"codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080, "avg_frame_rate": "30000/1001",
       "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}]},
      {"codec_type": "audio", "codec_name": "aac", "sample_rate": "44100"}
    ],
    "format": {"duration": "125.500000"}
  })");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->video_codec, "h264") << "cover art is no video stream";
  EXPECT_EQ(info->width, 1080) << "a rotated stream shows with its sides swapped";
  EXPECT_EQ(info->height, 1920);
  EXPECT_NEAR(info->frame_rate, 29.97, 0.01);
  EXPECT_DOUBLE_EQ(info->duration, 125.5);
  EXPECT_TRUE(info->has_audio);
  EXPECT_EQ(info->audio_codec, "aac");
  EXPECT_EQ(info->audio_sample_rate, 44100);

  // The format has no duration here, so the stream's own is used. A turn of 180 degrees, given by
  // the rotate tag, leaves width and height as they are.
  auto stream_duration = media_info_from_ffprobe_json(
      R"({"streams":[{"codec_type":"video","width":320,"height":240,"duration":"4.0","tags":{"rotate":"180"}}],"format":{}})");
  ASSERT_TRUE(stream_duration) << stream_duration.error();
  EXPECT_EQ(stream_duration->width, 320);
  EXPECT_DOUBLE_EQ(stream_duration->duration, 4.0);
  EXPECT_FALSE(stream_duration->has_audio);
  EXPECT_EQ(stream_duration->audio_sample_rate, 0);
}

TEST(MediaProbe, RefusesWhatIsNoVideo) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The last three are valid JSON, each lacking something needed: a video stream, a picture size,
  // a readable duration. The messages are compared word for word, so a change of wording has to be
  // made here too.
  const Case cases[] = {
      {"not json", "Format file tidak valid: ffprobe tidak dapat membacanya."},
      {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"3"}})",
       "Format file tidak valid: tidak ada stream video."},
      {R"({"streams":[{"codec_type":"video","width":0,"height":0}],"format":{"duration":"3"}})",
       "Format video tidak valid: ukuran gambar tidak diketahui."},
      {R"({"streams":[{"codec_type":"video","width":320,"height":240}],"format":{"duration":"N/A"}})",
       "Format video tidak valid: durasi tidak dapat dibaca."},
  };
  for (const auto& c : cases) {
    auto info = media_info_from_ffprobe_json(c.json);
    ASSERT_FALSE(info) << c.json;
    EXPECT_EQ(info.error(), c.message);
  }
}

// The upright 1080 by 1920 gets the label of its width, so turning a video does not change its
// label.
TEST(MediaProbe, QualityLabelsFollowTheShortSide) {
  EXPECT_EQ(quality_label(3840, 2160), "4k");
  EXPECT_EQ(quality_label(2560, 1440), "2k");
  EXPECT_EQ(quality_label(1080, 1920), "1080p");
  EXPECT_EQ(quality_label(1280, 720), "720p");
  EXPECT_EQ(quality_label(320, 240), "240p");
}

}  // namespace
}  // namespace tarvoni::worker
