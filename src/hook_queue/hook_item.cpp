/*
 * Converts queue items to JSON and back, and maps statuses to their names. Writing goes through
 * one template that fills either kind of JSON object, with null for absent values. Reading looks
 * each key up in a table that pairs a name with a checking reader: unknown keys are ignored,
 * missing ones leave the item's default, and the first bad value refuses the whole item. The
 * writer and the table list the fields separately, so a new field has to be added to both to
 * survive a save and a load.
 */
#include "hook_queue/hook_item.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

namespace tarvoni::hook_queue {

namespace {

// `name` is the form written to JSON, `lower` is a second form accepted when reading, and
// `display` is not accepted by the parser.
struct StatusNames {
  HookStatus status;
  std::string_view name;
  std::string_view display;
  std::string_view lower;
};

// The rows must stand in the order of the HookStatus values, because the name functions use the
// enum value as the index. A row out of place would write a wrong status name, while parsing,
// which goes by the `status` column, would still look right.
constexpr std::array<StatusNames, 10> kStatuses{{
    {HookStatus::Detected, "DETECTED", "Detected", "detected"},
    {HookStatus::Queued, "QUEUED", "Queued", "queued"},
    {HookStatus::Downloading, "DOWNLOADING", "Downloading", "downloading"},
    {HookStatus::Analyzing, "ANALYZING", "Analyzing", "analyzing"},
    {HookStatus::Cutting, "CUTTING", "Cutting", "cutting"},
    {HookStatus::Captions, "CAPTIONS", "Captions", "captions"},
    {HookStatus::Rendering, "RENDERING", "Rendering", "rendering"},
    {HookStatus::Ready, "READY", "Ready", "ready"},
    {HookStatus::Failed, "FAILED", "Failed", "failed"},
    {HookStatus::Cancelled, "CANCELLED", "Cancelled", "cancelled"},
}};

// Absent values are written as null and not left out, so the written object has the same keys for
// each item. The type parameter lets one writer serve both Json and OrderedJson.
template <class J>
J optional_text(const std::optional<std::string>& value) {
  return value ? J(*value) : J(nullptr);
}
template <class J>
J optional_u64(const std::optional<std::uint64_t>& value) {
  return value ? J(*value) : J(nullptr);
}
template <class J>
J optional_number(const std::optional<double>& value) {
  // JSON has no NaN or infinity, so such a value is written as null and reads back as absent.
  if (!value || !std::isfinite(*value)) return J(nullptr);
  return J(*value);
}
template <class J>
J optional_value(const std::optional<Json>& value) {
  return value ? J(*value) : J(nullptr);
}
template <class J>
J number(double value) {
  return std::isfinite(value) ? J(value) : J(nullptr);
}

// Writes the 38 members in field order into either kind of JSON object.
template <class J>
J item_object(const HookQueueItem& item) {
  // In the ordered form the members appear in the order of these assignments, so moving a line
  // changes the output. The keys must match the `key` column of fields(), or the value is lost on
  // reading.
  J out = J::object();
  out["id"] = item.id;
  out["dedup_key"] = item.dedup_key;
  out["status"] = std::string(hook_status_name(item.status));
  out["stage"] = item.stage;
  out["progress"] = number<J>(item.progress);
  out["message"] = optional_text<J>(item.message);
  out["ai_review"] = optional_value<J>(item.ai_review);
  out["path"] = item.path;
  out["stream_id"] = optional_text<J>(item.stream_id);
  out["stream_title"] = optional_text<J>(item.stream_title);
  out["channel"] = optional_text<J>(item.channel);
  out["source_url"] = optional_text<J>(item.source_url);
  out["highlight_index"] = optional_u64<J>(item.highlight_index);
  out["source_ts"] = optional_number<J>(item.source_ts);
  out["hook_score"] = optional_number<J>(item.hook_score);
  out["hook_peak"] = optional_number<J>(item.hook_peak);
  out["duration"] = optional_number<J>(item.duration);
  out["mode"] = optional_text<J>(item.mode);
  out["smart_layout"] = optional_value<J>(item.smart_layout);
  out["output_name"] = item.output_name;
  out["output_group"] = item.output_group;
  out["attempts"] = item.attempts;
  out["retry_count"] = item.retry_count;
  out["max_attempts"] = item.max_attempts;
  out["error"] = optional_text<J>(item.error);
  out["failed_stage"] = optional_text<J>(item.failed_stage);
  out["failed_at"] = optional_u64<J>(item.failed_at);
  out["job_id"] = optional_text<J>(item.job_id);
  out["not_before_ms"] = optional_u64<J>(item.not_before_ms);
  out["cancel_requested"] = item.cancel_requested;
  out["output_path"] = optional_text<J>(item.output_path);
  out["output_dir"] = optional_text<J>(item.output_dir);
  out["metadata_path"] = optional_text<J>(item.metadata_path);
  out["source_path"] = optional_text<J>(item.source_path);
  out["clip"] = optional_value<J>(item.clip);
  out["detected_at"] = item.detected_at;
  out["created_at"] = item.created_at;
  out["updated_at"] = item.updated_at;
  return out;
}

// ---- reading ----

std::string type_error(std::string_view field, std::string_view expected) {
  return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected);
}

using FieldReader = std::function<Status(HookQueueItem&, const Json&)>;

// The readers share one pattern: check the type first, and on a mismatch return an error that
// names the field and leave `out` as it was.
Status read_text(std::string& out, const Json& value, std::string_view field) {
  if (!value.is_string()) return fail(type_error(field, "a string"));
  out = value.get<std::string>();
  return {};
}
Status read_optional_text(std::optional<std::string>& out, const Json& value, std::string_view field) {
  // An explicit null clears the value, whereas a missing key means that this reader is not called
  // and the default stays.
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return fail(type_error(field, "a string or null"));
  out = value.get<std::string>();
  return {};
}
// Whole numbers only as written without fraction or exponent: nlohmann reads those as integers.
Status read_u64(std::uint64_t& out, const Json& value, std::string_view field) {
  if (!value.is_number_unsigned()) return fail(type_error(field, "an unsigned integer"));
  out = value.get<std::uint64_t>();
  return {};
}
Status read_u32(std::uint32_t& out, const Json& value, std::string_view field) {
  // Compared as 64 bits before narrowing: 4294967296 would otherwise be cut to 0 and accepted.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return fail(type_error(field, "an unsigned 32-bit integer"));
  out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
  return {};
}
Status read_optional_u64(std::optional<std::uint64_t>& out, const Json& value, std::string_view field) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  // Read into a local first, so the optional is set only after the value has passed the check.
  std::uint64_t number = 0;
  TRY_STATUS(read_u64(number, value, field));
  out = number;
  return {};
}
Status read_number(double& out, const Json& value, std::string_view field) {
  // Whole numbers pass as well, so 5 is read as 5.0.
  if (!value.is_number()) return fail(type_error(field, "a number"));
  out = value.get<double>();
  return {};
}
Status read_optional_number(std::optional<double>& out, const Json& value, std::string_view field) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  double number = 0;
  TRY_STATUS(read_number(number, value, field));
  out = number;
  return {};
}
// Accepts JSON of any shape and cannot fail, which is why the field name is unused.
Status read_optional_value(std::optional<Json>& out, const Json& value, std::string_view) {
  if (value.is_null())
    out.reset();
  else
    out = value;
  return {};
}
Status read_flag(bool& out, const Json& value, std::string_view field) {
  if (!value.is_boolean()) return fail(type_error(field, "a boolean"));
  out = value.get<bool>();
  return {};
}
Status read_status(HookStatus& out, const Json& value, std::string_view field) {
  // A value that is not a string is treated like an unknown name, so both end in the same error.
  const auto parsed = value.is_string() ? parse_hook_status(value.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) {
    std::string names;
    // Each name adds its own trailing comma, and the word "running", which is accepted but not in
    // the table, completes the list.
    for (const auto& entry : kStatuses) names += std::string(entry.name) + ", " + std::string(entry.lower) + ", ";
    return fail("unknown variant for `" + std::string(field) + "`, expected one of " + names + "running");
  }
  out = *parsed;
  return {};
}

