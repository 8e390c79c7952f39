// The layout-map check of a re-render and the checks of a clip merge.
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "results/layout_map_check.hpp"
#include "results/merge_checks.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::results {
namespace {

namespace fs = std::filesystem;

// A valid map of exactly `size` bytes, padded inside a member.
std::string map_of_size(std::size_t size) {
  // The text without padding is 25 bytes long, so `size` must be at least 25: the unsigned
  // subtraction below would wrap for less. Inserting 2 before the end lands between the quotes of
  // "pad"; a size of 30 adds five x.
  std::string text = R"({"mode":"stack","pad":""})";
  text.insert(text.size() - 2, size - text.size(), 'x');
  return text;
}

TEST(LayoutMapCheck, Table) {
  const std::string donations_256 = R"({"mode":"stack","donations":[)" + [] {
    std::string list;
    for (int i = 0; i < 256; ++i) list += i ? ",{}" : "{}";
    return list;
  }() + "]}";
  // The text before the first entry, up to and including "[", is 29 characters long. Cutting it
  // off and putting a head with one more {} in front turns 256 entries into 257.
  const std::string donations_257 = R"({"mode":"stack","donations":[{},)" + donations_256.substr(29);

  // Pairs of rows sit on both sides of each limit. Blank text one byte too long is refused for its
  // size and not as bad JSON, so the size comes first. Donations may be absent, but when present
  // they must be a list; what "streamer" holds is not judged.
  const struct {
    std::string text;
    std::string expected;  // empty: passes
  } cases[] = {
      {map_of_size(kMaxLayoutMapBytes), ""},
      {map_of_size(kMaxLayoutMapBytes + 1), "Peta Stream terlalu besar."},
      {std::string(kMaxLayoutMapBytes + 1, ' '), "Peta Stream terlalu besar."},
      {"", "Data Peta Stream tidak valid."},
      {"{", "Data Peta Stream tidak valid."},
      {R"({"mode":"stack"} x)", "Data Peta Stream tidak valid."},
      {" \n{\"mode\":\"stack\"}\n ", ""},
      {"[]", "Mode Peta Stream tidak valid."},
      {"\"stack\"", "Mode Peta Stream tidak valid."},
      {"{}", "Mode Peta Stream tidak valid."},
      {R"({"mode":"Stack"})", "Mode Peta Stream tidak valid."},
      {R"({"mode":1})", "Mode Peta Stream tidak valid."},
      {R"({"mode":"disabled"})", ""},
      {R"({"mode":"gameplay_only","donations":[]})", ""},
      {R"({"mode":"camera_full","streamer":[1,"x",null]})", ""},
      {R"({"mode":"stack","donations":null})", "Event donasi tidak valid."},
      {R"({"mode":"stack","donations":{}})", "Event donasi tidak valid."},
      {donations_256, ""},
      {donations_257, "Event donasi tidak valid."},
  };
  for (const auto& c : cases) {
    auto checked = validate_layout_map_text(c.text);
    if (c.expected.empty()) {
      // Cut to 60 characters, since some of the texts are as large as the size limit.
      EXPECT_TRUE(checked) << c.text.substr(0, 60) << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.text.substr(0, 60);
      EXPECT_EQ(checked.error(), c.expected) << c.text.substr(0, 60);
    }
  }
}

// Gives each test a render folder R with one clip in R/job. The folder is stored canonical, the
// clip as it was written, so expected clip paths go through fs::canonical first.
class MergeChecksTest : public testing::TempHomeTest {
 protected:
  void SetUp() override {
    render_ = fs::canonical(home.dir().make_dir("R"));
    clip_ = home.dir().write_file("R/job/clip.mp4", "v");
  }
  fs::path render_;
  fs::path clip_;
};

TEST_F(MergeChecksTest, NormalisedItemFillsDefaults) {
  // Members that are not settings, id and title, are left out. Numbers given as text are not
  // converted: end "12" becomes null and crop_zoom "2" falls back to 1.0.
  auto item = normalize_merge_item(
      render_,
      {{"path", clip_.string()}, {"id", "x"}, {"title", "t"}, {"end", "12"}, {"crop_zoom", "2"}, {"transition", ""}});
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, (Json{{"path", fs::canonical(clip_).string()},
                         {"start", 0.0},
                         {"end", nullptr},
                         {"layout", "fit"},
                         {"transition", ""},
                         {"crop_zoom", 1.0},
                         {"crop_pan_x", 0.0},
                         {"crop_pan_y", 0.0},
                         {"audio_gain_db", 0.0}}));

  // The zoom, pan and gain values sit exactly on their limits (3, -1, 1 and -24), which are
  // allowed, and whole numbers are taken as well as fractions.
  item = normalize_merge_item(render_, {{"path", clip_.string()},
                                        {"start", 1},
                                        {"end", 2.5},
                                        {"layout", "fill"},
                                        {"transition", "fade"},
                                        {"crop_zoom", 3},
                                        {"crop_pan_x", -1},
                                        {"crop_pan_y", 1},
                                        {"audio_gain_db", -24}});
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ((*item)["end"], 2.5);
  EXPECT_EQ((*item)["layout"], "fill");
  EXPECT_EQ((*item)["crop_zoom"], 3.0);
  EXPECT_EQ((*item)["audio_gain_db"], -24.0);
}

