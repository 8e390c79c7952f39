/*
 * Turns JSON party commands into background work and answers with JSON events. handle() carries
 * out the short commands itself; start_sync() and render() register a cancellable ToolRunner under
 * the party's or candidate's id and start a thread on run_sync() or run_render(). Those threads
 * align or render without holding mutex_, then take it, drop their runner and look the party up
 * again, because it may have been removed meanwhile. A party's first successful sync produces its
 * candidate clip, and later syncs only shift a candidate that is not rendering or completed. The
 * maps of parties, syncs and renders are shared between the threads and change only under mutex_.
 */
#include "worker/live/party_director.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include "platform/private_folder.hpp"
#include "worker/common/json_values.hpp"
#include "worker/live/party_render.hpp"
#include "worker/live/party_sources.hpp"

namespace tarvoni::worker {

namespace {

// How far the user may move a source against the others, in seconds.
constexpr double kOffsetReach = 10;

constexpr const char* kDoubtfulSync = "Sinkron audio kurang yakin; periksa offset di Edit Party Sync.";

// A party whose streams may be out of step (none, or not all, placed by their sound) asks before
// its candidate is rendered.
bool sync_needs_review(const Json& party) {
  // A record without the key reads as an empty string, which does not ask for review; neither does
  // the "PENDING" a new party starts with.
  const std::string quality = party.value("sync_quality", "");
  return quality == "UNVERIFIED" || quality == "LOW";
}

// What the candidate's quality rests on: this worker rates no moment, only the sync.
Json quality_reasons(const Json& party) {
  // The braces around a single value build a one-element JSON array, not a string, so the host
  // gets a list in either case.
  if (sync_needs_review(party)) return Json{party.value("sync_hint", std::string(kDoubtfulSync))};
  Json reasons{"Worker ini tidak menilai momen Party."};
  // Any quality but "GOOD" that needs no review still adds the sync hint as a second reason;
  // "GOOD" leaves one.
  if (party.value("sync_quality", "") != "GOOD")
    reasons.push_back(party.value("sync_hint", std::string(kDoubtfulSync)));
  return reasons;
}

}  // namespace

// `emit` is called from several threads, sometimes with mutex_ held and sometimes without, so it
// must accept concurrent calls and must not depend on mutex_ being free. `lookup` is called from
// the command's thread and from the workers, always before they take mutex_.
PartyDirector::PartyDirector(Emit emit, Lookup lookup, PartyRenderTools tools)
    : emit_(std::move(emit)), lookup_(std::move(lookup)), tools_(std::move(tools)) {
  // An empty work_root would turn the path into a relative "sources" in the current directory,
  // hence the check before deleting. The error_code overload keeps a failed removal from throwing
  // out of the constructor.
  if (!tools_.work_root.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tools_.work_root / "sources", ignored);
  }
}

PartyDirector::~PartyDirector() {
  {
    // The lock covers only the cancelling. Each worker needs mutex_ to finish, so holding it
    // during the joins below would deadlock.
    std::lock_guard lock(mutex_);
    for (auto& [_, runner] : syncs_) runner->cancel();
    for (auto& [_, runner] : renders_) runner->cancel();
  }
  // The workers may still report their ends while they are being joined, so whatever emit_ and
  // lookup_ refer to must outlive this object.
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
  // The candidates' files go with the manager: no later one knows them.
  if (!tools_.work_root.empty()) {
    // Comes after the joins because a render may read these files until its thread has ended.
    std::error_code ignored;
    std::filesystem::remove_all(tools_.work_root / "sources", ignored);
  }
}