// `key` also identifies the field when duplicates are looked for, whichever of the two names the
// JSON used.
struct Field {
  std::string_view key;    // the name in the field table
  std::string_view alias;  // a further accepted name, or empty
  FieldReader read;
};

// These macros build one reader per member, and #member puts the member's name into the error
// text. A bad value under the alias "url" is therefore reported as `source_url`. They are
// undefined again right after the table.
#define TEXT(member) [](HookQueueItem& i, const Json& v) { return read_text(i.member, v, #member); }
#define OPT_TEXT(member) [](HookQueueItem& i, const Json& v) { return read_optional_text(i.member, v, #member); }
#define U32(member) [](HookQueueItem& i, const Json& v) { return read_u32(i.member, v, #member); }
#define U64(member) [](HookQueueItem& i, const Json& v) { return read_u64(i.member, v, #member); }
#define OPT_U64(member) [](HookQueueItem& i, const Json& v) { return read_optional_u64(i.member, v, #member); }
#define OPT_NUMBER(member) [](HookQueueItem& i, const Json& v) { return read_optional_number(i.member, v, #member); }
#define OPT_VALUE(member) [](HookQueueItem& i, const Json& v) { return read_optional_value(i.member, v, #member); }

// Built once, on the first call, and shared from then on; C++ makes the initialization of a local
// static thread-safe. The order of the rows does not affect the result, since no name occurs
// twice.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      {"id", "", TEXT(id)},
      {"dedup_key", "", TEXT(dedup_key)},
      {"status", "", [](HookQueueItem& i, const Json& v) { return read_status(i.status, v, "status"); }},
      {"stage", "", TEXT(stage)},
      {"progress", "", [](HookQueueItem& i, const Json& v) { return read_number(i.progress, v, "progress"); }},
      {"message", "", OPT_TEXT(message)},
      {"ai_review", "", OPT_VALUE(ai_review)},
      {"path", "", TEXT(path)},
      {"stream_id", "", OPT_TEXT(stream_id)},
      {"stream_title", "", OPT_TEXT(stream_title)},
      {"channel", "", OPT_TEXT(channel)},
      {"source_url", "url", OPT_TEXT(source_url)},
      {"highlight_index", "", OPT_U64(highlight_index)},
      {"source_ts", "", OPT_NUMBER(source_ts)},
      {"hook_score", "score", OPT_NUMBER(hook_score)},
      {"hook_peak", "", OPT_NUMBER(hook_peak)},
      {"duration", "", OPT_NUMBER(duration)},
      {"mode", "", OPT_TEXT(mode)},
      {"smart_layout", "", OPT_VALUE(smart_layout)},
      {"output_name", "", TEXT(output_name)},
      {"output_group", "", TEXT(output_group)},
      {"attempts", "", U32(attempts)},
      {"retry_count", "", U32(retry_count)},
      {"max_attempts", "", U32(max_attempts)},
      {"error", "", OPT_TEXT(error)},
      {"failed_stage", "", OPT_TEXT(failed_stage)},
      {"failed_at", "", OPT_U64(failed_at)},
      {"job_id", "", OPT_TEXT(job_id)},
      {"not_before_ms", "", OPT_U64(not_before_ms)},
      {"cancel_requested", "",
       [](HookQueueItem& i, const Json& v) { return read_flag(i.cancel_requested, v, "cancel_requested"); }},
      {"output_path", "", OPT_TEXT(output_path)},
      {"output_dir", "", OPT_TEXT(output_dir)},
      {"metadata_path", "", OPT_TEXT(metadata_path)},
      {"source_path", "", OPT_TEXT(source_path)},
      {"clip", "", OPT_VALUE(clip)},
      {"detected_at", "", U64(detected_at)},
      {"created_at", "created_ms", U64(created_at)},
      {"updated_at", "updated_ms", U64(updated_at)},
  };
  return table;
}

