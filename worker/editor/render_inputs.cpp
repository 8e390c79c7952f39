/*
 * Turns request values and host settings into what the editor's renders use: flag text, parsed
 * JSON, a yes or no on reading an image, and the intro as a caption. Text found by data_argument
 * feeds json_argument, and an intro parsed that way can go on to intro_cue. Bad or absent input
 * gives an empty answer or false, not a message, so the caller decides what to report.
 */
#include "worker/editor/render_inputs.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "core/path_containment.hpp"
#include "worker/common/json_values.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The flags whose long texts the host hands over in a request file instead, with that file's flag.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kDataFileFlags = {{
    {"--crop-keyframes", "--crop-keyframes-file"},
    {"--automation-corrections", "--automation-corrections-file"},
    {"--subtitle-cues", "--subtitle-cues-file"},
}};

}  // namespace

// Inline text wins over the file. A flag outside the table has no file form, and a file that
// cannot be opened counts as absent.
std::optional<std::string> data_argument(const EditArguments& args, const std::string& flag) {
  if (auto text = args.value(flag)) return text;
  std::optional<std::string> file;
  for (const auto& [data_flag, file_flag] : kDataFileFlags)
    if (data_flag == flag) file = args.value(file_flag);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<Json> json_argument(const EditArguments& args, const std::string& flag) {
  auto text = data_argument(args, flag);
  if (!text) return std::nullopt;
  auto value = parse_json(*text);
  if (!value) return std::nullopt;
  return value;
}

bool image_allowed(const std::string& image) {
  const char* roots_text = std::getenv("ZEDODAVIVIR_IMAGE_ROOTS");
  if (!roots_text) return false;
  auto roots = parse_json(roots_text);
  if (!roots || !roots->is_array()) return false;
  std::error_code error;
  // Links and ".." are resolved on both sides before the comparison, so a link inside a root that
  // leads elsewhere does not pass.
  const fs::path file = fs::canonical(image, error);
  if (error || !fs::is_regular_file(file, error)) return false;
  for (const auto& root : *roots) {
    if (!root.is_string()) continue;
    const fs::path folder = fs::canonical(root.get<std::string>(), error);
    if (error) continue;
    if (path_is_within(file, folder)) return true;
  }
  return false;
}

std::optional<Cue> intro_cue(const std::optional<Json>& intro, double length) {
  if (!intro || !intro->is_object()) return std::nullopt;
  const std::string title = intro->value("title", std::string());
  const std::string text = intro->value("text", std::string());
  if (title.empty() && text.empty()) return std::nullopt;
  Cue cue;
  cue.id = "intro";
  cue.start = 0;
  // The duration is limited first, then cut to the given length: 12 s becomes 10, and then 4 when
  // the length is 4; 0.2 s becomes 0.5.
  cue.end = std::min(length, std::clamp(number_or(*intro, "duration", 2.5), 0.5, 10.0));
  cue.text = title.empty() ? text : text.empty() ? title : title + "\n" + text;
  cue.spoken = false;
  return cue;
}

}  // namespace tarvoni::worker