// The result says only whether the command's name is one of the director's. A command that fails
// still answers true and reports its failure as an event.
bool PartyDirector::handle(const std::string& name, const Json& command) {
  const std::string party_id = text_or(command, "party_id");
  const std::string candidate_id = text_or(command, "candidate_id");
  if (name == "set_ai_service") {
    // The user's AI service for the subtitles of the renders that follow; null forgets it.
    std::lock_guard lock(mutex_);
    const auto config = command.find("config");
    // A missing "config" clears the service as well. Renders already started keep the copy they
    // were given.
    ai_service_ = config != command.end() ? ai_service_config(*config) : std::nullopt;
  } else if (name == "create_party") {
    create(command);
  } else if (name == "resync_party") {
    // start_sync() expects mutex_ to be held by its caller, so the lock spans both the lookup and
    // the call.
    std::lock_guard lock(mutex_);
    auto found = parties_.find(party_id);
    if (found == parties_.end()) {
      emit_({{"type", "party_sync_failed"}, {"party_id", party_id}, {"message", "Party Group tidak ditemukan."}});
    } else {
      start_sync(party_id);
    }
  } else if (name == "remove_party") {
    {
      std::lock_guard lock(mutex_);
      // A cancelled sync finds its party gone when it ends and emits nothing, which leaves
      // "party_removed" as the one closing event for it.
      if (auto running = syncs_.find(party_id); running != syncs_.end()) running->second->cancel();
      if (auto found = parties_.find(party_id); found != parties_.end()) {
        for (const auto& [id, _] : found->second.candidates) {
          if (auto running = renders_.find(id); running != renders_.end()) running->second->cancel();
          forget_source_files(id);
        }
        // Erased last, since the loop above walks the candidates stored inside this party.
        parties_.erase(found);
      }
    }
    // Sent for an unknown party too, so repeating the command gets the same answer.
    emit_({{"type", "party_removed"}, {"party_id", party_id}});
  } else if (name == "render_party_candidate") {
    render(party_id, candidate_id, command);
  } else if (name == "cancel_party_render") {
    std::lock_guard lock(mutex_);
    if (auto running = renders_.find(candidate_id); running != renders_.end()) {
      running->second->cancel();  // its thread reports the end
    } else {
      // With no render running there is no thread to report an end, so the answer is given here.
      // The candidate's status stays as it was.
      emit_({{"type", "party_render_failed"},
             {"party_id", party_id},
             {"candidate_id", candidate_id},
             {"message", kRenderCancelled}});
    }
  } else if (name == "discard_party_candidate") {
    {
      std::lock_guard lock(mutex_);
      if (auto running = renders_.find(candidate_id); running != renders_.end()) running->second->cancel();
      // The condition does the erasing: erase() returns 0 for an unknown candidate, and then no
      // offsets or files are touched. A running render works on its own copy of the record, so it
      // is not disturbed.
      if (auto found = parties_.find(party_id);
          found != parties_.end() && found->second.candidates.erase(candidate_id)) {
        found->second.candidate_offsets.erase(candidate_id);
        forget_source_files(candidate_id);
      }
    }
    emit_({{"type", "party_candidate_discarded"}, {"party_id", party_id}, {"candidate_id", candidate_id}});
  } else {
    return false;
  }
  return true;
}

std::filesystem::path PartyDirector::sources_folder(const std::string& candidate_id) const {
  return tools_.work_root / "sources" / candidate_id;
}

// A running render holds its own links to the files, so they may go at once.
void PartyDirector::forget_source_files(const std::string& candidate_id) {
  if (tools_.work_root.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(sources_folder(candidate_id), ignored);
}

// Checks every named stream before anything is stored: one that is unknown or no longer live
// rejects the whole party. The lookups run before mutex_ is taken.
void PartyDirector::create(const Json& command) {
  const std::string party_id = text_or(command, "party_id");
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
      // `members` is still empty while the first entry is being built, so exactly the first stream
      // becomes the reference.
      members.push_back({{"stream_id", stream->id},
                         {"title", stream->title.empty() ? stream->url : stream->title},
                         {"reference", members.empty()}});
    }
  }
  // Also catches a missing or non-array "stream_ids". Two members are the minimum because
  // candidate_of() reads ids[1] without checking.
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
  start_sync(party_id);
}

