// Subtitle cues: which cues a clip shows, in clip time, and the ASS document libass draws.
#include <gtest/gtest.h>

#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {
namespace {

TEST(Subtitles, UsableCuesAreKeptInTimeOrderAndPlacedInTheClip) {
  const auto cues = parse_cues(Json::parse(R"([
    {"id":"b","start":12,"end":14,"text":"second","translation":"kedua"},
    {"id":"a","start":9.5,"end":11,"text":"first","color":"#FF0000"},
    {"id":"blank","start":1,"end":2,"text":"   "},
    {"id":"backwards","start":5,"end":4,"text":"x"},
    {"start":"3","end":4,"text":"x"},
    "not a cue",
    {"start":20,"end":21,"text":"numbered"}
  ])"));
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].id, "a");
  EXPECT_EQ(cues[0].style["color"], "#FF0000");
  EXPECT_EQ(cues[1].id, "b");
  EXPECT_EQ(cues[2].id, "7") << "a cue without id is named by its place in the list";

  // A clip from 10 s to 13 s: the first cue is cut at the clip's start, the second at its end.
  const auto placed = cues_for_clip(cues, 10, 13);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_DOUBLE_EQ(placed[0].start, 0);
  EXPECT_DOUBLE_EQ(placed[0].end, 1);
  EXPECT_DOUBLE_EQ(placed[1].start, 2);
  EXPECT_DOUBLE_EQ(placed[1].end, 3);
  EXPECT_TRUE(cues_for_clip(cues, 30, 40).empty());

  EXPECT_EQ(shown_text(cues[1], "source"), "second");
  EXPECT_EQ(shown_text(cues[1], "translation"), "kedua");
  EXPECT_EQ(shown_text(cues[1], "bilingual"), "second\nkedua");
  EXPECT_EQ(shown_text(cues[0], "translation"), "first") << "no translation: the source text";
}

TEST(Subtitles, TheAssDocumentCarriesTheStyleTimesAndSafeText) {
  CaptionStyle style = caption_style(Json::parse(
      R"({"subtitle_font":"DejaVu Sans","subtitle_color":"#12AB34","subtitle_position":"top"})"));
  std::vector<Cue> cues(2);
  cues[0] = {"1", 0.5, 2.25, "Halo {semua}\nbaris dua", std::nullopt, Json::object()};
  cues[1] = {"2", 3661.994, 3662.5, "akhir", std::nullopt, Json{{"position_y", 0.5}, {"size", 99}}};
  const std::string doc = ass_document(cues, style, 540, 960);
  EXPECT_NE(doc.find("PlayResX: 540\nPlayResY: 960"), std::string::npos);
  // 66 pt at 1080 px wide is 33 at 540; green as &H00BBGGRR; top alignment (8).
  EXPECT_NE(doc.find("Style: Caption,DejaVu Sans,33,&H0034AB12,"), std::string::npos) << doc;
  EXPECT_NE(doc.find(",8,43,43,77,1\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("Dialogue: 0,0:00:00.50,0:00:02.25,Caption,,0,0,0,,Halo (semua)\\Nbaris dua\n"), std::string::npos)
      << doc;
  EXPECT_NE(doc.find("Dialogue: 0,1:01:01.99,1:01:02.50,Caption,,0,0,0,,{\\fs50\\an5\\pos(270,480)}akhir\n"),
            std::string::npos)
      << doc;
  EXPECT_EQ(ass_time(59.999), "0:01:00.00");
}

TEST(Subtitles, TheBurnInFilterEscapesThePathForTheFilterGraph) {
  EXPECT_EQ(burn_in_filter("/tmp/a b/c.ass", ""), "subtitles=filename=/tmp/a b/c.ass");
  EXPECT_EQ(burn_in_filter("/tmp/it's:[x],y.ass", "/f"),
            "subtitles=filename=/tmp/it\\\\\\'s\\\\:\\[x\\]\\,y.ass:fontsdir=/f");
}

}  // namespace
}  // namespace tarvoni::worker
