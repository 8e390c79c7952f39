/*
 * Checks how a picked logo or music file is copied into the app's cache, and what is refused with
 * which message. The fixture writes a source under a temporary home and notes it as a dialog
 * answer; the importer then gets its path as a string and returns the stored path, for music
 * inside a JSON object, or an error text. The two stores differ: a logo replaces the earlier one,
 * while music copies pile up under names derived from their source. Noting must come before
 * importing, or the picked check refuses the file.
 */
#include "results/media_imports.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/local_file_grants.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::results {
namespace {

namespace fs = std::filesystem;

class MediaImportsTest : public testing::TempHomeTest {
 protected:
  fs::path cache() const { return home.data() / "com.obrelu.zedodavivir" / "cache"; }
  fs::path music() const { return cache() / "edit-music"; }
  fs::path write(const fs::path& file, std::string_view text) const {
    testing::write_text(file, text);
    return file;
  }
  // A sparse file of exactly `size` bytes.
  fs::path sized(const fs::path& file, std::uint64_t size) const {
    write(file, "");
    // Growing an empty file sets its length without writing the bytes, so the tests at the size
    // limits stay quick.
    fs::resize_file(file, size);
    return file;
  }
  // A file as the host's open dialog answered it: the only kind imported.
  fs::path picked(const fs::path& file) const {
    // The path is noted whether or not a file exists there. The refusal tables rely on this: a
    // noted but missing file gets past the picked check and reaches the later message.
    app::note_dialog_file(file);
    return file;
  }
  fs::path picked_file(const fs::path& file, std::string_view text) const { return picked(write(file, text)); }
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::FakeAppHandle app;
};

TEST_F(MediaImportsTest, LogoIsStoredUnderItsLoweredExtensionAndReplacesTheEarlierOne) {
  const fs::path jpeg = picked_file(home.root() / "My Logo.JPEG", "jpeg-bytes");
  // Blanks around the path are trimmed, but the space inside "My Logo.JPEG" belongs to the name
  // and must stay.
  auto stored = import_brand_logo("  " + jpeg.string() + "\t");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, (cache() / "brand-logo.jpeg").string());
  EXPECT_EQ(testing::read_text(*stored), "jpeg-bytes");

  const fs::path png = picked_file(home.root() / "logo.png", "png-bytes");
  ASSERT_TRUE(import_brand_logo(png.string()));
  // The extension is part of the stored name, so the PNG does not overwrite brand-logo.jpeg; the
  // earlier file has to be removed separately. Listing the whole folder shows that it was.
  EXPECT_EQ(names_in(cache()), std::vector<std::string>{"brand-logo.png"});

  // The stored logo itself, imported again, survives its own import.
  ASSERT_TRUE(import_brand_logo(picked(cache() / "brand-logo.png").string()));
  // Source and destination are the same path here. Emptying the target before reading, or clearing
  // earlier logos without sparing this one, would lose the bytes.
  EXPECT_EQ(testing::read_text(cache() / "brand-logo.png"), "png-bytes");
}

// The table also fixes the order of the checks: the first three sources were not picked, yet they
// get the format message, so the extension is judged before the picked check. ".png" counts as a
// name without an extension, because a leading dot starts a stem.
TEST_F(MediaImportsTest, LogoRefusals) {
  // A folder with an image extension passes the extension check, so the test reaches the one for a
  // regular file.
  const fs::path folder = picked(home.dir().make_dir("pictures.png"));
  const fs::path exact = picked(sized(home.root() / "exact.png", kMaxLogoBytes));
  const fs::path too_big = picked(sized(home.root() / "big.png", kMaxLogoBytes + 1));
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {(home.root() / "missing.gif").string(), "Logo harus berupa PNG, JPG, WEBP, atau BMP."},
      {(home.root() / ".png").string(), "Logo harus berupa PNG, JPG, WEBP, atau BMP."},
      {(home.root() / "noext").string(), "Logo harus berupa PNG, JPG, WEBP, atau BMP."},
      {picked(home.root() / "missing.png").string(), "Berkas logo tidak dapat dibaca."},
      {folder.string(), "Logo yang dipilih bukan berkas."},
      {too_big.string(), "Logo maksimal 8 MB."},
  };
  for (const auto& c : cases) {
    auto stored = import_brand_logo(c.source);
    ASSERT_FALSE(stored) << c.source;
    EXPECT_EQ(stored.error(), c.expected) << c.source;
  }
  // The limit is inclusive: exactly kMaxLogoBytes is accepted, one byte more was refused above.
  EXPECT_TRUE(import_brand_logo(exact.string()));
}

