/*
 * Decides whether a clip file fits one platform's publishing rules and returns the verdict as
 * JSON. The file is resolved and measured first, then ffprobe's report is reduced to a small
 * metadata record, which the rule check turns into errors and warnings for the reply. Only trouble
 * in reading the clip, or an unknown platform, is a failure; a broken rule is an ordinary finding.
 * Missing figures become 0 or empty text on the way, so they surface later as rule errors instead
 * of stopping the check.
 */
#include "commercial/social_media_check.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/process.hpp"
#include "processing/worker_launch.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;

// 4 GiB, that is 4 x 1024^3 bytes; a file of exactly this size still passes.
constexpr std::uint64_t kMaxFileSize = 4'294'967'296;

// Seconds rounded to the nearest whole number for messages: 200.6 becomes "201". NaN and the
// infinities are turned into words first, because converting them to an integer is undefined.
std::string whole(double seconds) {
  const double rounded = std::round(seconds);
  if (!std::isfinite(rounded)) return std::isnan(rounded) ? "NaN" : (rounded > 0 ? "inf" : "-inf");
  return std::to_string(static_cast<long long>(rounded));
}

// A decimal number as a text of the whole text, else nothing.
std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer must reach the end of the text, so "12abc" is refused instead of being read as
  // 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// JSON has no NaN or infinity, and a duration text such as "inf" does parse as a double, so such
// figures go out as null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The result points into the given array, so the report has to outlive it. Entries that are no
// object or lack a text codec_type are skipped, not treated as errors.
const Json* first_stream(const Json& streams, std::string_view type) {
  for (const auto& stream : streams) {
    if (stream.is_object() && stream.contains("codec_type") && stream["codec_type"].is_string() &&
        stream["codec_type"].get<std::string>() == type) {
      return &stream;
    }
  }
  return nullptr;
}

