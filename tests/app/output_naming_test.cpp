#include "app/output_naming.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

TEST(SanitizeFolderName, Table) {
  const std::string letters100(100, 'a');
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"Hello, World!", "Hello World"},
      {"\xC3\x89t\xC3\xA9 2024", "t 2024"},  // "Été 2024": non-ASCII dropped, not blanked
      {"a/b\\c", "a b c"},
      {"...", "video"},
      {"-x-", "x"},
      {"", "video"},
      {"\xFF\xFE", "video"},  // invalid UTF-8 is outside ASCII too
      {letters100, std::string(80, 'a')},
      {"  tab\there\nand  there ", "tab here and there"},
      {"Keep (Case)_and-dash", "Keep (Case)_and-dash"},
      {"v1.2:final?", "v1 2 final"},
      {std::string(79, 'b') + " -tail", std::string(79, 'b')},  // cut to 80, then the blank trimmed
      {"- -name- -", "name"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_folder_name(c.input), c.expected) << c.input;
}

TEST(UniqueFolderName, SkipsExistingAndTakenPathsAndKeeps72CharactersBeforeTheNumber) {
  testing::TempDir dir("output-naming");
  fs::create_directory(dir.path() / "Talk");
  TakenSet taken;

  EXPECT_EQ(unique_folder_name(dir.path(), "Talk", taken), dir.path() / "Talk (2)");
  EXPECT_TRUE(taken.contains(dir.path() / "Talk (2)"));
  EXPECT_EQ(unique_folder_name(dir.path(), "Talk", taken), dir.path() / "Talk (3)");
  // An existing file counts as much as a folder; the name is sanitized first.
  write_file(dir.path() / "Q A", "x");
  EXPECT_EQ(unique_folder_name(dir.path(), "Q&A?", taken), dir.path() / "Q A (2)");
  // A fresh name is answered as it is and taken.
  EXPECT_EQ(unique_folder_name(dir.path(), "Fresh", taken), dir.path() / "Fresh");
  EXPECT_EQ(unique_folder_name(dir.path(), "Fresh", taken), dir.path() / "Fresh (2)");

  const std::string long_name(90, 'L');
  EXPECT_EQ(unique_folder_name(dir.path(), long_name, taken), dir.path() / std::string(80, 'L'));
  EXPECT_EQ(unique_folder_name(dir.path(), long_name, taken), dir.path() / (std::string(72, 'L') + " (2)"));
}

TEST(ResultTargetDir, RenderClassCategoryAndTitleFromMetadata) {
  testing::TempDir dir("output-naming");
  const fs::path root = "/new-root";
  const struct {
    const char* folder;
    const char* metadata;  // nullptr: no metadata.json
    const char* expected;  // relative to the output root
  } cases[] = {
      {"NoMeta", nullptr, "HYBRID/uncategorized/NoMeta"},
      {"Broken", "{not json", "HYBRID/uncategorized/Broken"},
      {"Trailing", R"({"title":"T"} extra)", "HYBRID/uncategorized/Trailing"},
      {"NoClips", R"({"title":"A"})", "HYBRID/uncategorized/A"},
      {"EmptyClips", R"({"clips":[],"title":"B"})", "HYBRID/uncategorized/B"},
      {"Enc", R"({"clips":[{"render_pipeline":"cpu_compose","render_hardware":true}],"title":"C"})",
       "GPU_ENC/uncategorized/C"},
      {"Cpu", R"({"clips":[{"render_pipeline":"cpu_compose","render_hardware":false}],"title":"D"})",
       "CPU_ONLY/uncategorized/D"},
      {"CpuTextFlag", R"({"clips":[{"render_pipeline":"cpu_compose","render_hardware":"true"}],"title":"E"})",
       "CPU_ONLY/uncategorized/E"},
      {"Native", R"({"clips":[{"render_pipeline":"gpu_native"},{"render_pipeline":"cpu_compose"}],"title":"F"})",
       "GPU/uncategorized/F"},
      {"Other", R"({"clips":[{"render_pipeline":"something_new"}],"title":"G"})", "HYBRID/uncategorized/G"},
      {"FirstNotObject", R"({"clips":[7],"title":"H"})", "HYBRID/uncategorized/H"},
      {"Cat", R"({"smart_layout":{"category":"Vlog Harian"},"title":"I"})", "HYBRID/vlog harian/I"},
      {"CatSymbols", R"({"smart_layout":{"category":"Gaming & E-Sports!"},"title":"J"})", "HYBRID/gaming e-sports/J"},
      {"CatEmpty", R"({"smart_layout":{"category":""},"title":"K"})", "HYBRID/video/K"},
      {"CatNotText", R"({"smart_layout":{"category":3},"title":"L"})", "HYBRID/uncategorized/L"},
      {"TitleNotText", R"({"title":42})", "HYBRID/uncategorized/TitleNotText"},
      {"TitleDirty", R"({"title":"Talk: Part 1/2"})", "HYBRID/uncategorized/Talk Part 1 2"},
  };
  TakenSet taken;
  for (const auto& c : cases) {
    const fs::path folder = dir.path() / c.folder;
    fs::create_directories(folder);
    if (c.metadata) write_file(folder / "metadata.json", c.metadata);
    EXPECT_EQ(result_target_dir(root, folder, taken), root / c.expected) << c.folder;
  }

  // Two results with the same place: the second is numbered, because the plan took the first.
  fs::create_directories(dir.path() / "Again");
  write_file(dir.path() / "Again" / "metadata.json", R"({"title":"A"})");
  EXPECT_EQ(result_target_dir(root, dir.path() / "Again", taken), root / "HYBRID/uncategorized/A (2)");
}

