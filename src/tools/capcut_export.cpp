/*
 * Exports one clip as a CapCut draft by running the worker, then starts CapCut if it is installed.
 * The lookups come first: clip metadata, CapCut's draft root, the data folder and the worker
 * command. The clip's title then becomes a folder name, which is claimed in a process-wide set so
 * that two exports at once cannot choose the same one. The worker gets that folder as an argument,
 * and the JSON it prints is the result.
 */
#include "tools/capcut_export.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <mutex>
#include <set>
#include <system_error>

#include "app/approved_folders.hpp"
#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "processing/worker_run.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCustomDraftKey = "currentCustomDraftPath=";
constexpr std::size_t kTitleLimit = 60;

fs::path capcut_base(const fs::path& local) { return local / "CapCut"; }

// Next code point of valid UTF-8 text, advancing `at`.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length and the top bits, and each further byte adds six bits. For C3
  // A9 the length is 2: C3 leaves 3, which shifted by six and joined with 0x29 gives 0xE9.
  int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  char32_t point = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
  for (int i = 1; i < length && at + i < text.size(); ++i)
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return point;
}

// Letters and digits of every script, by the C library's Unicode tables.
bool is_letter_or_digit(char32_t point) {
  // Created once and kept for the program's life. A locale object of its own makes the answer
  // independent of the locale the process has set.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // Setting bit 0x20 folds capitals onto small letters ("A", 0x41, becomes 0x61), so one range
  // check covers both.
  if (point < 0x80) return (point >= '0' && point <= '9') || ((point | 0x20) >= 'a' && (point | 0x20) <= 'z');
  // Without the locale only ASCII letters and digits are kept.
  if (!unicode) return false;
  return iswalnum_l(static_cast<wint_t>(point), unicode) != 0;
}

std::mutex claimed_mutex;
// Folder names taken by running exports, which may not exist on disk yet. Guarded by
// claimed_mutex.
std::set<fs::path> claimed_folders;