// A missing, negative or non-integer size gives 0, which the rules then report as a wrong frame
// size.
std::uint64_t dimension(const Json& stream, const char* key) {
  const auto it = stream.find(key);
  return it != stream.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::string> validate_publish_platform(std::string_view platform) {
  if (platform == "x" || platform == "tiktok" || platform == "youtube" || platform == "facebook" ||
      platform == "instagram") {
    return std::string(platform);
  }
  return fail("Platform publikasi tidak valid.");
}

double parse_frame_rate(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return 0;
  const auto numerator = parse_decimal(text.substr(0, slash));
  const auto denominator = parse_decimal(text.substr(slash + 1));
  if (!numerator || !denominator) return 0;
  const double quotient = *numerator / *denominator;
  // Covers both x/0 and 0/0: infinity and NaN become 0. An ordinary rate such as "30000/1001"
  // gives about 29.97.
  return std::isfinite(quotient) ? quotient : 0;
}

// Applies the codec, container, frame and size rules to every platform, then the limits of the
// named one; "tiktok" has no limits of its own here. Findings accumulate, so one call reports each
// broken rule. The platform is not validated here: an unknown name would simply get the shared
// rules.
RuleFindings check_social_media_rules(std::string_view platform, const SocialMediaMetadata& m) {
  RuleFindings out;
  bool mp4 = false;
  std::string_view names = m.container;
  // ffprobe names a container by a comma-separated list, for example "mov,mp4,m4a,3gp,3g2,mj2".
  // Whole names are compared, so a longer name that merely contains "mp4" does not count. On the
  // last name the comma is npos and substr takes the rest.
  while (true) {
    const auto comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    mp4 = mp4 || name == "mov" || name == "mp4";
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  if (!mp4) out.errors.emplace_back("Container harus MP4.");
  if (m.video_codec != "h264") out.errors.emplace_back("Codec video harus H.264.");
  if (m.audio_codec != "aac") out.errors.emplace_back("Codec audio harus AAC.");
  if (m.width == 0 || m.height == 0 || m.width > m.height) {
    out.errors.push_back("Video ini berukuran " + std::to_string(m.width) + "x" + std::to_string(m.height) +
                         "; publikasi sosial menerima rasio vertikal 9:16 atau persegi.");
  }
  // Both sides are tested separately, so a square clip needs 960 x 960: one of 720 x 720 passes
  // the shape rule above but fails on its height.
  if (m.width < 540 || m.height < 960) out.errors.emplace_back("Resolusi video minimal 540 x 960.");
  if (m.width < 1080 || m.height < 1920) {
    out.warnings.emplace_back("Target kualitas Tarvoni adalah 1080 x 1920; video ini lebih rendah.");
  }
  const double d = m.duration_sec;
  if (platform == "x" && d > 7500) out.errors.emplace_back("Durasi video melewati batas akun X Premium.");
  if (platform == "youtube" && d > 180) {
    out.errors.push_back("Video ini berdurasi " + whole(d) + " detik; YouTube Shorts menerima maksimal 180 detik.");
  }
  if (platform == "facebook") {
    // Written as a negated range so that a NaN duration, for which both comparisons are false, is
    // an error too. A duration that could not be read is 0 and fails here as well.
    if (!(d >= 3 && d <= 90)) {
      out.errors.push_back("Video ini berdurasi " + whole(d) + " detik; Facebook Reels menerima 3 sampai 90 detik.");
    }
    // The lower bound sits just under 24 so that the common 24000/1001 rate, about 23.976, is
    // accepted.
    if (!(m.fps >= 23.9 && m.fps <= 60)) out.errors.emplace_back("Facebook Reels menerima 24 sampai 60 FPS.");
  }
  if (platform == "instagram" && !(d >= 3 && d <= 900)) {
    out.errors.emplace_back("Instagram Reels menerima durasi 3 detik sampai 15 menit.");
  }
  if (m.file_size == 0 || m.file_size > kMaxFileSize)
    out.errors.emplace_back("Ukuran video harus antara 1 byte dan 4 GB.");
  return out;
}

// Picks the first video and first audio stream. Only a missing video stream is a failure; without
// audio the codec stays empty and the rules report it as not AAC.
Result<SocialMediaMetadata> metadata_from_probe(const Json& report, std::uint64_t file_size) {
  const auto streams = report.is_object() ? report.find("streams") : report.end();
  if (!report.is_object() || streams == report.end() || !streams->is_array())
    return fail("Video tidak memiliki stream.");
  const Json* video = first_stream(*streams, "video");
  if (video == nullptr) return fail("Video track tidak ditemukan.");
  const Json* audio = first_stream(*streams, "audio");
  SocialMediaMetadata m;
  m.file_size = file_size;
  m.width = dimension(*video, "width");
  m.height = dimension(*video, "height");
  const auto rate = video->find("avg_frame_rate");
  // "0/1" stands in for a missing rate and parses to 0.
  m.fps = parse_frame_rate(rate != video->end() && rate->is_string() ? rate->get<std::string>() : "0/1");
  m.video_codec = text_member(*video, "codec_name");
  if (audio != nullptr) m.audio_codec = text_member(*audio, "codec_name");
  if (const auto format = report.find("format"); format != report.end() && format->is_object()) {
    m.container = text_member(*format, "format_name");
    m.duration_sec = parse_decimal(text_member(*format, "duration")).value_or(0);
  }
  return m;
}

Json social_media_check_json(const RuleFindings& findings, const SocialMediaMetadata& m) {
  const Json metadata{{"duration_sec", finite_or_null(m.duration_sec)},
                      {"width", m.width},
                      {"height", m.height},
                      {"fps", finite_or_null(m.fps)},
                      {"video_codec", m.video_codec},
                      {"audio_codec", m.audio_codec},
                      {"container", m.container},
                      {"file_size", m.file_size}};
  // Only errors decide: compatible and needs_transcode are opposites, and a clip with warnings
  // alone remains compatible.
  return Json{{"compatible", findings.errors.empty()},
              {"errors", findings.errors},
              {"warnings", findings.warnings},
              {"needs_transcode", !findings.errors.empty()},
              {"target_profile", "mp4-h264-aac-1080x1920-30fps"},
              {"metadata", metadata}};
}

// The platform is checked before the disk is touched, and the canonical path, with links resolved,
// is the one measured and probed. ffprobe runs last, once the file is known to be regular.
Result<Json> validate_social_media(app::AppHandle& app, const std::string& file_path, const std::string& platform) {
  TRY(validate_publish_platform(platform));
  std::error_code error;
  const fs::path canonical = fs::canonical(file_path, error);
  if (error) return fail("File klip tidak ditemukan.");
  const auto status = fs::status(canonical, error);
  if (error) return fail("Metadata file tidak dapat dibaca.");
  // Only a regular file is probed: a FIFO or a device would hold ffprobe (and the caller) forever.
  if (!fs::is_regular_file(status)) return fail("Video tidak dapat dibaca FFprobe.");
  const std::uint64_t size = fs::file_size(canonical, error);
  if (error) return fail("Metadata file tidak dapat dibaca.");
  // Without a bundled tool the bare name is used, which leaves finding ffprobe to the process
  // launch.
  const auto tool = processing::find_resource_tool(app, "ffprobe");
  platform::ProcessOptions options;
  // Local files only: a playlist or reference file cannot make ffprobe reach the network.
  options.argv = {tool ? tool->string() : std::string("ffprobe"),
                  "-v",
                  "error",
                  "-protocol_whitelist",
                  "file",
                  "-show_entries",
                  "stream=codec_type,codec_name,width,height,avg_frame_rate:format=format_name,duration,bit_rate",
                  "-of",
                  "json",
                  "-i",
                  canonical.string()};
  const processing::OnceRun run = processing::run_worker_once(std::move(options));
  // The outcomes are told apart in order: a timeout, then a run that could not be carried out,
  // then an ffprobe that ran and rejected the file. Standard output is parsed only after all three
  // are ruled out.
  if (run.timed_out()) return fail("Video tidak dapat dibaca FFprobe.");
  if (run.fault) return fail("FFprobe tidak tersedia untuk memeriksa video.");
  if (!run.output.status.success()) return fail("Video tidak dapat dibaca FFprobe.");
  const auto report = parse_json(run.output.stdout_bytes);
  if (!report) return fail("Metadata video tidak valid.");
  const SocialMediaMetadata metadata = TRY(metadata_from_probe(*report, size));
  return social_media_check_json(check_social_media_rules(platform, metadata), metadata);
}

}  // namespace tarvoni::commercial
