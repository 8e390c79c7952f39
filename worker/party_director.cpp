/*
 * Answers the host's party commands with events, without aligning or rendering anything. A command
 * enters handle, which picks a branch by name; create checks the streams through lookup_, stores a
 * Party in parties_, announces its sync and offers one candidate. The stored record is what the
 * steps share: create fills it, announce_sync rewrites its members and status, and candidate_of
 * reads it, so they run in that order. No lock is taken around parties_ here.
 */
#include "worker/party_director.hpp"

namespace tarvoni::worker {

namespace {

// A missing key or a value of another type gives an empty string, so a malformed command still
// gets its answer event, with an empty id in it.
std::string text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

constexpr double kCandidateSeconds = 30;

}  // namespace

bool PartyDirector::handle(const std::string& name, const Json& command) {
  const std::string party_id = text_of(command, "party_id");
  const std::string candidate_id = text_of(command, "candidate_id");
  if (name == "create_party") {
    create(command);
  } else if (name == "resync_party") {
    auto found = parties_.find(party_id);
    if (found == parties_.end()) {
      emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", "Party Group tidak ditemukan."}});
    } else {
      announce_sync(found->second);
    }
  } else if (name == "remove_party") {
    parties_.erase(party_id);
    emit_({{"type", "party_removed"}, {"party_id", party_id}});
  } else if (name == "render_party_candidate") {
    emit_({{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id},
           {"message", kRenderRefused}});
  } else if (name == "cancel_party_render") {
    // No render ever runs here, so a cancel has nothing to stop; the failure event alone ends the
    // operation for the host.
    emit_({{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id},
           {"message", "Render Party Clip dibatalkan."}});
  } else if (name == "discard_party_candidate") {
    if (auto found = parties_.find(party_id); found != parties_.end()) std::erase(found->second.candidates, candidate_id);
    emit_({{"type", "party_candidate_discarded"}, {"party_id", party_id}, {"candidate_id", candidate_id}});
  } else {
    return false;
  }
  return true;
}

void PartyDirector::create(const Json& command) {
  const std::string party_id = text_of(command, "party_id");
  Json members = Json::array();
  Json stream_ids = Json::array();
  const auto ids = command.find("stream_ids");
  if (ids != command.end() && ids->is_array()) {
    for (const auto& id : *ids) {
      if (!id.is_string()) continue;
      auto stream = lookup_(id.get<std::string>());
      // One unknown or offline stream refuses the whole party. The return comes before parties_ is
      // touched, so a party already stored under this id stays as it was.
      if (!stream || !stream->live) {
        emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", kNotLive}});
        return;
      }
      stream_ids.push_back(stream->id);
      // members.empty() is evaluated before the push, so only the first stream becomes the
      // reference.
      members.push_back({{"stream_id", stream->id}, {"title", stream->url}, {"reference", members.empty()}});
    }
  }
  // candidate_of reads ids[1], so fewer than two members must never get past this point. A missing
  // or non-array stream_ids ends here too, with an empty list.
  if (members.size() < 2) {
    emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", kNotLive}});
    return;
  }
  // For a known id this reuses the entry: the record is replaced, while attempts and candidates
  // carry on. With one candidate still listed, the next one gets index 2.
  Party& party = parties_[party_id];
  party.record = {{"party_id", party_id},
                  {"name", text_of(command, "name")},
                  {"mode", text_of(command, "mode")},
                  {"gameplay_director_mode", text_of(command, "gameplay_director_mode")},
                  {"smart_audio", command.value("smart_audio", false)},
                  {"status", "syncing"},
                  {"stream_ids", stream_ids},
                  {"sync_quality", "PENDING"},
                  {"members", members}};
  // Sent while the status is still "syncing"; announce_sync then changes it to "ready".
  emit_({{"type", "party_created"}, {"party", party.record}});
  announce_sync(party);
  const int index = static_cast<int>(party.candidates.size()) + 1;
  Json candidate = candidate_of(party, index);
  party.candidates.push_back(candidate["candidate_id"].get<std::string>());
  emit_({{"type", "party_candidate"}, {"party_id", party_id}, {"candidate", std::move(candidate)}});
}

// This worker measures no audio: every member is taken at offset 0 and says so.
void PartyDirector::announce_sync(Party& party) {
  ++party.attempts;
  Json members = Json::array();
  for (const auto& member : party.record["members"]) {
    Json aligned = member;
    aligned["sync_offset"] = 0.0;
    // Only the reference is certain, being its own zero point; the others get 0.0 because nothing
    // was measured.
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

// Lays out a fixed 30-second timeline from the member order, so the record needs at least two
// members. The first stream is the gameplay, the second the speaker, and all from the second on
// are cameras. With streams a, b and c, the peak phase uses a and b, camera_sources is [b, c], and
// the reaction grid shows all three.
Json PartyDirector::candidate_of(const Party& party, int index) const {
  const Json& members = party.record["members"];
  Json sources = Json::array();
  std::vector<std::string> ids;
  for (const auto& member : members) {
    const std::string id = member["stream_id"].get<std::string>();
    sources.push_back({{"stream_id", id},
                       {"title", member["title"]},
                       {"role", ids.empty() ? "gameplay" : "camera"},
                       {"reference", ids.empty()},
                       {"base_offset", 0.0},
                       {"offset_adjust_min", 0.0},
                       {"offset_adjust_max", 0.0}});
    ids.push_back(id);
  }
  const Json cameras(std::vector<std::string>(ids.begin() + 1, ids.end()));
  Json timeline = Json::array();
  timeline.push_back({{"start", 0.0}, {"end", 8.0}, {"phase", "SETUP"}, {"layout", "gameplay_only"},
                      {"source", ids[0]}, {"sources", {ids[0]}}, {"game_source", ids[0]}});
  timeline.push_back({{"start", 8.0}, {"end", 20.0}, {"phase", "PEAK"}, {"layout", "gaming_speaker"},
                      {"source", ids[0]}, {"sources", {ids[0], ids[1]}}, {"game_source", ids[0]},
                      {"camera_sources", cameras}, {"speaker_source", ids[1]}});
  timeline.push_back({{"start", 20.0}, {"end", kCandidateSeconds}, {"phase", "REACTION"}, {"layout", "reaction_grid"},
                      {"source", ids[1]}, {"sources", ids}});
  const std::string party_id = party.record["party_id"].get<std::string>();
  // Party "p1" with index 1 gives "p1-1". The generation is the attempt count of the sync the
  // candidate was built after, 1 for a new party.
  return {{"candidate_id", party_id + "-" + std::to_string(index)},
          {"party_id", party_id},
          {"title", party.record["name"].get<std::string>() + " · Momen " + std::to_string(index)},
          {"duration", kCandidateSeconds},
          {"score", 50},
          {"status", "ready"},
          {"progress", 0},
          {"quality_status", "pass"},
          {"quality_reasons", {"Worker ini tidak menilai momen Party."}},
          {"sources", std::move(sources)},
          {"timeline", std::move(timeline)},
          {"sync", {{"reference_stream", ids[0]}, {"generation", party.attempts}}}};
}

}  // namespace tarvoni::worker
