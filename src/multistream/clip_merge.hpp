#pragma once
// Merging finished clips of the render folder into one video, in the order given: a cancellable
// render of kind "merge" that waits for the render lock it shares with clip re-renders, checks
// every clip, and runs the worker once; the worker's progress lines reach the interface as
// "multistream-merge-progress" and its completion object is the answer. The source clips are
// never changed; the merged video goes to <render folder>/Multi-Stream/Merged Clips.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/render_job_registry.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::multistream {

inline constexpr std::string_view kMergeProgressEvent = "multistream-merge-progress";
inline constexpr const char* kMergeCancelled = "Merge dibatalkan. Klip sumber tidak berubah.";
// The longest single argument the system passes to a program (MAX_ARG_STRLEN, its end byte
// included): the merge items travel as one.
inline constexpr std::size_t kMaxArgumentBytes = 131072;

struct MergeRequest {
  std::vector<Json> clips;
  std::string name;
  std::optional<std::string> render_output_dir;
  Json options;
  std::string transition;
  bool audio_normalize = false;
  std::optional<std::string> job_id;
};

// The given id, else "merge:" and 32 hex digits.
std::string merge_job_id(const std::optional<std::string>& job_id);

// Count, transition and name; the trimmed name.
Result<std::string> check_merge_request(const MergeRequest& request);

// The checked worker command (folders resolved and created, clips normalised, arguments in
// order), or the first refusal. Starts nothing. `partial` is where the worker writes the video
// until it is complete (".<name>.merging.mp4" in the output folder); a merge that did not
// complete has it removed.
struct PreparedMerge {
  platform::ProcessOptions command;
  std::filesystem::path partial;
};
Result<PreparedMerge> prepare_merge(app::AppHandle& app, const MergeRequest& request,
                                    const processing::WorkerSearch& search = {});

// One line of the merge worker's standard output: a progress object (forwarded as it is) or the
// completion object (the answer); a line that is not UTF-8, not a JSON object, has no "type"
// text or another type is nothing.
enum class MergeLineKind { Progress, Completed };
struct MergeLine {
  MergeLineKind kind;
  Json value;
};
std::optional<MergeLine> read_merge_line(std::string_view line);

// The answer of a merge worker that ended uncancelled: on success the last completion object
// seen, else "Worker merge tidak mengembalikan hasil."; on failure its trimmed standard error
// (nothing when not UTF-8), else "Merge klip gagal.".
Result<Json> merge_answer(const platform::ExitStatus& status, std::optional<Json> completed,
                          std::string_view stderr_bytes);

// The whole merge after registration: render lock, label, checks, the worker run. Every hold is
// given back on the way out.
Result<Json> run_merge_job(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                           processing::RenderJobRegistration registration, const MergeRequest& request,
                           const processing::WorkerSearch& search = {});

}  // namespace tarvoni::multistream
