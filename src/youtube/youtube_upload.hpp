#pragma once
// The upload command's whole road: one upload in the program at a time, the request and clip
// checks, the records (pending confirmations, an earlier result, a stored session or a new one),
// the transfer with progress events, and the result recorded and confirmed.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/data_protection.hpp"
#include "processing/process_registry.hpp"
#include "youtube/upload_request.hpp"
#include "youtube/youtube_state.hpp"

namespace tarvoni::youtube {

inline constexpr const char* kUploadLabel = "youtube-upload";
inline constexpr const char* kUploadingMessage = "Mengunggah ke YouTube Shorts";

// The running upload's hold: the running flag and the registry label, both given back when the
// turn is dropped (after the upload, or when the runtime drops work it never ran).
class UploadTurn {
 public:
  UploadTurn(std::shared_ptr<std::atomic<bool>> running, std::shared_ptr<std::atomic<bool>> cancel,
             processing::ProcessingGuard label)
      : running_(std::move(running)), cancel_(std::move(cancel)), label_(std::move(label)) {}
  UploadTurn(const UploadTurn&) = delete;
  UploadTurn& operator=(const UploadTurn&) = delete;
  ~UploadTurn() { release(); }
  const std::atomic<bool>& cancelled() const { return *cancel_; }
  // Removes the label, then clears the running flag; once only. Called when the upload's work
  // ends, before its answer goes out, so a caller that hears the answer may start the next one.
  void release();

 private:
  std::shared_ptr<std::atomic<bool>> running_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::optional<processing::ProcessingGuard> label_;
  std::atomic<bool> released_{false};
};

// Takes the one upload turn ("Operasi YouTube lain masih berjalan." while another runs), clears
// the stop request and registers the label.
Result<std::shared_ptr<UploadTurn>> begin_upload(YouTubeState& state,
                                                 const std::shared_ptr<processing::ProcessingState>& processing);

// Where the records live; the application data folder when not given.
struct UploadPlace {
  std::optional<std::filesystem::path> storage_folder;
  platform::DataProtection* protection = nullptr;
};

// {"result": UploadResult}, or the failing step's text.
Result<OrderedJson> run_upload(app::AppHandle& app, const UploadOptions& options, const std::atomic<bool>& cancelled,
                               const UploadPlace& place = {});

void youtube_cancel(YouTubeState& state);

void emit_upload_progress(app::AppHandle& app, const std::string& item_id, double progress, const std::string& message);

}  // namespace tarvoni::youtube
