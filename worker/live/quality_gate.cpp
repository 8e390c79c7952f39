/*
 * Judges a finished clip and prints the verdict as one line of JSON. The clip is probed, then
 * decoded once by ffmpeg with detection filters whose log lines feed a parser; the parser's totals
 * and the probe's facts go through fixed thresholds to give checks, a score and a verdict. The
 * parser must be finished after the last log line and before its totals are read. The judging step
 * itself runs no tool and depends only on the facts and the optional candidate score.
 */
#include "worker/live/quality_gate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "worker/common/tool_runner.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace {

// The number right after `key` in the line, if the key is there.
std::optional<double> number_after(std::string_view line, std::string_view key) {
  const auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // Copied because strtod needs a terminated string. It skips leading blanks and stops at the
  // first character that is not part of a number, so "I:  -23.0 LUFS" gives -23; "inf" and "nan"
  // count as no number.
  const std::string rest(line.substr(at + key.size()));
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The result is a view into the caller's text and lives no longer than that.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Rounds to the nearest multiple of `step`: 7.456 gives 7.46, and -7.94 with a step of 0.1 gives
// -7.9.
double rounded(double value, double step = 0.01) { return std::round(value / step) * step; }

struct Check {
  std::string name;
  std::string status;  // "pass", "warn", "fail"
  // Json, as it holds a number, a "1080x1920" text or null depending on the check.
  Json value;
  std::string message;
};

}  // namespace

// Takes the log one line at a time and in order. Black and frozen lengths add up over all
// stretches, while a freeze's start is only remembered until its end is logged.
void AssessmentLogParser::feed(std::string_view line) {
  if (auto black = number_after(line, "black_duration:")) black_ += *black;
  if (auto start = number_after(line, "lavfi.freezedetect.freeze_start:")) open_freeze_ = *start;
  if (auto length = number_after(line, "lavfi.freezedetect.freeze_duration:")) frozen_ += *length;
  if (line.find("lavfi.freezedetect.freeze_end:") != std::string_view::npos) open_freeze_.reset();
  // ebur128's running lines carry an "I:" value too, so loudness is read only after the summary
  // heading. The first such value is kept, and "Integrated loudness:" does not match because the
  // line must start with "I:".
  if (line.find("Summary:") != std::string_view::npos) in_summary_ = true;
  if (in_summary_ && !lufs_) {
    const auto text = trimmed(line);
    if (text.starts_with("I:")) lufs_ = number_after(text, "I:");
  }
}

// A freeze that lasts to the end of the clip has a start but no logged length. In a 20 second clip
// frozen from 15 on, 5 seconds are added here. The reset keeps a second call from adding them
// again.
void AssessmentLogParser::finish(double clip_duration) {
  if (open_freeze_) frozen_ += std::max(0.0, clip_duration - *open_freeze_);
  open_freeze_.reset();
}

