/*
 * Turns a file path into a checked, open clip, or into a text that says why not. open_clip
 * resolves the path and keeps the file open, with its size and modification time as the baseline
 * for later. probe_clip runs ffprobe on a path, polls until it ends, and hands the JSON to
 * read_probe_report, which applies the Shorts test. fingerprint_clip hashes through the handle
 * that open_clip made, not through the path, so it needs that step first.
 */
#include "youtube/clip_probe.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <thread>

#include "commercial/publish_file.hpp"
#include "core/utf8.hpp"
#include "platform/process.hpp"
#include "processing/worker_launch.hpp"
#include "youtube/upload_request.hpp"

namespace tarvoni::youtube {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The whole text must be a number: "12.5" gives 12.5, while "12.5s" and an empty text give
// nothing. std::from_chars also reads "nan" and "inf", so callers test the result with
// std::isfinite.
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A whole JSON number (integer, or a float without fraction) as a signed value.
std::optional<std::int64_t> whole_number(const Json& value) {
  // Unsigned values are tested first because is_number_integer holds for them too, and one above
  // INT64_MAX would not survive the conversion to a signed value.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow; 90.0 gives 90, and
    // 90.5 gives nothing.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

Result<OpenClip> open_clip(const std::string& file_path) {
  std::error_code error;
  // Links are resolved before the extension is tested, so a link named clip.mp4 that points to
  // clip.mkv is refused. A path that does not exist fails here.
  const fs::path canonical = fs::canonical(fs::path(std::string(trim_unicode(file_path))), error);
  if (error) return fail("File klip tidak ditemukan.");
  if (!commercial::has_mp4_extension(canonical)) return fail("Upload Shorts hanya menerima MP4.");
  auto opened = platform::SharedReadFile::open(canonical);
  if (!opened) return fail("File klip sedang ditulis atau tidak dapat dibaca. Tunggu render selesai.");
  // Size and time are asked of the opened file; run_transfer compares against both before each
  // chunk.
  const auto facts = opened->facts();
  if (!facts) return fail("Metadata file tidak dapat dibaca.");
  if (!facts->regular || facts->size == 0 || facts->size > commercial::kMaxPublishSize) {
    return fail("Ukuran klip harus antara 1 byte dan 4 GB.");
  }
  return OpenClip{canonical, std::move(*opened), facts->size, facts->modified_ns};
}

Result<ProbeFacts> read_probe_report(const Json& report) {
  // NAN means "not read yet". The duration may be a string such as "59.96" or a JSON number; with
  // neither, NAN stays and fails the isfinite test below.
  double duration = NAN;
  const Json* format = report.is_object() && report.contains("format") ? &report["format"] : nullptr;
  if (format != nullptr && format->is_object() && format->contains("duration")) {
    const Json& value = (*format)["duration"];
    std::optional<double> read;
    if (value.is_string()) read = decimal(value.get<std::string>());
    if (!read && value.is_number()) read = value.get<double>();
    if (read) duration = *read;
  }
  if (!std::isfinite(duration) || duration <= 0) return fail("Durasi video tidak terbaca.");

  // The report is known to be an object from here on, because a duration was found in it.
  const Json* streams = report.contains("streams") ? &report["streams"] : nullptr;
  if (streams == nullptr || !streams->is_array() || streams->empty()) return fail("Video track tidak ditemukan.");
  const Json& stream = (*streams)[0];
  const auto dimension = [&](const char* key) -> std::optional<std::int64_t> {
    if (!stream.is_object() || !stream.contains(key)) return std::nullopt;
    const auto n = whole_number(stream[key]);
    if (!n || *n <= 0) return std::nullopt;
    return n;
  };
  const auto width = dimension("width");
  if (!width) return fail("Lebar video tidak valid.");
  const auto height = dimension("height");
  if (!height) return fail("Tinggi video tidak valid.");

  double display_width = static_cast<double>(*width);
  if (stream.contains("sample_aspect_ratio") && stream["sample_aspect_ratio"].is_string()) {
    const std::string sar = stream["sample_aspect_ratio"].get<std::string>();
    // Both texts stand for an unknown pixel shape, so the pixels count as square; read as a ratio,
    // 0:1 would be refused below.
    if (sar != "N/A" && sar != "0:1") {
      const auto colon = sar.find(':');
      std::optional<double> a, b;
      if (colon != std::string::npos) {
        a = decimal(std::string_view(sar).substr(0, colon));
        b = decimal(std::string_view(sar).substr(colon + 1));
      }
      // A frame 720 wide with a ratio of 4:3 displays 960 wide. A zero divisor gives infinity or
      // NAN, which the next test refuses.
      const double ratio = a && b ? *a / *b : NAN;
      if (!std::isfinite(ratio) || ratio <= 0) return fail("Rasio piksel video tidak valid.");
      display_width = static_cast<double>(*width) * ratio;
    }
  }

  std::int64_t rotation = 0;
  if (stream.contains("side_data_list") && stream["side_data_list"].is_array()) {
    for (const Json& side : stream["side_data_list"]) {
      if (!side.is_object() || !side.contains("rotation")) continue;
      const Json& value = side["rotation"];
      if (!value.is_number()) continue;
      // The first whole rotation wins; an entry such as 90.5 is skipped and the search goes on.
      if (const auto n = whole_number(value)) {
        rotation = *n;
        break;
      }
    }
  }
  if (rotation % 90 != 0) return fail("Rotasi video harus kelipatan 90 derajat.");
  const double h = static_cast<double>(*height);
  // A quarter turn swaps the sides: a 1920x1080 frame with rotation -90 is not upright, so 1080 <=
  // 1920 makes it vertical. The small margin keeps a square clip square when the pixel ratio
  // rounds the width.
  const bool upright = rotation % 180 == 0;
  const bool vertical_or_square = upright ? display_width <= h + 0.000001 : h <= display_width + 0.000001;
  // A long or landscape clip is still a successful read, with is_short false; refusing it is left
  // to the caller.
  return ProbeFacts{duration, vertical_or_square && duration <= 180.0};
}

std::vector<std::string> probe_arguments(const fs::path& clip) {
  return {"-v",
          "error",
          "-protocol_whitelist",
          "file,pipe",
          "-select_streams",
          "v:0",
          "-show_entries",
          "stream=width,height,sample_aspect_ratio:stream_side_data=rotation:format=duration",
          "-of",
          "json",
          "-i",
          clip.string()};
}

Result<ProbeFacts> probe_clip(app::AppHandle& app, const fs::path& clip, const std::atomic<bool>& cancelled,
                              std::chrono::milliseconds limit) {
  const auto tool = processing::find_resource_tool(app, "ffprobe");
  platform::ProcessOptions options;
  options.argv = {tool ? tool->string() : std::string("ffprobe")};
  for (auto& argument : probe_arguments(clip)) options.argv.push_back(std::move(argument));
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Null;
  options.kill_on_close = true;
  auto started = platform::start_process(options);
  if (!started) return fail("FFprobe tidak tersedia untuk memeriksa klip.");
  platform::Process& process = *started;
  // Everything ffprobe started goes with it on every path out of here.
  auto job = process.take_job_handle();
  auto output = process.take_stdout();
  const auto stop = [&](std::string message) -> Result<ProbeFacts> {
    (void)process.terminate();
    (void)process.wait();
    return fail(std::move(message));
  };
  // The report is small, so it fits the pipe while ffprobe runs; it is read once it has ended.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  platform::ExitStatus status;
  for (;;) {
    if (cancelled.load()) return stop(kStopped);
    if (std::chrono::steady_clock::now() >= deadline) {
      auto answer = stop("Pemeriksaan video melewati batas 30 detik.");
      // Ending ffprobe takes time, so a stop request that arrives meanwhile replaces the timeout
      // text.
      return cancelled.load() ? fail(kStopped) : answer;
    }
    // There are two levels here: a failed wait has no outer value, and a process still running has
    // an empty inner one.
    auto ended = process.try_wait();
    if (!ended) return stop("Pemeriksaan video gagal.");
    if (*ended) {
      status = **ended;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (!status.success()) return fail("File MP4 tidak dapat dibaca FFprobe.");
  if (!output) return fail("Hasil pemeriksaan video terputus.");
  auto text = output->read_to_end();
  if (!text) return fail("Hasil pemeriksaan video terputus.");
  const auto report = parse_json(*text);
  if (!report) return fail("Metadata video tidak valid.");
  return read_probe_report(*report);
}

Result<std::string> fingerprint_clip(OpenClip& clip, const std::atomic<bool>& cancelled) {
  const std::string digest = TRY(commercial::sha256_of_reads(
      [&](char* buffer, std::size_t size) -> Result<std::size_t> {
        auto got = clip.file.read(buffer, size);
        if (!got) return fail("File klip gagal dibaca.");
        return *got;
      },
      [&]() -> Status {
        if (cancelled.load()) return fail(kStopped);
        return {};
      }));
  // Hashing leaves the read position at the end of the file; without the rewind a second hash
  // would start there.
  if (!clip.file.rewind()) return fail("File klip tidak dapat diposisikan.");
  return digest;
}

// One text covers both causes, since is_short does not tell which rule failed. The duration is
// rounded, so 200.6 reads as 201.
std::string not_short_message(double duration) {
  return "Video ini berdurasi " + std::to_string(static_cast<long long>(std::llround(duration))) +
         " detik atau berorientasi landscape; YouTube Shorts menerima maksimal 180 detik dengan rasio "
         "vertikal/persegi. Video biasa tidak lagi didukung.";
}

}  // namespace tarvoni::youtube