TEST_F(MediaImportsTest, AFailedLogoCopyKeepsTheEarlierLogo) {
  ASSERT_TRUE(import_brand_logo(picked_file(home.root() / "old.jpg", "old").string()));
  // The new logo cannot be put in place: a folder holds its name.
  fs::create_directories(cache() / "brand-logo.png" / "occupied");
  auto stored = import_brand_logo(picked_file(home.root() / "new.png", "new").string());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "Logo gagal disalin ke folder aplikasi.");
  // The earlier logo has another extension, so it survives only if it is removed after the new one
  // is in place, not before.
  EXPECT_EQ(testing::read_text(cache() / "brand-logo.jpg"), "old");
  for (const auto& name : names_in(cache())) EXPECT_FALSE(name.ends_with(".part")) << name;
}

// A page cannot name any file the user can read: only one the user picked in the host's own file
// dialog is copied (and so granted to the page), whatever else the path is. The same holds for
// the logo and for the editor's music.
TEST_F(MediaImportsTest, OnlyAFilePickedInTheDialogIsImported) {
  // Each row adapts one importer to the same shape, so both face the same list of sources. The
  // logo row must stay first: its store is the cache folder itself, which the music row creates
  // when its import succeeds.
  const struct {
    std::string extension;
    std::string refusal;
    fs::path store;
    std::function<Result<std::string>(const fs::path&)> import;
  } imports[] = {
      {".png", std::string(kLogoNotPicked), cache(),
       [](const fs::path& source) { return import_brand_logo(source.string()); }},
      {".mp3", std::string(kMusicNotPicked), music(),
       [this](const fs::path& source) -> Result<std::string> {
         // TRY passes a refusal on as the lambda's own error, which the loop compares with the
         // row's text.
         auto imported = TRY(import_edit_music(app, source.string()));
         return imported["path"].get<std::string>();
       }},
  };
  for (const auto& kind : imports) {
    const fs::path folder = home.root() / kind.extension.substr(1);
    // The private file carries an accepted extension, so its refusal can only come from the picked
    // check, not from the format check.
    const fs::path secret = write(home.root() / ".ssh" / ("id_rsa" + kind.extension), "private");
    const fs::path picked_one = picked_file(folder / ("picked" + kind.extension), "picked");
    const fs::path beside = write(folder / ("other" + kind.extension), "other");
    const fs::path link = folder / ("to-secret" + kind.extension);
    fs::create_symlink(secret, link);
    // The picked file's neighbour, a link to the private file, a relative spelling of the picked
    // path and a detour through ".." are all refused. The missing file gets the same text as the
    // existing ones, so the answer does not tell a page which files exist.
    for (const fs::path& source :
         {secret, beside, link, folder / ("missing" + kind.extension), fs::relative(picked_one, home.root()),
          folder / "x" / ".." / ("other" + kind.extension)}) {
      auto stored = kind.import(source);
      ASSERT_FALSE(stored) << source;
      EXPECT_EQ(stored.error(), kind.refusal) << source;
    }
    EXPECT_FALSE(fs::exists(kind.store)) << "nothing was copied for " << kind.extension;
    auto stored = kind.import(picked_one);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(testing::read_text(*stored), "picked");
  }
}