// The caller holds mutex_ and has made sure the party exists, since at() throws for an unknown id.
// At most one sync per party runs at a time.
void PartyDirector::start_sync(const std::string& party_id) {
  if (syncs_.count(party_id)) return;  // the running sync reports the end
  Party& party = parties_.at(party_id);
  // A party fresh from create() already says "syncing" and was announced that way, so only a
  // resync sends this update.
  if (party.record["status"] != "syncing") {
    party.record["status"] = "syncing";
    emit_({{"type", "party_update"}, {"party", party.record}});
  }
  std::vector<std::string> ids;
  for (const auto& id : party.record["stream_ids"]) ids.push_back(id.get<std::string>());
  auto runner = std::make_shared<ToolRunner>();
  // Registered before the thread starts so that a cancel can reach it from the first moment. The
  // thread cannot remove the entry early, because it needs the mutex_ the caller still holds.
  syncs_[party_id] = runner;
  // Finished threads stay in the list until the destructor joins them. The id and the list are
  // passed by value because the thread outlives this call.
  threads_.emplace_back(&PartyDirector::run_sync, this, party_id, std::move(ids), runner);
}

// Measures the members' alignment from their newest buffers; the first sync of a party also
// proposes its candidate from it.
void PartyDirector::run_sync(std::string party_id, std::vector<std::string> stream_ids,
                             std::shared_ptr<ToolRunner> runner) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<PartyStream> streams;
  std::vector<SyncStream> sound;
  for (const auto& id : stream_ids) {
    auto stream = lookup_(id);
    // A stream that is no longer known keeps its place with nothing but its id, so the order, and
    // with it the reference in front, stays as created.
    if (!stream) stream = PartyStream{id};
    // Has to come before the move on the next line, which empties `stream`.
    sound.push_back({stream->id, stream->buffer, stream->has_audio});
    streams.push_back(std::move(*stream));
  }
  // Without a work folder of the manager's, the sync works in a private folder of its own.
  auto sync = [&]() -> Result<PartySync> {
    if (!tools_.work_root.empty())
      return align_party(sound, PartySyncTools{tools_.ffmpeg, tools_.work_root / ("sync-" + party_id)}, *runner);
    // TRY leaves only this lambda, so a folder that cannot be made becomes an ordinary sync
    // failure below. `own` stays alive until align_party() has returned.
    auto own = TRY(platform::PrivateFolder::make_temporary("tarvoni-sync-"));
    return align_party(sound, PartySyncTools{tools_.ffmpeg, own.path() / "sync"}, *runner);
  }();
  const double duration_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

  std::lock_guard lock(mutex_);
  // Dropped before any of the returns below; an entry left behind would make start_sync() refuse
  // every later resync.
  syncs_.erase(party_id);
  auto found = parties_.find(party_id);
  if (found == parties_.end()) return;  // removed meanwhile: "party_removed" ended the operation
  Party& party = found->second;
  if (!sync) {
    // A failed sync counts as an attempt and a failure, but offsets, members and quality keep the
    // values of the last good one. "ready" lets the party be used and synced again.
    ++party.attempts;
    ++party.failures;
    party.record["status"] = "ready";
    emit_({{"type", "party_sync_failed"},
           {"party_id", party_id},
           {"message", sync.error() == kToolCancelled ? std::string("Party Sync dibatalkan.")
                                                      : "Party Sync gagal: " + sync.error().message()}});
    return;
  }
  if (party.proposed) {
    // Runs before announce_sync(), which raises `attempts`; the generation written into the
    // candidates counts on the old value. The party's update is then sent ahead of its moved
    // candidates.
    const auto moved = move_proposed_candidates(party, *sync, streams);
    announce_sync(
        party, *sync, duration_ms,
        moved.empty() ? std::string() : "Offset Party Clip yang belum dirender diperbarui dari sinkron ulang.");
    for (const auto& id : moved)
      emit_({{"type", "party_candidate"}, {"party_id", party_id}, {"candidate", party.candidates.at(id)}});
    return;
  }
  // Must precede candidate_of(), which reads the clock offsets, sync quality and attempt count
  // stored by this call.
  announce_sync(party, *sync, duration_ms);
  party.proposed = true;
  Json candidate = candidate_of(party, 1, streams);
  if (!tools_.work_root.empty()) {
    std::map<std::string, std::shared_ptr<const StreamBuffer>> buffers;
    // Streams without a buffer are entered with a null pointer.
    for (const auto& stream : streams) buffers[stream.id] = stream.buffer;
    // Called with mutex_ held and before the candidate is stored, so a discard cannot fall between
    // the kept files and the candidate they belong to. The folder is the one forget_source_files()
    // deletes.
    keep_party_source_files(candidate, buffers, sources_folder(candidate["candidate_id"].get<std::string>()),
                            kOffsetReach, tools_.ffmpeg, *runner);
  }
  // Remembers the unrounded offsets this candidate was built with. Later syncs measure their shift
  // from these, not from the party's newest offsets, which may have moved on while the candidate
  // was left alone.
  for (const auto& stream : streams)
    party.candidate_offsets[candidate["candidate_id"].get<std::string>()][stream.id] =
        party.clock_offsets.count(stream.id) ? party.clock_offsets.at(stream.id) : 0.0;
  // Stored as a copy, since the event below moves `candidate` away.
  party.candidates[candidate["candidate_id"].get<std::string>()] = candidate;
  emit_({{"type", "party_candidate"}, {"party_id", party_id}, {"candidate", std::move(candidate)}});
}

