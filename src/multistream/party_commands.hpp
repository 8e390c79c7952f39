#pragma once
// Parties of watched streams and their candidate renders. Each command checks its arguments and
// hands one command to the manager; the host keeps only the busy keys ("party-sync:<party>",
// "party-render:<party>:<candidate>") and, for a render, a processing slot of kind Party held
// under its key until the manager reports the render's end.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/processing_budget.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "multistream/multistream_state.hpp"

namespace tarvoni::multistream {

struct PartyRequest {
  std::string name;
  std::vector<std::string> stream_ids;
  std::string mode;
  std::string gameplay_director_mode;
  bool smart_audio = false;
};

struct PartyRenderRequest {
  std::string party_id;
  std::string candidate_id;
  Json timeline;
  std::optional<Json> manual_overrides;  // JSON null counts as not sent
  std::optional<Json> source_offsets;
  std::optional<std::string> sync_anchor;
  std::optional<Json> sync_points;
  std::string render_quality;
  Json render_options;
  std::optional<std::string> render_output_dir;
};

// The "render_party_candidate" command after every check, or the first refusal. Takes nothing.
Result<Json> build_party_render_command(const PartyRenderRequest& request);

// The new party's id (12 lowercase hex digits).
Result<std::string> create_multistream_party(MultiStreamState& state, const PartyRequest& request);
Status resync_multistream_party(MultiStreamState& state, const std::string& party_id);
Status remove_multistream_party(MultiStreamState& state, const std::string& party_id);
Status cancel_multistream_party_render(MultiStreamState& state, const std::string& party_id,
                                       const std::string& candidate_id);
Status discard_multistream_party_candidate(MultiStreamState& state, const std::string& party_id,
                                           const std::string& candidate_id);
Status render_multistream_party_candidate(app::AppHandle& app, MultiStreamState& state,
                                          const std::shared_ptr<app::ProcessingBudget>& budget,
                                          const PartyRenderRequest& request);

}  // namespace tarvoni::multistream
