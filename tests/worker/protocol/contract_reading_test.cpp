#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "contract/worker_modes.hpp"
#include "worker/worker_modes.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using contract::FlagSpec;
using contract::FlagUse;

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The worker's sources, file by file, without the conversion of a request into the clip job's
// record (worker/protocol/worker_arguments.cpp): copying a flag into a member reads nothing.
std::vector<std::string> worker_sources() {
  std::vector<std::string> texts;
  const fs::path root = fs::path(TARVONI_SOURCE_DIR) / "worker";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".hpp") continue;
    if (entry.path().filename() == "worker_arguments.cpp") continue;
    texts.push_back(file_text(entry.path()));
  }
  return texts;
}

// The body of the function `name` defined at the top level of `text` (its first definition):
// from its opening brace to the matching closing one, comments and string and character literals
// skipped.
std::string function_body(const std::string& text, const std::string& name) {
  const std::regex definition("(^|\\n)[A-Za-z][^\\n;]*\\b" + name + "\\(");
  std::smatch found;
  if (!std::regex_search(text, found, definition)) return {};
  std::size_t at = text.find('{', static_cast<std::size_t>(found.position(0) + found.length(0)));
  const std::size_t begin = at;
  int depth = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '/' && text.compare(at, 2, "//") == 0) {
      at = text.find('\n', at);
      if (at == std::string::npos) return {};
    } else if (c == '"' || c == '\'') {
      for (++at; at < text.size() && text[at] != c; ++at)
        if (text[at] == '\\') ++at;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return text.substr(begin, at - begin + 1);
    }
  }
  return {};
}

// Where each mode's handler reads its request: whole files ("folder/file.cpp"), a folder
// ("folder/"), or one function of a file ("folder/file.cpp:function") where a file holds the
// handlers of several modes. A flag of a mode is read when one of the mode's places names it.
struct HandlerPlaces {
  std::string_view mode;
  std::vector<std::string_view> places;
};

const std::vector<HandlerPlaces>& handler_places() {
  static const std::vector<HandlerPlaces> places = {
      {"", {"clip_job/", "worker_modes.cpp:clip_job"}},
      {"--probe-source-quality", {"one_shot/one_shot_modes.cpp:run_probe_source_quality"}},
      {"--resolve-playlist", {"one_shot/one_shot_modes.cpp:run_resolve_playlist"}},
      {"--local-thumbnail", {"one_shot/one_shot_modes.cpp:run_local_thumbnail"}},
      {"--prefetch-source", {"clip_job/prefetch.cpp"}},
      {"--channel-from-url", {"one_shot/one_shot_modes.cpp:run_channel_from_url"}},
      {"--detect-local-channel", {"one_shot/one_shot_modes.cpp:run_detect_local_channel"}},
      {"--smart-layout-preview", {"editor/smart_layout_preview.cpp"}},
      {"--diagnostics", {"one_shot/tool_modes.cpp:run_diagnostics"}},
      {"--gpu-tools", {"one_shot/tool_modes.cpp:run_gpu_tools"}},
      {"--gpu-benchmark", {"one_shot/tool_modes.cpp:run_gpu_benchmark"}},
      {"--install-gpu-tool", {"one_shot/tool_modes.cpp:run_install_gpu_tool"}},
      {"--remove-gpu-tool", {"worker_modes.cpp"}},
      {"--test-narration", {"one_shot/tool_modes.cpp:run_test_narration"}},
      {"--capcut-draft", {"one_shot/tool_modes.cpp:run_capcut_draft"}},
      {"--adjust-timing", {"editor/clip_rerender_mode.cpp", "editor/render_inputs.cpp"}},
      {"--clip-edit-context", {"editor/edit_context_mode.cpp:run_clip_edit_context", "editor/timeline_assets.cpp"}},
      {"--source-edit-context", {"editor/edit_context_mode.cpp:run_source_edit_context", "editor/timeline_assets.cpp"}},
      {"--review-metadata", {"editor/clip_record_modes.cpp:run_review_metadata"}},
      {"--restore-version", {"editor/clip_record_modes.cpp:run_restore_version"}},
      {"--intro-preview", {"editor/intro_preview_mode.cpp"}},
      {"--intro-preview-source", {"editor/intro_preview_mode.cpp"}},
      {"--translate-edit-subtitles", {"editor/clip_record_modes.cpp:run_translate_edit_subtitles"}},
      {"--clip-effective-framing", {"editor/clip_record_modes.cpp:run_clip_effective_framing"}},
      {"--merge-clips", {"live/clip_merge.cpp"}},
      {"--assess-clip", {"live/quality_gate.cpp"}},
      {"--multistream-search", {"live/livestream_search.cpp"}},
      {"--multistream-compatibility", {"live/multistream_manager.cpp:run_multistream_compatibility"}},
      {"--multistream-manager", {"live/multistream_manager.cpp:run_multistream_manager"}},
  };
  return places;
}

