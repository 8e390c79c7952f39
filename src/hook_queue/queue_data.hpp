#pragma once
// The queue's durable data (the content of hook-queue.json) and the in-memory event counter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "hook_queue/hook_item.hpp"

namespace tarvoni::hook_queue {

inline constexpr std::uint32_t kHookQueueSchemaVersion = 2;

struct QueueData {
  std::uint32_t schema_version = kHookQueueSchemaVersion;
  std::vector<HookQueueItem> items;
  bool paused = false;
  std::uint32_t concurrency = 2;
  Json settings = Json::object();
  std::optional<std::string> download_output_dir;
  std::optional<std::string> render_output_dir;
  // Never written: counts the events sent since the program started.
  std::uint64_t seq = 0;
};

// The defaults when there is no (readable) file: the member initialisers above.
inline QueueData default_queue_data() { return QueueData{}; }

// True when the settings are an object with at least one member.
inline bool has_settings(const QueueData& data) { return data.settings.is_object() && !data.settings.empty(); }

// The file's text: two-space indentation, members and item fields in their order, no final
// line break.
std::string serialize_queue_data(const QueueData& data);

// Reads the file's text: one JSON value, no repeated keys; missing members take the missing-key
// defaults (schema 0, concurrency 1, settings null). Unknown members are ignored.
Result<QueueData> parse_queue_data(std::string_view text);

// 0 -> 1, above 4 -> 4.
inline std::uint32_t clamp_concurrency(std::uint32_t value) { return value < 1 ? 1 : value > 4 ? 4 : value; }

}  // namespace tarvoni::hook_queue