// A candidate not yet rendered (nor rendering) follows the new sync: each member placed by its
// sound moves by how far its offset against the reference moved since the candidate was made, and
// the candidate's quality follows the sync's. The ids of those that moved.
std::vector<std::string> PartyDirector::move_proposed_candidates(Party& party, const PartySync& sync,
                                                                 const std::vector<PartyStream>& streams) {
  // With a candidate built at offset 2.0 and a new sync at 2.35, the shift is 0.35 and the
  // remembered offset becomes 2.35; another sync at 2.35 then moves nothing. Adding the whole
  // offset each time would pile the shifts up.
  std::vector<std::string> moved;
  for (auto& [id, candidate] : party.candidates) {
    const std::string status = candidate.value("status", "");
    // Failed and cancelled candidates do follow the sync, because they can still be rendered
    // again.
    if (status == "rendering" || status == "completed" || !candidate.contains("sources")) continue;
    auto& used = party.candidate_offsets[id];
    bool changed = false;
    for (auto& source : candidate["sources"]) {
      const std::string stream_id = source.value("stream_id", "");
      const auto member = std::find_if(sync.members.begin(), sync.members.end(),
                                       [&](const MemberSync& m) { return m.id == stream_id; });
      // A member the sound did not place stays where it was: the ends' estimate moves with
      // every new segment, not with the streams.
      if (member == sync.members.end() || member->reference || !member->measured) continue;
      const double before = used.count(stream_id) ? used[stream_id] : 0.0;
      const double shift = member->clock_offset - before;
      // Half a millisecond is below the rounding of the published offsets, so such a change would
      // only cause an event without a visible difference.
      if (std::abs(shift) < 0.0005) continue;
      const auto stream =
          std::find_if(streams.begin(), streams.end(), [&](const PartyStream& s) { return s.id == stream_id; });
      // The oldest second the buffer still holds, or 0 when the stream has gone or has no buffer.
      const double first = stream != streams.end() && stream->buffer ? stream->buffer->span().first : 0.0;
      move_party_source(source, shift, number_or(candidate, "duration", kPartyCandidateSeconds), kOffsetReach, first);
      used[stream_id] = member->clock_offset;
      source["sync_offset"] = std::round(member->clock_offset * 1000) / 1000;
      source["sync_confidence"] = std::round(member->confidence * 100) / 100;
      changed = true;
    }
    if (!changed) continue;
    candidate["sync"]["generation"] = party.attempts + 1;  // the sync being announced
    // party.record still carries the previous sync's verdict at this point, so the new one is put
    // into a small record with the same keys for the two helpers to judge.
    Json judged{{"sync_quality", sync.quality}};
    if (!sync.hint.empty()) judged["sync_hint"] = sync.hint;
    candidate["quality_status"] = sync_needs_review(judged) ? "review" : "pass";
    candidate["quality_reasons"] = quality_reasons(judged);
    moved.push_back(id);
  }
  return moved;
}

