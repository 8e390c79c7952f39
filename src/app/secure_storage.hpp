#pragma once
// Records that must stay secret at rest, protected for the current user.
//
// Protected files hold one line of standard Base64 text (no final line break) of the protection
// blob; a JSON record's plain bytes are its compact JSON text with the fields in declared order.
// Protected records are replaced whole, so a failed write leaves the previous file as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/data_protection.hpp"

namespace tarvoni::app {

// The two operations of the secure storage. Protect: plain bytes in, Base64 text of the blob out.
// Unprotect: Base64 text in (white space around it ignored), plain bytes out.
enum class SecureStorageScript { Protect, Unprotect };
inline constexpr SecureStorageScript PROTECT_SCRIPT = SecureStorageScript::Protect;
inline constexpr SecureStorageScript UNPROTECT_SCRIPT = SecureStorageScript::Unprotect;

// Runs one operation under the current user's protection. A failure answers its description,
// trimmed and cut after 240 characters, or "Penyimpanan aman dengan kunci pribadi akun Linux ini gagal." when it has
// none.
Result<std::string> run_secure_storage(SecureStorageScript script, std::string_view input);
Result<std::string> run_secure_storage(platform::DataProtection& protection, SecureStorageScript script,
                                       std::string_view input);

inline constexpr const char* kSecureRecordDamaged = "Secure Identity cache rusak.";

// The JSON record stored protected under `file_name` in the application data folder; nothing when
// no regular file of that name exists there. Unprotected bytes that are no JSON value answer
// "Secure Identity cache rusak.".
Result<std::optional<Json>> read_secure_json_value(AppHandle& app, std::string_view file_name);
// Protects the record's compact JSON text and replaces the file `file_name` of the application
// data folder with it.
Status write_secure_json_value(AppHandle& app, std::string_view file_name, const OrderedJson& record);

// Typed forms: T converts from Json (throwing nlohmann's exceptions on a missing or mistyped
// field) and to OrderedJson in its field order.
template <class T>
Result<std::optional<T>> read_secure_json(AppHandle& app, std::string_view file_name) {
  auto value = TRY(read_secure_json_value(app, file_name));
  if (!value) return std::optional<T>{};
  try {
    return std::optional<T>(value->template get<T>());
  } catch (const nlohmann::json::exception&) {
    return fail(kSecureRecordDamaged);
  }
}

template <class T>
Status write_secure_json(AppHandle& app, std::string_view file_name, const T& record) {
  OrderedJson value;
  try {
    value = record;
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  return write_secure_json_value(app, file_name, value);
}

// Moves `from` over `to` in one durable step; an existing `to` is replaced. What becomes of `from`
// on failure is the caller's decision.
Status replace_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarvoni::app
