/*
 * Turns the upload records into one encrypted JSON file and back. Saving goes from the records to
 * compact JSON, through encryption and a trial decryption, to an atomic file replacement; loading
 * takes the same road backwards, through strict parsing and field checks. Loading is all or
 * nothing: a save writes the whole map, so a damaged record that was merely skipped would be
 * erased by the next save. Callers therefore load first, change the store in memory and save it
 * whole.
 */
#include "youtube/upload_store.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;

Result<std::string> secure(platform::DataProtection* protection, app::SecureStorageScript script,
                           std::string_view input) {
  if (protection != nullptr) return app::run_secure_storage(*protection, script, input);
  return app::run_secure_storage(script, input);
}

// An absent result or job is written as null, while an absent confirm_error leaves its key out.
// The reader takes null and a missing key alike for these three.
OrderedJson record_json(const UploadRecord& record) {
  OrderedJson out = OrderedJson::object();
  out["session_url"] = record.session_url;
  // The metadata passes through text because Json and OrderedJson are different types.
  out["metadata"] = OrderedJson::parse(record.metadata.dump());
  out["result"] = record.result ? record.result->to_json() : OrderedJson(nullptr);
  out["job_id"] = record.job_id ? OrderedJson(*record.job_id) : OrderedJson(nullptr);
  out["confirmed"] = record.confirmed;
  if (record.confirm_error) out["confirm_error"] = *record.confirm_error;
  return out;
}

// A missing or null field is no error. A value of another type clears ok, which the caller shares
// between several fields and tests once at the end, so ok must start as true.
std::optional<std::string> optional_text(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) ok = false;
  return ok ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

// Stricter than optional_text: a missing key reads as false, but null clears ok like any other
// value that is not a boolean.
bool flag(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) {
    ok = false;
    return false;
  }
  return it->get<bool>();
}

// The three texts are required, the two flags may be missing. Nothing is returned for a partly
// valid result.
std::optional<UploadResult> result_from(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  bool ok = true;
  UploadResult result;
  for (auto [key, field] : {std::pair{"video_id", &result.video_id}, std::pair{"url", &result.url},
                            std::pair{"privacy_status", &result.privacy_status}}) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  result.reused = flag(value, "reused", ok);
  result.is_short = flag(value, "is_short", ok);
  if (!ok) return std::nullopt;
  return result;
}

// Metadata must be present but may have any type here; Upload::run checks that it is an object
// before comparing it.
std::optional<UploadRecord> record_from(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto url = value.find("session_url");
  const auto metadata = value.find("metadata");
  if (url == value.end() || !url->is_string() || metadata == value.end()) return std::nullopt;
  UploadRecord record;
  record.session_url = url->get<std::string>();
  record.metadata = *metadata;
  if (const auto result = value.find("result"); result != value.end() && !result->is_null()) {
    record.result = result_from(*result);
    // A result that is present but malformed rejects the record. Reading it as absent would make a
    // published clip look unsent.
    if (!record.result) return std::nullopt;
  }
  bool ok = true;
  record.job_id = optional_text(value, "job_id", ok);
  record.confirmed = flag(value, "confirmed", ok);
  record.confirm_error = optional_text(value, "confirm_error", ok);
  if (!ok) return std::nullopt;
  return record;
}

}  // namespace

// Channel "UC1" and hash "ab12" give "UC1:ab12", so the same clip on two channels has two records.
std::string record_key(const std::string& channel_id, const std::string& file_sha256) {
  return channel_id + ":" + file_sha256;
}

std::string store_json_text(const UploadStore& store) {
  OrderedJson uploads = OrderedJson::object();
  for (const auto& [key, record] : store.uploads) uploads[key] = record_json(record);  // map: key order
  OrderedJson out = OrderedJson::object();
  out["uploads"] = std::move(uploads);
  return to_compact_json(out);
}

// A JSON object without "uploads" is an empty store; an "uploads" that is not an object is damage.
std::optional<UploadStore> store_from_json_text(std::string_view text) {
  const auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  UploadStore store;
  const auto uploads = parsed->find("uploads");
  if (uploads == parsed->end()) return store;
  if (!uploads->is_object()) return std::nullopt;
  for (const auto& [key, value] : uploads->items()) {
    auto record = record_from(value);
    if (!record) return std::nullopt;
    store.uploads.emplace(key, std::move(*record));
  }
  return store;
}

Result<UploadStore> load_upload_store(const fs::path& folder, platform::DataProtection* protection) {
  const fs::path file = folder / kStoreFileName;
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present and goes on to the
  // read instead of passing for an empty store.
  if (fs::symlink_status(file, error).type() == fs::file_type::not_found) return UploadStore{};
  const auto encoded = platform::read_file(file);
  if (!encoded) return fail("Catatan upload YouTube tidak dapat dibaca.");
  const auto plain = secure(protection, app::UNPROTECT_SCRIPT, *encoded);
  if (!plain) return fail("Catatan upload YouTube tidak dapat dibuka dengan kunci pribadi akun Linux ini.");
  auto store = store_from_json_text(*plain);
  if (!store) return fail("Catatan upload YouTube rusak; jangan menimpa sebelum diperiksa.");
  return std::move(*store);
}

Status save_upload_store(const fs::path& folder, const UploadStore& store, platform::DataProtection* protection) {
  std::string text;
  // Serialising throws on text that is not valid UTF-8; the exception becomes an ordinary failure
  // here, before the file is touched.
  try {
    text = store_json_text(store);
  } catch (const nlohmann::json::exception&) {
    return fail("Catatan upload YouTube tidak dapat disimpan.");
  }
  const auto encoded = secure(protection, app::PROTECT_SCRIPT, text);
  if (!encoded) return fail("Enkripsi catatan upload YouTube gagal. Data lama tidak diubah.");
  // The fresh ciphertext is decrypted and compared with the source text before it may replace the
  // old file, so a store that cannot be opened again is never written.
  const auto check = secure(protection, app::UNPROTECT_SCRIPT, *encoded);
  if (!check) return fail("Catatan upload YouTube tidak dapat dibuka dengan kunci pribadi akun Linux ini.");
  if (*check != text) return fail("Verifikasi enkripsi catatan upload gagal.");
  if (!app::create_dir_all(folder)) return fail("Folder penyimpanan YouTube tidak dapat dibuat.");
  // A new temporary file beside the store, flushed, then moved over it in one durable step: the
  // old store survives every failure before the move.
  if (!platform::write_file_atomic(folder / kStoreFileName, *encoded, "tmp", 0600)) {
    return fail("Catatan upload YouTube gagal diperbarui. Data sebelumnya dipertahankan.");
  }
  return {};
}

}  // namespace tarvoni::youtube
