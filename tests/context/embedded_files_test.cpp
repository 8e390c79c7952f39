// Building the embedded table from an interface build folder, and serving from it.
#include "context/embedded_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

#include "context/tools/embed_builder.hpp"

namespace tarvoni::context {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// Each test here works on a small build folder that the fixture writes afresh. build_table turns
// the folder into a BuiltTable, assets_of presents that table as EmbeddedAssets, and
// serve_embedded or read_embedded then looks paths up in it. The assets point into the table's
// compressed bytes and the fixture's files vector, so both have to stay alive while the assets are
// used. The generator test instead runs the built tool as a separate process and reads the C++
// source it writes.
constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="id"><head>
<link rel="icon" type="image/png" href="/assets/logo-AAAAAAAA.png" />
<script type="module" crossorigin src="/assets/main-BBBBBBBB.js"></script>
<link rel="modulepreload" crossorigin href="/assets/shared-CCCCCCCC.js">
<link rel="stylesheet" crossorigin href="/assets/main-DDDDDDDD.css">
</head><body><div id="root"></div></body></html>)";
// Written differently from kIndex on purpose: single quotes, a "./" path, and rel placed after
// href. The digests expected below hold only if the scripts are found in either spelling. Both
// documents preload shared-CCCCCCCC.js, which makes it their common chunk.
constexpr std::string_view kSplash = R"(<!doctype html>
<html lang="id"><head>
<script crossorigin type='module' src='./assets/splash-EEEEEEEE.js'></script>
<link crossorigin href="/assets/shared-CCCCCCCC.js" rel="modulepreload">
</head><body><div id="root"></div></body></html>)";

// A small interface build: two documents, three scripts, a later part of the main script that no
// document names (the main script imports it when a page is first shown), a style sheet, a picture
// and a page in a folder of its own.
class FixtureDist : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // The removal that follows clears what an earlier process with the same id may have left.
    dist = fs::temp_directory_path() / ("tarvoni-dist-" + std::to_string(::getpid()));
    fs::remove_all(dist);
    write_text(dist / "index.html", kIndex);
    write_text(dist / "splash.html", kSplash);
    write_text(dist / "assets/shared-CCCCCCCC.js", "abc");
    // 200004 bytes of nearly one repeated letter, so the size test can tell compressed content
    // from stored content.
    write_text(dist / "assets/main-BBBBBBBB.js", std::string(200000, 'm') + "main");
    // An empty script has a well-known digest, and it shows that an empty file is still a file
    // when served.
    write_text(dist / "assets/splash-EEEEEEEE.js", "");
    write_text(dist / "assets/settingsPage-FFFFFFFF.js", "export const page = 1;");
    write_text(dist / "assets/main-DDDDDDDD.css", "body{}");
    // The length is given because the text holds a zero byte. Without it the string would end
    // after 8 of the 10 bytes, and binary content past a zero would go untested.
    write_text(dist / "assets/logo-AAAAAAAA.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
    write_text(dist / "help/index.html", "<p>help</p>");
    write_text(dist / "about.html", "<p>about</p>");
  }
  void TearDown() override { fs::remove_all(dist); }

  // The built table as the program would hold it.
  EmbeddedAssets assets_of(const build::BuiltTable& table) {
    // The vector is reused, so a second call in one test replaces the entries behind an earlier
    // result.
    files.clear();
    for (const auto& file : table.files)
      files.push_back(
          EmbeddedFile{file.path,
                       file.content_type,
                       {reinterpret_cast<const std::uint8_t*>(file.compressed.data()), file.compressed.size()},
                       file.size});
    // The digests keep the table's order: shared, main, splash.
    return EmbeddedAssets{files, {table.script_digests[0], table.script_digests[1], table.script_digests[2]}};
  }

  fs::path dist;
  // A member rather than a local of assets_of, because the returned assets still refer to these
  // entries after the call.
  std::vector<EmbeddedFile> files;
};

