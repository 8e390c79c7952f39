/*
 * Turns requests about parties into JSON commands for the manager. Creating and resyncing mark a
 * busy key, send, and finish the key only if the send fails, so after a success it stays busy when
 * the function returns. Removing, cancelling and discarding just send. A render is built and
 * checked first, then takes a processing slot, sends the output folder and, with subtitles on, the
 * AI settings, and sends the render command last.
 */
#include "multistream/party_commands.hpp"

#include <cmath>
#include <initializer_list>

#include "app/ai_config.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/stream_start.hpp"

namespace tarvoni::multistream {

namespace {

// Exact, case-sensitive match: "720p" is accepted where it is listed, "720P" and an empty string
// are not.
bool one_of(const std::string& value, std::initializer_list<const char*> accepted) {
  for (const char* name : accepted)
    if (value == name) return true;
  return false;
}

// JSON null counts as not sent.
const Json* sent(const std::optional<Json>& value) { return value && !value->is_null() ? &*value : nullptr; }

// The two refusals of a number map: one for an entry of the wrong type, the other for everything
// else, such as a non-object, an empty key or a value out of range.
struct NumberMapTexts {
  const char* not_a_number;
  const char* invalid;
};

// An object of non-empty keys and numbers within [low, high], looked at in key order.
Result<Json> checked_number_map(const std::optional<Json>& given, double low, double high,
                                const NumberMapTexts& texts) {
  // A map that was not sent becomes an empty object, so the render command carries an object
  // either way.
  const Json* value = sent(given);
  if (!value) return Json::object();
  if (!value->is_object()) return fail(texts.invalid);
  for (const auto& [key, entry] : value->items()) {
    if (!entry.is_number()) return fail(texts.not_a_number);
    const double number = entry.get<double>();
    // Both limits are included: with -30 and 30, an offset of 30 passes and 30.5 is refused. The
    // finite check is needed because NaN compares false with both limits and would slip through.
    if (key.empty() || !std::isfinite(number) || number < low || number > high) return fail(texts.invalid);
  }
  return *value;
}

Status send(MultiStreamState& state, Json command) { return send_manager_command(state.manager, command); }

}  // namespace

Result<std::string> create_multistream_party(MultiStreamState& state, const PartyRequest& request) {
  const std::string name(trim_unicode(request.name));
  // Checked after trimming, so a name of blanks only counts as empty, and the trimmed name is the
  // one sent.
  if (name.empty() || utf8_length(name) > 80) return fail("Party Name wajib diisi dan maksimal 80 karakter.");
  if (request.stream_ids.size() < 2) return fail("Party Group membutuhkan minimal 2 stream.");
  if (!one_of(request.mode, {"custom", "auto_director", "gameplay_reaction_pip", "gameplay_best_reaction",
                             "gameplay_multi_reaction"}))
    return fail("Mode Party Clip tidak valid.");
  if (!one_of(request.gameplay_director_mode, {"auto", "stable", "dynamic"}))
    return fail("Gameplay Director Mode tidak valid.");
  const std::string party_id = new_uuid_v4_simple().substr(0, 12);
  const std::string key = "party-sync:" + party_id;
  // Marked before sending, so the key is already there when the manager's answer comes in.
  // Resyncing uses the same key form, so both operations on one party meet on one key.
  TRY_STATUS(mark_operation_busy(state, key));
  auto sent_status = send(state, Json{{"command", "create_party"},
                                      {"party_id", party_id},
                                      {"name", name},
                                      {"stream_ids", request.stream_ids},
                                      {"mode", request.mode},
                                      {"gameplay_director_mode", request.gameplay_director_mode},
                                      {"smart_audio", request.smart_audio}});
  // A command that was not sent gets no answer from the manager, so the key must be finished here
  // or it would stay busy.
  if (!sent_status) {
    finish_operation(state, key);
    return fail(sent_status.error());
  }
  return party_id;
}

Status resync_multistream_party(MultiStreamState& state, const std::string& party_id) {
  const std::string key = "party-sync:" + party_id;
  TRY_STATUS(mark_operation_busy(state, key));
  auto sent_status = send(state, Json{{"command", "resync_party"}, {"party_id", party_id}});
  if (!sent_status) finish_operation(state, key);
  return sent_status;
}

Status remove_multistream_party(MultiStreamState& state, const std::string& party_id) {
  return send(state, Json{{"command", "remove_party"}, {"party_id", party_id}});
}

// Leaves the "party-render" key and its slot alone: asking for a cancel is not yet the end of the
// render.
Status cancel_multistream_party_render(MultiStreamState& state, const std::string& party_id,
                                       const std::string& candidate_id) {
  return send(state, Json{{"command", "cancel_party_render"}, {"party_id", party_id}, {"candidate_id", candidate_id}});
}

Status discard_multistream_party_candidate(MultiStreamState& state, const std::string& party_id,
                                           const std::string& candidate_id) {
  return send(state,
              Json{{"command", "discard_party_candidate"}, {"party_id", party_id}, {"candidate_id", candidate_id}});
}

Result<Json> build_party_render_command(const PartyRenderRequest& r) {
  if (!r.timeline.is_array()) return fail("Timeline Party Clip tidak valid.");
  if (!one_of(r.render_quality, {"auto", "720p", "1080p", "2k", "4k"})) return fail("Render Quality tidak valid.");
  if (!r.render_options.is_object()) return fail("Opsi render Party Clip tidak valid.");

  // Stays an empty array when no overrides were sent.
  Json overrides = Json::array();
  if (const Json* given = sent(r.manual_overrides)) {
    if (!given->is_array()) return fail("Daftar koreksi manual Party Clip tidak valid.");
    // Indices only: whole numbers read without a sign, fraction or exponent.
    for (const auto& entry : *given)
      if (!entry.is_number_unsigned()) return fail("Daftar koreksi manual Party Clip hanya boleh berisi indeks.");
    overrides = *given;
  }
  Json offsets = TRY(checked_number_map(
      r.source_offsets, -30, 30,
      {"Koreksi offset source Party Clip harus berupa angka.", "Koreksi offset source Party Clip tidak valid."}));
  Json anchor = nullptr;
  // An anchor that is empty or longer than 128 bytes is not refused but sent as null: 128 bytes
  // pass, 129 become null.
  if (r.sync_anchor && !r.sync_anchor->empty() && r.sync_anchor->size() <= 128) anchor = *r.sync_anchor;
  // Sync points share the check of the offsets but may not be negative: 0 to 86400, both included.
  Json points = TRY(checked_number_map(
      r.sync_points, 0, 86400, {"Sync point Party Clip harus berupa angka.", "Sync point Party Clip tidak valid."}));
  // Only the exact value "nvenc" is refused; a missing encoder or another value goes to the
  // manager unchanged inside the render options.
  const auto encoder = r.render_options.find("video_encoder");
  if (encoder != r.render_options.end() && *encoder == "nvenc")
    return fail("Party Clip belum memiliki compositor CUDA. NVENC strict ditolak agar tidak diam-diam memakai CPU.");
  return Json{{"command", "render_party_candidate"},      {"party_id", r.party_id},
              {"candidate_id", r.candidate_id},           {"timeline", r.timeline},
              {"render_quality", r.render_quality},       {"render_options", r.render_options},
              {"manual_overrides", std::move(overrides)}, {"source_offsets", std::move(offsets)},
              {"sync_anchor", std::move(anchor)},         {"sync_points", std::move(points)}};
}

Status render_multistream_party_candidate(app::AppHandle& app, MultiStreamState& state,
                                          const std::shared_ptr<app::ProcessingBudget>& budget,
                                          const PartyRenderRequest& request) {
  // Built before anything is taken or sent, so a refused request costs no slot and leaves the
  // manager's settings as they were.
  const Json command = TRY(build_party_render_command(request));
  const std::string key = "party-render:" + request.party_id + ":" + request.candidate_id;
  auto slot = TRY(app::acquire_processing_slot(budget, app::SlotKind::Party, key));
  // Until the slot is held under the key, leaving this function gives it back.
  const auto folder = TRY(party_clip_output_dir(app, request.render_output_dir));
  // Sent ahead of the render command so that the manager has the folder when the render arrives.
  // If a later step fails, this setting is not taken back.
  TRY_STATUS(send(state, Json{{"command", "set_output_root"}, {"path", folder.string()}}));
  // Subtitles come from the user's AI service, as for every clip: the manager gets its worker
  // form (null when none is configured) for this render. The pipe is not logged.
  const auto subtitles = request.render_options.find("subtitle_mode");
  if (subtitles != request.render_options.end() && *subtitles == "on")
    TRY_STATUS(send(state, Json{{"command", "set_ai_service"}, {"config", app::worker_ai_config(app)}}));
  // If marking fails, the slot is still a local value and is given back on return, and no render
  // command has been sent.
  TRY_STATUS(mark_operation_busy(state, key));
  // The slot is stored before the render command goes out. The other way round, a quick end report
  // could come before there was a slot to release, and the slot would then stay held.
  hold_operation_slot(state.slot_holds, key, std::move(slot));
  auto sent_status = send(state, command);
  if (!sent_status) finish_operation(state, key);
  return sent_status;
}

}  // namespace tarvoni::multistream
