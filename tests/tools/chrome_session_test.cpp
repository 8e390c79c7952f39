// The dedicated Chrome session: finding Chrome, the session status, starting Chrome on the
// dedicated profile with the installed extension, and installing the extension.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

#include "results/desktop_locations.hpp"
#include "tools/chrome_session.hpp"
#include "tools_fixture.hpp"

namespace tarvoni::tools::test {
namespace {

// The order counts: ship_extension takes a number of names from the front, and the installation
// test expects copying to stop at the first missing one.
constexpr std::array<const char*, 9> kExtensionFiles = {"manifest.json", "lib.js",      "content.js",
                                                        "content.css",   "README.md",   "icon-16.png",
                                                        "icon-32.png",   "icon-48.png", "icon-128.png"};

// Stands in for the desktop. The path is recorded before the preset error is returned, so opened
// also lists attempts that failed. reveal always fails, so code that calls it shows up as a
// failure.
class RecordingOpener : public platform::DesktopOpener {
 public:
  Status open(std::string_view path) override {
    opened.emplace_back(path);
    if (!error.empty()) return fail(error);
    return {};
  }
  Status open_path(const fs::path& path) override { return open(path.string()); }
  Status reveal(const fs::path&) override { return fail("not used"); }
  std::vector<std::string> opened;
  std::string error;
};

class ChromeSessionTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    only_fake_programs();
    // TempHome clears only PROGRAMFILES of these two; with both gone, a Chrome installed on the
    // machine cannot be found through them. Going through home.environment() restores them
    // afterwards.
    for (const char* name : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) home.environment().unset(name);
  }
  fs::path extension_source() { return app.resources / "browser-extension" / "chrome"; }
  void ship_extension(std::size_t files = kExtensionFiles.size()) {
    // files must not exceed the nine names. write_file wants a path relative to the temporary
    // folder, hence the conversion; the content names the file, so a test can tell which one was
    // copied.
    for (std::size_t i = 0; i < files; ++i)
      home.dir().write_file(fs::relative(extension_source(), home.dir().path()) / kExtensionFiles[i],
                            std::string("content of ") + kExtensionFiles[i]);
  }
  fs::path installed_extension() { return data_dir() / "browser-extension" / "chrome"; }
  fs::path profile() { return data_dir() / "youtube-browser" / "chrome"; }
  // A fake Chrome at <base>/Google/<channel>/Application/chrome.
  fs::path install_chrome(const fs::path& base, const std::string& channel) {
    const fs::path file = base / "Google" / channel / "Application" / "chrome";
    testing::write_fake_program(file, {}, programs.folder() / "chrome.calls");
    return file;
  }
  std::string status_json() {
    // A failed status gives its error message, so a failed comparison shows the reason.
    auto status = get_youtube_session_status();
    return status ? to_compact_json(status->to_json()) : status.error().message();
  }
};

// Each step adds a candidate that ranks above those already there, so every new answer proves one
// more place in the order: chromium and then google-chrome on PATH, Chrome under LOCALAPPDATA,
// Chrome under PROGRAMFILES(X86), Chrome Beta and last Chrome under PROGRAMFILES. The base folder
// outranks the channel, and nothing is removed until the end.
TEST_F(ChromeSessionTest, FindsChromeInTheConfiguredFoldersThenOnPath) {
  const fs::path programs_dir = home.dir().make_dir("Program Files");
  const fs::path programs_x86 = home.dir().make_dir("Program Files (x86)");
  home.environment().set("PROGRAMFILES", programs_dir.string());
  home.environment().set("PROGRAMFILES(X86)", programs_x86.string());
  EXPECT_EQ(find_chrome(), std::nullopt);

  const fs::path chromium = programs.add("chromium");
  EXPECT_EQ(find_chrome(), chromium);
  const fs::path google = programs.add("google-chrome");
  EXPECT_EQ(find_chrome(), google);

  const fs::path local = install_chrome(home.local_app_data(), "Chrome");
  EXPECT_EQ(find_chrome(), local);
  const fs::path x86 = install_chrome(programs_x86, "Chrome");
  EXPECT_EQ(find_chrome(), x86);
  const fs::path beta = install_chrome(programs_dir, "Chrome Beta");
  EXPECT_EQ(find_chrome(), beta) << "Chrome Beta under PROGRAMFILES comes before Chrome under PROGRAMFILES(X86)";
  const fs::path stable = install_chrome(programs_dir, "Chrome");
  EXPECT_EQ(find_chrome(), stable);

  // A folder in a candidate's place is no Chrome.
  fs::remove(stable);
  fs::create_directories(stable);
  EXPECT_EQ(find_chrome(), beta);
}

TEST_F(ChromeSessionTest, StatusFollowsTheCookieStoreAndChrome) {
  EXPECT_EQ(status_json(),
            R"({"browser_available":false,"connected":false,"browser":"Chrome khusus Tarvoni","message":"Chrome belum )"
            R"(terpasang. Instal Chrome untuk memakai login sesi manual."})");
  programs.add("google-chrome");
  EXPECT_EQ(status_json(),
            R"({"browser_available":true,"connected":false,"browser":"Chrome khusus Tarvoni","message":"Belum login. )"
            R"(Buka browser sesi -- ekstensi Tarvoni ikut terpasang di sana -- lalu login ke YouTube."})");
  fs::remove(programs.folder() / "google-chrome");
  // Chrome is gone by now and the file is no real cookie database: the session counts as connected
  // because of the file alone, whether or not a browser is available.
  testing::write_text(profile() / "Default" / "Network" / "Cookies", "sqlite");
  EXPECT_EQ(status_json(),
            R"({"browser_available":false,"connected":true,"browser":"Chrome khusus Tarvoni","message":"Sesi login )"
            R"(tersimpan dan dipakai lebih dulu saat unduhan ditolak YouTube."})");
}

