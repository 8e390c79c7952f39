/*
 * Holds the table of worker events and checks a JSON event against it. Each row ties an event type
 * to its output stream, the members it must carry, the members it may carry and whether further
 * ones are let through. check_worker_event finds the row by type with find_event, tests the
 * required members, then the surplus ones; worker_events hands out the same rows whole. The rows
 * only view the name arrays declared above them, and both are constant and live as long as the
 * program, so returned spans and pointers stay valid.
 */
#include "contract/worker_events.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tarvoni::contract {

namespace {

using Members = std::span<const std::string_view>;
using enum EventStream;

// Members shared by several events.
constexpr std::array<std::string_view, 3> kStageMessage = {"job_id", "stage", "message"};
// A failure's code is one of contract/worker_failures.hpp.
constexpr std::array<std::string_view, 4> kFailure = {"job_id", "stage", "message", "code"};
// Unlike kFailure, this has no "job_id" or "stage". refusal_event in worker_failures.cpp writes
// exactly these two beside "type", so a change to either place must be made in both.
constexpr std::array<std::string_view, 2> kRefusal = {"message", "code"};
constexpr std::array<std::string_view, 4> kStageProgress = {"job_id", "stage", "progress", "message"};
constexpr std::array<std::string_view, 2> kJobMessage = {"job_id", "message"};
constexpr std::array<std::string_view, 1> kJob = {"job_id"};
constexpr std::array<std::string_view, 1> kStream = {"stream_id"};
constexpr std::array<std::string_view, 1> kParty = {"party_id"};
constexpr std::array<std::string_view, 2> kPartyCandidate = {"party_id", "candidate_id"};
constexpr std::array<std::string_view, 1> kMessage = {"message"};

// Optional on job_progress alone: the same "eta" on a clip_progress event is reported as
// undeclared.
constexpr std::array<std::string_view, 4> kDownloadFigures = {"speed_bps", "downloaded_bytes", "total_bytes", "eta"};
constexpr std::array<std::string_view, 8> kSourceReady = {
    "job_id", "source_path", "source_width", "source_height", "source_quality", "title", "temporary", "duration"};
constexpr std::array<std::string_view, 6> kClipProgress = {"job_id", "clip",     "total_clips",
                                                           "stage",  "progress", "message"};
constexpr std::array<std::string_view, 6> kClipReady = {"job_id", "clip", "path", "thumbnail_path", "start", "end"};
constexpr std::array<std::string_view, 3> kClipFailed = {"job_id", "clip", "message"};
constexpr std::array<std::string_view, 7> kAnalysisDecision = {"job_id",   "decision_id", "from_mode",      "choices",
                                                               "fallback", "reasons",     "timeout_seconds"};
constexpr std::array<std::string_view, 1> kAnalysisMetrics = {"metrics"};
constexpr std::array<std::string_view, 2> kMetadataReady = {"job_id", "metadata_path"};
constexpr std::array<std::string_view, 6> kJobCompleted = {"job_id",     "stage",         "progress",
                                                           "output_dir", "metadata_path", "message"};
// These are optional one by one: a job_completed event passes with none of them or with just some,
// as nothing checks that they come together.
constexpr std::array<std::string_view, 9> kReelCompleted = {
    "path",  "thumbnail_path", "duration", "segment_mapping", "target_minimum_seconds", "below_target_minimum",
    "title", "clips",          "note"};
// The event's "action_required" is not named here. It passes because the prefetch_failed row is
// open; closing that row would mean adding the name to a list.
constexpr std::array<std::string_view, 3> kPrefetchFailed = {"job_id", "code", "message"};
constexpr std::array<std::string_view, 5> kPrefetchProgress = {"job_id", "progress", "speed_bps", "downloaded_bytes",
                                                               "total_bytes"};
// Optional, unlike the figures in kPrefetchProgress: an event without "eta" passes, but one
// without "total_bytes" fails, so that key must be present even when its value is null.
constexpr std::array<std::string_view, 2> kPrefetchMore = {"eta", "message"};
constexpr std::array<std::string_view, 3> kLayoutProgress = {"stage", "progress", "message"};
constexpr std::array<std::string_view, 2> kProgress = {"progress", "message"};
constexpr std::array<std::string_view, 2> kMergeDone = {"output_path", "file_name"};
constexpr std::array<std::string_view, 2> kStreamMessage = {"stream_id", "message"};
// The order matters: the manager_error row requires the first two names and makes the last one
// optional. A fourth name added at the end would take the optional place and leave "stream_id" in
// neither view, so it would be refused.
constexpr std::array<std::string_view, 3> kManagerError = {"action", "message", "stream_id"};
constexpr std::array<std::string_view, 2> kDetectionState = {"paused_all", "paused_streams"};
constexpr std::array<std::string_view, 2> kPartyCandidateRecord = {"party_id", "candidate"};
constexpr std::array<std::string_view, 1> kPartyRecord = {"party"};
// What a sync changed beyond the party itself (a candidate not yet rendered moved).
constexpr std::array<std::string_view, 1> kActivity = {"activity"};
constexpr std::array<std::string_view, 3> kPartyRenderFailed = {"party_id", "candidate_id", "message"};
constexpr std::array<std::string_view, 6> kPartyRenderProgress = {"party_id", "candidate_id", "progress",
                                                                  "stage",    "message",      "subtitle_status"};
constexpr std::array<std::string_view, 2> kPartyMessage = {"party_id", "message"};
constexpr std::array<std::string_view, 0> kNothing = {};

// The columns are type, stream, required members, optional members and open. A row that omits the
// last is closed and refuses members outside its two lists. Types must be unique, because
// find_event stops at the first match and would never reach a second row.
const std::array kEvents = {
    // A clip job (and a highlight reel), in the order they come; exactly one of the last three ends it.
    EventSpec{"job_started", ClipJob, kStageMessage, kNothing},
    EventSpec{"job_progress", ClipJob, kStageProgress, kDownloadFigures},
    EventSpec{"activity", ClipJob, kStageMessage, kNothing},
    EventSpec{"warning", ClipJob, kJobMessage, kNothing},
    EventSpec{"source_ready", ClipJob, kSourceReady, kNothing},
    EventSpec{"clip_progress", ClipJob, kClipProgress, kNothing},
    EventSpec{"clip_ready", ClipJob, kClipReady, kNothing, true},
    EventSpec{"metadata_ready", ClipJob, kMetadataReady, kNothing},
    // A clip that could not be made while the job goes on with the others, and the question of
    // the face identities' mode when their work stops progressing: the page reads both, this
    // worker sends neither yet.
    EventSpec{"clip_failed", ClipJob, kClipFailed, kNothing},
    EventSpec{"analysis_decision_required", ClipJob, kAnalysisDecision, kAnalysisMetrics},
    EventSpec{"job_completed", ClipJob, kJobCompleted, kReelCompleted},
    EventSpec{"job_failed", ClipJob, kFailure, kNothing},
    EventSpec{"job_cancelled", ClipJob, kStageProgress, kNothing},
    // A prefetch of a web source.
    EventSpec{"prefetch_progress", Prefetch, kPrefetchProgress, kPrefetchMore},
    EventSpec{"prefetch_failed", Prefetch, kPrefetchFailed, kNothing, true},
    // The smart-layout preview's progress (its answer is the last line).
    EventSpec{"smart_layout_progress", SmartLayout, kLayoutProgress, kNothing, true},
    // A clip merge.
    EventSpec{"multistream_merge_progress", Merge, kProgress, kNothing, true},
    EventSpec{"multistream_merge_completed", Merge, kMergeDone, kNothing, true},
    // The multi-stream manager.
    EventSpec{"stream_added", Manager, kStream, kNothing, true},
    EventSpec{"stream_update", Manager, kStream, kNothing, true},
    EventSpec{"stream_inactive", Manager, kStreamMessage, kNothing, true},
    EventSpec{"stream_removed", Manager, kStream, kNothing},
    EventSpec{"detection_state", Manager, kDetectionState, kNothing},
    EventSpec{"highlight_candidate", Manager, kStream, kNothing, true},
    EventSpec{"manager_error", Manager, Members(kManagerError).first(2), Members(kManagerError).last(1)},
    EventSpec{"party_created", Manager, kPartyRecord, kNothing},
    EventSpec{"party_update", Manager, kPartyRecord, kActivity},
    EventSpec{"party_removed", Manager, kParty, kNothing},
    EventSpec{"party_candidate", Manager, kPartyCandidateRecord, kNothing},
    EventSpec{"party_candidate_discarded", Manager, kPartyCandidate, kNothing},
    EventSpec{"party_sync_failed", Manager, kPartyMessage, kNothing},
    EventSpec{"party_render_progress", Manager, kPartyRenderProgress, kNothing},
    EventSpec{"party_render_failed", Manager, kPartyRenderFailed, kNothing},
    EventSpec{"party_clip_ready", Manager, kPartyCandidate, kNothing, true},
    // A one-shot mode's refusal or failure (worker_failures.hpp).
    EventSpec{"refused", Refusal, kRefusal, kNothing},
};

// Compares whole names, case included. An empty list such as kNothing matches no name.
bool listed(Members members, std::string_view name) {
  return std::find(members.begin(), members.end(), name) != members.end();
}

}  // namespace

