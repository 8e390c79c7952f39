/*
 * Takes one clip from the upload command to a recorded, confirmed video. begin_upload claims the
 * single turn, run_upload picks the storage folder, and Upload::run checks the request and clip,
 * loads the records, settles pending confirmations and then reuses an earlier result, continues a
 * stored session or opens a new one. The store is saved before the transfer starts and again once
 * a result is known, so a later run can pick up from whatever point this one reached. Cancellation
 * is a shared flag handed to the probe, the fingerprint and the transfer.
 */
#include "youtube/youtube_upload.hpp"

#include <algorithm>
#include <cmath>

#include "app/folders.hpp"
#include "youtube/clip_probe.hpp"
#include "youtube/resumable_transfer.hpp"
#include "youtube/upload_session.hpp"
#include "youtube/upload_store.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;

OrderedJson answer(UploadResult result) {
  OrderedJson out = OrderedJson::object();
  out["result"] = result.to_json();
  return out;
}

// Serves one run. It keeps references to the options, the cancel flag and the place, so these must
// outlive it.
class Upload {
 public:
  Upload(app::AppHandle& app, const UploadOptions& options, const std::atomic<bool>& cancelled,
         const UploadPlace& place, fs::path folder)
      : app_(app), options_(options), cancelled_(cancelled), place_(place), folder_(std::move(folder)) {}

  Result<OrderedJson> run();

 private:
  Status save() { return save_upload_store(folder_, store_, place_.protection); }
  Status confirm_pending();
  Result<OrderedJson> finish(UploadRecord& record, const Json& final_answer, bool reused);
  void progress(double value, const std::string& message) {
    emit_upload_progress(app_, options_.item_id, value, message);
  }

  app::AppHandle& app_;
  const UploadOptions& options_;
  const std::atomic<bool>& cancelled_;
  const UploadPlace& place_;
  fs::path folder_;
  // Filled by run() after the clip checks. Saving earlier would replace the file with an empty
  // store.
  UploadStore store_;
};

// Every record whose publication the account service has not acknowledged yet is confirmed
// first. A confirmation that fails is kept on its own record (and tried again next time); it
// does not hold back this upload or any other.
Status Upload::confirm_pending() {
  bool changed = false;
  for (auto& [key, record] : store_.uploads) {
    // Only a published video with a job and no acknowledgement is still owed a confirmation.
    if (record.confirmed || !record.result || !record.job_id) continue;
    auto confirmed = confirm_publication(app_, *record.job_id, record.result->video_id, record.result->privacy_status,
                                         record.result->is_short);
    if (confirmed) {
      record.confirmed = true;
      record.confirm_error.reset();
      changed = true;
    } else if (record.confirm_error != confirmed.error()) {
      record.confirm_error = confirmed.error();
      changed = true;
    }
  }
  if (changed) TRY_STATUS(save());
  return {};
}

// The result is saved before the account service is told. If the confirmation fails or the program
// stops in between, the record still has its result and confirm_pending tries again on the next
// upload.
Result<OrderedJson> Upload::finish(UploadRecord& record, const Json& final_answer, bool reused) {
  UploadResult result = TRY(result_from_answer(final_answer));
  record.result = result;
  TRY_STATUS(save());
  if (record.job_id) {
    auto confirmed = confirm_publication(app_, *record.job_id, result.video_id, result.privacy_status, result.is_short);
    if (confirmed) {
      record.confirmed = true;
      record.confirm_error.reset();
      TRY_STATUS(save());
    } else {
      // The video is already public at YouTube's side of the work, so a failed confirmation is
      // only reported as progress and the upload still succeeds.
      progress(100, "Shorts sudah terbit, tetapi konfirmasi ke server Tarvoni gagal: " + confirmed.error().message());
    }
  }
  progress(100, "Shorts berhasil diupload");
  // Set after the save, so it marks this answer and not the stored record.
  result.reused = reused;
  return answer(std::move(result));
}