void PartyDirector::announce_sync(Party& party, const PartySync& sync, double duration_ms,
                                  const std::string& activity) {
  // Caller holds mutex_. An "UNVERIFIED" result counts as a failure in the metrics even though its
  // offsets are stored and announced.
  ++party.attempts;
  if (sync.quality == "UNVERIFIED") ++party.failures;
  auto rounded = [](double value, double step) { return std::round(value / step) * step; };
  Json members = Json::array();
  // Each entry starts as a copy of the old one, so title and reference flag survive. A member
  // without a result in this sync is left out of the new list.
  for (const auto& member : party.record["members"]) {
    Json aligned = member;
    const std::string id = member.value("stream_id", "");
    const auto measured =
        std::find_if(sync.members.begin(), sync.members.end(), [&](const MemberSync& m) { return m.id == id; });
    if (measured == sync.members.end()) continue;
    // The offset the render applies: where the member holds the reference's moment, by its sound
    // when it could be placed.
    aligned["sync_offset"] = rounded(measured->clock_offset, 0.001);
    aligned["sync_confidence"] = rounded(measured->confidence, 0.01);
    // The copy may hold a residual from an earlier sync, so it is erased when this sync has none;
    // the window gap below is handled likewise.
    if (measured->residual_p95)
      aligned["sync_residual_p95"] = rounded(*measured->residual_p95, 0.001);
    else
      aligned.erase("sync_residual_p95");
    if (measured->window_gap)
      aligned["sync_window_gap"] = rounded(*measured->window_gap, 0.01);
    else
      aligned.erase("sync_window_gap");
    // How far a member moved since the last sync: the streams' drift against each other.
    if (auto before = party.clock_offsets.find(id); before != party.clock_offsets.end())
      party.drift_max = std::max(party.drift_max, std::abs(measured->clock_offset - before->second));
    // Replaced only after the comparison above, and kept unrounded. Offsets of 1.20, 1.50 and 1.40
    // give steps of 0.30 and 0.10, so the maximum stays 0.30; a first sync has nothing to compare
    // with.
    party.clock_offsets[id] = measured->clock_offset;
    members.push_back(std::move(aligned));
  }
  party.record["members"] = members;
  party.record["status"] = "ready";
  party.record["sync_quality"] = sync.quality;
  // An old hint left in place would be shown as a reason for the new quality, as quality_reasons()
  // reads it from this record.
  if (sync.hint.empty())
    party.record.erase("sync_hint");
  else
    party.record["sync_hint"] = sync.hint;
  party.record["sync_metrics"] = {{"attempts", party.attempts},
                                  {"failures", party.failures},
                                  {"drift_max_seconds", rounded(party.drift_max, 0.001)},
                                  {"last_duration_ms", std::lround(duration_ms)}};
  Json update{{"type", "party_update"}, {"party", party.record}};
  if (!activity.empty()) update["activity"] = activity;
  emit_(update);
}

