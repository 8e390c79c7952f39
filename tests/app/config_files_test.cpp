/*
 * Checks the reading and writing of JSON configuration files, from the name check to the bytes on
 * disk. The fixture gives a test its own temporary folder and raw byte access, so files are
 * prepared and inspected without going through the functions under test. Reading and writing share
 * the extension rule and the size limit, and their error texts are compared exactly, with one
 * exception where just the form matters. Refused or failed writes must leave an existing file
 * unchanged.
 */
#include "app/config_files.hpp"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "config-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Returns the bytes unchanged, so line breaks count in comparisons. A file that cannot be opened
  // gives an empty text.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  fs::path dir_;
};

TEST(RequireJsonExtension, AcceptsJsonInAnyCaseOnly) {
  // The last path component decides. A trailing slash is tolerated, but "/tmp/dir.json/file" is
  // refused since the ending belongs to the parent, and a bare ".json" counts as a hidden name
  // without an extension.
  for (const char* accepted :
       {"settings.json", "/home/a/Settings.JSON", "x.Json", "a.b.json", "/tmp/dir.d/file.json", "/tmp/x.json/"}) {
    EXPECT_TRUE(require_json_extension(accepted)) << accepted;
  }
  for (const char* refused : {"settings.json.bak", "settings", "notes.txt", ".json", "/tmp/.json", "/tmp/dir.json/file",
                              "settings.", "settings.jsonx", ""}) {
    auto result = require_json_extension(refused);
    ASSERT_FALSE(result) << refused;
    EXPECT_EQ(result.error(), "File harus memakai ekstensi .json.") << refused;
  }
}

TEST_F(ConfigFiles, ReadsOneJsonValueOfAnyKindAndRefusesEverythingElse) {
  // A file containing null is a valid value, so the expected result is optional: Json(nullptr)
  // means "reads as null", while nullopt means "is refused".
  struct Case {
    const char* content;
    std::optional<Json> expected;  // nothing: "Isi konfigurasi bukan JSON valid."
  };
  const Case cases[] = {
      {"{\"theme\":\"dark\",\"n\":[1,2]}", Json{{"n", {1, 2}}, {"theme", "dark"}}},
      {"  \n{\"a\": 1}\n\n", Json{{"a", 1}}},
      {"42", Json(42)},
      {"\"just text\"", Json("just text")},
      {"null", Json(nullptr)},
      {"\xEF\xBB\xBF{\"a\":1}", std::nullopt},  // byte-order mark
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{\"a\":1}{\"b\":2}", std::nullopt},
      {"1 2", std::nullopt},
      {"{\"a\":", std::nullopt},
      {"{'a':1}", std::nullopt},
  };
  for (const auto& c : cases) {
    // The same file is reused; opening it for writing truncates it, so a shorter row keeps nothing
    // of a longer one before it.
    put("case.json", c.content);
    auto value = read_configuration_file(path("case.json"));
    if (c.expected) {
      ASSERT_TRUE(value) << c.content << ": " << value.error();
      EXPECT_EQ(*value, *c.expected) << c.content;
    } else {
      ASSERT_FALSE(value) << c.content;
      EXPECT_EQ(value.error(), "Isi konfigurasi bukan JSON valid.") << c.content;
    }
  }
}

TEST_F(ConfigFiles, ReadLimitIsTwoMillionBytes) {
  // A JSON text padded with white space to exactly the limit, then one byte more.
  std::string text = "{\"a\":1}";
  // The 7 characters of JSON are filled up with spaces to the limit itself, which must still be
  // accepted. One more space is refused although the JSON stays valid, so the size of the file
  // counts, not that of the value.
  text.resize(kConfigurationFileMaxBytes, ' ');
  put("limit.json", text);
  auto value = read_configuration_file(path("limit.json"));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, (Json{{"a", 1}}));

  put("over.json", text + " ");
  auto over = read_configuration_file(path("over.json"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Konfigurasi terlalu besar.");
}

TEST_F(ConfigFiles, ReadFailuresGiveTheSystemsErrorText) {
  EXPECT_EQ(read_configuration_file(path("missing.json")).error(), "No such file or directory (os error 2)");
  // The folder's name passes the extension check, so the error comes from trying to read it.
  fs::create_directory(dir_ / "folder.json");
  EXPECT_EQ(read_configuration_file(path("folder.json")).error(), "Is a directory (os error 21)");
  // Neither does this file exist, yet the extension is what gets reported: the name is checked
  // before the disk is touched.
  EXPECT_EQ(read_configuration_file(path("missing.txt")).error(), "File harus memakai ekstensi .json.");
}

TEST_F(ConfigFiles, WritesPrettySortedJsonWithoutFinalLineBreakAndReadsItBack) {
  const Json value = {{"zeta", {{"b", true}, {"a", nullptr}}},
                      {"alpha", Json::array({1, "two", Json::object(), Json::array()})},
                      {"name", "Ünïcode 'quoted' <b>"}};
  const std::string file = path("new/deeper/Export.JSON");  // folders do not exist yet
  auto written = write_configuration_file(file, value);
  ASSERT_TRUE(written) << written.error();

  EXPECT_EQ(contents(file),
            "{\n"
            "  \"alpha\": [\n"
            "    1,\n"
            "    \"two\",\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"name\": \"Ünïcode 'quoted' <b>\",\n"
            "  \"zeta\": {\n"
            "    \"a\": null,\n"
            "    \"b\": true\n"
            "  }\n"
            "}");
  auto back = read_configuration_file(file);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, value);

  // A scalar is written as itself.
  ASSERT_TRUE(write_configuration_file(path("n.json"), Json(7)));
  EXPECT_EQ(contents(path("n.json")), "7");
}

TEST_F(ConfigFiles, WriteRefusalsLeaveTheExistingFileAlone) {
  put("keep.json", "{\"old\":true}");
  EXPECT_EQ(write_configuration_file(path("keep.txt"), Json::object()).error(), "File harus memakai ekstensi .json.");

  // Pretty text over the limit: a string of 2,000,000 bytes plus its quotes.
  const Json huge = std::string(kConfigurationFileMaxBytes, 'x');
  // The limit applies to the text as written: 2,000,000 characters and two quotes make 2,000,002
  // bytes.
  EXPECT_EQ(write_configuration_file(path("keep.json"), huge).error(), "Konfigurasi terlalu besar.");
  EXPECT_EQ(contents(path("keep.json")), "{\"old\":true}");

  // A parent "folder" that is a file.
  put("plain", "x");
  auto below_file = write_configuration_file(path("plain/inner.json"), Json::object());
  ASSERT_FALSE(below_file);
  // Just the form of the message is checked, so the test does not depend on which system call
  // notices the file in the way.
  EXPECT_NE(below_file.error().find("(os error "), std::string::npos) << below_file.error();
}

// A full disk, as far as the writer can tell: the file-size limit makes writes past 100 bytes
// fail (EFBIG) even for root. The old export must survive whole.
TEST_F(ConfigFiles, FailedWriteKeepsThePreviousFileWhole) {
  const std::string file = path("export.json");
  put("export.json", "{\"old\":true}");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignoring it makes the oversized write return EFBIG, which
  // the writer can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowering just the soft limit lets an unprivileged process raise it again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_configuration_file(file, Json{{"data", std::string(5000, 'y')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and handler are restored before the result is asserted, because a failing ASSERT returns
  // at once and would leave later tests with a 100-byte limit.
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(contents(file), "{\"old\":true}");
  // A leftover temporary file would show up here, so a failed write must also clean up after
  // itself.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "export.json") << "left behind: " << entry.path();
}

}  // namespace
}  // namespace tarvoni::app
