/*
 * Turns a chosen or default folder into a canonical, existing one that the interface may show, and
 * makes paths readable for display. Approval is checked on the path as given, then the folder is
 * created, resolved and tested, and the resolved path is what gets granted and returned. Each step
 * returns its own message on failure, so later steps can count on the earlier ones.
 */
#include "app/output_dir_resolver.hpp"

#include <fstream>
#include <system_error>

#include "app/folders.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "core/os_error.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

namespace {

std::string folder_message(std::string_view label, std::string_view tail) {
  std::string message = "Folder ";
  message.append(label);
  message.append(tail);
  return message;
}

bool is_absolute_folder(const fs::path& folder) {
  const auto& text = folder.native();
  return !text.empty() && text.front() == '/';
}

}  // namespace

Result<fs::path> resolve_output_dir(AppHandle& app, std::optional<std::string> chosen, const fs::path& default_dir,
                                    std::string_view label, FolderUse use) {
  fs::path folder = default_dir;
  if (chosen) {
    // Only white space counts as not given.
    const std::string_view trimmed = trim_unicode(*chosen);
    // The trimmed text is what is used: " /v/out " becomes "/v/out", while "   " keeps the
    // default.
    if (!trimmed.empty()) folder = fs::path(std::string(trimmed));
  }

  if (!is_absolute_folder(folder)) return fail(folder_message(label, " harus memakai path absolut."));

  // The approval is checked before anything is created: a folder the user never chose is not made.
  if (auto allowed = app.check_local_directory(folder); !allowed)
    return fail(allowed.error().context(folder_message(label, " gagal diizinkan untuk preview: ")));

  if (auto created = create_dir_all(folder); !created)
    return fail(created.error().context(folder_message(label, " gagal dibuat: ")));

  std::error_code error;
  // canonical fails on a missing folder, so it has to follow the creation. The steps below work on
  // the real location, with links resolved.
  fs::path canonical = fs::canonical(folder, error);
  if (error) return fail(folder_message(label, " tidak dapat dibuka: " + os_error_text(error)));

  std::error_code kind_error;
  if (!fs::is_directory(canonical, kind_error) || (use == FolderUse::write && !is_dir_writable(canonical)))
    return fail(folder_message(label, " tidak dapat ditulis."));

  if (auto allowed = app.allow_local_directory(canonical); !allowed)
    return fail(allowed.error().context(folder_message(label, " gagal diizinkan untuk preview: ")));

  return canonical;
}

bool is_dir_writable(const fs::path& folder) {
  if (!create_dir_all(folder)) return false;
  // A fresh random name for each probe keeps two checks of the same folder apart and keeps the
  // truncating open away from a user's file.
  const fs::path probe = folder / (".write-test-" + new_uuid_v4());
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write("ok", 2);
    // Closing flushes the buffer, so a full disk shows in the stream state tested next; left to
    // the destructor, that error would be lost.
    out.close();
    if (!out) {
      // The file was made but not written; take it away again (a failure here leaves it).
      std::error_code ignored;
      fs::remove(probe, ignored);
      return false;
    }
  }
  std::error_code error;
  // remove also returns false without an error when the probe has already gone, and that counts as
  // not writable.
  if (!fs::remove(probe, error) || error) return false;
  return true;
}

std::string display_path_text(std::string_view raw) {
  std::string text = utf8_lossy(raw);
  auto strip_backslashes = [](std::string_view rest) {
    while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    return rest;
  };
  constexpr std::string_view kUncPrefix = "\\\\?\\UNC";
  constexpr std::string_view kVerbatimPrefix = "\\\\?";
  std::string_view view = text;
  // The longer prefix is tested first because the shorter one matches it too: "\\?\UNC\srv\x"
  // gives "\\srv\x" here, but would give "UNC\srv\x" in the branch below.
  if (view.starts_with(kUncPrefix)) return "\\\\" + std::string(strip_backslashes(view.substr(kUncPrefix.size())));
  if (view.starts_with(kVerbatimPrefix)) return std::string(strip_backslashes(view.substr(kVerbatimPrefix.size())));
  return text;
}

std::string display_path(const fs::path& path) { return display_path_text(path.native()); }

OrderedJson OutputDirectories::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["download_dir"] = download_dir;
  out["render_dir"] = render_dir;
  return out;
}

Result<OutputDirectories> get_output_directories(AppHandle& app) {
  const fs::path root = TRY(output_root_dir());
  // No FolderUse is passed, so the default, write, applies: asking for the folders creates them
  // and puts a probe file in each for a moment.
  const fs::path render = TRY(resolve_output_dir(app, std::nullopt, root, kRenderFolderLabel));
  const fs::path downloads_default = TRY(output_root_dir()) / kDownloadsFolderName;
  const fs::path download = TRY(resolve_output_dir(app, std::nullopt, downloads_default, kDownloadFolderLabel));
  return OutputDirectories{display_path(download), display_path(render)};
}

}  // namespace tarvoni::app