TEST_F(MergeChecksTest, ItemRefusals) {
  const std::string path = clip_.string();
  const std::string trim = "Trim klip merge tidak valid.";
  const std::string layout = "Pengaturan layout/transisi klip merge tidak valid.";
  const std::string bounds = "Pengaturan crop/audio klip merge melewati batas aman.";
  // JSON text cannot express infinity, but a value built in code can hold it. It is greater than
  // any start, so comparing it with the start alone would let it pass.
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows have two faults, which fixes the order of the checks: a missing file with a start of
  // -1 is refused for its trim, and one with an unknown layout for the layout, so the settings are
  // judged before the file is looked up. An end equal to the start is refused too, as the clip
  // would have no length.
  const struct {
    Json item;
    std::string expected;
  } cases[] = {
      {Json::array(), "Path klip merge tidak valid."},
      {Json{{"start", 0}}, "Path klip merge tidak valid."},
      {Json{{"path", 7}}, "Path klip merge tidak valid."},
      {Json{{"path", path}, {"start", -1}}, trim},
      {Json{{"path", (render_ / "missing.mp4").string()}, {"start", -1}}, trim},
      {Json{{"path", path}, {"start", 2}, {"end", 2}}, trim},
      {Json{{"path", path}, {"start", 2}, {"end", 1}}, trim},
      {Json{{"path", path}, {"end", inf}}, trim},
      {Json{{"path", path}, {"layout", "Fill"}}, layout},
      {Json{{"path", path}, {"transition", "dissolve"}}, layout},
      {Json{{"path", "/does/not/exist.mp4"}, {"layout", "zoom"}}, layout},
      {Json{{"path", path}, {"crop_zoom", 3.01}}, bounds},
      {Json{{"path", path}, {"crop_zoom", 0.5}}, bounds},
      {Json{{"path", path}, {"crop_pan_x", 1.5}}, bounds},
      {Json{{"path", path}, {"crop_pan_y", -1.01}}, bounds},
      {Json{{"path", path}, {"audio_gain_db", -24.5}}, bounds},
      {Json{{"path", path}, {"audio_gain_db", 12.5}}, bounds},
      {Json{{"path", ""}}, "Klip tidak ditemukan."},
  };
  for (const auto& c : cases) {
    auto item = normalize_merge_item(render_, c.item);
    ASSERT_FALSE(item) << c.item.dump();
    EXPECT_EQ(item.error(), c.expected) << c.item.dump();
  }
  // Negative zero is not less than zero, so it passes as a start. A gain of 12 is the upper limit,
  // where 12.5 was refused above.
  EXPECT_TRUE(normalize_merge_item(render_, {{"path", path}, {"start", -0.0}, {"audio_gain_db", 12}}));
}

TEST_F(MergeChecksTest, ClipMustBeAnMp4InsideTheRenderFolder) {
  const fs::path upper = home.dir().write_file("R/job/UPPER.MP4", "v");
  const fs::path mov = home.dir().write_file("R/job/clip.mov", "v");
  // std::filesystem reads a leading dot as part of the name, so ".mp4" has no extension and is not
  // taken for an MP4.
  const fs::path dot = home.dir().write_file("R/job/.mp4", "v");
  // Lies inside the render folder and has the right ending, but is no regular file; it gets the
  // same refusal as a clip outside.
  const fs::path folder = home.dir().make_dir("R/job/folder.mp4");
  // R2 begins with the render folder's name, so a plain text prefix test would take this clip as
  // inside R.
  const fs::path sibling = home.dir().write_file("R2/clip.mp4", "v");
  const fs::path outside = home.dir().write_file("outside.mp4", "v");
  // The link sits in the render folder but its target does not, and the target decides.
  fs::create_symlink(outside, render_ / "link.mp4");
  const std::string inside_only = "Klip harus berada di folder render aktif.";
  const std::string mp4_only = "Merge hanya menerima file MP4.";
  const struct {
    fs::path clip;
    std::string expected;
  } cases[] = {
      {clip_, ""},
      {upper, ""},
      {render_ / "job" / ".." / "job" / "clip.mp4", ""},
      {mov, mp4_only},
      {dot, mp4_only},
      {folder, inside_only},
      {sibling, inside_only},
      {render_ / "link.mp4", inside_only},
      {render_ / "missing.mp4", "Klip tidak ditemukan."},
  };
  for (const auto& c : cases) {
    auto checked = validate_merge_clip(render_, c.clip.string());
    if (c.expected.empty()) {
      ASSERT_TRUE(checked) << c.clip << ": " << checked.error();
      // The caller gets the canonical path back, so the row with ".." returns the same path as the
      // plain one.
      EXPECT_EQ(*checked, fs::canonical(c.clip));
    } else {
      ASSERT_FALSE(checked) << c.clip;
      EXPECT_EQ(checked.error(), c.expected) << c.clip;
    }
  }
}

TEST(SanitizeFileNameChars, Table) {
  // Characters are judged, not bytes: the accepted Japanese text holds the bytes 97 and 9C, which
  // as code points would be control characters. C2 85 and C2 9F encode U+0085 and U+009F, both
  // controls, while C2 A0 is U+00A0, the first one past that range. One literal is split before
  // its "b" because a hex escape would otherwise take the "b" as a further digit.
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"", false},
      {"Klip Final", false},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", false},
      {"a:b", true},
      {"a\tb", true},
      {"a\xC2\x85"
       "b",
       true},
      {"a\x7F", true},
      {"a\xC2\x9F", true},
      {"a\xC2\xA0", false},
      {"a/b", true},
      {"a\\b", true},
      {"<>", true},
      {"\"q\"", true},
      {"a|b", true},
      {"why?", true},
      {"a*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name_chars(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvoni::results