Result<OrderedJson> Upload::run() {
  const Json metadata = TRY(check_upload_request(options_));
  OpenClip clip = TRY(open_clip(options_.file_path));
  const ProbeFacts facts = TRY(probe_clip(app_, clip.path, cancelled_));
  const std::string sha256 = TRY(fingerprint_clip(clip, cancelled_));
  if (!facts.is_short) return fail(not_short_message(facts.duration));

  store_ = TRY(load_upload_store(folder_, place_.protection));
  TRY_STATUS(confirm_pending());

  const std::string key = record_key(options_.channel_id, sha256);
  std::optional<std::string> token;
  if (const auto found = store_.uploads.find(key); found != store_.uploads.end()) {
    UploadRecord& record = found->second;
    // Same channel and content but other metadata: continuing would publish under the old
    // metadata, so the run stops.
    if (!record.metadata.is_object() || record.metadata != metadata) {
      return fail(
          "Klip ini sudah punya sesi upload dengan metadata berbeda. Jangan kirim ulang; periksa YouTube Studio.");
    }
    if (record.result) {
      // A copy is marked as reused; the stored result stays as it was.
      UploadResult earlier = *record.result;
      earlier.reused = true;
      return answer(std::move(earlier));
    }
    // The address comes from the file, so it is checked again before any request goes to it.
    TRY(check_session_address(record.session_url));
    if (!record.job_id) {
      TRY_STATUS(save());
    } else {
      // The earlier session may have finished without its answer reaching us: ask it before the
      // account service opens another, so a published clip is never sent a second time.
      if (const auto done = finished_session_answer(record.session_url, clip.size)) {
        return finish(record, *done, true);
      }
      // Erasing ends the life of record and found; the code below looks the key up afresh.
      store_.uploads.erase(found);
    }
  }
  if (!store_.uploads.contains(key)) {
    const OpenedSession session = TRY(open_upload_session(
        app_, SessionRequest{options_.item_id, options_.channel_id, sha256, clip.size, facts.duration, metadata}));
    store_.uploads[key] = UploadRecord{session.upload_url, metadata, std::nullopt, session.job_id, false, std::nullopt};
    // The token is not part of the record, so a session continued from the store runs without one.
    token = session.upload_token;
    TRY_STATUS(save());
  }
  // std::map keeps references to its elements valid, so finish() can change this record and save
  // the store that holds it.
  UploadRecord& record = store_.uploads[key];

  const auto outcome =
      TRY(run_transfer(TransferInput{clip, record.session_url, token, cancelled_, [&](std::uint64_t held) {
                                       // The transfer fills 0 to 99 and finish() reports 100: 50
                                       // of 200 bytes give 24.75.
                                       progress(static_cast<double>(held) / static_cast<double>(clip.size) * 99.0,
                                                kUploadingMessage);
                                     }}));
  switch (outcome.kind) {
    case TransferOutcome::Kind::Completed:
      return finish(record, outcome.answer, false);
    case TransferOutcome::Kind::Refused:
      // The record stays in the store after a refusal or interruption, so the next run finds this
      // session.
      if (record.job_id) report_refusal(app_, *record.job_id, outcome.code, outcome.message);
      return fail(outcome.message);
    case TransferOutcome::Kind::Interrupted:
      if (record.job_id) report_interruption(app_, *record.job_id, outcome.message);
      return fail(outcome.message);
  }
  return fail("Upload YouTube gagal.");
}

}  // namespace

void UploadTurn::release() {
  // The exchange lets one caller through, so the destructor does nothing after an explicit
  // release.
  if (released_.exchange(true)) return;
  label_.reset();
  running_->store(false);
}

Result<std::shared_ptr<UploadTurn>> begin_upload(YouTubeState& state,
                                                 const std::shared_ptr<processing::ProcessingState>& processing) {
  bool idle = false;
  if (!state.upload_running->compare_exchange_strong(idle, true)) return fail("Operasi YouTube lain masih berjalan.");
  // Cleared only once the turn is won; a refused second call must not wipe out a cancel meant for
  // the running upload.
  state.cancel->store(false);
  auto label = processing::guard_processing(processing, kUploadLabel);
  if (!label) {
    // No UploadTurn exists yet to give the flag back, and leaving it set would block later
    // uploads.
    state.upload_running->store(false);
    return fail(label.error());
  }
  return std::make_shared<UploadTurn>(state.upload_running, state.cancel, std::move(*label));
}

Result<OrderedJson> run_upload(app::AppHandle& app, const UploadOptions& options, const std::atomic<bool>& cancelled,
                               const UploadPlace& place) {
  fs::path folder;
  if (place.storage_folder) {
    folder = *place.storage_folder;
  } else {
    auto resolved = app::app_data_dir_path();
    if (!resolved) return fail("Penyimpanan YouTube tidak tersedia.");
    folder = std::move(*resolved);
  }
  Upload upload(app, options, cancelled, place, std::move(folder));
  return upload.run();
}

void youtube_cancel(YouTubeState& state) { state.cancel->store(true); }

void emit_upload_progress(app::AppHandle& app, const std::string& item_id, double progress,
                          const std::string& message) {
  // Clamping alone would let NaN through, so a value that is not finite, such as 0/0 for an empty
  // clip, is sent as 0.
  const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 100.0) : 0.0;
  (void)app.emit_all("youtube-upload-progress",
                     Json{{"item_id", item_id}, {"progress", clamped}, {"message", message}});
}

}  // namespace tarvoni::youtube