// Each of the five topics adds exactly one check, passed or not, so the list has the same names in
// the same order for every clip.
Json assess_clip_facts(const ClipFacts& facts, std::optional<double> candidate_score) {
  std::vector<Check> checks;
  const double d = facts.duration;
  // Compared unrounded: exactly 5 and exactly 180 seconds pass, while 4.999 fails although it is
  // shown as 5.
  if (d < 5)
    checks.push_back({"duration", "fail", rounded(d), "Klip terlalu pendek (di bawah 5 detik)."});
  else if (d > 180)
    checks.push_back({"duration", "warn", rounded(d), "Klip lebih dari 3 menit; terlalu panjang untuk video pendek."});
  else
    checks.push_back({"duration", "pass", rounded(d), "Durasi cocok untuk video pendek."});

  // The shorter side is used so that upright and wide clips are judged alike: 720x1280 and
  // 1280x720 both pass, 854x480 gets a warning.
  const int short_side = std::min(facts.width, facts.height);
  const Json size = std::to_string(facts.width) + "x" + std::to_string(facts.height);
  if (short_side < 480)
    checks.push_back({"resolution", "fail", size, "Resolusi terlalu rendah (sisi pendek di bawah 480 piksel)."});
  else if (short_side < 720)
    checks.push_back({"resolution", "warn", size, "Resolusi di bawah 720p."});
  else
    checks.push_back({"resolution", "pass", size, "Resolusi memadai."});

  if (!facts.has_audio) {
    checks.push_back({"loudness", "warn", nullptr, "Klip tidak memiliki suara."});
  } else if (!facts.integrated_lufs || *facts.integrated_lufs < -30) {
    // A silent track (ebur128 measures nothing, or far below -70) is the quietest of quiet
    // tracks: the user reviews it, as a clip of a silent moment may still be wanted.
    checks.push_back({"loudness", "warn",
                      facts.integrated_lufs ? Json(rounded(*facts.integrated_lufs, 0.1)) : Json(nullptr),
                      "Suara terlalu pelan (di bawah -30 LUFS)."});
  } else {
    // Rounded before the comparison, so the value shown and the outcome agree: -7.96 becomes -8.0
    // and passes, -7.94 becomes -7.9 and gets a warning.
    const double lufs = rounded(*facts.integrated_lufs, 0.1);
    if (lufs > -8)
      checks.push_back({"loudness", "warn", lufs, "Suara terlalu keras (di atas -8 LUFS)."});
    else
      checks.push_back({"loudness", "pass", lufs, "Kekerasan suara wajar."});
  }

  // A clip of no length has a share of 0 instead of a division by zero; the duration check has
  // already failed it. The limit itself only warns: 10 black seconds of 50 are a warning, 12 are a
  // failure.
  const double share_black = d > 0 ? facts.black_seconds / d : 0;
  if (share_black > 0.2)
    checks.push_back({"black_frames", "fail", rounded(facts.black_seconds), "Lebih dari 20% klip berupa layar hitam."});
  else if (facts.black_seconds > 0)
    checks.push_back({"black_frames", "warn", rounded(facts.black_seconds), "Ada bagian layar hitam."});
  else
    checks.push_back({"black_frames", "pass", 0, "Tidak ada layar hitam."});

  // Judged apart from black: a long black stretch can also count as a still picture, and then
  // costs points in both checks.
  const double share_frozen = d > 0 ? facts.frozen_seconds / d : 0;
  if (share_frozen > 0.3)
    checks.push_back(
        {"frozen_frames", "fail", rounded(facts.frozen_seconds), "Lebih dari 30% klip berupa gambar diam."});
  else if (facts.frozen_seconds > 0)
    checks.push_back({"frozen_frames", "warn", rounded(facts.frozen_seconds), "Ada bagian gambar diam."});
  else
    checks.push_back({"frozen_frames", "pass", 0, "Tidak ada gambar diam."});

  // Starts at 100 and loses 35 per failure and 10 per warning, so one failure and two warnings
  // leave 45. Three failures would give -5, which is raised to 0 below.
  int technical = 100;
  int failures = 0;
  int warnings = 0;
  Json check_list = Json::array();
  Json reasons = Json::array();
  for (const auto& check : checks) {
    if (check.status == "fail") ++failures, technical -= 35, reasons.push_back(check.message);
    if (check.status == "warn") ++warnings, technical -= 10, reasons.push_back(check.message);
    check_list.push_back(
        Json{{"name", check.name}, {"status", check.status}, {"value", check.value}, {"message", check.message}});
  }
  technical = std::max(technical, 0);
  // With a technical score of 80 and a candidate score of 50 this is 48 + 20 = 68; without a
  // candidate score the technical one stands alone.
  const double score = candidate_score ? rounded(0.6 * technical + 0.4 * *candidate_score, 0.1) : technical;
  // A single failure rejects whatever the score: with 65 technical and 100 candidate points the
  // score is 79 and the verdict still "reject".
  const std::string verdict = failures > 0 ? "reject" : (warnings > 0 || score < 60 ? "review" : "pass");
  // An unmeasured loudness or an absent candidate score is written as null, so the keys are there
  // for every clip.
  return Json{{"verdict", verdict},
              {"score", score},
              {"technical_score", technical},
              {"candidate_score", candidate_score ? Json(*candidate_score) : Json(nullptr)},
              {"checks", std::move(check_list)},
              {"reasons", std::move(reasons)},
              {"facts",
               {{"duration", rounded(d, 0.001)},
                {"width", facts.width},
                {"height", facts.height},
                {"has_audio", facts.has_audio},
                {"integrated_lufs", facts.integrated_lufs ? Json(rounded(*facts.integrated_lufs, 0.1)) : Json(nullptr)},
                {"black_seconds", rounded(facts.black_seconds)},
                {"frozen_seconds", rounded(facts.frozen_seconds)}}}};
}

