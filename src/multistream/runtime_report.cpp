/*
 * Reports the state of live monitoring and runs the probe that sets its safe capacity. The report
 * copies each member under its own lock, one after the other, so its parts can come from slightly
 * different moments. The probe stores its figure in the shared state, where the next report reads
 * it.
 */
#include "multistream/runtime_report.hpp"

#include "contract/worker_request.hpp"
#include "core/random.hpp"
#include "multistream/manager_channel.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::multistream {

Result<Json> get_multistream_runtime(MultiStreamState& state) {
  Json streams = Json::array();
  {
    auto held = state.active_streams.lock();
    if (!held) return fail(kStateUnavailable);
    for (const auto& id : **held) streams.push_back(id);
  }
  bool running = false;
  {
    auto held = state.manager.lock();
    if (!held) return fail(kStateUnavailable);
    running = (*held)->has_value();
  }
  const std::uint64_t capacity = state.safe_capacity.load();
  Json detection = nullptr;
  // Detection is optional in the report: if its lock is not available the field is null, while the
  // streams and the manager fail the whole call.
  if (auto held = state.detection.lock()) detection = **held;
  const auto buffer = TRY(multistream_buffer_dir());
  return Json{{"active_streams", std::move(streams)},
              {"buffer_path", buffer.string()},
              {"detection", std::move(detection)},
              {"running", running},
              {"safe_capacity", capacity}};
}

Result<Json> run_multistream_compatibility(app::AppHandle& app, MultiStreamState& state,
                                           const std::shared_ptr<processing::ProcessingState>& processing,
                                           const processing::WorkerSearch& search) {
  const std::string key = "multistream-compatibility:" + new_uuid_v4_simple();
  TRY_STATUS(mark_operation_busy(state, key));
  // The lambda keeps an early return from TRY inside it, so the busy key is finished on success
  // and on failure alike.
  auto result = [&]() -> Result<Json> {
    auto guard = TRY(processing::guard_processing(processing, "multistream-compatibility"));
    return processing::run_worker_json(app, contract::WorkerRequest("--multistream-compatibility"), search);
  }();
  finish_operation(state, key);
  // A failed probe returns here and keeps the capacity stored earlier.
  if (!result) return result;
  std::uint64_t capacity = 0;
  if (result->is_object()) {
    const auto found = result->find("safe_capacity");
    // Only a whole, unsigned number counts: 4 is stored as 4, while -1, 2.5 or "4" leaves 0.
    if (found != result->end() && found->is_number_unsigned()) capacity = found->get<std::uint64_t>();
  }
  state.safe_capacity.store(capacity);
  return result;
}

}  // namespace tarvoni::multistream
