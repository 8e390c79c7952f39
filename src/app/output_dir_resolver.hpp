#pragma once
// The output-folder resolver: the one gate every render or download folder passes before a
// worker writes into it or the interface shows a file from it. It picks the chosen folder (or the
// default), insists on an absolute path, creates it, canonicalises it, proves it can be written
// and allows it in the interface's local-file scope.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

// Labels the callers use in messages.
inline constexpr std::string_view kRenderFolderLabel = "render";
inline constexpr std::string_view kDownloadFolderLabel = "download";

// What the caller does in the folder: only a folder to be written into is proved writable (a
// probe file made and removed), so that reading results never writes.
enum class FolderUse { write, read };

// The canonical folder, or one of the "Folder <label> …" messages.
Result<std::filesystem::path> resolve_output_dir(AppHandle& app, std::optional<std::string> chosen,
                                                 const std::filesystem::path& default_dir, std::string_view label,
                                                 FolderUse use = FolderUse::write);

// True when a file can be created in the folder (created first if missing) and removed again.
// Never fails.
bool is_dir_writable(const std::filesystem::path& folder);

// The text shown to the user: invalid UTF-8 replaced by U+FFFD, and the extended-length
// prefixes "\\?\UNC\" (becoming "\\") and "\\?\" removed. POSIX paths come back unchanged.
std::string display_path(const std::filesystem::path& path);
std::string display_path_text(std::string_view text);

// Answer of get_output_directories.
struct OutputDirectories {
  std::string download_dir;
  std::string render_dir;

  // {"download_dir": …, "render_dir": …} in this order.
  OrderedJson to_json() const;
};

// The default download and render folders, resolved (created, tested, allowed) and in display
// form.
Result<OutputDirectories> get_output_directories(AppHandle& app);

}  // namespace tarvoni::app
