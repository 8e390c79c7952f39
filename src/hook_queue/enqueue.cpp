/*
 * Turns a candidate's JSON into a queue item and adds it to the shared queue as one locked step.
 * The item is built first, without the lock; under the lock it is stamped with the time, compared
 * with the listed items, held against the limit and appended. Finished items over the kept number
 * are then trimmed and the queue is saved; a failed save puts the previous list back. Events go
 * out after a successful save while the lock is still held, and the dispatcher is woken once it is
 * released.
 */
#include "hook_queue/enqueue.hpp"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/random.hpp"
#include "core/utf8.hpp"
#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/output_names.hpp"
#include "hook_queue/queue_file.hpp"

namespace tarvoni::hook_queue {

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A value of the wrong type is passed over like a missing key, so {"stream_id": 5, "streamId":
// "a"} gives "a".
std::optional<std::string> first_text(const Json& candidate, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const Json* value = member(candidate, key); value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::optional<double> first_number(const Json& candidate, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const Json* value = member(candidate, key); value && value->is_number()) return value->get<double>();
  return std::nullopt;
}

// In parsed JSON, 3 counts as unsigned, while -1, 3.0 and "3" do not and give no index.
std::optional<std::uint64_t> index_of(const Json* value) {
  if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
  return std::nullopt;
}

// Leading and trailing Unicode white space removed.
std::string trim_unicode_space(const std::string& text) {
  // GLib's character functions require valid UTF-8, so the pointers walk over this converted copy
  // and not over `text`.
  const std::string valid = utf8_lossy(text);
  const char* begin = valid.c_str();
  const char* end = begin + valid.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::string two_digits(std::uint64_t number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02llu", static_cast<unsigned long long>(number));
  return buffer;
}

// Converting a double outside the int64 range is undefined behaviour, so such values are clamped
// before the cast. The first bound is written as 2^63 - 1 but as a double is exactly 2^63, hence
// >= and not >. Halves round away from zero: 12.5 becomes 13.
std::int64_t rounded_saturating(double value) {
  const double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The last component up to its last dot; the whole path when there is no ordinary last component.
std::string file_stem_or_path(const std::string& path) {
  // Separators at the end are skipped first: "clips/a.b.mp4/" has the last component "a.b.mp4" and
  // the stem "a.b". A path of separators alone leaves an empty name and is answered whole.
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  const std::size_t slash = path.find_last_of("/\\", end == 0 ? 0 : end - 1);
  const std::size_t begin = (slash == std::string::npos || end == 0) ? 0 : slash + 1;
  const std::string name = path.substr(begin, end - begin);
  const bool drive = name.size() == 2 && name[1] == ':' && begin == 0;
  if (name.empty() || name == "." || name == ".." || drive) return path;
  const std::size_t dot = name.rfind('.');
  // A dot at the very start is part of the name, so ".mp4" stays ".mp4" and does not become empty.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string dedup_key_of(const HookQueueItem& item) {
  const std::string& stream = *item.stream_id;
  if (item.source_ts) return stream + "|ts" + std::to_string(rounded_saturating(*item.source_ts));
  return stream + "|" + std::to_string(item.highlight_index.value_or(0)) + "|" + file_stem_or_path(item.path);
}

std::size_t count_unfinished(const std::vector<HookQueueItem>& items) {
  std::size_t count = 0;
  for (const auto& item : items) count += is_unfinished(item.status) ? 1 : 0;
  return count;
}

}  // namespace

std::string normalize_candidate_path(std::string_view path) {
  std::string text(path);
  // Runs before the slashes are turned, so only the backslash form of the prefix is dropped:
  // "\\?\C:/Clips/A.MP4" becomes "c:\clips\a.mp4".
  if (text.rfind("\\\\?\\", 0) == 0) text.erase(0, 4);
  for (char& c : text)
    if (c == '/') c = '\\';
  const std::string valid = utf8_lossy(text);
  gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(lower);
  g_free(lower);
  return out;
}

std::vector<std::string> trim_finished_items(std::vector<HookQueueItem>& items, std::size_t excess) {
  std::vector<std::string> removed;
  std::vector<HookQueueItem> kept;
  kept.reserve(items.size());
  for (auto& item : items) {
    // With finished items A, C, D, an unfinished B, the order A B C D and an excess of 2, A and C
    // go and B and D stay in order. Fewer finished items than `excess` means that all of them go.
    if (removed.size() < excess && is_finished(item.status))
      removed.push_back(item.id);
    else
      kept.push_back(std::move(item));
  }
  items = std::move(kept);
  return removed;
}

std::optional<HookQueueItem> build_candidate_item(const Json& candidate, std::uint64_t now) {
  const Json* path = member(candidate, "path");
  if (!path || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  HookQueueItem item;
  item.id = "hq" + new_uuid_v4_simple();
  item.path = path->get<std::string>();
  // The fallback also keeps dedup_key_of from dereferencing an empty optional.
  item.stream_id = first_text(candidate, {"stream_id", "streamId"}).value_or("unknown");
  item.stream_title = first_text(candidate, {"stream_title", "streamTitle"});
  const std::optional<std::string> title = first_text(candidate, {"title"});
  // Unlike first_text, the mere presence of "highlight_index" decides: if it is null,
  // "highlightIndex" is not looked at and the item has no index.
  if (const Json* index = member(candidate, "highlight_index"))
    item.highlight_index = index_of(index);
  else
    item.highlight_index = index_of(member(candidate, "highlightIndex"));
  item.source_ts = first_number(candidate, {"source_ts", "sourceTs"});
  item.hook_score = first_number(candidate, {"score", "hookScore", "hook_score"});
  if (const Json* timing = member(candidate, "timing"); timing && timing->is_object())
    item.hook_peak = first_number(*timing, {"peak"});
  item.duration = first_number(candidate, {"duration"});
  item.mode = first_text(candidate, {"mode"});
  item.channel = first_text(candidate, {"channel"});
  item.source_url = first_text(candidate, {"source_url", "url"});
  if (const Json* layout = member(candidate, "smart_layout"); layout && !layout->is_null()) item.smart_layout = *layout;

  // Both names become folder / file names of the worker's output: cleaned here.
  const bool titled_stream = item.stream_title && !item.stream_title->empty();
  item.output_group = titled_stream ? clean_file_name_text(*item.stream_title) : "";
  // Tested after the cleaning, so a title of which nothing remains gets the fallback too.
  if (item.output_group.empty()) item.output_group = "Livestream";
  if (title && !title->empty()) item.output_name = clean_file_name_text(*title);
  if (item.output_name.empty()) {
    // Without a title, stream title " Night " and index 3 give "Night - Highlight 03" before
    // cleaning. A missing index is shown as 01 here, although the dedup key uses 0.
    std::string label = item.stream_title ? trim_unicode_space(*item.stream_title) : "";
    if (label.empty()) label = "Livestream";
    item.output_name = clean_file_name_text(label + " - Highlight " + two_digits(item.highlight_index.value_or(1)));
  }

  // Must follow the stream, index, time and path assignments, since the key is made from them.
  item.dedup_key = dedup_key_of(item);
  item.status = HookStatus::Detected;
  item.stage = "detected";
  item.detected_at = item.created_at = item.updated_at = now;
  return item;
}

EnqueueOutcome enqueue_hook_candidate(HookQueueState& state, const Json& candidate, std::string* save_error) {
  const std::shared_ptr<HookQueueHost> host = hook_queue_host(state);
  if (!host) return EnqueueOutcome::Rejected;
  std::optional<HookQueueItem> built = build_candidate_item(candidate, 0);
  if (!built) return EnqueueOutcome::Rejected;
  HookQueueItem item = std::move(*built);
  {
    auto data = state.queue.lock_even_if_broken();
    const std::uint64_t now = host->now_ms();
    item.detected_at = item.created_at = item.updated_at = now;
    const std::string normalized = normalize_candidate_path(item.path);
    // Either match is enough, and finished items still listed count too: a candidate can come back
    // only after its old item has left the list. This runs before the limit check, so a repeated
    // candidate is a Duplicate even when the queue is full.
    for (const auto& existing : data->items)
      if (existing.dedup_key == item.dedup_key || normalize_candidate_path(existing.path) == normalized)
        return EnqueueOutcome::Duplicate;
    if (count_unfinished(data->items) >= kMaxUnfinishedItems) {
      log_hook_queue(*host, "antrean penuh; kandidat dilepas: " + item.path);
      return EnqueueOutcome::QueueFull;
    }
    (void)set_hook_status(item, HookStatus::Queued, now);
    // Copied because `item` is moved into the list below, while the events still need the id.
    const std::string id = item.id;
    // Taken before the append and the trim, so that restoring it undoes both.
    std::vector<HookQueueItem> before = data->items;
    data->items.push_back(std::move(item));
    std::size_t finished = 0;
    for (const auto& existing : data->items) finished += is_finished(existing.status) ? 1 : 0;
    std::vector<std::string> removed;
    // Trimmed before the save so that file and memory agree: 302 finished items lose the first 2.
    if (finished > kKeptFinishedItems) removed = trim_finished_items(data->items, finished - kKeptFinishedItems);
    if (auto saved = save_hook_queue(*host, *data); !saved) {
      data->items = std::move(before);
      if (save_error) *save_error = saved.error();
      return EnqueueOutcome::SaveFailed;
    }
    // Sent only once the item is on disk, so listeners hear of no item that a failed save took
    // back.
    emit_hook_job_event(*host, *data, id, "JOB_CREATED");
    emit_hook_job_event(*host, *data, id, "JOB_QUEUED");
    emit_hook_removed_event(*host, *data, removed);
  }
  // Outside the block above, so the woken dispatcher does not find the queue lock still held by
  // this call.
  wake_hook_dispatcher(state);
  return EnqueueOutcome::Inserted;
}

}  // namespace tarvoni::hook_queue