// The request must carry `--assess-clip`, as the path is used without a check. The exit code tells
// whether the assessment ran, not how it went: a rejected clip also returns 0, and 1 means an
// error message on stderr.
int run_assess_clip(const contract::WorkerRequest& request) {
  const auto path = request.value("--assess-clip");
  auto fail_with = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  };
  std::optional<double> candidate;
  if (auto text = request.value("--candidate-score")) {
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // The whole text must be a number, so "80x" and an empty value are refused. The range keeps
    // the weighted score between 0 and 100.
    if (end == text->c_str() || *end != '\0' || !std::isfinite(value) || value < 0 || value > 100)
      return fail_with("Skor kandidat tidak valid: " + *text);
    candidate = value;
  }
  auto ffmpeg = resolve_tool(request.value("--ffmpeg"), "ffmpeg", "ffmpeg");
  if (!ffmpeg) return fail_with(ffmpeg.error());
  auto ffprobe = resolve_tool(request.value("--ffprobe"), "ffprobe", "ffmpeg");
  if (!ffprobe) return fail_with(ffprobe.error());

  ToolRunner runner;
  auto info = probe_media(runner, *ffprobe, *path);
  if (!info) return fail_with(info.error());
  // Filled by position, so the order must follow the struct's fields; the last three are
  // placeholders until the log has been read.
  ClipFacts facts{info->duration, info->width, info->height, info->has_audio, std::nullopt, 0, 0};
  AssessmentLogParser parser;
  // Black stretches under 0.5 seconds and freezes under 2 seconds are not reported, so they never
  // reach the checks. The filters report at ffmpeg's default log level; a quieter one would hide
  // their lines and make the clip look flawless.
  std::vector<std::string> command{
      *ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-i",
      *path,   "-map",         "0:v:0",    "-vf",      "blackdetect=d=0.5:pix_th=0.10,freezedetect=n=-60dB:d=2"};
  // Added only when there is sound, since mapping a missing audio track would make ffmpeg fail.
  // `framelog=verbose` puts the running loudness lines below the default log level and leaves the
  // summary.
  if (info->has_audio) command.insert(command.end(), {"-map", "0:a:0", "-af", "ebur128=framelog=verbose"});
  command.insert(command.end(), {"-f", "null", "-"});
  auto run = runner.run(command, {}, [&](std::string_view line) { parser.feed(line); });
  // A run that broke off has logged only part of the clip, so no verdict is drawn from it.
  if (!run || !run->status.success()) return fail_with(tool_failure("Klip tidak dapat dianalisis", run));
  parser.finish(info->duration);
  facts.integrated_lufs = parser.integrated_lufs();
  facts.black_seconds = parser.black_seconds();
  facts.frozen_seconds = parser.frozen_seconds();
  Json verdict = assess_clip_facts(facts, candidate);
  verdict["path"] = *path;
  // Indent -1 keeps the JSON on one line. Bytes that are not valid UTF-8, as a path may contain,
  // are replaced; dump would otherwise throw on them.
  const std::string line = verdict.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

}  // namespace tarvoni::worker