// The candidate covers the newest half minute that every member's buffer holds, at the members'
// aligned stream times: `base_offset` is each member's stream second at clip time 0. Buffers
// shorter than that start the clip where the latest of them begins.
Json PartyDirector::candidate_of(const Party& party, int index, const std::vector<PartyStream>& streams) const {
  // Members without a stored offset count as in step with the reference.
  auto offset_of = [&](const std::string& id) {
    auto found = party.clock_offsets.find(id);
    return found == party.clock_offsets.end() ? 0.0 : found->second;
  };
  double start = std::numeric_limits<double>::infinity();  // reference seconds at clip time 0
  double earliest = -std::numeric_limits<double>::infinity();
  for (const auto& stream : streams) {
    const auto [first, last] = stream.buffer ? stream.buffer->span() : std::pair{0.0, 0.0};
    // Each end is converted to reference time and the earliest one decides. If the reference holds
    // 0 to 100 at offset 0 and another member 0 to 130 at offset 25, the candidates are 70 and 75,
    // so the clip starts at 70 and the other's base becomes 95.
    start = std::min(start, last - offset_of(stream.id) - kPartyCandidateSeconds);
    earliest = std::max(earliest, first - offset_of(stream.id));
  }
  // For spans 0 to 20 at offset 0 and 0 to 18 at offset 3, the ends give -10 and -15 but the
  // latest beginning is 0, so the clip starts at 0 with bases 0 and 3.
  start = std::max(start, earliest);
  const Json* members = party.record.contains("members") ? &party.record["members"] : nullptr;
  auto member_of = [&](const std::string& id) -> Json {
    if (members)
      for (const auto& member : *members)
        if (member.value("stream_id", "") == id) return member;
    return Json::object();
  };
  Json sources = Json::array();
  std::vector<std::string> ids;
  for (const auto& stream : streams) {
    const auto [first, last] = stream.buffer ? stream.buffer->span() : std::pair{0.0, 0.0};
    const double base = std::max(0.0, start + offset_of(stream.id));
    const Json member = member_of(stream.id);
    // `ids` is empty only for the first stream, which makes it the gameplay source and the
    // reference with full confidence. The lower adjustment limit stops at the buffer's beginning:
    // with first 60 and base 64 the source can go back 4 seconds, while with plenty of material it
    // is the full reach of 10.
    Json source{{"stream_id", stream.id},
                {"title", stream.title.empty() ? stream.url : stream.title},
                {"role", ids.empty() ? "gameplay" : "camera"},
                {"reference", ids.empty()},
                {"base_offset", std::round(base * 1000) / 1000},
                {"offset_adjust_min", std::min(0.0, std::max(-kOffsetReach, first - base))},
                {"offset_adjust_max", kOffsetReach},
                {"sync_offset", member.value("sync_offset", 0.0)},
                {"sync_confidence", member.value("sync_confidence", ids.empty() ? 1.0 : 0.0)}};
    for (const char* key : {"sync_residual_p95", "sync_window_gap"})
      if (member.contains(key)) source[key] = member[key];
    if (!stream.channel.empty()) source["channel"] = stream.channel;
    // Written only when both are known; run_render() falls back on this height once the stream is
    // no longer watched.
    if (stream.width > 0 && stream.height > 0) {
      source["width"] = stream.width;
      source["height"] = stream.height;
    }
    sources.push_back(std::move(source));
    ids.push_back(stream.id);
  }
  // Every member but the first is a camera. This and the ids[1] uses below rely on the two members
  // create() insists on.
  const Json cameras(std::vector<std::string>(ids.begin() + 1, ids.end()));
  Json timeline = Json::array();
  // The three phases join without a gap, from 0 to 8, 8 to 20 and 20 to the clip's end, so a
  // change to one boundary has to be made in its neighbour too.
  timeline.push_back({{"start", 0.0},
                      {"end", 8.0},
                      {"phase", "SETUP"},
                      {"layout", "gameplay_only"},
                      {"source", ids[0]},
                      {"sources", {ids[0]}},
                      {"game_source", ids[0]}});
  timeline.push_back({{"start", 8.0},
                      {"end", 20.0},
                      {"phase", "PEAK"},
                      {"layout", "gaming_speaker"},
                      {"source", ids[0]},
                      {"sources", {ids[0], ids[1]}},
                      {"game_source", ids[0]},
                      {"camera_sources", cameras},
                      {"speaker_source", ids[1]}});
  // The reaction is the first member's: its voice is heard over the grid.
  timeline.push_back({{"start", 20.0},
                      {"end", kPartyCandidateSeconds},
                      {"phase", "REACTION"},
                      {"layout", "reaction_grid"},
                      {"source", ids[1]},
                      {"sources", ids},
                      {"audio", {{"primary", ids[1]}}}});
  const std::string party_id = party.record["party_id"].get<std::string>();
  // The id also names the candidate's folder of source files and keys the running renders, so it
  // has to differ between parties; the party's id in front sees to that.
  return {{"candidate_id", party_id + "-" + std::to_string(index)},
          {"party_id", party_id},
          // Named after the party in words of no one language: the title is the clip's name in
          // every language, in the results and in its file's name.
          {"title", party.record["name"].get<std::string>() + " · Party Clip " + std::to_string(index)},
          {"duration", kPartyCandidateSeconds},
          {"score", 50},
          {"status", "ready"},
          {"progress", 0},
          {"quality_status", sync_needs_review(party.record) ? "review" : "pass"},
          {"quality_reasons", quality_reasons(party.record)},
          {"sources", std::move(sources)},
          {"timeline", std::move(timeline)},
          {"sync", {{"reference_stream", ids[0]}, {"generation", party.attempts}}}};
}

