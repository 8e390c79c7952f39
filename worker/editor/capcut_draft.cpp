/*
 * Builds an editing draft around one finished clip without copying its video. The clip number, the
 * record and the video file are checked before the draft folder is made, so those failures leave
 * the disk untouched. After that a guard object owns the folder until both JSON files are written.
 * The two files are tied together by a shared draft id and duration, and inside the content file
 * the timeline segment points to its video by material id.
 */
#include "worker/editor/capcut_draft.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/os_error.hpp"
#include "core/random.hpp"
#include "platform/atomic_file.hpp"
#include "worker/common/json_values.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Records hold seconds and the draft holds whole microseconds: 12.5 becomes 12500000.
constexpr double kMicroseconds = 1'000'000;

Result<Json> read_metadata(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("Metadata hasil tidak dapat dibaca: " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  auto parsed = parse_json(text.str());
  if (!parsed || !parsed->is_object()) return fail("Metadata hasil tidak valid: " + path.string());
  return std::move(*parsed);
}

// The pointer returned leads into `metadata`, which must outlive it; null means no such clip.
const Json* find_clip(const Json& metadata, std::uint64_t index) {
  auto clips = metadata.find("clips");
  if (clips == metadata.end() || !clips->is_array()) return nullptr;
  for (const auto& clip : *clips)
    if (clip.is_object() && clip.value("clip", Json()).is_number_unsigned() &&
        clip["clip"].get<std::uint64_t>() == index)
      return &clip;
  // Reached when no record carries the number. The place is one-based, so index 3 reads element 2,
  // and the test for index >= 1 keeps 0 from wrapping round in the unsigned subtraction.
  if (index >= 1 && index <= clips->size() && (*clips)[index - 1].is_object()) return &(*clips)[index - 1];
  return nullptr;
}

Status write_json(const fs::path& file, const Json& value) {
  return platform::write_file_atomic(file, to_pretty_json(value));
}

}  // namespace

Result<Json> write_capcut_draft(const std::string& metadata_path, const std::string& clip_index_text,
                                const std::string& draft_dir) {
  std::uint64_t clip_index = 0;
  auto [end, error] =
      std::from_chars(clip_index_text.data(), clip_index_text.data() + clip_index_text.size(), clip_index);
  // The text must be used up to its end, so "3x" fails as do "", "-1", "0" and a number too large
  // for 64 bits.
  if (error != std::errc() || end != clip_index_text.data() + clip_index_text.size() || clip_index == 0)
    return fail("Nomor klip tidak valid: " + clip_index_text);

  const Json metadata = TRY(read_metadata(metadata_path));
  const Json* clip = find_clip(metadata, clip_index);
  if (!clip) return fail("Klip " + std::to_string(clip_index) + " tidak ada di hasil ini.");
  const std::string clip_path = clip->value("path", "");
  std::error_code status_error;
  if (clip_path.empty() || !fs::is_regular_file(clip_path, status_error))
    return fail("File klip " + std::to_string(clip_index) + " tidak ditemukan.");

  const fs::path folder(draft_dir);
  std::error_code made_error;
  // create_directory answers false without an error when the folder is already there, which
  // separates that case from a real failure. It makes one level, so the parent folder must exist.
  if (!fs::create_directory(folder, made_error)) {
    if (made_error) return fail("Folder draft tidak dapat dibuat: " + os_error_text(made_error));
    return fail("Folder draft sudah ada: " + folder.string());
  }
  // From here on a failure removes the half-written draft.
  struct Cleanup {
    fs::path folder;
    bool keep = false;
    // Runs on every way out below, early returns included. The guard is declared after the folder
    // was created here, so it can't remove a draft that was there before. The error_code form is
    // used because a destructor must not let an exception out.
    ~Cleanup() {
      std::error_code ignored;
      if (!keep) fs::remove_all(folder, ignored);
    }
  } cleanup{folder};

  // A record without "duration" falls back to end minus start: 12 to 42.5 gives 30.5 s, or
  // 30500000 µs. A negative length becomes 0.
  const double duration = number_or(*clip, "duration", number_or(*clip, "end", 0) - number_or(*clip, "start", 0));
  const auto duration_us = static_cast<std::int64_t>(std::llround(std::max(duration, 0.0) * kMicroseconds));
  const Json source = metadata.value("source_metadata", Json::object());
  const int width = static_cast<int>(number_or(*clip, "width", 1080));
  const int height = static_cast<int>(number_or(*clip, "height", 1920));
  const std::string draft_id = new_uuid_v4();
  const std::string material_id = new_uuid_v4();
  const auto now_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();

  // The names come from the folder path: "/drafts/Clip 3" gives the name "Clip 3" and the root
  // "/drafts".
  const Json meta_info{{"draft_id", draft_id},
                       {"draft_name", folder.filename().string()},
                       {"draft_fold_path", folder.string()},
                       {"draft_root_path", folder.parent_path().string()},
                       {"tm_draft_create", now_us},
                       {"tm_draft_modified", now_us},
                       {"tm_duration", duration_us},
                       {"draft_source", "Tarvoni"}};
  // One track with one segment. Its source and target ranges are both 0 to duration_us, so the
  // whole clip sits at the start of the timeline at its own speed.
  const Json content{
      {"id", draft_id},
      {"duration", duration_us},
      {"fps", number_or(source, "frame_rate", 30)},
      {"canvas_config", {{"width", width}, {"height", height}, {"ratio", "original"}}},
      {"materials",
       {{"videos", Json::array({Json{{"id", material_id},
                                     {"type", "video"},
                                     {"path", clip_path},
                                     {"duration", duration_us},
                                     {"width", width},
                                     {"height", height},
                                     {"material_name", fs::path(clip_path).filename().string()}}})}}},
      {"tracks",
       Json::array(
           {Json{{"id", new_uuid_v4()},
                 {"type", "video"},
                 {"segments", Json::array({Json{{"id", new_uuid_v4()},
                                                {"material_id", material_id},
                                                {"source_timerange", {{"start", 0}, {"duration", duration_us}}},
                                                {"target_timerange", {{"start", 0}, {"duration", duration_us}}}}})}}})},
  };
  TRY_STATUS(write_json(folder / "draft_meta_info.json", meta_info));
  TRY_STATUS(write_json(folder / "draft_content.json", content));
  // Set after both writes; if the second one fails, the folder goes together with the first file.
  cleanup.keep = true;
  return Json{{"success", true},
              {"draft_name", folder.filename().string()},
              {"draft_dir", folder.string()},
              {"clip_index", clip_index},
              {"clip_path", clip_path}};
}

}  // namespace tarvoni::worker
