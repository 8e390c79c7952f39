#include "app/secure_storage.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFailureMaxChars = 240;

// The description of a failed operation as the user sees it.
std::string failure_message(std::string_view description) {
  const std::string text = utf8_lossy(description);
  const std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return "Penyimpanan aman dengan kunci pribadi akun Linux ini gagal.";
  return std::string(utf8_first_chars(trimmed, kFailureMaxChars));
}

}  // namespace

Result<std::string> run_secure_storage(platform::DataProtection& protection, SecureStorageScript script,
                                       std::string_view input) {
  if (script == SecureStorageScript::Protect) {
    auto blob = protection.protect(input);
    if (!blob) return fail(failure_message(blob.error()));
    return base64_encode(*blob);
  }
  const std::optional<std::string> blob = base64_decode(trim_unicode(input));
  if (!blob) return fail(failure_message("Protected data is not valid Base64 text."));
  auto plain = protection.unprotect(*blob);
  if (!plain) return fail(failure_message(plain.error()));
  return std::move(*plain);
}

Result<std::string> run_secure_storage(SecureStorageScript script, std::string_view input) {
  // The key is read anew for every operation: nothing unprotected is held between calls.
  const auto protection = platform::user_data_protection();
  return run_secure_storage(*protection, script, input);
}

Result<std::optional<Json>> read_secure_json_value(AppHandle& /*app*/, std::string_view file_name) {
  const fs::path folder = TRY(app_data_dir());
  const fs::path file = folder / fs::path(std::string(file_name));
  std::error_code error;
  // A folder of that name, a missing file and unreadable attributes all count as no record.
  if (!fs::is_regular_file(file, error) || error) return std::optional<Json>{};
  const std::string encoded = TRY(platform::read_file(file));
  const std::string plain = TRY(run_secure_storage(UNPROTECT_SCRIPT, encoded));
  auto value = parse_json_strict(plain);
  if (!value) return fail(kSecureRecordDamaged);
  return std::optional<Json>(std::move(*value));
}

Status write_secure_json_value(AppHandle& /*app*/, std::string_view file_name, const OrderedJson& record) {
  std::string text;
  try {
    text = to_compact_json(record);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  // Protect first: a failure leaves the data folder untouched.
  const std::string encoded = TRY(run_secure_storage(PROTECT_SCRIPT, text));
  const fs::path folder = TRY(app_data_dir());
  return platform::write_file_atomic(folder / fs::path(std::string(file_name)), encoded);
}

Status replace_file_atomic(const fs::path& from, const fs::path& to) { return platform::replace_file(from, to); }

}  // namespace tarvoni::app
