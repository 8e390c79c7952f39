/*
 * Runs many live streams at once under commands read as JSON lines from standard input, answering
 * with events. The main thread reads and dispatches; each added stream gets a thread of its own,
 * which watches it and takes it out of the shared map when done. Commands therefore act on a
 * stream by setting its flags, and the watching thread does the rest. One mutex guards the map,
 * the count of running threads and the TikTok cookies. At the end all streams are told to stop and
 * are waited for, within a time limit.
 */
#include "worker/live/multistream_manager.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "contract/worker_modes.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "platform/private_folder.hpp"
#include "platform/process.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/capacity_benchmark.hpp"
#include "worker/live/live_stream_tools.hpp"
#include "worker/live/party_director.hpp"
#include "worker/live/stream_watch.hpp"
#include "worker/live/stream_buffer.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Manager {
 public:
  explicit Manager(ManagerSettings settings) : settings_(std::move(settings)) {}

  // Reads commands until "shutdown" or the end of standard input.
  int run() {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto command = parse_json(line);
      // A line that is not a JSON object is skipped without an event, and the loop goes on.
      if (!command || !command->is_object()) continue;
      const std::string name = text_or(*command, "command");
      if (name == "shutdown") break;
      handle(name, *command);
    }
    // Reached on "shutdown" and also at the end of input, so the streams are stopped too when the
    // host goes away.
    stop_all();
    return 0;
  }

 private:
  void handle(const std::string& name, const Json& command) {
    const std::string stream_id = text_or(command, "stream_id");
    const std::string party_id = text_or(command, "party_id");
    const std::string candidate_id = text_or(command, "candidate_id");
    if (name == "add") return add(command);
    if (name == "remove") return remove(stream_id);
    if (name == "pause_detection" || name == "resume_detection")
      return set_paused(stream_id, name == "pause_detection");
    if (name == "set_layout" || name == "reanalyze_layout" || name == "set_layout_map") {
      // The shared pointer keeps the stream alive for this command even if its thread ends and
      // erases it meanwhile.
      auto stream = find(stream_id);
      if (!stream) {
        events_.emit({{"type", "manager_error"},
                      {"action", name},
                      {"stream_id", stream_id},
                      {"message", "Stream tidak ditemukan."}});
        return;
      }
      if (name == "set_layout") stream->layout = text_or(command, "layout", stream->layout);
      // A new or repeated analysis asks for a fresh preview; a map sent by the host does not.
      if (name != "set_layout_map") stream->preview_wanted = true;
      Json update{{"type", "stream_update"}, {"stream_id", stream_id}, {"smart_layout", {{"layout", stream->layout}}}};
      if (name == "set_layout") {
        update["requested_layout"] = stream->layout;
        update["activity"] = "Layout diganti ke " + stream->layout;
      } else if (name == "reanalyze_layout") {
        update["activity"] = "Layout dianalisis ulang";
      } else {
        update["activity"] = "Peta Stream manual siap";
        update["manual_layout_map"] = command.value("layout_map", Json(nullptr));
        update["layout_map_pending"] = false;
        // Ends the waiting state that add() sets for a "stream_map" layout that came without a
        // map.
        stream->map_pending = false;
      }
      events_.emit(update);
      return;
    }
    if (name == "set_output_root") {
      std::lock_guard lock(mutex_);
      // Without a path the current root stays. Party renders ask for the root through a callback,
      // so they see the new one.
      settings_.output_root = text_or(command, "path", settings_.output_root);
      return;
    }
    if (name == "set_tiktok_session") {
      // Used by the TikTok streams started from now on; null forgets the session.
      std::lock_guard lock(mutex_);
      const auto cookies = command.find("cookies");
      tiktok_cookies_ = cookies != command.end() && cookies->is_array() ? *cookies : Json(nullptr);
      return;
    }
    // Names not matched above are offered to the party director, and only those it does not take
    // are reported as unknown.
    if (parties_.handle(name, command)) return;
    events_.emit({{"type", "manager_error"}, {"action", name}, {"message", "Perintah tidak dikenal: " + name}});
  }

  // Holds the mutex only for the lookup, so callers must not hold it already: it is not recursive.
  std::shared_ptr<Stream> find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = streams_.find(id);
    return found == streams_.end() ? nullptr : found->second;
  }

  void add(const Json& command) {
    auto stream = std::make_shared<Stream>();
    stream->id = text_or(command, "stream_id");
    stream->url = text_or(command, "url");
    stream->mode = text_or(command, "mode", "auto");
    stream->layout = text_or(command, "layout", "auto");
    // A negative, fractional or text value leaves the stream's default; others are brought into
    // range, so 5 becomes 10 and 1000 becomes 600.
    if (auto length = command.find("clip_length"); length != command.end() && length->is_number_unsigned())
      stream->clip_length = std::clamp(length->get<int>(), 10, 600);
    if (auto minutes = command.find("buffer_minutes"); minutes != command.end() && minutes->is_number_unsigned())
      stream->buffer_minutes = std::clamp(minutes->get<int>(), 1, 120);
    // Without an id or an address the command is dropped with no event.
    if (stream->id.empty() || stream->url.empty()) return;
    const auto manual_map = command.find("manual_layout_map");
    stream->map_pending = stream->layout == "stream_map" && (manual_map == command.end() || !manual_map->is_object());
    {
      std::lock_guard lock(mutex_);
      // A second add with a known id changes nothing. An id stays known until its thread has
      // ended, so this also holds shortly after a remove.
      if (streams_.count(stream->id)) return;
      streams_[stream->id] = stream;
      // Counted under the same lock as the insertion and before the thread exists, so stop_all()
      // cannot miss a stream that is about to start.
      ++running_;
    }
    // Sent before the thread starts, so the host knows the stream before its watcher reports
    // anything.
    events_.emit({{"type", "stream_added"},
                  {"stream_id", stream->id},
                  {"url", stream->url},
                  {"mode", stream->mode},
                  {"status", "connecting"},
                  {"activity", "Menghubungkan livestream..."},
                  {"clip_length", stream->clip_length},
                  {"buffer_minutes", stream->buffer_minutes},
                  {"requested_layout", stream->layout},
                  {"layout_map_pending", stream->map_pending.load()},
                  {"highlights", 0}});
    // The thread holds its own reference to the stream, and watch() runs without the mutex. Since
    // the thread is detached, running_ and ended_ are the only way to learn that it has finished.
    std::thread([this, stream] {
      watch(*stream);
      std::lock_guard lock(mutex_);
      streams_.erase(stream->id);
      --running_;
      ended_.notify_all();
    }).detach();
  }

  void remove(const std::string& id) {
    auto stream = find(id);
    if (!stream) {
      // Unknown here (already ended): the host may still forget it.
      events_.emit({{"type", "stream_removed"}, {"stream_id", id}});
      return;
    }
    // The flag is set before the tools are ended, so a watcher woken by a tool's exit can tell a
    // requested stop from a failure. The map entry is left to the stream's own thread.
    stream->stopping = true;
    stream->end_tools();
  }

  // An empty id means all streams. An unknown id changes nothing, but the event still goes out, so
  // the host gets the current state either way.
  void set_paused(const std::string& id, bool paused) {
    Json paused_streams = Json::array();
    {
      std::lock_guard lock(mutex_);
      if (id.empty()) {
        paused_all_ = paused;
        for (auto& [_, stream] : streams_) stream->paused = paused;
      } else if (auto found = streams_.find(id); found != streams_.end()) {
        found->second->paused = paused;
      }
      for (auto& [stream_id, stream] : streams_)
        if (stream->paused) paused_streams.push_back(stream_id);
    }
    // Sent after the lock is released, from the list gathered under it.
    events_.emit({{"type", "detection_state"}, {"paused_all", paused_all_.load()}, {"paused_streams", paused_streams}});
  }

  void stop_all() {
    std::unique_lock lock(mutex_);
    for (auto& [_, stream] : streams_) {
      // Set before stopping, to set the manager's own end apart from the removal of one stream.
      stream->manager_ending = true;
      stream->stopping = true;
      stream->end_tools();
    }
    // Waiting releases the mutex, which the ending threads need to erase themselves and lower the
    // count. It returns as soon as the count is 0, and after 10 seconds at the latest.
    ended_.wait_for(lock, 10s, [&] { return running_ == 0; });
  }

  void watch(Stream& stream) {
    // The cookies are handed over as a function, so they are read under the mutex at the time of
    // the call and not when the stream was added.
    watch_stream(stream, settings_, events_, [this] {
      std::lock_guard lock(mutex_);
      return tiktok_cookies_;
    });
  }

  ManagerSettings settings_;
  ManagerEvents events_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, std::shared_ptr<Stream>> streams_;
  int running_ = 0;
  std::atomic<bool> paused_all_{false};
  Json tiktok_cookies_;  // guarded by mutex_
  // Must stay below the other members: its initialiser reads settings_, and its callbacks use
  // events_, the mutex and the map. Members are built in order and destroyed in reverse, so the
  // director goes first.
  PartyDirector parties_{
      [this](const Json& event) { events_.emit(event); },
      [this](const std::string& id) -> std::optional<PartyStream> {
        auto stream = find(id);
        if (!stream) return std::nullopt;
        // find() has released the manager's mutex by now, so the two locks are never held together
        // here.
        std::lock_guard lock(stream->jobs_mutex);
        return PartyStream{stream->id,    stream->url,    stream->live,      stream->title, stream->channel,
                           stream->width, stream->height, stream->has_audio, stream->buffer};
      },
      PartyRenderTools{settings_.ffmpeg, settings_.temp_dir / contract::kPartyWorkFolderName, [this] {
                         std::lock_guard lock(mutex_);
                         return settings_.output_root;
                       }}};
};

}  // namespace

