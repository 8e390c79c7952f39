/*
 * Picks the editor's one-shot modes out of a command line and runs the matching handler.
 * run_edit_mode first looks for a mode flag, then has the arguments parsed into EditArguments,
 * passes those to a run_ function and turns the JSON or error it gets back into printed text and
 * an exit code. Handlers load a result through load_clip_metadata, change the chosen record in
 * place through clip(), and hand the same ClipMetadata to save_clip_metadata, which writes the
 * document back whole.
 */
#include "worker/edit_modes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "app/result_metadata_limit.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// A new mode needs an entry here and a branch in run_edit_mode; without the branch it would end up
// in run_intro_preview.
constexpr std::array<std::string_view, 9> kEditModes = {
    "--adjust-timing",   "--clip-edit-context",        "--source-edit-context",       "--review-metadata",
    "--restore-version", "--intro-preview",            "--intro-preview-source",      "--translate-edit-subtitles",
    "--clip-effective-framing"};

// Flags that stand alone. A "--" flag missing from this list takes the argument after it as its
// value.
constexpr std::array<std::string_view, 7> kSwitches = {"--reset-timing",  "--force-rerender",   "--free-trim",
                                                       "--keep-previous", "--skip-edit-assets", "--force",
                                                       "--ai-config-stdin"};

bool is_mode(std::string_view flag) { return std::ranges::find(kEditModes, flag) != kEditModes.end(); }
bool is_switch(std::string_view flag) { return std::ranges::find(kSwitches, flag) != kSwitches.end(); }

}  // namespace

std::optional<std::string> EditArguments::value(const std::string& flag) const {
  const auto found = values.find(flag);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

Result<std::string> EditArguments::required(const std::string& flag) const {
  auto given = value(flag);
  if (!given) return fail("Argumen " + flag + " wajib diisi.");
  return *given;
}

// The whole text must be a finite number in from_chars form: "12.5" gives 12.5, while "12.5s",
// "+3" and an empty value fail. "inf" and "nan" do parse, so isfinite turns them away.
Result<double> EditArguments::number(const std::string& flag) const {
  const std::string text = TRY(required(flag));
  double parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    return fail("Nilai " + flag + " bukan angka: " + text);
  return parsed;
}

Result<EditArguments> parse_edit_arguments(const std::vector<std::string>& argv) {
  EditArguments args;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    if (is_switch(flag)) {
      args.switches.insert(flag);
      continue;
    }
    if (!flag.starts_with("--")) return fail("Argumen tidak dikenal: " + flag);
    if (i + 1 >= argv.size()) return fail("Nilai untuk " + flag + " tidak diberikan.");
    if (is_mode(flag)) {
      if (!args.mode.empty()) return fail("Hanya satu mode worker yang boleh diberikan.");
      args.mode = flag;
    }
    // A mode flag is stored here too, which is how a handler gets its metadata path from
    // required("--adjust-timing"). The value is taken as it stands even if it begins with "--",
    // and a repeated flag keeps its last value.
    args.values[flag] = argv[++i];
  }
  return args;
}

std::string ClipMetadata::folder() const {
  // A bare "metadata.json" has an empty parent; "." gives callers a folder they can join to and
  // resolve.
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

bool ClipMetadata::names_file_in_folder(const std::string& file) const {
  const fs::path named(file);
  const fs::path name = named.filename();
  if (name.empty() || name == "." || name == ".." || !named.is_absolute()) return false;
  // The folders compared with their links resolved: a record written under another spelling of
  // the same folder still names its own files.
  std::error_code error;
  // Just the parent is resolved, not the last component, so a link lying in the folder counts as
  // an entry of it wherever it points. The file itself need not exist.
  const fs::path parent = fs::weakly_canonical(named.parent_path(), error);
  if (error) return false;
  return parent == fs::weakly_canonical(fs::path(folder()), error) && !error;
}

Result<ClipMetadata> load_clip_metadata(const std::string& metadata_path, const std::string& clip_index) {
  // Read as the host reads it: a FIFO in its place fails at once instead of holding the run.
  const auto text = platform::read_regular_file(metadata_path, app::kMaxMetadataBytes);
  if (!text) return fail("Metadata hasil tidak dapat dibaca: " + metadata_path + ": " + text.error());
  auto document = parse_json(*text);
  if (!document || !document->is_object() || !(*document)["clips"].is_array())
    return fail("Metadata hasil tidak valid: " + metadata_path);
  long long wanted = 0;
  auto [end, error] = std::from_chars(clip_index.data(), clip_index.data() + clip_index.size(), wanted);
  if (error != std::errc() || wanted < 1) return fail("Nomor klip tidak valid: " + clip_index);
  const Json& clips = (*document)["clips"];
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].is_object() && clips[i].contains("clip") && clips[i]["clip"].is_number_integer() &&
        clips[i]["clip"].get<long long>() == wanted)
      found = i;
  // The record's own number goes before its place. With clips numbered 4 and 7, asking for 7 finds
  // index 1 by number, and asking for 2 finds index 1 by place. The check for wanted < 1 above
  // keeps wanted - 1 from going negative.
  if (!found && static_cast<std::size_t>(wanted) <= clips.size() && clips[wanted - 1].is_object()) found = wanted - 1;
  if (!found) return fail("Klip " + clip_index + " tidak ada di hasil ini.");
  // An index is kept rather than a pointer, so it stays right when the document is moved.
  return ClipMetadata{metadata_path, std::move(*document), *found};
}

Status save_clip_metadata(const ClipMetadata& metadata) {
  return platform::write_file_atomic(metadata.path, to_pretty_json(metadata.document));
}

std::optional<std::string> result_source(const Json& document) {
  // A candidate that is absent, empty or not an existing regular file lets the next key have its
  // turn.
  for (const char* key : {"source_cache", "source_original"}) {
    if (!document.contains(key) || !document[key].is_string()) continue;
    const std::string path = document[key].get<std::string>();
    std::error_code error;
    if (!path.empty() && fs::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

std::optional<int> run_edit_mode(const std::vector<std::string>& argv, std::FILE* out, std::FILE* err) {
  if (std::ranges::none_of(argv, [](const std::string& flag) { return is_mode(flag); })) return std::nullopt;
  // The lambda gives TRY a function to return from, so parse errors, handler errors and caught
  // exceptions meet in one answer.
  Result<Json> answer = [&]() -> Result<Json> {
    const EditArguments args = TRY(parse_edit_arguments(argv));
    try {
      if (args.mode == "--adjust-timing") return run_adjust_timing(args);
      if (args.mode == "--clip-edit-context") return run_clip_edit_context(args);
      if (args.mode == "--source-edit-context") return run_source_edit_context(args);
      if (args.mode == "--review-metadata") return run_review_metadata(args);
      if (args.mode == "--restore-version") return run_restore_version(args);
      if (args.mode == "--translate-edit-subtitles") return run_translate_edit_subtitles(args);
      if (args.mode == "--clip-effective-framing") return run_clip_effective_framing(args);
      // Both intro flags share this handler, which tells them apart by itself from args.
      return run_intro_preview(args);
    } catch (const std::exception& error) {
      return fail(std::string("Internal worker error: ") + error.what());
    }
  }();
  if (!answer) {
    std::fprintf(err, "%s\n", answer.error().c_str());
    return 1;
  }
  const std::string text = to_compact_json(*answer);
  std::fprintf(out, "%s\n", text.c_str());
  return 0;
}

}  // namespace tarvoni::worker