std::span<const EventSpec> worker_events() { return kEvents; }

// The switch has no default, so a compiler can warn when a new stream has no name here.
std::string_view event_stream_name(EventStream stream) {
  switch (stream) {
    case ClipJob:
      return "clip_job";
    case Prefetch:
      return "prefetch";
    case SmartLayout:
      return "smart_layout";
    case Merge:
      return "merge";
    case Manager:
      return "manager";
    case Refusal:
      return "refusal";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// Returns a pointer into the constant table, which the caller must not free, or null for an
// undeclared type.
const EventSpec* find_event(std::string_view type) {
  for (const auto& spec : kEvents)
    if (spec.type == type) return &spec;
  return nullptr;
}

// Tests which members are present, not the type or range of their values. For example, a "warning"
// with "job_id", "message" and "eta" has both required members, but the row is closed and "eta" is
// in neither list, so the check fails and names "eta".
Status check_worker_event(const Json& event) {
  // The order of the tests matters: "type" may be indexed only once the event is known to be an
  // object that contains it, because [] on a constant JSON object does not handle a missing key.
  if (!event.is_object() || !event.contains("type") || !event["type"].is_string())
    return fail("A worker event is a JSON object with a text \"type\".");
  const std::string type = event["type"].get<std::string>();
  const EventSpec* spec = find_event(type);
  if (!spec) return fail("The worker event \"" + type + "\" is not declared.");
  // Missing members are looked for first, in table order, so an event that both lacks one and
  // carries a stray one is reported for the missing one.
  for (std::string_view member : spec->members)
    if (!event.contains(std::string(member)))
      return fail("The worker event \"" + type + "\" lacks its member \"" + std::string(member) + "\".");
  // An open row is done here: its required members are there, and anything more counts as part of
  // its record.
  if (spec->open) return {};
  // "type" is exempted by name because no list in the table contains it; without that, every
  // closed event would fail.
  for (const auto& [member, _] : event.items())
    if (member != "type" && !listed(spec->members, member) && !listed(spec->optional_members, member))
      return fail("The worker event \"" + type + "\" carries the undeclared member \"" + member + "\".");
  return {};
}

}  // namespace tarvoni::contract
