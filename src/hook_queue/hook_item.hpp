#pragma once
// One item of the hook queue and its status. The item has one JSON form in three layouts: the
// queue file (pretty, field order), the snapshot command's answer (compact, field order) and the
// events (a JSON value, keys sorted). Every form holds all 38 keys; an absent optional is null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::hook_queue {

// Ordinals are fixed: running = 2..6, finished = 7..9, unfinished = 0..6.
enum class HookStatus : std::uint8_t {
  Detected = 0,
  Queued = 1,
  Downloading = 2,
  Analyzing = 3,
  Cutting = 4,
  Captions = 5,
  Rendering = 6,
  Ready = 7,
  Failed = 8,
  Cancelled = 9,
};

inline bool is_running(HookStatus status) {
  return status >= HookStatus::Downloading && status <= HookStatus::Rendering;
}
inline bool is_finished(HookStatus status) { return status > HookStatus::Rendering; }
inline bool is_unfinished(HookStatus status) { return !is_finished(status); }

// "QUEUED", "DOWNLOADING", …: the written name.
std::string_view hook_status_name(HookStatus status);
// "Queued", "Downloading", …: the name in the transition refusal text.
std::string_view hook_status_display_name(HookStatus status);
// The upper-case names, the lower-case ones and "running" (as DOWNLOADING); exact case.
std::optional<HookStatus> parse_hook_status(std::string_view name);

struct HookQueueItem {
  std::string id;
  std::string dedup_key;
  HookStatus status = HookStatus::Queued;
  std::string stage = "queued";
  double progress = 0;
  std::optional<std::string> message;
  std::optional<Json> ai_review;
  std::string path;
  std::optional<std::string> stream_id;
  std::optional<std::string> stream_title;
  std::optional<std::string> channel;
  std::optional<std::string> source_url;
  std::optional<std::uint64_t> highlight_index;
  std::optional<double> source_ts;
  std::optional<double> hook_score;
  std::optional<double> hook_peak;
  std::optional<double> duration;
  std::optional<std::string> mode;
  std::optional<Json> smart_layout;
  std::string output_name;
  std::string output_group;
  std::uint32_t attempts = 0;
  std::uint32_t retry_count = 0;
  std::uint32_t max_attempts = 4;
  std::optional<std::string> error;
  std::optional<std::string> failed_stage;
  std::optional<std::uint64_t> failed_at;
  std::optional<std::string> job_id;
  std::optional<std::uint64_t> not_before_ms;
  bool cancel_requested = false;
  std::optional<std::string> output_path;
  std::optional<std::string> output_dir;
  std::optional<std::string> metadata_path;
  std::optional<std::string> source_path;
  std::optional<Json> clip;
  std::uint64_t detected_at = 0;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;

  bool operator==(const HookQueueItem&) const = default;
};

inline constexpr std::size_t kHookItemFieldCount = 38;

// The item in field order (the file and the command answer are dumps of it).
OrderedJson hook_item_ordered_json(const HookQueueItem& item);
// The item as a JSON value (keys sorted), as the events carry it.
Json hook_item_json(const HookQueueItem& item);

// Reads one element of the file's "items": the 38 keys and "url", "score", "created_ms",
// "updated_ms"; other keys are dropped; a field given twice, under either name, or a value of the
// wrong type is an error naming the field.
Result<HookQueueItem> read_hook_item(const Json& value);

// Floating-point numbers as the item writes them: finite ones as numbers, others as null.
Json hook_number_json(double value);

}  // namespace tarvoni::hook_queue
