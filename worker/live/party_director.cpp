#include "worker/live/party_director.hpp"

#include <algorithm>
#include <tuple>

#include "worker/common/json_values.hpp"
#include "worker/live/party_render.hpp"

namespace tarvoni::worker {

namespace {

// How far the user may move a source against the others, in seconds.
constexpr double kOffsetReach = 10;

}  // namespace

PartyDirector::~PartyDirector() {
  {
    std::lock_guard lock(mutex_);
    for (auto& [_, runner] : renders_) runner->cancel();
  }
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

bool PartyDirector::handle(const std::string& name, const Json& command) {
  const std::string party_id = text_or(command, "party_id");
  const std::string candidate_id = text_or(command, "candidate_id");
  if (name == "create_party") {
    create(command);
  } else if (name == "resync_party") {
    std::lock_guard lock(mutex_);
    auto found = parties_.find(party_id);
    if (found == parties_.end()) {
      emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", "Party Group tidak ditemukan."}});
    } else {
      announce_sync(found->second);
    }
  } else if (name == "remove_party") {
    {
      std::lock_guard lock(mutex_);
      if (auto found = parties_.find(party_id); found != parties_.end()) {
        for (const auto& [id, _] : found->second.candidates)
          if (auto running = renders_.find(id); running != renders_.end()) running->second->cancel();
        parties_.erase(found);
      }
    }
    emit_({{"type", "party_removed"}, {"party_id", party_id}});
  } else if (name == "render_party_candidate") {
    render(party_id, candidate_id, command);
  } else if (name == "cancel_party_render") {
    std::lock_guard lock(mutex_);
    if (auto running = renders_.find(candidate_id); running != renders_.end()) {
      running->second->cancel();  // its thread reports the end
    } else {
      emit_({{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id},
             {"message", kRenderCancelled}});
    }
  } else if (name == "discard_party_candidate") {
    {
      std::lock_guard lock(mutex_);
      if (auto running = renders_.find(candidate_id); running != renders_.end()) running->second->cancel();
      if (auto found = parties_.find(party_id); found != parties_.end()) found->second.candidates.erase(candidate_id);
    }
    emit_({{"type", "party_candidate_discarded"}, {"party_id", party_id}, {"candidate_id", candidate_id}});
  } else {
    return false;
  }
  return true;
}

void PartyDirector::create(const Json& command) {
  const std::string party_id = text_or(command, "party_id");
  std::vector<PartyStream> streams;
  Json members = Json::array();
  Json stream_ids = Json::array();
  const auto ids = command.find("stream_ids");
  if (ids != command.end() && ids->is_array()) {
    for (const auto& id : *ids) {
      if (!id.is_string()) continue;
      auto stream = lookup_(id.get<std::string>());
      if (!stream || !stream->live) {
        emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", kNotLive}});
        return;
      }
      stream_ids.push_back(stream->id);
      members.push_back({{"stream_id", stream->id},
                         {"title", stream->title.empty() ? stream->url : stream->title},
                         {"reference", members.empty()}});
      streams.push_back(std::move(*stream));
    }
  }
  if (members.size() < 2) {
    emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", kNotLive}});
    return;
  }
  std::lock_guard lock(mutex_);
  Party& party = parties_[party_id];
  party.record = {{"party_id", party_id},
                  {"name", text_or(command, "name")},
                  {"mode", text_or(command, "mode")},
                  {"gameplay_director_mode", text_or(command, "gameplay_director_mode")},
                  {"smart_audio", command.value("smart_audio", false)},
                  {"status", "syncing"},
                  {"stream_ids", stream_ids},
                  {"sync_quality", "PENDING"},
                  {"members", members}};
  emit_({{"type", "party_created"}, {"party", party.record}});
  announce_sync(party);
  const int index = static_cast<int>(party.candidates.size()) + 1;
  Json candidate = candidate_of(party, index, streams);
  party.candidates[candidate["candidate_id"].get<std::string>()] = candidate;
  emit_({{"type", "party_candidate"}, {"party_id", party_id}, {"candidate", std::move(candidate)}});
}

// This worker measures no audio: every member is taken at offset 0 and says so.
void PartyDirector::announce_sync(Party& party) {
  ++party.attempts;
  Json members = Json::array();
  for (const auto& member : party.record["members"]) {
    Json aligned = member;
    aligned["sync_offset"] = 0.0;
    aligned["sync_confidence"] = member.value("reference", false) ? 1.0 : 0.0;
    members.push_back(std::move(aligned));
  }
  party.record["members"] = members;
  party.record["status"] = "ready";
  party.record["sync_quality"] = "UNVERIFIED";
  party.record["sync_hint"] = "Worker ini tidak menyelaraskan audio; semua stream dianggap offset 0.";
  party.record["sync_metrics"] = {{"attempts", party.attempts}, {"failures", 0}, {"drift_max_seconds", 0.0},
                                  {"last_duration_ms", 0}};
  emit_({{"type", "party_update"}, {"party", party.record}});
}

// The candidate covers the last half minute of every member's buffer (its `base_offset`, in
// stream seconds); a buffer shorter than that starts at its beginning.
Json PartyDirector::candidate_of(const Party& party, int index, const std::vector<PartyStream>& streams) const {
  Json sources = Json::array();
  std::vector<std::string> ids;
  for (const auto& stream : streams) {
    const auto [first, last] = stream.buffer ? stream.buffer->span() : std::pair{0.0, 0.0};
    const double base = std::max(first, last - kPartyCandidateSeconds);
    Json source{{"stream_id", stream.id},
                {"title", stream.title.empty() ? stream.url : stream.title},
                {"role", ids.empty() ? "gameplay" : "camera"},
                {"reference", ids.empty()},
                {"base_offset", base},
                {"offset_adjust_min", std::max(-kOffsetReach, first - base)},
                {"offset_adjust_max", kOffsetReach},
                {"sync_offset", 0.0},
                {"sync_confidence", ids.empty() ? 1.0 : 0.0}};
    if (!stream.channel.empty()) source["channel"] = stream.channel;
    if (stream.width > 0 && stream.height > 0) {
      source["width"] = stream.width;
      source["height"] = stream.height;
    }
    sources.push_back(std::move(source));
    ids.push_back(stream.id);
  }
  const Json cameras(std::vector<std::string>(ids.begin() + 1, ids.end()));
  Json timeline = Json::array();
  timeline.push_back({{"start", 0.0}, {"end", 8.0}, {"phase", "SETUP"}, {"layout", "gameplay_only"},
                      {"source", ids[0]}, {"sources", {ids[0]}}, {"game_source", ids[0]}});
  timeline.push_back({{"start", 8.0}, {"end", 20.0}, {"phase", "PEAK"}, {"layout", "gaming_speaker"},
                      {"source", ids[0]}, {"sources", {ids[0], ids[1]}}, {"game_source", ids[0]},
                      {"camera_sources", cameras}, {"speaker_source", ids[1]}});
  timeline.push_back({{"start", 20.0}, {"end", kPartyCandidateSeconds}, {"phase", "REACTION"},
                      {"layout", "reaction_grid"}, {"source", ids[1]}, {"sources", ids}});
  const std::string party_id = party.record["party_id"].get<std::string>();
  return {{"candidate_id", party_id + "-" + std::to_string(index)},
          {"party_id", party_id},
          // Named after the party in words of no one language: the title is the clip's name in
          // every language, in the results and in its file's name.
          {"title", party.record["name"].get<std::string>() + " · Party Clip " + std::to_string(index)},
          {"duration", kPartyCandidateSeconds},
          {"score", 50},
          {"status", "ready"},
          {"progress", 0},
          {"quality_status", "pass"},
          {"quality_reasons", {"Worker ini tidak menilai momen Party."}},
          {"sources", std::move(sources)},
          {"timeline", std::move(timeline)},
          {"sync", {{"reference_stream", ids[0]}, {"generation", party.attempts}}}};
}

void PartyDirector::render(const std::string& party_id, const std::string& candidate_id, const Json& command) {
  std::lock_guard lock(mutex_);
  auto party = parties_.find(party_id);
  const auto candidate = party == parties_.end() ? nullptr : &party->second.candidates;
  if (!candidate || !candidate->count(candidate_id)) {
    emit_({{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id},
           {"message", "Party Clip candidate tidak ditemukan."}});
    return;
  }
  if (renders_.count(candidate_id)) return;  // already rendering: its own end is reported
  auto runner = std::make_shared<ToolRunner>();
  renders_[candidate_id] = runner;
  Json& record = (*candidate)[candidate_id];
  record["status"] = "rendering";
  emit_({{"type", "party_render_progress"}, {"party_id", party_id}, {"candidate_id", candidate_id}, {"progress", 0},
         {"stage", "Queued"}, {"message", "Menunggu tahap render"}, {"subtitle_status", "skipped"}});
  threads_.emplace_back(&PartyDirector::run_render, this, party_id, candidate_id, record, command, runner);
}

void PartyDirector::run_render(std::string party_id, std::string candidate_id, Json candidate, Json command,
                               std::shared_ptr<ToolRunner> runner) {
  PartyRenderRequest request;
  request.candidate_id = candidate_id;
  request.title = candidate.value("title", std::string("Party Clip"));
  request.duration = candidate.value("duration", kPartyCandidateSeconds);
  const Json& edited = command.contains("timeline") ? command["timeline"] : Json();
  request.timeline = edited.is_array() && !edited.empty() ? edited : candidate["timeline"];
  const Json offsets = command.value("source_offsets", Json::object());
  int smallest_height = 0;
  std::string missing;
  for (const auto& source : candidate["sources"]) {
    const std::string id = source.value("stream_id", "");
    auto stream = lookup_(id);
    if (!stream || !stream->buffer) {
      missing = id;
      break;
    }
    const double offset = offsets.contains(id) && offsets[id].is_number() ? offsets[id].get<double>() : 0.0;
    request.source_ids.push_back(id);
    request.sources[id] = {stream->buffer, std::max(0.0, source.value("base_offset", 0.0) + offset), stream->has_audio};
    if (stream->height > 0) smallest_height = smallest_height == 0 ? stream->height : std::min(smallest_height, stream->height);
  }
  std::tie(request.width, request.height) = party_output_size(command.value("render_quality", "auto"), smallest_height);
  request.work_dir = tools_.work_root / ("party-" + candidate_id);
  request.output_dir = tools_.output_dir ? tools_.output_dir() : std::string();
  request.ffmpeg = tools_.ffmpeg;

  Result<std::filesystem::path> rendered = fail("Stream Party Clip sudah tidak dipantau.");
  if (missing.empty() && request.output_dir.empty()) rendered = fail("Folder Party Clip belum ditentukan.");
  else if (missing.empty())
    rendered = render_party_clip(request, *runner, [&](double progress, const std::string& stage, const std::string& message) {
      emit_({{"type", "party_render_progress"}, {"party_id", party_id}, {"candidate_id", candidate_id},
             {"progress", progress}, {"stage", stage}, {"message", message}, {"subtitle_status", "skipped"}});
    });

  std::lock_guard lock(mutex_);
  renders_.erase(candidate_id);
  Json* stored = nullptr;
  if (auto party = parties_.find(party_id); party != parties_.end())
    if (auto found = party->second.candidates.find(candidate_id); found != party->second.candidates.end())
      stored = &found->second;
  if (rendered) {
    candidate["status"] = "completed";
    candidate["progress"] = 100;
    candidate["path"] = rendered->string();
    candidate["render_stage"] = "Completed";
    candidate["render_message"] = "Party Clip selesai";
    candidate["subtitle_status"] = "skipped";
    candidate["timeline"] = request.timeline;
    if (stored) *stored = candidate;
    emit_({{"type", "party_clip_ready"}, {"party_id", party_id}, {"candidate_id", candidate_id},
           {"candidate", candidate}, {"path", rendered->string()}});
    return;
  }
  const bool cancelled = runner->cancelled() || rendered.error() == kToolCancelled;
  const std::string message = cancelled ? kRenderCancelled : "Render Party Clip gagal: " + rendered.error();
  if (stored) (*stored)["status"] = cancelled ? "cancelled" : "failed";
  emit_({{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id}, {"message", message}});
}

}  // namespace tarvoni::worker
