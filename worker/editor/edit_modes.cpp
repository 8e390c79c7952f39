/*
 * Loads and saves the result record that edit modes work on, finds the clip and source video it
 * refers to, and runs a mode to its printed answer. A mode takes its arguments, usually loads a
 * ClipMetadata, and returns a Result. answer_edit_mode prints that as a single JSON line or as a
 * refusal. Clips are held by their index in the document, so edits go into the document itself
 * before it is saved.
 */
#include "worker/editor/edit_modes.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "app/result_metadata_limit.hpp"
#include "app/result_record_names.hpp"
#include "platform/atomic_file.hpp"
#include "worker/protocol/one_answer.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

// A bare file name has an empty parent, which becomes "." so that the result is always a usable
// path.
std::string ClipMetadata::folder() const {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// Accepts only an absolute path directly inside the folder: for /out, /out/a.mp4 passes and
// /out/sub/a.mp4 does not. The name check is needed because /out/.. also has /out as its parent.
bool ClipMetadata::names_file_in_folder(const std::string& file) const {
  const fs::path named(file);
  const fs::path name = named.filename();
  if (name.empty() || name == "." || name == ".." || !named.is_absolute()) return false;
  // The folders compared with their links resolved: a record written under another spelling of
  // the same folder still names its own files.
  std::error_code error;
  const fs::path parent = fs::weakly_canonical(named.parent_path(), error);
  if (error) return false;
  // The comparison runs first, so error already holds the outcome of resolving the folder when it
  // is tested.
  return parent == fs::weakly_canonical(fs::path(folder()), error) && !error;
}

Result<ClipMetadata> load_clip_metadata(const std::string& metadata_path, const std::string& clip_index) {
  // Read as the host reads it: a FIFO in its place fails at once instead of holding the run.
  const auto text = platform::read_regular_file(metadata_path, app::kMaxMetadataBytes);
  if (!text) return fail(text.error().context("Metadata hasil tidak dapat dibaca: " + metadata_path + ": "));
  auto document = parse_json(*text);
  if (!document || !document->is_object() || !(*document)["clips"].is_array())
    return fail("Metadata hasil tidak valid: " + metadata_path);
  long long wanted = 0;
  auto [end, error] = std::from_chars(clip_index.data(), clip_index.data() + clip_index.size(), wanted);
  if (error != std::errc() || wanted < 1) return fail("Nomor klip tidak valid: " + clip_index);
  const Json& clips = (*document)["clips"];
  // The clip's own number decides, and the last entry wins if two share it.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].is_object() && clips[i].contains("clip") && clips[i]["clip"].is_number_integer() &&
        clips[i]["clip"].get<long long>() == wanted)
      found = i;
  // With no matching number, the request counts as a position from 1: asking for 2 among
  // unnumbered clips gives index 1.
  if (!found && static_cast<std::size_t>(wanted) <= clips.size() && clips[wanted - 1].is_object()) found = wanted - 1;
  if (!found) return fail("Klip " + clip_index + " tidak ada di hasil ini.");
  return ClipMetadata{metadata_path, std::move(*document), *found};
}

Status save_clip_metadata(const ClipMetadata& metadata) {
  return platform::write_file_atomic(metadata.path, to_pretty_json(metadata.document));
}

// The order of the field list is the priority; a path whose file is gone is passed over for the
// next.
std::optional<std::string> result_source(const Json& document) {
  for (const std::string_view field : app::kResultSourceFields) {
    const std::string key(field);
    if (!document.contains(key) || !document[key].is_string()) continue;
    const std::string path = document[key].get<std::string>();
    std::error_code error;
    if (!path.empty() && fs::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

int answer_edit_mode(EditMode mode, const EditArguments& args, std::FILE* out, std::FILE* err) {
  Result<Json> answer = [&]() -> Result<Json> {
    try {
      return mode(args);
    } catch (const std::exception& error) {
      // Exceptions, such as a JSON value of the wrong type, become an ordinary refusal here.
      return fail(std::string("Internal worker error: ") + error.what());
    }
  }();
  if (!answer) return print_refusal(err, answer.error());
  const std::string text = to_compact_json(*answer);
  std::fprintf(out, "%s\n", text.c_str());
  return 0;
}

}  // namespace tarvoni::worker
