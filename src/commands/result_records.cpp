/*
 * Builds the AI configuration's answer; the order of the assignments is the order of fields in the
 * text.
 */
#include "commands/result_records.hpp"

namespace tarvoni::app {

OrderedJson record_json(const AiConfigView& view) {
  OrderedJson out = OrderedJson::object();
  out["base_url"] = view.base_url;
  out["has_api_key"] = view.has_api_key;
  out["audio"] = view.audio;
  out["text_with_timestamp"] = view.text_with_timestamp;
  return out;
}

}  // namespace tarvoni::app