TEST_F(MediaImportsTest, MusicIsStoredOnceAndReused) {
  const fs::path song = picked_file(home.root() / "lagu.MP3", "music");
  auto first = import_edit_music(app, song.string());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["name"], "lagu");
  const fs::path stored = (*first)["path"].get<std::string>();
  EXPECT_EQ(stored.parent_path(), music());
  EXPECT_EQ(stored.extension(), ".mp3");
  EXPECT_EQ(stored.stem().string().size(), 16u);
  // Comparing the dumped text also fixes the key order and shows that the object holds nothing
  // else.
  EXPECT_EQ(first->dump(), R"({"name":"lagu","path":")" + stored.string() + R"("})");

  // The same file again: the stored copy is reused, not copied.
  testing::write_text(stored, "marker");
  auto second = import_edit_music(app, song.string());
  EXPECT_EQ((*second)["path"], stored.string());
  EXPECT_EQ(testing::read_text(stored), "marker");

  // Saved again: a new name.
  fs::last_write_time(song, fs::last_write_time(song) + std::chrono::seconds(5));
  auto third = import_edit_music(app, song.string());
  EXPECT_NE((*third)["path"], stored.string());
  // The copy made before the change stays beside the new one.
  EXPECT_EQ(names_in(music()).size(), 2u);
}

TEST_F(MediaImportsTest, APartialMusicCopyIsNeverReused) {
  const fs::path song = picked_file(home.root() / "song.ogg", "full song");
  // What an interrupted copy leaves: a temporary name, never the stored one.
  fs::create_directories(music());
  write(music() / ".partial.ogg.part", "ful");
  auto imported = import_edit_music(app, song.string());
  ASSERT_TRUE(imported);
  EXPECT_EQ(testing::read_text((*imported)["path"].get<std::string>()), "full song");
  // The planted leftover is tolerated; any other dotted name would be a temporary file that this
  // import failed to clear away.
  for (const auto& name : names_in(music())) EXPECT_TRUE(name == ".partial.ogg.part" || !name.starts_with(".")) << name;
}

TEST_F(MediaImportsTest, MusicRefusals) {
  const fs::path too_big = picked(sized(home.root() / "big.flac", kMaxMusicBytes + 1));
  const struct {
    fs::path source;
    std::string expected;
  } cases[] = {
      {picked(home.root() / "missing.mp3"), "File musik tidak ditemukan."},
      {picked_file(home.root() / ".mp3", "x"),
       "Format musik tidak didukung. Gunakan MP3, WAV, M4A, AAC, OGG, FLAC, atau OPUS."},
      {picked_file(home.root() / "voice.aiff", "x"),
       "Format musik tidak didukung. Gunakan MP3, WAV, M4A, AAC, OGG, FLAC, atau OPUS."},
      {too_big, "File musik terlalu besar (maksimal 200 MB)."},
  };
  for (const auto& c : cases) {
    auto imported = import_edit_music(app, c.source.string());
    ASSERT_FALSE(imported) << c.source;
    EXPECT_EQ(imported.error(), c.expected) << c.source;
  }
  // Every refusal comes before the music folder is made, so a refused import leaves no trace on
  // disk.
  EXPECT_FALSE(fs::exists(music()));
}

TEST(EditMusicFileName, EachInputChangesTheName) {
  const auto base = edit_music_file_name("/a/song.mp3", 10, 20, "mp3");
  // 16 characters of stem, the dot and "mp3" make 20. Equal inputs must give an equal name, since
  // reuse of a stored copy depends on finding it again.
  EXPECT_EQ(base.size(), 20u);
  EXPECT_EQ(base, edit_music_file_name("/a/song.mp3", 10, 20, "mp3"));
  EXPECT_NE(base, edit_music_file_name("/a/song2.mp3", 10, 20, "mp3"));
  EXPECT_NE(base, edit_music_file_name("/a/song.mp3", 11, 20, "mp3"));
  EXPECT_NE(base, edit_music_file_name("/a/song.mp3", 10, 21, "mp3"));
}

}  // namespace
}  // namespace tarvoni::results