TEST(HighlightFileTitle, Table) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"Highlights Talk.preview.mp4", "Talk"},
      {"Highlights Talk.JSON", "Talk"},
      {"highlights talk.json", "highlights talk"},
      {"Highlights Talk.highlights.json", "Talk.highlights"},  // only one ending removed
      {"Talk.Preview.MP4", "Talk"},
      {"Talk.preview", "Talk"},
      {"Talk.jpeg", "Talk"},
      {"Talk.jpg", "Talk"},
      {"Talk.png", "Talk"},
      {"Talk.mkv", "Talk.mkv"},
      {"Highlights .mp4", ""},
      {"HighlightsTalk.mp4", "HighlightsTalk"},
  };
  for (const auto& c : cases) EXPECT_EQ(highlight_file_title(c.input), c.expected) << c.input;
}

TEST(EditCacheKey, FollowsTheSourceInsideTheResultAndKeepsOutsideSources) {
  testing::TempDir dir("output-naming");
  const fs::path talk = dir.path() / "Talk";
  write_file(talk / "metadata.json", R"({"source_cache":")" + (talk / "source.mp4").string() + R"("})");
  // Inside: the source moves with the result. Hash of "/out/HYBRID/talks/Talk/source.mp4".
  EXPECT_EQ(edit_cache_key(talk, "/out/HYBRID/talks/Talk"), "363b8f7563e0fce625761876");

  // Outside: only the source counts. Hash of "/cache/sources/abc.mp4".
  const fs::path a = dir.path() / "A";
  const fs::path b = dir.path() / "B";
  write_file(a / "metadata.json", R"({"source_cache":"/cache/sources/abc.mp4"})");
  write_file(b / "metadata.json", R"({"source_cache":"/cache/sources/abc.mp4","title":"B"})");
  EXPECT_EQ(edit_cache_key(a, "/out/GPU/x/A"), "8b31db65bedf80ad241f3ca5");
  EXPECT_EQ(edit_cache_key(b, "/elsewhere/B"), "8b31db65bedf80ad241f3ca5");

  // A sibling whose name merely starts like the result folder is not inside it.
  const fs::path sibling = dir.path() / "Tal";
  write_file(sibling / "metadata.json", R"({"source_cache":")" + (talk / "source.mp4").string() + R"("})");
  EXPECT_EQ(edit_cache_key(sibling, "/out/HYBRID/talks/Tal"), edit_cache_key(sibling, "/elsewhere/Tal"));

  // No source: the result folder itself, which becomes the new path with a trailing separator.
  // Hash of "/out/GPU/x/Talk/".
  fs::create_directories(dir.path() / "Bare");
  EXPECT_EQ(edit_cache_key(dir.path() / "Bare", "/out/GPU/x/Talk"), "859e1acca7f9deb85db809d9");

  // The extended-length prefix is not part of the key. Hash of "C:\src\a.mp4".
  write_file(dir.path() / "Win" / "metadata.json", R"({"source_cache":"\\\\?\\C:\\src\\a.mp4"})");
  EXPECT_EQ(edit_cache_key(dir.path() / "Win", "/x"), "93798cb0901ff76fe41988e9");
}

}  // namespace
}  // namespace tarvoni::app
