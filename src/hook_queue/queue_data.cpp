/*
 * Turns the queue into JSON text and back. Writing puts the members in a fixed order; reading
 * starts from defaults for absent keys, checks the type of each known key and stops at the first
 * error, so a caller gets either a whole queue or a failure. Upgrading older data is left to the
 * restore.
 */
#include "hook_queue/queue_data.hpp"

#include <limits>

namespace tarvoni::hook_queue {

namespace {

// Negative numbers and fractions are refused, and so is 4294967296, which the cast would otherwise
// turn into 0.
Status read_u32_member(std::uint32_t& out, const Json& value, std::string_view key) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return fail("invalid type for `" + std::string(key) + "`: expected an unsigned 32-bit integer");
  out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
  return {};
}

// Null leaves the folder unset, which mirrors how serialize_queue_data writes a missing one.
Status read_folder(std::optional<std::string>& out, const Json& value, std::string_view key) {
  if (value.is_null()) return {};
  if (!value.is_string()) return fail("invalid type for `" + std::string(key) + "`: expected a string or null");
  out = value.get<std::string>();
  return {};
}

}  // namespace

std::string serialize_queue_data(const QueueData& data) {
  OrderedJson out = OrderedJson::object();
  out["schema_version"] = data.schema_version;
  OrderedJson items = OrderedJson::array();
  for (const auto& item : data.items) items.push_back(hook_item_ordered_json(item));
  out["items"] = std::move(items);
  out["paused"] = data.paused;
  out["concurrency"] = data.concurrency;
  out["settings"] = OrderedJson(data.settings);
  out["download_output_dir"] = data.download_output_dir ? OrderedJson(*data.download_output_dir) : OrderedJson();
  out["render_output_dir"] = data.render_output_dir ? OrderedJson(*data.render_output_dir) : OrderedJson();
  // Invalid UTF-8 in a string is written as replacement characters; the default handler would
  // throw and the save would be lost.
  return out.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<QueueData> parse_queue_data(std::string_view text) {
  const Json root = TRY(parse_json_strict(text));
  if (!root.is_object()) return fail("invalid type: expected struct QueueData");
  QueueData data;
  // A file without the key counts as version 0 and so as older than schema 2, which makes it a
  // case for upgrade_queue_data.
  data.schema_version = 0;
  data.concurrency = 1;
  data.settings = nullptr;
  // Unknown keys are passed over without an error and are not kept, so they are gone after the
  // next save.
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = *it;
    if (key == "schema_version") {
      TRY_STATUS(read_u32_member(data.schema_version, value, key));
    } else if (key == "items") {
      if (!value.is_array()) return fail("invalid type for `items`: expected a sequence");
      // One unreadable item fails the whole parse; items are not skipped one by one.
      for (const auto& element : value) data.items.push_back(TRY(read_hook_item(element)));
    } else if (key == "paused") {
      if (!value.is_boolean()) return fail("invalid type for `paused`: expected a boolean");
      data.paused = value.get<bool>();
    } else if (key == "concurrency") {
      TRY_STATUS(read_u32_member(data.concurrency, value, key));
    } else if (key == "settings") {
      data.settings = value;
    } else if (key == "download_output_dir") {
      TRY_STATUS(read_folder(data.download_output_dir, value, key));
    } else if (key == "render_output_dir") {
      TRY_STATUS(read_folder(data.render_output_dir, value, key));
    }
  }
  return data;
}

}  // namespace tarvoni::hook_queue
