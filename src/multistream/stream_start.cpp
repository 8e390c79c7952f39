/*
 * Takes a stream request through its checks in a fixed order, returning the first failure, and
 * only then prepares the folder and the manager. Two shared tables tie requests together:
 * url_index maps an address key to a stream id, and active_streams holds the ids that count
 * against the capacity. Each lock lives in its own block, so neither is held while the folder is
 * made, the manager is started or the command is sent. Both entries are made before "add" goes out
 * and withdrawn if sending fails.
 */
#include "multistream/stream_start.hpp"

#include <initializer_list>

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "core/random.hpp"
#include "multistream/live_address.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/stream_control.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

namespace {

// The match is exact, including case: "Auto" is refused where "auto" is accepted.
bool one_of(const std::string& value, std::initializer_list<const char*> accepted) {
  for (const char* name : accepted) {
    if (value == name) return true;
  }
  return false;
}

}  // namespace

Result<fs::path> party_clip_output_dir(app::AppHandle& app, std::optional<std::string> render_output_dir) {
  const auto root = TRY(app::output_root_dir());
  const auto folder = TRY(app::resolve_output_dir(app, std::move(render_output_dir), root, app::kRenderFolderLabel));
  const fs::path live = folder / "Livestream";
  if (auto made = app::create_dir_all(live); !made)
    return fail(made.error().context("Folder Party Clip gagal dibuat: "));
  return live;
}

Result<std::string> start_multistream(const ManagerEnvironment& environment, StreamStartRequest request) {
  MultiStreamState& state = *environment.state;
  // Must come before the layout test below, or a JSON null sent with another layout would be
  // refused as a manual map.
  if (request.manual_layout_map && request.manual_layout_map->is_null()) request.manual_layout_map.reset();
  if (request.manual_layout_map) {
    if (request.layout != "stream_map") return fail("Peta Stream manual hanya berlaku untuk layout Peta Stream.");
    TRY_STATUS(validate_manual_layout_map(*request.manual_layout_map));
  }
  if (!is_live_address(request.url))
    return fail("Gunakan URL livestream YouTube, Twitch, atau TikTok Live yang valid.");
  if (!one_of(request.mode, {"auto", "mixed", "gaming", "talking"})) return fail("Mode Multi-Stream tidak valid.");
  if (request.layout != "auto" && !is_stream_layout(request.layout)) return fail("Layout Multi-Stream tidak valid.");
  if (request.clip_length != 30 && request.clip_length != 60 && request.clip_length != 90)
    return fail("Durasi klip Multi-Stream harus 30, 60, atau 90 detik.");
  if (request.buffer_minutes < 5 || request.buffer_minutes > 30) return fail("Rolling buffer harus 5 sampai 30 menit.");

  std::string compute = request.compute_backend.value_or("auto");
  std::string vision = request.vision_backend.value_or("auto");
  const std::string encoder = request.video_encoder.value_or("auto");
  const std::uint64_t gpu_index = request.gpu_index.value_or(0);
  if (!one_of(compute, {"auto", "cuda", "cpu"}) || !one_of(vision, {"auto", "cuda", "cpu", "opencl"}) ||
      !one_of(encoder, {"auto", "cpu", "qsv", "amf", "nvenc"}) || gpu_index > 31)
    return fail("Konfigurasi akselerasi Multi-Stream tidak valid.");
  // NVENC overrides even an explicit "cpu" for both backends, so this runs after the values were
  // checked.
  if (encoder == "nvenc") compute = vision = "cuda";

  // Zero means no capacity is known yet. A hint from 1 to 64 is then stored in the shared state,
  // so later requests pass without one; once a capacity is set, hints are ignored.
  std::uint64_t capacity = state.safe_capacity.load();
  if (capacity == 0) {
    if (!request.safe_capacity_hint || *request.safe_capacity_hint < 1 || *request.safe_capacity_hint > 64)
      return fail("Jalankan compatibility test sebelum menambah livestream.");
    capacity = *request.safe_capacity_hint;
    state.safe_capacity.store(capacity);
  }
  std::size_t active = 0;
  {
    auto held = state.active_streams.lock();
    if (!held) return fail(kStateUnavailable);
    active = (*held)->size();
  }
  // With a capacity of 3, a request passes while 2 streams are active and is refused at 3, unless
  // force is set.
  if (!request.force.value_or(false) && active >= capacity) {
    return fail("SYSTEM CAPACITY WARNING: kapasitas aman " + std::to_string(capacity) + ", stream aktif " +
                std::to_string(active) + ". Gunakan Optimize Automatically atau Continue Anyway.");
  }

  const auto folder = TRY(party_clip_output_dir(environment.app, request.render_output_dir));
  TRY_STATUS(ensure_multistream_manager(environment, folder));

  const auto key = stream_url_key(request.url);
  if (!key) return fail("URL livestream tidak valid.");
  std::string stream_id;
  {
    // Lookup and insertion share one lock, so two simultaneous requests for the same key end with
    // one id: the second finds the first one's entry and sends no "add" of its own.
    auto held = state.url_index.lock();
    if (!held) return fail(kStateUnavailable);
    if (auto found = (*held)->find(*key); found != (*held)->end()) return found->second;
    stream_id = new_uuid_v4_simple().substr(0, 12);
    (**held)[*key] = stream_id;
  }
  {
    auto held = state.active_streams.lock();
    if (!held) return fail(kStateUnavailable);
    (*held)->insert(stream_id);
  }
  // Optional settings go out as concrete values, after the defaults and the NVENC override; an
  // absent layout map is sent as JSON null.
  const Json add{{"command", "add"},
                 {"stream_id", stream_id},
                 {"url", request.url},
                 {"mode", request.mode},
                 {"layout", request.layout},
                 {"clip_length", request.clip_length},
                 {"buffer_minutes", request.buffer_minutes},
                 {"optimized", request.optimized.value_or(false)},
                 {"compute_backend", compute},
                 {"vision_backend", vision},
                 {"video_encoder", encoder},
                 {"gpu_index", gpu_index},
                 {"manual_layout_map", request.manual_layout_map.value_or(Json(nullptr))}};
  auto sent = send_manager_command(state.manager, add);
  if (sent) return stream_id;
  // Not handed to the manager (a timed-out command is never written later): no trace is kept.
  {
    auto held = state.active_streams.lock();
    if (!held) return fail(kStateUnavailable);
    (*held)->erase(stream_id);
  }
  // An entry left in url_index would make a retry return this id from the lookup above without
  // ever sending "add".
  forget_stream_urls(state, stream_id);
  return fail(sent.error());
}

}  // namespace tarvoni::multistream
