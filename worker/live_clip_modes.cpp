/*
 * Tries the modes in a fixed order: the first to return an exit code ends the chain, and the
 * search's answer stands last.
 */
#include "worker/live_clip_modes.hpp"

#include "worker/clip_merge.hpp"
#include "worker/livestream_search.hpp"
#include "worker/quality_gate.hpp"

namespace tarvoni::worker {

std::optional<int> run_live_clip_mode(const std::vector<std::string>& argv) {
  if (auto code = run_merge_clips_mode(argv)) return code;
  if (auto code = run_assess_clip_mode(argv)) return code;
  return run_livestream_search_mode(argv);
}

}  // namespace tarvoni::worker