#undef TEXT
#undef OPT_TEXT
#undef U32
#undef U64
#undef OPT_U64
#undef OPT_NUMBER
#undef OPT_VALUE

}  // namespace

// Indexes without a bounds check, so `status` must be one of the values that have a row.
std::string_view hook_status_name(HookStatus status) { return kStatuses[static_cast<std::size_t>(status)].name; }

std::string_view hook_status_display_name(HookStatus status) {
  return kStatuses[static_cast<std::size_t>(status)].display;
}

// Matches whole names in upper or lower case only: "READY" and "ready" are found, "Ready" is not.
// "running" is read as Downloading and is written back as "DOWNLOADING".
std::optional<HookStatus> parse_hook_status(std::string_view name) {
  for (const auto& entry : kStatuses)
    if (name == entry.name || name == entry.lower) return entry.status;
  if (name == "running") return HookStatus::Downloading;
  return std::nullopt;
}

OrderedJson hook_item_ordered_json(const HookQueueItem& item) { return item_object<OrderedJson>(item); }

Json hook_item_json(const HookQueueItem& item) { return item_object<Json>(item); }

// Lets the progress event follow the same rule for numbers as the full item.
Json hook_number_json(double value) { return number<Json>(value); }

Result<HookQueueItem> read_hook_item(const Json& value) {
  if (!value.is_object()) return fail("invalid type: expected struct HookQueueItem");
  HookQueueItem item;
  // Holds views of the table's key literals, which outlive this call, and not of the keys in
  // `value`.
  std::set<std::string_view> seen;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    for (const Field& field : fields()) {
      // The test for an empty alias matters: without it a JSON key "" would equal the empty alias
      // of the first row and be read as `id`.
      if (key != field.key && (field.alias.empty() || key != field.alias)) continue;
      // Records the field and not the name used, so {"created_at": 1, "created_ms": 2} is refused
      // instead of one value silently replacing the other.
      if (!seen.insert(field.key).second) return fail("duplicate field `" + std::string(field.key) + "`");
      // A failure here drops the partly filled item; the caller gets only the error.
      TRY_STATUS(field.read(item, *it));
      break;
    }
  }
  // Status given without a stage keeps the default stage "queued", as the record's default.
  return item;
}

}  // namespace tarvoni::hook_queue