// Exit code 2 means ffmpeg was not found, 1 that the benchmark failed. The verdict is the one line
// on standard output.
int run_multistream_compatibility(const contract::WorkerRequest& request) {
  auto ffmpeg = resolve_tool(request.value("--ffmpeg"), "ffmpeg", "ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "%s\n", ffmpeg.error().c_str());
    return 2;
  }
  ToolRunner runner;
  auto proxy = measure_proxy_realtime(runner, *ffmpeg, platform::system_temp_folder());
  if (!proxy) {
    std::fprintf(stderr, "%s\n", proxy.error().c_str());
    return 1;
  }
  CapacityInputs inputs;
  // hardware_concurrency() may answer 0 when the number is unknown; that counts as one core.
  inputs.cores = std::max(1u, std::thread::hardware_concurrency());
  inputs.proxy_realtime = *proxy;
  inputs.load = current_load_average();
  std::printf("%s\n", capacity_verdict(inputs).dump().c_str());
  return 0;
}

int run_multistream_manager(const contract::WorkerRequest& request) {
  ManagerSettings settings;
  // Without a folder from the host, a private one of its own for the manager's lifetime.
  std::optional<platform::PrivateFolder> own_temp;
  if (auto given = request.value("--temp-dir")) {
    settings.temp_dir = *given;
  } else {
    auto made = platform::PrivateFolder::make_temporary("tarvoni-multistream-");
    if (!made) {
      std::fprintf(stderr, "Folder sementara Multi-Stream tidak dapat dibuat: %s\n", made.error().c_str());
      return 2;
    }
    // Declared before the manager and so destroyed after it, which keeps the folder in place for
    // as long as the manager uses it.
    own_temp = std::move(*made);
    settings.temp_dir = own_temp->path();
  }
  settings.output_root = request.value("--output-dir").value_or("");
  auto ffmpeg = resolve_tool(request.value("--ffmpeg"), "ffmpeg", "ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "%s\n", ffmpeg.error().c_str());
    return 2;
  }
  settings.ffmpeg = *ffmpeg;
  // Unlike ffmpeg, a missing ffprobe does not stop the start: the bare name is kept and looked up
  // when it is first run.
  settings.ffprobe = resolve_tool(std::nullopt, "ffprobe", "ffmpeg").value_or("ffprobe");
  // The settings must be complete here, since the constructor already derives the party work
  // folder from temp_dir.
  Manager manager_loop(std::move(settings));
  return manager_loop.run();
}

}  // namespace tarvoni::worker