TEST_F(FixtureDist, DigestsInTheOrderSharedMainSplash) {
  auto table = build::build_table(dist, 5);
  ASSERT_TRUE(table.has_value()) << table.error();
  // SHA-256 of "abc" and of the empty text, in Base64.
  EXPECT_EQ(table->script_digests[0], "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // No published digest exists for this text, so it is computed from the same bytes the fixture
  // wrote.
  EXPECT_EQ(table->script_digests[1], build::script_digest(std::string(200000, 'm') + "main"));
  EXPECT_EQ(table->script_digests[2], "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // All ten fixture files are in the table, including those no document names and the page in the
  // help folder.
  EXPECT_EQ(table->files.size(), 10u);
  const auto main = std::find_if(table->files.begin(), table->files.end(),
                                 [](const build::BuiltFile& file) { return file.path == "/assets/main-BBBBBBBB.js"; });
  // Stops the test before the end iterator could be dereferenced on the next line.
  ASSERT_NE(main, table->files.end());
  EXPECT_LT(main->compressed.size(), 1000u);  // the long main script
}

TEST_F(FixtureDist, ServingFollowsTheFallbackRule) {
  auto table = build::build_table(dist, 5);
  ASSERT_TRUE(table.has_value()) << table.error();
  const auto assets = assets_of(*table);
  struct Case {
    const char* request;
    const char* served_path;
    const char* content_type;
  };
  // The rows go from exact matches to looser ones. A missing leading slash is added, "/about"
  // finds "/about.html", and "/help" with or without its slash finds "/help/index.html". What
  // matches nothing gets the main document, so "/assets/missing.js" is answered with HTML and the
  // type text/html.
  const Case cases[] = {
      {"/assets/main-BBBBBBBB.js", "/assets/main-BBBBBBBB.js", "text/javascript"},
      {"/assets/settingsPage-FFFFFFFF.js", "/assets/settingsPage-FFFFFFFF.js", "text/javascript"},
      {"/assets/main-DDDDDDDD.css", "/assets/main-DDDDDDDD.css", "text/css"},
      {"/assets/logo-AAAAAAAA.png", "/assets/logo-AAAAAAAA.png", "image/png"},
      {"/splash.html", "/splash.html", "text/html"},
      {"splash.html", "/splash.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/help", "/help/index.html", "text/html"},
      {"/help/", "/help/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/dashboard/queue", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto served = serve_embedded(assets, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->path, c.served_path) << c.request;
    EXPECT_EQ(served->content_type, c.content_type) << c.request;
    // The leading slash is cut off because joining an absolute path with the / operator would
    // discard dist. Comparing with the file on disk shows that compression and decompression lose
    // nothing.
    EXPECT_EQ(served->bytes, read_text(dist / served->path.substr(1))) << c.request;
  }
  EXPECT_EQ(serve_embedded(assets, "/assets/splash-EEEEEEEE.js")->bytes, "");
  // read_embedded has no fallback: the same unknown path through serve_embedded would give the
  // main document.
  EXPECT_FALSE(read_embedded(assets, "/nothing").has_value());
}

TEST_F(FixtureDist, WithoutAMainDocumentNothingIsServedAndACorruptStreamIsNoFile) {
  auto table = build::build_table(dist, 5);
  ASSERT_TRUE(table.has_value());
  // Called only to fill the files member; the returned assets are not needed.
  assets_of(*table);
  std::vector<EmbeddedFile> only_css;
  for (const auto& file : files)
    if (file.path == "/assets/main-DDDDDDDD.css") only_css.push_back(file);
  // "/x" matches no entry, and the fallback finds no "/index.html" either, so the result is empty.
  EXPECT_FALSE(serve_embedded(EmbeddedAssets{only_css, {}}, "/x").has_value());

  const std::uint8_t garbage[] = {1, 2, 3, 4};
  // The entry is found by its path, but its four bytes do not unpack to the ten it states. The
  // answer has to be no file rather than partial content.
  EmbeddedFile broken{"/index.html", "text/html", garbage, 10};
  EXPECT_FALSE(serve_embedded(EmbeddedAssets{std::span(&broken, 1), {}}, "/index.html").has_value());
}

TEST_F(FixtureDist, BuildFoldersTheTableCannotBeMadeFrom) {
  fs::remove(dist / "splash.html");
  EXPECT_FALSE(build::build_table(dist, 5).has_value());
  // This splash page still names its own script but preloads nothing, so the two documents share
  // no chunk.
  write_text(dist / "splash.html", "<script type=\"module\" src=\"/assets/splash-EEEEEEEE.js\"></script>");
  EXPECT_EQ(build::build_table(dist, 5).error(), "index.html and splash.html preload no common shared chunk");
  // The good splash page is put back first, so that the missing shared script is the only thing
  // wrong in the next build.
  write_text(dist / "splash.html", kSplash);
  fs::remove(dist / "assets/shared-CCCCCCCC.js");
  EXPECT_EQ(build::build_table(dist, 5).error(), "script not in the interface build: /assets/shared-CCCCCCCC.js");
  // A folder that does not exist is reported as an error value like the other failures, not
  // thrown.
  EXPECT_FALSE(build::build_table(dist / "absent", 5).has_value());
}

TEST_F(FixtureDist, TheGeneratorWritesTheTableAndLeavesAnUnchangedOneAlone) {
  const fs::path tool = fs::path(TARVONI_BUILD_DIR) / "src/context/tarvoni_embed_interface";
  ASSERT_TRUE(fs::exists(tool)) << tool;
  // The output lies beside dist, not in it, so the second run does not find its own result among
  // the input files. TearDown therefore does not remove it, and the test does so itself.
  const fs::path out = dist.parent_path() / ("tarvoni-embedded-" + std::to_string(::getpid()) + ".cpp");
  const std::string command = tool.string() + " '" + dist.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string source = read_text(out);
  EXPECT_NE(source.find("'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"), std::string::npos);
  EXPECT_NE(source.find("{\"/assets/main-BBBBBBBB.js\", \"text/javascript\""), std::string::npos);
  EXPECT_NE(source.find("embedded_interface()"), std::string::npos);

  const auto written = fs::last_write_time(out);
  // The time is moved back an hour so that a rewrite by the second run would show even where file
  // times are coarse.
  fs::last_write_time(out, written - std::chrono::hours(1));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(fs::last_write_time(out), written - std::chrono::hours(1));
  fs::remove(out);

  // A folder that cannot be read has to give a failing exit status, which a build step relies on
  // to stop. The tool's error text is discarded to keep the test output short.
  EXPECT_NE(std::system((tool.string() + " /nonexistent-folder '" + out.string() + "' 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace tarvoni::context