// The texts of a place (see HandlerPlaces); none when it names nothing.
std::vector<std::string> place_texts(std::string_view place) {
  const fs::path root = fs::path(TARVONI_SOURCE_DIR) / "worker";
  const std::string text(place);
  std::vector<std::string> texts;
  if (text.ends_with('/')) {
    for (const auto& entry : fs::recursive_directory_iterator(root / text))
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp")
        texts.push_back(file_text(entry.path()));
  } else if (const auto colon = text.find(':'); colon != std::string::npos) {
    const fs::path file = root / text.substr(0, colon);
    if (fs::is_regular_file(file))
      if (auto body = function_body(file_text(file), text.substr(colon + 1)); !body.empty()) texts.push_back(body);
  } else if (fs::is_regular_file(root / text)) {
    texts.push_back(file_text(root / text));
  }
  return texts;
}

// A flag is read when a handler names it ("--clip-index") or uses the member of the clip job's
// record named after it (args.clip_index).
bool read_by_worker(std::string_view flag, const std::vector<std::string>& sources) {
  const std::string literal = "\"" + std::string(flag) + "\"";
  std::string member(flag.substr(2));
  for (auto& c : member)
    if (c == '-') c = '_';
  const std::regex use("\\bargs(\\.|->)" + member + "\\b");
  for (const auto& text : sources)
    if (text.find(literal) != std::string::npos || std::regex_search(text, use)) return true;
  return false;
}

// A mode's own flags as declared, by the mode's flag.
struct ModeFlags {
  std::string_view mode;
  std::span<const FlagSpec> flags;
};

std::vector<ModeFlags> declared_mode_flags() {
  std::vector<ModeFlags> all;
  for (const auto& mode : contract::worker_modes()) all.push_back({mode.flag, mode.flags});
  return all;
}

// The (mode, flag) pairs declared for the worker to read that the mode's handler does not read;
// a mode without places reads nothing.
std::set<std::pair<std::string, std::string>> unread_pairs(const std::vector<ModeFlags>& declarations) {
  std::set<std::pair<std::string, std::string>> unread;
  for (const auto& [mode, flags] : declarations) {
    std::vector<std::string> sources;
    for (const auto& entry : handler_places())
      if (entry.mode == mode)
        for (const auto place : entry.places)
          for (auto& text : place_texts(place)) sources.push_back(std::move(text));
    for (const FlagSpec& flag : flags)
      if (flag.use == FlagUse::Read && !read_by_worker(flag.name, sources))
        unread.emplace(std::string(mode), std::string(flag.name));
  }
  return unread;
}

TEST(WorkerContract, EveryDeclaredModeHasAHandler) {
  for (const auto& mode : contract::worker_modes()) EXPECT_NE(handler_for(mode.flag), nullptr) << mode.flag;
  EXPECT_EQ(handler_for("--no-such-mode"), nullptr);
}

// The table of places is the test's own: every mode has its row, and every place names code.
TEST(WorkerContract, EveryModeNamesWhereItsHandlerReads) {
  for (const auto& mode : contract::worker_modes()) {
    const auto row = std::ranges::find(handler_places(), mode.flag, &HandlerPlaces::mode);
    ASSERT_NE(row, handler_places().end()) << "no places for the mode '" << mode.flag << "'";
    for (const auto place : row->places) EXPECT_FALSE(place_texts(place).empty()) << place;
  }
}

TEST(WorkerContract, EveryFlagTheHostSendsIsReadByItsModesHandler) {
  EXPECT_EQ(unread_pairs(declared_mode_flags()), (std::set<std::pair<std::string, std::string>>{}));
  // The flags every mode takes are read somewhere in the worker.
  const auto sources = worker_sources();
  for (const FlagSpec& flag : contract::common_flags()) {
    if (flag.use == FlagUse::Read) {
      EXPECT_TRUE(read_by_worker(flag.name, sources)) << flag.name;
    }
  }
}

TEST(WorkerContract, APlantedUnreadPairIsFound) {
  // --clip-index is read by the editor's modes, never by the merge of clips.
  static constexpr FlagSpec kPlanted[] = {{"--clip-index", contract::FlagType::Number},
                                          {"--planted-ignored", contract::FlagType::Text, FlagUse::Ignored, "planted"}};
  auto declarations = declared_mode_flags();
  declarations.push_back({"--merge-clips", kPlanted});
  const auto unread = unread_pairs(declarations);
  EXPECT_TRUE(unread.contains({"--merge-clips", "--clip-index"}));
  EXPECT_FALSE(unread.contains({"--merge-clips", "--planted-ignored"}));
  // Read both ways: by name, and through the record's member.
  EXPECT_FALSE(unread.contains({"--adjust-timing", "--clip-index"}));
  EXPECT_FALSE(unread.contains({"", "--download-output-dir"}));
  // A function's body ends at its own closing brace.
  EXPECT_EQ(function_body("int a() { if (x) { return \"}\"; } }\nint b() { return 1; }\n", "a"),
            "{ if (x) { return \"}\"; } }");
  EXPECT_EQ(function_body("int a() {\n  // the clip's }\n  return 1;\n}\n", "a"),
            "{\n  // the clip's }\n  return 1;\n}");
}

}  // namespace
}  // namespace tarvoni::worker
