#include "results/media_imports.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "app/brand_logo.hpp"
#include "app/cache_cleanup.hpp"
#include "app/folders.hpp"
#include "app/local_file_grants.hpp"
#include "core/hashing.hpp"
#include "core/os_error.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "results/canonical_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kMusicExtensions = {"mp3", "wav", "m4a", "aac", "ogg", "flac", "opus"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifferenceSeconds = 11644473600ull;

std::uint64_t windows_file_time(const struct stat& info) {
  const auto seconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec) + kEpochDifferenceSeconds;
  return seconds * 10'000'000ull + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100;
}

void append_u64(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Copies `source` into `target_dir` under a fresh hidden name and renames it to `target_name`.
// Nothing is left behind on failure; the message is the system's error text.
Status copy_into_place(const fs::path& source, const fs::path& target_dir, const std::string& target_name) {
  const fs::path temporary = target_dir / ("." + target_name + "." + new_uuid_v4() + ".part");
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::none, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fail(os_error_text(error));
  }
  if (auto replaced = platform::replace_file(temporary, target_dir / target_name); !replaced) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return replaced;
  }
  return {};
}

}  // namespace

Result<std::string> import_brand_logo(std::string_view source_text) {
  const fs::path source(std::string(trim_unicode(source_text)));
  const std::string extension = lowered_extension(source);
  if (!is_one_of(app::kBrandLogoExtensions, extension)) return fail("Logo harus berupa PNG, JPG, WEBP, atau BMP.");
  // The copy is granted to the page, so the page may not name just any picture: only the one the
  // user picked in the host's file dialog (nothing about other files is even looked at).
  TRY_STATUS(app::require_dialog_pick(source, kLogoNotPicked));

  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return fail("Berkas logo tidak dapat dibaca.");
  if (!S_ISREG(info.st_mode)) return fail("Logo yang dipilih bukan berkas.");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxLogoBytes) return fail("Logo maksimal 8 MB.");

  auto stored = app::stored_brand_logo_path(extension);
  if (!stored) return fail("Penyimpanan aplikasi tidak tersedia.");
  const fs::path cache = stored->parent_path();
  if (!app::create_dir_all(cache)) return fail("Folder penyimpanan logo tidak dapat dibuat.");

  if (!copy_into_place(source, cache, stored->filename().string()))
    return fail("Logo gagal disalin ke folder aplikasi.");
  // Only now that the new logo is in place do the earlier ones go.
  for (std::string_view other : app::kBrandLogoExtensions) {
    if (other == extension) continue;
    if (auto earlier = app::stored_brand_logo_path(other)) {
      std::error_code ignored;
      fs::remove(*earlier, ignored);
    }
  }
  return stored->string();
}

std::string edit_music_file_name(const fs::path& canonical_source, std::uint64_t size, std::uint64_t file_time,
                                 std::string_view extension) {
  std::string fed = canonical_source.native();
  append_u64(fed, size);
  append_u64(fed, file_time);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(siphash13(0, 0, fed)));
  return std::string(digits) + "." + std::string(extension);
}

Result<OrderedJson> import_edit_music(app::AppHandle& app, std::string_view path) {
  // Checked before anything else: the stored copy is played by the page.
  TRY_STATUS(app::require_dialog_pick(fs::path(std::string(path)), kMusicNotPicked));
  auto source = canonical_path(fs::path(std::string(path)));
  if (!source) return fail("File musik tidak ditemukan.");
  const std::string extension = lowered_extension(*source);
  if (!is_one_of(kMusicExtensions, extension))
    return fail("Format musik tidak didukung. Gunakan MP3, WAV, M4A, AAC, OGG, FLAC, atau OPUS.");

  struct stat info {};
  if (::stat(source->c_str(), &info) != 0) return fail(last_os_error_text());
  if (static_cast<std::uint64_t>(info.st_size) > kMaxMusicBytes)
    return fail("File musik terlalu besar (maksimal 200 MB).");

  const fs::path store = TRY(app::edit_music_dir(app));
  TRY_STATUS(app::create_dir_all(store));

  const std::string stored_name =
      edit_music_file_name(*source, static_cast<std::uint64_t>(info.st_size), windows_file_time(info), extension);
  const fs::path stored = store / stored_name;
  std::error_code error;
  // Only complete copies ever carry the stored name, so an existing one can be reused as it is.
  if (!fs::is_regular_file(stored, error)) {
    if (auto copied = copy_into_place(*source, store, stored_name); !copied)
      return fail(copied.error().context("Gagal menyalin musik: "));
  }

  std::string name = source->stem().string();
  if (name.empty() || !is_valid_utf8(name)) name = "Musik";
  OrderedJson answer = OrderedJson::object();
  answer["name"] = name;
  answer["path"] = stored.string();
  return answer;
}

}  // namespace tarvoni::results