bool exists_at_all(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link also counts as an existing name.
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::optional<fs::path> find_capcut() {
  auto local = platform::local_app_data_dir();
  if (!local) return std::nullopt;
  for (const fs::path& candidate :
       {capcut_base(*local) / "Apps" / "CapCut", *local / "Programs" / "CapCut" / "CapCut"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The first line with the key wins, even when its value is empty; it is up to the caller to reject
// an empty path.
std::optional<std::string> custom_draft_path(std::string_view settings_text) {
  std::size_t start = 0;
  while (start < settings_text.size()) {
    std::size_t end = settings_text.find('\n', start);
    if (end == std::string_view::npos) end = settings_text.size();
    std::string_view line = settings_text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode(line);
    if (line.size() >= kCustomDraftKey.size() && line.starts_with(kCustomDraftKey)) {
      std::string value(trim_unicode(line.substr(kCustomDraftKey.size())));
      std::string single;
      // Each pair of backslashes becomes one, undoing escaped separators: C:\\Drafts gives
      // C:\Drafts. A single backslash is kept.
      for (std::size_t i = 0; i < value.size(); ++i) {
        single.push_back(value[i]);
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
      }
      return single;
    }
    start = end + 1;
  }
  return std::nullopt;
}

Result<fs::path> find_capcut_draft_root() {
  auto local = platform::local_app_data_dir();
  if (!local) return fail(std::string(kCapCutDraftRootMissing));
  const fs::path user_data = capcut_base(*local) / "User Data";
  // CapCut's file, so anything may stand there: a FIFO or a huge file counts as no settings.
  if (auto text = platform::read_regular_file(user_data / "Config" / "globalSetting", kCapCutSettingsMaxBytes)) {
    if (is_valid_utf8(*text)) {
      if (auto custom = custom_draft_path(*text)) {
        std::error_code error;
        // A custom folder that is empty or no longer a directory is passed over, and the default
        // project folder below is tried.
        if (!custom->empty() && fs::is_directory(*custom, error)) return fs::path(*custom);
      }
    }
  }
  const fs::path fallback = user_data / "Projects" / "com.lveditor.draft";
  std::error_code error;
  if (fs::is_directory(fallback, error)) return fallback;
  return fail(std::string(kCapCutDraftRootMissing));
}

std::string clean_draft_title(std::string_view title) {
  // next_code_point expects valid UTF-8, so broken bytes are replaced first.
  const std::string text = utf8_lossy(title);
  std::string joined;
  std::string piece;
  // Ends the current word. Empty pieces are skipped, so a run of separators yields one space:
  // "Hello, World! #1" becomes "Hello World 1". Slashes and dots are separators too, so a title
  // cannot add path parts to the folder name.
  auto flush = [&] {
    if (piece.empty()) return;
    if (!joined.empty()) joined.push_back(' ');
    joined += piece;
    piece.clear();
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t begin = at;
    const char32_t point = next_code_point(text, at);
    if (point == ' ' || !(is_letter_or_digit(point) || point == '-' || point == '_'))
      flush();
    else
      piece.append(text, begin, at - begin);
  }
  flush();
  // The first 60 characters only (a space may end up last).
  std::string cut(utf8_first_chars(joined, kTitleLimit));
  // A title with no usable character, such as "!!!", becomes "Clip".
  return cut.empty() ? "Clip" : cut;
}

std::string capcut_draft_name(std::string_view title, std::uint64_t clip_index) {
  std::string number = std::to_string(clip_index);
  // Pads to two digits: 7 becomes "07", while 12 and 123 stay as they are.
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return "Tarvoni " + clean_draft_title(title) + " " + number;
}

DraftFolderClaim::~DraftFolderClaim() {
  // An empty path means that this object holds no claim, so there is nothing to release.
  if (folder_.empty()) return;
  std::lock_guard lock(claimed_mutex);
  claimed_folders.erase(folder_);
}

Result<DraftFolderClaim> claim_draft_folder(const fs::path& draft_root, const std::string& draft_name) {
  // The lock covers both the check and the insertion; otherwise two exports could find the same
  // name free.
  std::lock_guard lock(claimed_mutex);
  for (int counter = 1; counter < kDraftSuffixLimit; ++counter) {
    // The plain name is tried first, then "-2", "-3" and so on up to one below the limit.
    const fs::path candidate = draft_root / (counter == 1 ? draft_name : draft_name + "-" + std::to_string(counter));
    if (exists_at_all(candidate) || claimed_folders.contains(candidate)) continue;
    // Both paths are normalised as text, so that ".." parts are resolved before the candidate is
    // compared with the root.
    if (!path_is_within(candidate.lexically_normal(), draft_root.lexically_normal()))
      return fail("Nama draft tidak valid.");
    claimed_folders.insert(candidate);
    return DraftFolderClaim(candidate);
  }
  return fail(std::string(kCapCutDraftNamesTaken));
}

Result<Json> open_clip_in_capcut(app::AppHandle& app, const std::string& metadata_path, std::uint64_t clip_index,
                                 const std::optional<std::string>& render_output_dir,
                                 const processing::WorkerSearch& search) {
  if (clip_index == 0) return fail("Nomor klip tidak valid.");
  const fs::path metadata = TRY(results::resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  const fs::path draft_root = TRY(find_capcut_draft_root());
  const fs::path data_dir = TRY(app::app_data_dir_path());
  auto worker = TRY(processing::worker_command(app, search));

  // Stays the title when the metadata cannot be read, is not a JSON object or has no text title;
  // none of these stops the export.
  std::string title = "Tarvoni";
  if (auto text = platform::read_regular_file(metadata, results::kMaxMetadataBytes)) {
    if (auto parsed = parse_json(*text); parsed && parsed->is_object()) {
      auto member = parsed->find("title");
      if (member != parsed->end() && member->is_string()) title = member->get<std::string>();
    }
  }
  // Has to remain a named local: its destructor gives the name back, and that must not happen
  // while the worker is still running.
  const auto claim = TRY(claim_draft_folder(draft_root, capcut_draft_name(title, clip_index)));

  contract::WorkerRequest draft("--capcut-draft", metadata.string());
  draft.set("--clip-index", std::to_string(clip_index)).set("--capcut-draft-dir", claim.folder().string());
  platform::ProcessOptions options = processing::worker_process(std::move(worker), draft.to_argv());
  app::gpu_runtime_dir(options, data_dir);
  const processing::OnceRun run = processing::run_worker_once(std::move(options));
  // Tested before the general fault, so that a timeout is not reported as a failure to start.
  if (run.timed_out()) return fail("Export CapCut gagal: " + run.fault_text);
  if (run.fault) return fail("Export CapCut gagal dimulai: " + run.fault_text);
  const platform::ProcessOutput& output = run.output;
  if (!output.status.success())
    return fail(processing::failed_run_message(output.stderr_bytes, "Export CapCut gagal."));
  // Standard output is parsed only after a successful exit; a failed run is explained from
  // standard error instead.
  auto value = parse_json_reporting(output.stdout_bytes);
  if (!value) return fail("CapCut exporter returned invalid data.");

  // The draft is finished by now, so a missing CapCut does not turn the export into a failure.
  if (auto capcut = find_capcut()) {
    platform::ProcessOptions start;
    start.argv = {capcut->string()};
    (void)platform::start_process(start);  // not waited for; a failure to start is not reported
  }
  return std::move(*value);
}

}  // namespace tarvoni::tools
