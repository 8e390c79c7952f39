/*
 * Keeps the cancellable renders in a map by id and their ids in a list by age, both changed under
 * one lock so that they agree. A render stays open to cancelling only while its registration
 * object lives, so the render's task must hold that object until it ends. Moving the object hands
 * over the duty to unregister.
 */
#include "processing/render_job_registry.hpp"

#include <algorithm>
#include <utility>

namespace tarvoni::processing {

// The ASCII ranges are spelled out, so the result does not depend on the locale and bytes above
// 127 are refused. "clip-7:a" passes, while "clip 7" fails at the space.
bool is_valid_render_job_id(std::string_view job_id) {
  if (job_id.empty() || job_id.size() > 128) return false;
  return std::ranges::all_of(job_id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
  });
}

Result<RenderJob> register_render_job(RenderCancelState& state, std::string_view job_id, std::string_view kind) {
  if (!is_valid_render_job_id(job_id)) return fail("ID job render tidak valid.");
  if (kind != kRenderKindMerge && kind != kRenderKindClipTiming) return fail("Jenis job render tidak dikenal.");
  auto renders = state.renders.lock();
  if (!renders) return fail("Render state unavailable.");
  auto& registry = **renders;
  const std::string id(job_id);
  // Two renders under one id would share an entry, and the first to end would remove it for both.
  if (registry.jobs.contains(id)) return fail("Job render dengan ID yang sama masih berjalan.");
  RenderJob job;
  job.job_id = id;
  job.kind = std::string(kind);
  // The stored copy carries the same shared pointers as the returned job, so a flag raised through
  // the registry is seen by the render.
  registry.jobs.emplace(id, job);
  registry.order.push_back(id);
  return job;
}

void unregister_render_job(RenderCancelState& state, std::string_view job_id) {
  auto renders = state.renders.lock();
  if (!renders) return;
  auto& registry = **renders;
  const std::string id(job_id);
  registry.jobs.erase(id);
  // Erasing an absent id changes nothing in either container, so a repeated call does no harm.
  std::erase(registry.order, id);
}

RenderJobRegistration::RenderJobRegistration(RenderJobRegistration&& other) noexcept
    : state_(std::move(other.state_)), job_(std::move(other.job_)) {}

RenderJobRegistration& RenderJobRegistration::operator=(RenderJobRegistration&& other) noexcept {
  if (this != &other) {
    // Unregisters the render held so far, which would otherwise stay listed after its owner is
    // gone.
    release();
    state_ = std::move(other.state_);
    job_ = std::move(other.job_);
  }
  return *this;
}

RenderJobRegistration::~RenderJobRegistration() { release(); }

void RenderJobRegistration::release() {
  if (!state_) return;
  unregister_render_job(*state_, job_.job_id);
  // Clearing the pointer makes a later release return at once.
  state_.reset();
}

Result<RenderJobRegistration> hold_render_job(const std::shared_ptr<RenderCancelState>& state, std::string_view job_id,
                                              std::string_view kind) {
  // An error returns here, before any object exists that would unregister another render's id.
  RenderJob job = TRY(register_render_job(*state, job_id, kind));
  return RenderJobRegistration(state, std::move(job));
}

}  // namespace tarvoni::processing
