/*
 * Turns the job's local path or web address into a probed source whose sound is already being
 * decoded. A local path wins over an address, and an address is downloaded only when the temporary
 * folder holds no prefetched copy of it. Both ways meet at the probe, whose facts fill the
 * source_ready event. A failed step returns its error at once, so that event is sent only for a
 * source that could be read.
 */
#include "worker/clip_job/job_stages.hpp"

#include <cmath>
#include <optional>

#include "core/url.hpp"
#include "worker/clip_job/prefetch.hpp"
#include "worker/common/time_text.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Downloads the job's address with yt-dlp, reporting progress as "downloading" events: into the
// user's download folder when the host gave one, else into the temporary folder (noted there, so
// a later run of the same resume key finds it).
Result<SourceFile> download_for_job(const JobTools& job) {
  const WorkerArguments& args = job.args;
  EventWriter& events = job.events;
  const std::string downloader = TRY(find_downloader());
  const bool to_downloads = args.download_output_dir && !args.download_output_dir->empty();
  // An empty path counts as not given, for both folders. This check also keeps the next line from
  // reading a temporary folder that is not set.
  if (!to_downloads && (!args.temp_dir || args.temp_dir->empty()))
    return fail(ErrorCode::invalid_input, "Folder unduhan tidak valid: tidak diberikan.");
  const fs::path folder = to_downloads ? fs::path(*args.download_output_dir) : fs::path(*args.temp_dir) / "download";
  events.progress("downloading", 0, "Mengunduh video.");
  int last_step = -1;
  SourceFile source = TRY(download_source(
      job.runner, downloader, *args.url, folder, job.ffmpeg, !to_downloads, [&](const DownloadProgress& progress) {
        // At most one event per whole percent: 12.3 sends one, 12.9 is still step 12 and sends
        // none. A percentage that falls back is silent too. Starting from -1 lets step 0 through.
        const int step = static_cast<int>(std::floor(progress.percent));
        if (step <= last_step) return;
        last_step = step;
        OrderedJson fields{{"stage", "downloading"},
                           {"progress", std::max(0.0, std::round(progress.percent * 10) / 10)},
                           {"message", "Mengunduh video."}};
        // An unknown value is sent as 0, so all four keys are in every one of these events.
        auto put = [&](const char* key, const std::optional<double>& value) {
          fields[key] = value ? Json(std::llround(*value)) : Json(0);
        };
        put("speed_bps", progress.speed_bps);
        put("downloaded_bytes", progress.downloaded_bytes);
        put("total_bytes", progress.total_bytes);
        put("eta", progress.eta);
        events.emit("job_progress", fields);
      }));
  // Reached only after a successful download, so a failed one leaves no note.
  if (!to_downloads) note_prefetched_source(*args.temp_dir, *args.url, source);
  return source;
}

}  // namespace

Result<JobSource> open_source(const JobTools& job) {
  const WorkerArguments& args = job.args;
  EventWriter& events = job.events;

  SourceFile source;
  if (args.input_path) {
    source = TRY(local_source(*args.input_path));
    events.progress("validating_url", 100, "File lokal siap.");
  } else {
    if (!is_http_url(*args.url))
      return fail(ErrorCode::invalid_input, "Alamat video tidak valid (bukan http atau https): " + *args.url);
    events.progress("validating_url", 100, "Alamat diperiksa.");
    // A prefetch of the same resume key may have downloaded it already.
    std::optional<SourceFile> prefetched;
    // Downloads into the user's own folder are not noted by download_for_job, so this lookup does
    // not rely on them.
    if (args.temp_dir && !args.temp_dir->empty()) prefetched = prefetched_source(*args.temp_dir, *args.url);
    if (prefetched) {
      source = *prefetched;
      events.progress("downloading", 40, "Video sudah diunduh sebelumnya.");
    } else {
      source = TRY(download_for_job(job));
    }
  }

  events.progress("downloading", 50, "Membaca video.");
  // The sound is measured first (job_scan): its decoding starts now, ffmpeg's own start beside the
  // probe's.
  auto sound = std::make_unique<SoundDecoding>(job.ffmpeg, source.path);
  const MediaInfo media = TRY(probe_media(job.runner, job.ffprobe, source.path));
  events.progress("downloading", 100, "Video siap.");
  events.emit("source_ready", {{"source_path", source.path},
                               {"source_width", media.width},
                               {"source_height", media.height},
                               {"source_quality", quality_label(media.width, media.height)},
                               {"title", source.title},
                               {"temporary", source.temporary},
                               {"duration", round_ms(media.duration)}});

  // The decoding began before the probe could tell whether there is sound. The stopped object is
  // still handed on, so the pointer is never null.
  if (!media.has_audio) sound->cancel();
  return JobSource{std::move(source), media, std::move(sound)};
}

}  // namespace tarvoni::worker
