#pragma once
// Live monitoring: the manager process and the tables of streams, stream addresses, busy
// operations and held processing slots; none at start-up.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/processing_budget.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"

namespace tarvoni::multistream {

struct MultiStreamData {
  std::optional<platform::Process> manager;
  std::map<std::string, Json> streams;
  std::map<std::string, std::string> stream_urls;
  std::set<std::string> busy_operations;
  std::map<std::string, app::ProcessingSlot> held_slots;  // by operation key
};

struct MultiStreamState {
  Guarded<MultiStreamData> data;
};

}  // namespace tarvoni::multistream