TEST_F(ChromeSessionTest, BeginLoginStartsChromeOnTheProfileWithTheInstalledExtension) {
  EXPECT_EQ(begin_youtube_session_login(app).error(), "Chrome tidak ditemukan. Instal Chrome lalu coba lagi.");
  EXPECT_FALSE(fs::exists(profile()));

  ship_extension();
  programs.add("google-chrome");
  auto status = begin_youtube_session_login(app);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->browser_available);
  EXPECT_FALSE(status->connected);
  EXPECT_TRUE(fs::is_directory(profile()));
  // Chrome runs on its own, so the fake's call log is polled before it is read.
  ASSERT_TRUE(testing::eventually([&] { return programs.calls("google-chrome").size() == 1; }));
  EXPECT_EQ(
      programs.calls("google-chrome")[0],
      (std::vector<std::string>{"--no-first-run", "--no-default-browser-check", "--user-data-dir=" + profile().string(),
                                "--load-extension=" + installed_extension().string(), "https://www.youtube.com/"}));
  for (const char* name : kExtensionFiles)
    EXPECT_EQ(testing::read_text(installed_extension() / name), std::string("content of ") + name);

  // Without an extension to install, Chrome still starts, without it.
  fs::remove_all(extension_source());
  // The copy installed by the first login is still in place, yet it is not loaded: the extension
  // argument depends on this call's installation succeeding.
  ASSERT_TRUE(begin_youtube_session_login(app));
  ASSERT_TRUE(testing::eventually([&] { return programs.calls("google-chrome").size() == 2; }));
  const auto second = programs.calls("google-chrome")[1];
  // The five arguments from before, less the extension one.
  EXPECT_EQ(second.size(), 4u);
  for (const auto& arg : second) EXPECT_FALSE(arg.starts_with("--load-extension="));

  // A file where the profile folder belongs.
  fs::remove_all(profile());
  testing::write_text(profile(), "");
  EXPECT_EQ(begin_youtube_session_login(app).error(), "Profil sesi gagal dibuat: File exists (os error 17)");
}

TEST_F(ChromeSessionTest, ExtensionInstallation) {
  EXPECT_EQ(install_browser_extension(app).error(), "Resource ekstensi browser tidak ditemukan.");
  ship_extension(7);  // everything before icon-48.png
  EXPECT_EQ(install_browser_extension(app).error(), "File ekstensi tidak tersedia: icon-48.png");
  // A failed installation does not undo what it has copied, so icon-32.png, the last name before
  // the missing one, stays in place.
  EXPECT_TRUE(fs::exists(installed_extension() / "icon-32.png"));
  EXPECT_FALSE(fs::exists(installed_extension() / "icon-48.png"));

  ship_extension();
  // An earlier copy and a stray file: the copy is replaced, the stray file left alone.
  testing::write_text(installed_extension() / "lib.js", "old");
  testing::write_text(installed_extension() / "notes.txt", "mine");
  auto installed = install_browser_extension(app);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, installed_extension());
  EXPECT_EQ(testing::read_text(installed_extension() / "lib.js"), "content of lib.js");
  EXPECT_EQ(testing::read_text(installed_extension() / "notes.txt"), "mine");
}

// The extension comes only from the program's own resources, never from a development tree
// around the folder the program was started in.
TEST_F(ChromeSessionTest, ExtensionNeverComesFromTheWorkingFolder) {
  const fs::path tree = home.dir().make_dir("checkout");
  testing::write_text(tree / "worker" / "main.py", "");
  // The tree has the marker worker/main.py and a complete extension, so an installation that
  // looked there would succeed with the planted content.
  for (const char* name : kExtensionFiles) testing::write_text(tree / "extensions" / "chrome" / name, "planted");
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the first
  // expectation, and the results are kept in variables until then. It must also not stay inside
  // the temporary folder, which is removed with the fixture.
  fs::current_path(tree);
  const auto source = find_extension_source(app);
  const auto installed = install_browser_extension(app);
  fs::current_path(before);
  EXPECT_EQ(source, std::nullopt);
  EXPECT_EQ(installed.error(), "Resource ekstensi browser tidak ditemukan.");
}

TEST_F(ChromeSessionTest, PrepareOpensTheInstalledFolder) {
  RecordingOpener opener;
  EXPECT_EQ(prepare_browser_extension(app, opener).error(), "Resource ekstensi browser tidak ditemukan.");
  ship_extension();
  auto shown = prepare_browser_extension(app, opener);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, installed_extension().string());
  // Only one path is recorded: the earlier call failed at the installation and did not reach the
  // opener. The opener gets the canonical path, while the caller gets the path as built.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{fs::canonical(installed_extension()).string()}));
  opener.error = "no file manager";
  EXPECT_EQ(prepare_browser_extension(app, opener).error(), "Lokasi gagal dibuka: no file manager");
  // The opener would still fail with its preset error, so this different message shows that a
  // missing path is refused before the opener's result counts.
  EXPECT_EQ(results::open_desktop_path(opener, (home.dir().path() / "gone").string(), false).error(),
            "Lokasi tidak tersedia.");
}

}  // namespace
}  // namespace tarvoni::tools::test
