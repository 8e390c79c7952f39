#pragma once
// The upload records: one per channel and clip content ("<channel id>:<sha-256>"), remembering
// the session a clip went into, the metadata it was started with, the result once YouTube has
// the video, the account service's job and whether the publication was confirmed there. All of
// them live in one protected file, youtube-uploads.dpapi, replaced whole on every save.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/data_protection.hpp"
#include "youtube/upload_request.hpp"

namespace tarvoni::youtube {

inline constexpr const char* kStoreFileName = "youtube-uploads.dpapi";

struct UploadRecord {
  std::string session_url;
  Json metadata;
  std::optional<UploadResult> result;
  std::optional<std::string> job_id;
  bool confirmed = false;
  // Why the last confirmation of this record failed; kept on the record so that one failing
  // confirmation is visible where it belongs instead of stopping every other upload.
  std::optional<std::string> confirm_error;

  bool operator==(const UploadRecord&) const = default;
};

struct UploadStore {
  std::map<std::string, UploadRecord> uploads;
  bool operator==(const UploadStore&) const = default;
};

std::string record_key(const std::string& channel_id, const std::string& file_sha256);

// Compact JSON, record fields in order, keys sorted; and back (nothing for a damaged text).
std::string store_json_text(const UploadStore& store);
std::optional<UploadStore> store_from_json_text(std::string_view text);

// An absent file is an empty store. The protection defaults to the current user's.
Result<UploadStore> load_upload_store(const std::filesystem::path& folder,
                                      platform::DataProtection* protection = nullptr);
Status save_upload_store(const std::filesystem::path& folder, const UploadStore& store,
                         platform::DataProtection* protection = nullptr);

}  // namespace tarvoni::youtube
