/*
 * Vets the two JSON texts that may name an audio file. Both validators go the same way: size
 * limit, the null shortcut, parsing, the path member, then check_imported_audio, which answers
 * with the caller's own wording for each failed check. They differ in strictness, since an intro
 * may lack a voice while background music must name a file.
 */
#include "processing/media_input_checks.hpp"

#include <string>

#include "app/approved_folders.hpp"
#include "app/cache_cleanup.hpp"
#include "core/json.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "processing/json_members.hpp"
#include "processing/source_quality_probe.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

struct ImportMessages {
  const char* missing_file;
  const char* not_imported;
  const char* outside;
};

// The audio file must exist and lie inside the imported-music folder.
Status check_imported_audio(app::AppHandle& app, const std::string& path, const ImportMessages& messages) {
  const auto file = canonical_existing_path(fs::path(path));
  if (!file) return fail(messages.missing_file);
  const fs::path music_dir = TRY(app::edit_music_dir(app));
  const auto folder = canonical_existing_path(music_dir);
  // No music folder yet means nothing was imported, which gets its own message. The file is tested
  // before this, so a wrong path reports the missing file first.
  if (!folder) return fail(messages.not_imported);
  // Both paths are in canonical form here, so the comparison does not depend on how the text
  // spelled the path.
  if (!path_is_within(*file, *folder)) return fail(messages.outside);
  return {};
}

}  // namespace

bool reads_null(std::string_view text) { return trim_unicode(text) == "null"; }

Status validate_intro_data(app::AppHandle& app, std::string_view intro) {
  // Bytes are counted, not characters, and before parsing: 6000 pass, 6001 are refused unparsed.
  if (intro.size() > kMaxIntroBytes) return fail("Data intro terlalu panjang.");
  if (reads_null(intro)) return {};
  const auto parsed = parse_json(intro);
  if (!parsed) return fail("Data intro tidak valid.");
  // Valid JSON of another kind, such as [] or 5, names no audio file and passes; background music
  // refuses it.
  if (!parsed->is_object()) return {};
  const auto voice = parsed->find("voice");
  if (voice == parsed->end() || voice->is_null()) return {};
  if (!voice->is_object()) return fail("Data suara intro tidak valid.");
  const auto path = text_member(*voice, "path");
  if (!path) return fail("Data suara intro tidak valid.");
  return check_imported_audio(app, *path,
                              {"File suara narasi tidak ditemukan. Impor ulang suaranya.",
                               "Suara narasi belum diimpor.", "Suara narasi harus diimpor lewat Edit Workspace."});
}

Status validate_background_music_data(app::AppHandle& app, std::string_view background_music) {
  if (background_music.size() > kMaxBackgroundMusicBytes) return fail("Data musik latar terlalu panjang.");
  if (reads_null(background_music)) return {};
  const auto parsed = parse_json(background_music);
  if (!parsed || !parsed->is_object()) return fail("Data musik latar tidak valid.");
  const auto path = text_member(*parsed, "path");
  if (!path) return fail("Data musik latar tidak valid.");
  return check_imported_audio(app, *path,
                              {"File musik latar tidak ditemukan. Pilih ulang musiknya.", "Musik latar belum diimpor.",
                               "Musik latar harus dipilih lewat Edit Workspace."});
}

}  // namespace tarvoni::processing
