#pragma once
// Result records of the application core as the interface receives them: JSON objects with their
// fields in order, every field always written.
#include "app/ai_config.hpp"
#include "app/output_dir_resolver.hpp"
#include "core/json.hpp"

namespace tarvoni::app {

// {"base_url", "has_api_key", "audio", "text_with_timestamp"} in this order.
OrderedJson record_json(const AiConfigView& view);

}  // namespace tarvoni::app