// Holds mutex_ throughout, so the candidate cannot be discarded between being found and its render
// being registered.
void PartyDirector::render(const std::string& party_id, const std::string& candidate_id, const Json& command) {
  std::lock_guard lock(mutex_);
  auto party = parties_.find(party_id);
  const auto candidate = party == parties_.end() ? nullptr : &party->second.candidates;
  if (!candidate || !candidate->count(candidate_id)) {
    emit_({{"type", "party_render_failed"},
           {"party_id", party_id},
           {"candidate_id", candidate_id},
           {"message", "Party Clip candidate tidak ditemukan."}});
    return;
  }
  if (renders_.count(candidate_id)) return;  // already rendering: its own end is reported
  auto runner = std::make_shared<ToolRunner>();
  renders_[candidate_id] = runner;
  Json& record = (*candidate)[candidate_id];
  // Set before the record is copied into the thread, and it keeps move_proposed_candidates() away
  // from the candidate while it renders.
  record["status"] = "rendering";
  const bool subtitles = party_subtitles_wanted(command.value("render_options", Json::object()));
  emit_({{"type", "party_render_progress"},
         {"party_id", party_id},
         {"candidate_id", candidate_id},
         {"progress", 0},
         {"stage", "Queued"},
         {"message", "Menunggu tahap render"},
         {"subtitle_status", subtitles ? "pending" : "skipped"}});
  // std::thread copies the record, the command and the AI service, so later commands cannot change
  // a render under way.
  threads_.emplace_back(&PartyDirector::run_render, this, party_id, candidate_id, record, command, runner, ai_service_);
}

