/*
 * Works out destination paths for old results from their description, their folder name and what
 * already exists on disk. result_target_dir reads the description, takes class, category and title
 * from it, and ends in unique_folder_name, which records its answer in the caller's TakenSet. That
 * set is the only state carried between calls, so one plan must pass the same set throughout, or
 * two entries could get the same place. Absent or malformed metadata leads to default names
 * instead of an error. edit_cache_key needs the new path, so it comes after the target has been
 * chosen.
 */
#include "app/output_naming.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/hashing.hpp"
#include "core/utf8.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderName = 80;
// Leaves room for the number within kMaxFolderName: 72 characters plus " (", up to five digits and
// ")" make at most 80.
constexpr std::size_t kNumberedStem = 72;

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Asks about a link's target, so a link whose target is gone counts as not existing. The
// error_code overload keeps a file system error from throwing.
bool exists_following_links(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// Null covers a non-object, a missing key and a value that is no text, so callers need one check.
// The pointer leads into `object` and is valid only while that lives unchanged.
const Json* text_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &*found;
}

// The path's components as compared for "lies inside": "." and empty parts (doubled or trailing
// separators) do not count.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

// For example "--Talk: Part 1--" becomes "--Talk  Part 1--", then "--Talk Part 1--" once blanks
// are joined, then "Talk Part 1" after trimming.
std::string sanitize_folder_name(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) continue;  // outside ASCII: dropped
    // Other ASCII characters become a blank rather than vanish, so "A/B" gives "A B" and the words
    // stay apart.
    if (is_ascii_alnum(c) || c == ' ' || c == '(' || c == ')' || c == '-' || c == '_')
      mapped.push_back(ch);
    else
      mapped.push_back(' ');
  }

  std::string joined;
  std::size_t i = 0;
  while (i < mapped.size()) {
    while (i < mapped.size() && is_white(mapped[i])) ++i;
    const std::size_t start = i;
    while (i < mapped.size() && !is_white(mapped[i])) ++i;
    if (i > start) {
      if (!joined.empty()) joined.push_back(' ');
      joined.append(mapped, start, i - start);
    }
  }

  // Cut before trimming, so that a blank or "-" left at the end by the cut is removed too.
  if (joined.size() > kMaxFolderName) joined.resize(kMaxFolderName);
  auto is_edge = [](char c) { return c == ' ' || c == '.' || c == '-'; };
  std::size_t first = 0;
  std::size_t last = joined.size();
  while (first < last && is_edge(joined[first])) ++first;
  while (last > first && is_edge(joined[last - 1])) --last;
  std::string result = joined.substr(first, last - first);
  if (result.empty()) return "video";
  return result;
}

// With "Talk" already on disk, the first call answers "Talk (2)" and the next one with the same
// set "Talk (3)", even though nothing has been created yet.
fs::path unique_folder_name(const fs::path& parent, std::string_view name, TakenSet& taken) {
  const std::string base = sanitize_folder_name(name);
  auto acceptable = [&](const fs::path& candidate) {
    return !exists_following_links(candidate) && !taken.contains(candidate);
  };
  fs::path candidate = parent / base;
  if (!acceptable(candidate)) {
    const std::string stem = base.substr(0, kNumberedStem);
    for (std::uint64_t n = 2;; ++n) {
      candidate = parent / (stem + " (" + std::to_string(n) + ")");
      if (acceptable(candidate)) break;
    }
  }
  // Recorded before returning, because a planned folder does not exist yet and the disk check
  // alone would hand it out again.
  taken.insert(candidate);
  return candidate;
}

// Valid JSON that is no object is returned as it is, so callers must test is_object() before
// looking up keys.
Json read_result_description(const fs::path& result_folder) {
  std::ifstream in(result_folder / "metadata.json", std::ios::binary);
  if (!in) return Json::object();
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Json::object();
  const std::string text = buffer.str();
  if (!is_valid_utf8(text)) return Json::object();
  auto parsed = parse_json(text);
  if (!parsed) return Json::object();
  return std::move(*parsed);
}

