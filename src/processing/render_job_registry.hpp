#pragma once
// Registering the renders the user can cancel ("clip_timing", "merge") for as long as they run.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "processing/render_cancel_state.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kRenderKindClipTiming = "clip_timing";
inline constexpr std::string_view kRenderKindMerge = "merge";

// 1 to 128 characters, each an ASCII letter or digit, "-", ".", ":" or "_".
bool is_valid_render_job_id(std::string_view job_id);

// The registered render, sharing its cancel flag and process place with the registry's entry.
Result<RenderJob> register_render_job(RenderCancelState& state, std::string_view job_id, std::string_view kind);
// Removes the job if registered; never fails (a broken lock removes nothing).
void unregister_render_job(RenderCancelState& state, std::string_view job_id);

// Keeps a render registered until it is dropped, on every way out of the render's task.
class RenderJobRegistration {
 public:
  RenderJobRegistration(RenderJobRegistration&& other) noexcept;
  RenderJobRegistration& operator=(RenderJobRegistration&& other) noexcept;
  RenderJobRegistration(const RenderJobRegistration&) = delete;
  RenderJobRegistration& operator=(const RenderJobRegistration&) = delete;
  ~RenderJobRegistration();

  const RenderJob& job() const { return job_; }

 private:
  friend Result<RenderJobRegistration> hold_render_job(const std::shared_ptr<RenderCancelState>&, std::string_view,
                                                       std::string_view);
  RenderJobRegistration(std::shared_ptr<RenderCancelState> state, RenderJob job)
      : state_(std::move(state)), job_(std::move(job)) {}
  void release();
  std::shared_ptr<RenderCancelState> state_;
  RenderJob job_;
};

// register_render_job, held by the answered registration.
Result<RenderJobRegistration> hold_render_job(const std::shared_ptr<RenderCancelState>& state, std::string_view job_id,
                                              std::string_view kind);

}  // namespace tarvoni::processing