// Works on its own copies and takes mutex_ only at the end, when the outcome is written back.
void PartyDirector::run_render(std::string party_id, std::string candidate_id, Json candidate, Json command,
                               std::shared_ptr<ToolRunner> runner, std::optional<AiServiceConfig> ai_service) {
  PartyRenderRequest request;
  request.candidate_id = candidate_id;
  request.title = candidate.value("title", std::string("Party Clip"));
  request.duration = candidate.value("duration", kPartyCandidateSeconds);
  // One branch is a temporary, so the expression yields a copy and the reference keeps it alive.
  // An edited timeline that is empty or no array falls back to the candidate's own.
  const Json& edited = command.contains("timeline") ? command["timeline"] : Json();
  request.timeline = edited.is_array() && !edited.empty() ? edited : candidate["timeline"];
  const Json offsets = command.value("source_offsets", Json::object());
  int smallest_height = 0;
  std::string missing;
  for (const auto& source : candidate["sources"]) {
    const std::string id = source.value("stream_id", "");
    // The candidate's own file of the stream, else the stream's buffer while it is watched.
    auto stream = lookup_(id);
    auto buffer = party_source_buffer(source, stream ? stream->buffer : nullptr);
    if (!buffer) {
      // One source without material ends the collecting; the half-filled request is then never
      // rendered.
      missing = id;
      break;
    }
    // The user's offset is added to the base, and an absent or non-numeric one counts as 0. A base
    // of 4 with an offset of -10 is held at 0, as no source starts before its first second.
    const double offset = offsets.contains(id) && offsets[id].is_number() ? offsets[id].get<double>() : 0.0;
    request.source_ids.push_back(id);
    request.sources[id] = {buffer, std::max(0.0, source.value("base_offset", 0.0) + offset),
                           stream ? stream->has_audio : true};
    const int height = stream ? stream->height : static_cast<int>(number_or(source, "height", 0));
    // Unknown heights are passed over: 1080, 0 and 720 give 720, and the result stays 0 only if
    // none is known.
    if (height > 0) smallest_height = smallest_height == 0 ? height : std::min(smallest_height, height);
  }
  std::tie(request.width, request.height) = party_output_size(command.value("render_quality", "auto"), smallest_height);
  request.work_dir = tools_.work_root / ("party-" + candidate_id);
  request.output_dir = tools_.output_dir ? tools_.output_dir() : std::string();
  request.ffmpeg = tools_.ffmpeg;
  if (auto options = command.find("render_options"); options != command.end() && options->is_object())
    request.render_options = *options;
  request.ai_service = std::move(ai_service);

  // Starts as the failure for a missing source, so that case needs no branch of its own; the
  // missing output folder replaces it with its own message.
  Result<PartyRenderOutcome> rendered = fail("Stream Party Clip sudah tidak dipantau.");
  if (missing.empty() && request.output_dir.empty())
    rendered = fail("Folder Party Clip belum ditentukan.");
  else if (missing.empty())
    rendered = render_party_clip(
        request, *runner,
        [&](double progress, const std::string& stage, const std::string& message, const std::string& subtitle_status) {
          // Sent from the render without mutex_, so commands are still handled while it runs.
          emit_({{"type", "party_render_progress"},
                 {"party_id", party_id},
                 {"candidate_id", candidate_id},
                 {"progress", progress},
                 {"stage", stage},
                 {"message", message},
                 {"subtitle_status", subtitle_status}});
        });

  std::lock_guard lock(mutex_);
  renders_.erase(candidate_id);
  // Stays null when the candidate or its party was removed during the render; the outcome is then
  // reported but stored nowhere.
  Json* stored = nullptr;
  if (auto party = parties_.find(party_id); party != parties_.end())
    if (auto found = party->second.candidates.find(candidate_id); found != party->second.candidates.end())
      stored = &found->second;
  if (rendered) {
    candidate["status"] = "completed";
    candidate["progress"] = 100;
    candidate["path"] = rendered->path.string();
    candidate["render_stage"] = "Completed";
    candidate["render_message"] = "Party Clip selesai";
    candidate["subtitle_status"] = rendered->subtitle_status;
    if (rendered->subtitle_note.empty())
      candidate.erase("subtitle_note");
    else
      candidate["subtitle_note"] = rendered->subtitle_note;
    // Keeps the timeline that was really rendered, including the user's edits, so a later render
    // without a timeline starts from it.
    candidate["timeline"] = request.timeline;
    if (stored) *stored = candidate;
    emit_({{"type", "party_clip_ready"},
           {"party_id", party_id},
           {"candidate_id", candidate_id},
           {"candidate", candidate},
           {"path", rendered->path.string()}});
    return;
  }
  // Both are asked because a cancelled tool may surface as some other error. A render that
  // finished before the cancel took effect has already been reported as ready above.
  const bool cancelled = runner->cancelled() || rendered.error() == kToolCancelled;
  const std::string message = cancelled ? kRenderCancelled : "Render Party Clip gagal: " + rendered.error().message();
  // Only the status changes. Neither value blocks render(), so the candidate can be tried again
  // with its sources and timeline intact.
  if (stored) (*stored)["status"] = cancelled ? "cancelled" : "failed";
  emit_(
      {{"type", "party_render_failed"}, {"party_id", party_id}, {"candidate_id", candidate_id}, {"message", message}});
}

}  // namespace tarvoni::worker
