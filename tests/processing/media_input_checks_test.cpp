/*
 * Checks the two validators that decide whether a JSON text about an intro or background music may
 * be used. The messages show the order of their checks: length in bytes, then JSON and shape, then
 * whether the named file exists, and last whether it lies in the imported music folder. The last
 * check works on resolved paths, so the tests create real files, links and sibling folders under a
 * temporary home.
 */
#include "processing/media_input_checks.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/cache_cleanup.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing {
namespace {

namespace fs = std::filesystem;

class MediaInputChecks : public testing::TempHomeTest {
 protected:
  fs::path music_dir() { return *app::edit_music_dir(app); }
  // Also creates the folders above the file, so a nested name such as sub/bed.ogg works.
  fs::path import(const std::string& name) {
    fs::create_directories((music_dir() / name).parent_path());
    const fs::path file = music_dir() / name;
    std::ofstream(file) << "audio";
    return file;
  }
  // The intro carries its file one level down, under "voice"; background music has the path at the
  // top.
  static std::string voice(const fs::path& path) { return Json{{"voice", {{"path", path.string()}}}}.dump(); }
  static std::string music(const fs::path& path) { return Json{{"path", path.string()}, {"volume", 0.4}}.dump(); }

  testing::FakeAppHandle app;
};

TEST_F(MediaInputChecks, NullAndShapesWithoutAFile) {
  // An intro without a voice needs no file, so even an array or a number passes. The whitespace
  // around null is ordinary JSON whitespace.
  for (const char* text : {"null", "  null \n", "[1,2]", "7", "{}", R"({"voice":null})", R"({"title":"x"})"})
    EXPECT_TRUE(validate_intro_data(app, text).has_value()) << text;
  EXPECT_TRUE(validate_background_music_data(app, "\r\n null\t").has_value());

  // A null intro message marks a text that is refused as music and not checked as an intro here.
  const struct {
    const char* text;
    const char* intro;
    const char* music;
  } cases[] = {
      {"Null", "Data intro tidak valid.", "Data musik latar tidak valid."},
      {"{", "Data intro tidak valid.", "Data musik latar tidak valid."},
      {R"({"voice":"a.mp3"})", "Data suara intro tidak valid.", "Data musik latar tidak valid."},
      {R"({"voice":{}})", "Data suara intro tidak valid.", "Data musik latar tidak valid."},
      {"[]", nullptr, "Data musik latar tidak valid."},
      {R"({"path":5})", nullptr, "Data musik latar tidak valid."},
  };
  for (const auto& c : cases) {
    if (c.intro) {
      EXPECT_EQ(validate_intro_data(app, c.text).error(), c.intro) << c.text;
    }
    EXPECT_EQ(validate_background_music_data(app, c.text).error(), c.music) << c.text;
  }
}

TEST_F(MediaInputChecks, SizeLimitsCountBytes) {
  // A JSON text of exactly the limit in two-byte characters is measured and parsed.
  auto text_of = [](std::size_t bytes) {
    // The opening quote is one byte and one is kept free for the closing quote. For 6000 bytes,
    // 2999 two-byte letters fit exactly. For 6001 one byte is left over and filled with "a",
    // giving 3002 characters: a limit that counted characters would let it pass.
    std::string text = "\"";
    while (text.size() + 2 + 1 <= bytes) text += "\u00e9";
    while (text.size() + 1 < bytes) text += "a";
    return text + "\"";
  };
  EXPECT_TRUE(validate_intro_data(app, text_of(6000)).has_value());
  EXPECT_EQ(validate_intro_data(app, text_of(6001)).error(), "Data intro terlalu panjang.");
  // At the limit the complaint is about the shape, not the length: the text was parsed and found
  // to hold no path.
  EXPECT_EQ(validate_background_music_data(app, text_of(4000)).error(), "Data musik latar tidak valid.");
  EXPECT_EQ(validate_background_music_data(app, text_of(4001)).error(), "Data musik latar terlalu panjang.");
}

TEST_F(MediaInputChecks, FilesMustBeImported) {
  const fs::path elsewhere = home.dir().write_file("other/voice.mp3", "audio");
  const fs::path missing = home.dir().path() / "gone.mp3";
  // Nothing imported yet.
  EXPECT_EQ(validate_intro_data(app, voice(elsewhere)).error(), "Suara narasi belum diimpor.");
  EXPECT_EQ(validate_background_music_data(app, music(elsewhere)).error(), "Musik latar belum diimpor.");
  // A missing file is reported as missing even before anything has been imported, so existence is
  // checked before the folder.
  EXPECT_EQ(validate_intro_data(app, voice(missing)).error(),
            "File suara narasi tidak ditemukan. Impor ulang suaranya.");
  EXPECT_EQ(validate_background_music_data(app, music(missing)).error(),
            "File musik latar tidak ditemukan. Pilih ulang musiknya.");

  const fs::path imported = import("voice.mp3");
  const fs::path nested = import("sub/bed.ogg");
  EXPECT_TRUE(validate_intro_data(app, voice(imported)).has_value());
  EXPECT_TRUE(validate_background_music_data(app, music(nested)).has_value());
  EXPECT_EQ(validate_intro_data(app, voice(elsewhere)).error(), "Suara narasi harus diimpor lewat Edit Workspace.");
  EXPECT_EQ(validate_background_music_data(app, music(elsewhere)).error(),
            "Musik latar harus dipilih lewat Edit Workspace.");

  // A link inside the folder that leads elsewhere is resolved first; a sibling whose name only
  // begins like the folder is outside.
  fs::create_symlink(elsewhere, music_dir() / "link.mp3");
  // The link's own path lies inside the folder; its target does not, and the target decides.
  EXPECT_EQ(validate_background_music_data(app, music(music_dir() / "link.mp3")).error(),
            "Musik latar harus dipilih lewat Edit Workspace.");
  // Comparing the paths as plain text would accept this one, because its folder name starts with
  // "edit-music".
  const fs::path sibling = music_dir().parent_path() / "edit-music-old" / "a.mp3";
  // write_file takes a path relative to the temporary folder, hence the conversion.
  home.dir().write_file(fs::relative(sibling, home.dir().path()), "audio");
  EXPECT_EQ(validate_intro_data(app, voice(sibling)).error(), "Suara narasi harus diimpor lewat Edit Workspace.");
}

}  // namespace
}  // namespace tarvoni::processing
