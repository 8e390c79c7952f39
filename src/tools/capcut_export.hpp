#pragma once
// Exporting one finished clip as a CapCut draft: the host finds CapCut's draft folder, picks a new
// draft folder with a readable name, has the worker write the draft there ("--capcut-draft"), and
// then starts CapCut.
//
// CapCut's files are looked for under the local application data folder ($LOCALAPPDATA, else the
// XDG data folder):
//   <local>/CapCut/Apps/CapCut, <local>/Programs/CapCut/CapCut            the program
//   <local>/CapCut/User Data/Config/globalSetting                         its settings
//   <local>/CapCut/User Data/Projects/com.lveditor.draft                  the default draft root
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kCapCutDraftRootMissing =
    "Folder draft CapCut tidak ditemukan. Pasang CapCut dan buka sekali agar foldernya dibuat.";
inline constexpr std::string_view kCapCutDraftNamesTaken =
    "Semua nama draft untuk klip ini sudah dipakai di folder draft CapCut. Hapus atau ganti nama draft lama lalu "
    "coba lagi.";
// Draft folders get the suffixes -2 .. -49 when their name is taken.
inline constexpr int kDraftSuffixLimit = 50;

std::optional<std::filesystem::path> find_capcut();

// CapCut's settings file is a few kilobytes; one larger than this is not read.
inline constexpr std::uint64_t kCapCutSettingsMaxBytes = 1024 * 1024;

// The draft folder named by the settings line "currentCustomDraftPath=" when it exists, else the
// default draft root when it exists, else kCapCutDraftRootMissing. The settings file is read only
// when it is a regular file of at most kCapCutSettingsMaxBytes (never waiting on a FIFO).
Result<std::filesystem::path> find_capcut_draft_root();

// The value of the first settings line that begins with "currentCustomDraftPath=" (lines trimmed),
// with every doubled backslash made single; nothing when no line has it.
std::optional<std::string> custom_draft_path(std::string_view settings_text);

// Letters and digits of any script, spaces, "-" and "_" kept, everything else a space; pieces
// joined by single spaces; at most 60 characters; "Clip" when nothing is left.
std::string clean_draft_title(std::string_view title);
// "Tarvoni <clean title> <clip number, at least two digits>".
std::string capcut_draft_name(std::string_view title, std::uint64_t clip_index);

// The first of <root>/<name>, <root>/<name>-2 .. -49 that neither exists nor is being written by
// another export of this program; kCapCutDraftNamesTaken when none is free. An existing draft
// folder is never handed to the worker. The name is held until the returned claim is dropped.
class DraftFolderClaim {
 public:
  DraftFolderClaim(const DraftFolderClaim&) = delete;
  DraftFolderClaim& operator=(const DraftFolderClaim&) = delete;
  DraftFolderClaim(DraftFolderClaim&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }
  DraftFolderClaim& operator=(DraftFolderClaim&&) = delete;
  ~DraftFolderClaim();
  const std::filesystem::path& folder() const { return folder_; }

 private:
  friend Result<DraftFolderClaim> claim_draft_folder(const std::filesystem::path&, const std::string&);
  explicit DraftFolderClaim(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};
Result<DraftFolderClaim> claim_draft_folder(const std::filesystem::path& draft_root, const std::string& draft_name);

// The whole export; answers the worker's JSON result unchanged.
Result<Json> open_clip_in_capcut(app::AppHandle& app, const std::string& metadata_path, std::uint64_t clip_index,
                                 const std::optional<std::string>& render_output_dir,
                                 const processing::WorkerSearch& search = {});

}  // namespace tarvoni::tools