// Only the first clip counts. "cpu_compose" gives GPU_ENC when "render_hardware" is true and
// CPU_ONLY otherwise; a missing or unknown pipeline gives HYBRID.
std::string_view render_class_of(const Json& description) {
  if (!description.is_object()) return kRenderClassHybrid;
  auto clips = description.find("clips");
  if (clips == description.end() || !clips->is_array() || clips->empty()) return kRenderClassHybrid;
  const Json& first = clips->front();
  const Json* pipeline = text_at(first, "render_pipeline");
  if (!pipeline) return kRenderClassHybrid;
  const auto& value = pipeline->get_ref<const std::string&>();
  if (value == "cpu_compose") {
    // `first` is known to be an object here, since text_at found a key in it.
    auto hardware = first.find("render_hardware");
    const bool on_hardware = hardware != first.end() && hardware->is_boolean() && hardware->get<bool>();
    return on_hardware ? kRenderClassGpuEnc : kRenderClassCpuOnly;
  }
  if (value == "gpu_native") return kRenderClassGpu;
  return kRenderClassHybrid;
}

// A category "Gaming/FPS" and title "Talk" without clips lead to HYBRID/gaming fps/Talk under the
// output root.
fs::path result_target_dir(const fs::path& output_root, const fs::path& result_folder, TakenSet& taken) {
  const Json description = read_result_description(result_folder);
  const std::string_view render_class = render_class_of(description);

  std::string category = "uncategorized";
  if (description.is_object()) {
    auto layout = description.find("smart_layout");
    if (layout != description.end()) {
      if (const Json* text = text_at(*layout, "category")) category = text->get<std::string>();
    }
  }
  // Sanitizing also keeps a separator in the category from adding folder levels. A category that
  // is present but empty becomes "video", not "uncategorized".
  category = ascii_lower(sanitize_folder_name(ascii_lower(category)));

  std::string title;
  if (const Json* text = text_at(description, "title")) {
    title = text->get<std::string>();
  } else {
    fs::path name = result_folder.filename();
    if (name.empty()) name = result_folder.parent_path().filename();  // "…/Talk/" names Talk
    const std::string& raw = name.native();
    title = (!raw.empty() && raw != "." && raw != ".." && is_valid_utf8(raw)) ? raw : "video";
  }

  return unique_folder_name(output_root / render_class / category, title, taken);
}

std::string highlight_file_title(std::string_view file_name) {
  constexpr std::string_view kPrefix = "Highlights ";
  if (file_name.starts_with(kPrefix)) file_name.remove_prefix(kPrefix.size());
  // Only the first matching ending is removed, so longer ones must precede their own tails: with
  // ".mp4" first, "Talk.preview.mp4" would leave "Talk.preview".
  constexpr std::array<std::string_view, 8> kEndings = {".preview.mp4", ".highlights", ".preview", ".json",
                                                        ".mp4",         ".jpeg",       ".jpg",     ".png"};
  for (std::string_view ending : kEndings) {
    if (file_name.size() < ending.size()) continue;
    const std::string_view tail = file_name.substr(file_name.size() - ending.size());
    if (ascii_lower(tail) == ending) {
      file_name.remove_suffix(ending.size());
      break;
    }
  }
  return std::string(file_name);
}

// Reads metadata.json from the old folder, so it must run while the file is still there; otherwise
// the folder itself serves as the source. Moving /v/Talk to /out/Talk turns the source
// /v/Talk/a.mp4 into /out/Talk/a.mp4 before hashing, while a source outside the folder keeps its
// path.
std::string edit_cache_key(const fs::path& result_folder, const fs::path& new_path) {
  const Json description = read_result_description(result_folder);
  fs::path source = result_folder;
  if (const Json* text = text_at(description, "source_cache")) source = fs::path(text->get<std::string>());

  fs::path keyed = source;
  const auto folder_parts = components(result_folder);
  const auto source_parts = components(source);
  // Compares whole components, so "/v/Talk 2" does not lie inside "/v/Talk". The size test also
  // keeps source_parts[i] in range.
  bool inside = source_parts.size() >= folder_parts.size();
  for (std::size_t i = 0; inside && i < folder_parts.size(); ++i) inside = folder_parts[i] == source_parts[i];
  if (inside) {
    fs::path rest;
    for (std::size_t i = folder_parts.size(); i < source_parts.size(); ++i) rest /= source_parts[i];
    keyed = new_path / rest;  // an empty rest leaves a trailing separator on new_path
  }

  std::string text = utf8_lossy(keyed.native());
  // Drops the four characters of the Windows extended-length prefix, so a path gives the same key
  // with or without it.
  if (text.starts_with("\\\\?\\")) text.erase(0, 4);
  return sha256_hex(text).substr(0, 24);
}

}  // namespace tarvoni::app
