#pragma once
// What one publish request holds, the checks it must pass before anything is stored or sent,
// and the publish metadata object built from it.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::youtube {

struct UploadOptions {
  std::string item_id;
  std::string file_path;
  std::string channel_id;
  std::string title;
  std::string description;
  std::string privacy_status;
  std::optional<bool> made_for_kids;
  bool contains_synthetic_media = false;
  bool consent = false;
  std::optional<std::string> publish_at;
};

struct UploadResult {
  std::string video_id;
  std::string url;
  std::string privacy_status;
  bool reused = false;
  bool is_short = false;

  OrderedJson to_json() const;
  bool operator==(const UploadResult&) const = default;
};

inline constexpr const char* kStopped =
    "Unggahan dihentikan. Sesi upload tersimpan, jadi Coba Lagi menyambung dari yang sudah terkirim.";

// The request checks in their order; the first failure is the answer. On success the publish
// metadata object: title (trimmed), description, privacy_status, made_for_kids,
// contains_synthetic_media, publish_at (trimmed, null when absent or empty).
Result<Json> check_upload_request(const UploadOptions& options);

}  // namespace tarvoni::youtube
