/*
 * These tests pass JSON text to parse_highlight_selection and check its three outcomes: an error
 * with a message for the user, success without a selection, and success with a list of segments.
 * The result is therefore nested, an optional inside an expected value, and the tests check the
 * outer layer before they look into the inner one.
 */
#include <gtest/gtest.h>

#include <string>

#include "contract/highlight_selection.hpp"

namespace tarvoni::contract {
namespace {

TEST(HighlightSelection, NoSelectionMeansTheMomentsAreChosenAfresh) {
  // Blank text and a JSON null both mean that nothing was selected, with or without surrounding
  // white space.
  for (const char* text : {"", "  ", "null", " null\n"}) {
    const auto read = parse_highlight_selection(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_FALSE(read->has_value()) << text;
  }
}

TEST(HighlightSelection, SegmentsKeepTheirOrderBoundsAndSources) {
  // The later recording name comes first, so a parser that sorted the clips would fail. The end 33
  // is a whole number and start 30.5 is not; both are accepted as times.
  const auto read = parse_highlight_selection(
      R"({"clips":[{"match_id":"b.mp4","source":"/v/b.mp4","start":30.5,"end":33},{"source":"/v/a.mp4","start":0,"end":2.25}]})");
  ASSERT_TRUE(read && read->has_value());
  const auto& segments = **read;
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].source, "/v/b.mp4");
  EXPECT_EQ(segments[0].match_id, "b.mp4");
  EXPECT_EQ(segments[0].start, 30.5);
  EXPECT_EQ(segments[1].source, "/v/a.mp4");
  EXPECT_FALSE(segments[1].match_id);  // the page leaves it out when the mapping had no source id
  EXPECT_EQ(segments[1].end, 2.25);
}

TEST(HighlightSelection, ASelectionThatIsNoRangeOfARecordingIsRefusedWithTheSegmentNamed) {
  // Segments are numbered from 1 in the messages: the second clip lacks its source and is reported
  // as segment 2. A range needs numbers, a start of at least 0 and an end after the start, so 3 to
  // 3 is refused as empty.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{not json", "Pilihan segmen Highlight tidak valid."},
      {R"({"segments":[]})", "Pilihan segmen Highlight tidak valid."},
      {R"({"clips":[]})", "Pilihan segmen Highlight kosong: tidak ada segmen untuk dirender."},
      {R"({"clips":[{"source":"/v/a.mp4","start":0,"end":2},{"start":0,"end":2}]})",
       "Segmen Highlight 2 tidak valid: rekamannya tidak disebut."},
      {R"({"clips":["/v/a.mp4"]})", "Segmen Highlight 1 tidak valid: rekamannya tidak disebut."},
      {R"({"clips":[{"source":"/v/a.mp4","start":"0","end":2}]})",
       "Segmen Highlight 1 tidak valid: awal dan akhirnya bukan rentang waktu."},
      {R"({"clips":[{"source":"/v/a.mp4","start":-1,"end":2}]})",
       "Segmen Highlight 1 tidak valid: awal dan akhirnya bukan rentang waktu."},
      {R"({"clips":[{"source":"/v/a.mp4","start":3,"end":3}]})",
       "Segmen Highlight 1 tidak valid: awal dan akhirnya bukan rentang waktu."},
  };
  for (const auto& c : cases) {
    const auto read = parse_highlight_selection(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace tarvoni::contract
