/*
 * Stores the session cookies as encrypted JSON and reads them back. Saving turns the cookies into
 * JSON text, encrypts it and replaces the file in one step, reporting which stage failed. Reading
 * goes the other way through unprotect_session_file, which both the status query and the manager
 * command use; there a failure at any stage simply means that no session exists.
 */
#include "tiktok/tiktok_live_session.hpp"

#include <chrono>
#include <system_error>

#include "app/folders.hpp"
#include "app/secure_storage.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::tiktok {

namespace fs = std::filesystem;

namespace {

Json cookie_to_json(const StoredCookie& cookie) {
  return Json{{"name", cookie.name},     {"value", cookie.value},
              {"domain", cookie.domain}, {"path", cookie.path},
              {"secure", cookie.secure}, {"expires", cookie.expires ? Json(*cookie.expires) : Json(nullptr)}};
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast alone would turn into a huge
  // number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

bool is_session_cookie_name(std::string_view name) {
  return name == "sid_tt" || name == "sessionid" || name == "sessionid_ss";
}

Result<fs::path> tiktok_session_dir() {
  auto folder = app::app_data_dir_path();
  if (!folder) return fail("Penyimpanan sesi TikTok Live tidak tersedia.");
  return *folder;
}

// Looks only for a regular file and decrypts nothing, so true does not mean that the session can
// be read.
bool tiktok_session_file_exists() {
  auto folder = tiktok_session_dir();
  if (!folder) return false;
  std::error_code error;
  return fs::is_regular_file(*folder / std::string(kSessionFileName), error);
}

// OrderedJson keeps the order of insertion, so the order of the assignments below is the order of
// the fields in the file.
OrderedJson store_to_json(const Store& store) {
  OrderedJson cookies = OrderedJson::array();
  for (const auto& cookie : store.cookies) {
    OrderedJson entry;
    entry["name"] = cookie.name;
    entry["value"] = cookie.value;
    entry["domain"] = cookie.domain;
    entry["path"] = cookie.path;
    entry["secure"] = cookie.secure;
    entry["expires"] = cookie.expires ? OrderedJson(*cookie.expires) : OrderedJson(nullptr);
    cookies.push_back(std::move(entry));
  }
  OrderedJson record;
  record["saved_at"] = store.saved_at;
  record["cookies"] = std::move(cookies);
  return record;
}

// Reading is all or nothing: one malformed cookie rejects the whole store, so a partial session is
// never returned. Unknown extra fields are ignored.
std::optional<Store> store_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto saved = value.find("saved_at");
  const auto cookies = value.find("cookies");
  // A negative or fractional saved_at, such as -1 or 5.5, is not an unsigned number and rejects
  // the store.
  if (saved == value.end() || !saved->is_number_unsigned() || cookies == value.end() || !cookies->is_array())
    return std::nullopt;
  Store store;
  store.saved_at = saved->get<std::uint64_t>();
  for (const auto& entry : *cookies) {
    if (!entry.is_object()) return std::nullopt;
    StoredCookie cookie;
    // The four text fields share one check: each key is paired with a pointer to the member it
    // fills, and a missing or non-text value ends the reading.
    for (auto [key, target] : {std::pair{"name", &cookie.name}, std::pair{"value", &cookie.value},
                               std::pair{"domain", &cookie.domain}, std::pair{"path", &cookie.path}}) {
      const auto found = entry.find(key);
      if (found == entry.end() || !found->is_string()) return std::nullopt;
      *target = found->get<std::string>();
    }
    const auto secure = entry.find("secure");
    if (secure == entry.end() || !secure->is_boolean()) return std::nullopt;
    cookie.secure = secure->get<bool>();
    const auto expires = entry.find("expires");
    // Expiry is the one optional field: missing and null both mean none, but another type, such as
    // text, is an error.
    if (expires != entry.end() && !expires->is_null()) {
      if (!expires->is_number_integer()) return std::nullopt;
      cookie.expires = expires->get<std::int64_t>();
    }
    store.cookies.push_back(std::move(cookie));
  }
  return store;
}

std::optional<Store> unprotect_session_file(const fs::path& folder) {
  auto bytes = platform::read_file(folder / std::string(kSessionFileName));
  if (!bytes) return std::nullopt;
  auto plain = app::run_secure_storage(app::UNPROTECT_SCRIPT, *bytes);
  if (!plain) return std::nullopt;
  auto value = parse_json(*plain);
  if (!value) return std::nullopt;
  auto store = store_from_json(*value);
  if (!store) return std::nullopt;
  // A well-formed store without a session cookie counts as signed out, so callers that get a store
  // can rely on at least one being in it.
  for (const auto& cookie : store->cookies) {
    if (is_session_cookie_name(cookie.name)) return store;
  }
  return std::nullopt;
}

// A missing folder, an absent file and a file that cannot be decrypted all give the same "not
// connected" answer.
Json load_tiktok_live_session() {
  auto folder = tiktok_session_dir();
  if (folder) {
    if (auto store = unprotect_session_file(*folder)) return Json{{"connected", true}, {"saved_at", store->saved_at}};
  }
  return Json{{"connected", false}, {"saved_at", nullptr}};
}

Status save_tiktok_live_session(const std::vector<StoredCookie>& cookies) {
  return save_tiktok_live_session(cookies, now_seconds());
}

Status save_tiktok_live_session(const std::vector<StoredCookie>& cookies, std::uint64_t saved_at) {
  const auto folder = TRY(tiktok_session_dir());
  std::string text;
  try {
    // Compact output on one line. The strict handler throws on text that is not UTF-8 instead of
    // replacing bytes, which would silently alter a cookie's value.
    text = store_to_json(Store{saved_at, cookies}).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return fail("Sesi TikTok Live tidak dapat disimpan.");
  }
  // Encryption comes before the folder or file is touched, so a failure here leaves the stored
  // session as it was.
  auto sealed = app::run_secure_storage(app::PROTECT_SCRIPT, text);
  if (!sealed) return fail("Enkripsi sesi TikTok Live gagal.");
  if (!app::create_dir_all(folder)) return fail("Folder sesi TikTok Live tidak dapat dibuat.");
  // Written beside the file and renamed over it, private to the user; a failure leaves the
  // earlier session as it was and no temporary file behind.
  if (!platform::write_file_atomic(folder / std::string(kSessionFileName), *sealed, "tmp", 0600))
    return fail("Sesi TikTok Live gagal disimpan.");
  return {};
}

Json build_set_tiktok_session_command() {
  // Null stands for no usable session. When there is one the array is never empty, because
  // unprotect_session_file insists on a session cookie.
  Json cookies = nullptr;
  if (auto folder = tiktok_session_dir()) {
    if (auto store = unprotect_session_file(*folder)) {
      cookies = Json::array();
      for (const auto& cookie : store->cookies) cookies.push_back(cookie_to_json(cookie));
    }
  }
  return Json{{"command", "set_tiktok_session"}, {"cookies", std::move(cookies)}};
}

}  // namespace tarvoni::tiktok
