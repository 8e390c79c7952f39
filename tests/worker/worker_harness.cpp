/*
 * Makes media files for the worker's tests, measures media files, and drives the built worker as a
 * child process. Fixtures are made by command line tools and kept in the build folder under their
 * file name, so later runs reuse them. Measurements run ffmpeg or ffprobe and parse what they
 * print. A session reads the worker's events on the test's thread while a second thread collects
 * its error output; that text is complete only once the session has been finished.
 */
#include "worker/worker_harness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/atomic_file.hpp"

namespace tarvoni::testing {

namespace fs = std::filesystem;

fs::path worker_program() { return TARVONI_WORKER_PROGRAM; }

// The file name alone decides whether a stored video is reused. After a change to the arguments,
// the old file is still returned until it is deleted or the name changes.
fs::path generated_video(const std::string& name, const std::vector<std::string>& inputs_and_options) {
  const fs::path folder = fs::path(TARVONI_BUILD_DIR) / "test-fixtures" / "worker";
  const fs::path target = folder / name;
  if (fs::exists(target)) return target;
  fs::create_directories(folder);
  // Test processes may run side by side: each writes its own file and renames it into place.
  const fs::path partial = folder / (std::to_string(::getpid()) + "-" + name);
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y"};
  options.argv.insert(options.argv.end(), inputs_and_options.begin(), inputs_and_options.end());
  options.argv.push_back(partial.string());
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    // The failure is recorded but does not stop the test, so the caller gets a path at which there
    // may be no file.
    ADD_FAILURE() << "ffmpeg could not generate " << name << ": " << (run ? run->stderr_bytes : run.error().message());
    return target;
  }
  fs::rename(partial, target);
  return target;
}

const fs::path& loud_fixture_video() {
  // Each between() gives 1 inside its span and 0 outside, so the sum picks full volume or 0.05.
  // eval=frame makes ffmpeg work the expression out again as time passes; by default it is
  // evaluated once, which would give one volume throughout.
  static const fs::path path = generated_video(
      "loud-9s-27s-40s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=40", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100:duration=40", "-filter:a",
                              "volume='if(between(t,9,13)+between(t,27,31),1,0.05)':eval=frame", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  return path;
}

fs::path talk_fixture_video() { return fs::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "speech" / "talk.mp4"; }

std::vector<TalkPart> talk_fixture_parts() {
  std::ifstream file(fs::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "speech" / "talk-speech.txt");
  std::vector<TalkPart> parts;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TalkPart part;
    std::string kind;
    fields >> part.start >> part.end >> kind;
    // The third field has to be "speech:" with its colon; a part of any other kind counts as
    // music.
    part.speech = kind == "speech:";
    parts.push_back(part);
  }
  if (parts.empty()) ADD_FAILURE() << "tests/fixtures/speech/talk-speech.txt lists no parts";
  return parts;
}

namespace {

// The length of a media file's first audio stream (seconds), 0 when unknown.
double sound_seconds(const fs::path& media) {
  platform::ProcessOptions options;
  options.argv = {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", media.string()};
  auto run = platform::run_to_end(options);
  return run && run->status.success() ? std::atof(run->stdout_bytes.c_str()) : 0.0;
}

// The span (from, to) of sound above -40 dB in a recording: espeak-ng leaves a little silence
// around what it reads.
std::pair<double, double> sounding_span(const fs::path& media) {
  // A recording of 3 s with 0.4 s of silence before and 0.5 s after the voice gives 0.4 to 2.5.
  const SilenceMap map = silences_of(media);
  return {map.lead_in(), map.duration - map.tail()};
}

}  // namespace

// Builds the ffmpeg inputs and the filter graph side by side, one labelled sound per piece, then
// joins the labels in order and lays the noise under them. `at` is the running start time of the
// next piece, and `next_input` must go up by one for each input added, because the graph refers to
// inputs by number.
BuiltTalk built_talk(const std::string& name, const std::vector<TalkPiece>& pieces) {
  const fs::path folder = fs::path(TARVONI_BUILD_DIR) / "test-fixtures" / "worker" / (name + ".parts");
  fs::create_directories(folder);
  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> inputs;
  std::string graph;
  std::string joined;
  BuiltTalk talk;
  double at = 0;
  int next_input = 1;  // input 0 is the picture
  // The loud first 4 s of the talk fixture's music, played over and over for `seconds`, raised by
  // 17 dB and by `gain_db`, as an input labelled `label`.
  auto music = [&](double seconds, double gain_db, const std::string& label) {
    // These options stand before -i and so cut the input itself: 4 s from second 39. At 16000
    // samples a second that is the 64000 samples the loop below repeats; the loop is endless, so
    // atrim sets the length.
    inputs.insert(inputs.end(), {"-ss", "39", "-t", "4", "-i", talk_fixture_video().string()});
    graph += "[" + std::to_string(next_input++) + ":a]aresample=16000,volume=" + display_to_string(17 + gain_db) +
             "dB,aloop=loop=-1:size=64000,atrim=0:" + display_to_string(seconds) + label + ";";
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const TalkPiece& piece = pieces[i];
    const std::string label = "[p" + std::to_string(i) + "]";
    if (piece.kind == TalkPiece::Music) {
      music(piece.seconds, piece.music_db.value_or(0), label);
      talk.parts.push_back({at, at + piece.seconds, false});
      at += piece.seconds;
      joined += label;
      // music() has already taken an input number and added the input. Going on would take a
      // second number with no input behind it and shift the ones that follow.
      continue;
    }
    const std::string input = std::to_string(next_input++);
    if (piece.kind == TalkPiece::Speech) {
      const fs::path wav = folder / (std::to_string(i) + ".wav");
      // The recording is kept by the talk's name and the piece's position, not by its text: a
      // changed text under the same name and position still plays the old recording.
      if (!fs::exists(wav)) {
        const fs::path partial = folder / (pid + "-" + std::to_string(i) + ".wav");
        platform::ProcessOptions options;
        options.argv = {"espeak-ng", "-v", "en", "-s", "150", "-w", partial.string(), piece.text};
        auto run = platform::run_to_end(options);
        if (!run || !run->status.success())
          ADD_FAILURE() << "espeak-ng could not read piece " << i << " of " << name;
        else
          fs::rename(partial, wav);
      }
      inputs.insert(inputs.end(), {"-i", wav.string()});
      // The part covers just the sounding span, while `at` moves on by the whole recording. With
      // `at` at 10 and a 3 s recording that sounds from 0.4 to 2.5, the part is 10.4 to 12.5 and
      // the next piece starts at 13.
      const auto [from, to] = sounding_span(wav);
      const double seconds = sound_seconds(wav);
      if (piece.music_db) {
        const std::string voice = "[v" + std::to_string(i) + "]", bed = "[b" + std::to_string(i) + "]";
        graph += "[" + input + ":a]aresample=16000" + voice + ";";
        // The bed becomes the input after the voice, whose number was taken above. It is as long
        // as the recording, and normalize=0 keeps amix from lowering both sounds when it adds
        // them.
        music(seconds, *piece.music_db, bed);
        graph += voice + bed + "amix=inputs=2:duration=first:normalize=0" + label + ";";
      } else {
        graph += "[" + input + ":a]aresample=16000" + label + ";";
      }
      talk.parts.push_back({at + from, at + to, true});
      at += seconds;
    } else if (piece.kind == TalkPiece::Chords) {
      // Four chords, two a second, each struck and decaying a little, over a bass note.
      inputs.insert(inputs.end(),
                    {"-f", "lavfi", "-i",
                     "aevalsrc='0.12*(sin(2*PI*t*220*pow(2,floor(mod(t*2,4))/3))+0.6*sin(2*PI*t*330*pow(2,"
                     "floor(mod(t*2,4))/3))+0.4*sin(2*PI*t*110))*(0.6+0.4*exp(-8*mod(t,0.5)))':s=16000:d=" +
                         display_to_string(piece.seconds)});
      graph += "[" + input + ":a]anull" + label + ";";
      talk.parts.push_back({at, at + piece.seconds, false});
      at += piece.seconds;
    } else {
      inputs.insert(inputs.end(),
                    {"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono:d=" + display_to_string(piece.seconds)});
      graph += "[" + input + ":a]anull" + label + ";";
      // Silence only moves the time on; it gets no entry in the parts.
      at += piece.seconds;
    }
    joined += label;
  }
  // The noise is added after the pieces, so its number is the first one not taken. Its length is
  // `at`, which by now is the length of the whole talk.
  const std::string noise = std::to_string(next_input);
  inputs.insert(inputs.end(),
                {"-f", "lavfi", "-i",
                 "anoisesrc=color=pink:amplitude=0.002:sample_rate=16000:seed=7:duration=" + display_to_string(at)});
  // For two pieces this begins "[p0][p1]concat=n=2". The number has to match the count of labels,
  // which holds because each piece adds exactly one.
  graph += joined + "concat=n=" + std::to_string(pieces.size()) +
           ":v=0:a=1,aformat=channel_layouts=mono[talk];[talk][" + noise +
           ":a]amix=inputs=2:duration=first:normalize=0[a]";
  // The picture has to come first: the numbering of the sounds started at 1 on the assumption that
  // it is input 0.
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=5:duration=" + display_to_string(at)};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[a]", "-t", display_to_string(at), "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "16000"});
  talk.video = generated_video(name + ".mp4", args);
  return talk;
}

// A silence counts as leading when it starts within the first 0.05 s, and its end is the answer.
// In a file that is silent throughout, the same silence is both lead-in and tail.
double SilenceMap::lead_in() const {
  return !silences.empty() && silences.front().first < 0.05 ? silences.front().second : 0.0;
}

double SilenceMap::tail() const {
  return !silences.empty() && silences.back().second > duration - 0.1 ? duration - silences.back().first : 0.0;
}

// Leaves out the silences at either edge, by the same limits as the two methods above. For 10 s of
// sound with silences 0 to 0.5, 4 to 5.2 and 9.4 to 10, the lead-in is 0.5, the tail 0.6 and the
// longest inner one 1.2.
double SilenceMap::longest_inner() const {
  double longest = 0;
  for (const auto& [from, to] : silences)
    if (from >= 0.05 && to <= duration - 0.1) longest = std::max(longest, to - from);
  return longest;
}

SilenceMap silences_of(const fs::path& media) {
  SilenceMap map;
  if (auto facts = probe(media)) map.duration = facts->duration;
  platform::ProcessOptions options;
  options.argv = {"ffprobe",         "-v",  "error",   "-select_streams", "a:0", "-show_entries",
                  "stream=duration", "-of", "csv=p=0", media.string()};
  if (auto run = platform::run_to_end(options); run && run->status.success()) {
    const double sound = std::atof(run->stdout_bytes.c_str());
    // The sound can be shorter or longer than the file, so its own length wins. Text that is no
    // number reads as 0 and leaves the file's length in place.
    if (sound > 0) map.duration = sound;
  }
  // No "-v error" here: silencedetect reports through ffmpeg's ordinary log on standard error,
  // which that setting would silence.
  options.argv = {"ffmpeg",   "-hide_banner", "-nostdin",
                  "-nostats", "-i",           media.string(),
                  "-vn",      "-af",          "silencedetect=n=-40dB:d=0.3",
                  "-f",       "null",         "-"};
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << "silencedetect failed on " << media;
    return map;
  }
  std::istringstream lines(run->stderr_bytes);
  std::string line;
  std::optional<double> open;
  // Reading stops at the first character that cannot belong to a number, so the rest of the log
  // line does no harm. The key must be in the text; both callers check that first.
  auto number_after = [&](const std::string& text, const std::string& key) {
    return std::atof(text.c_str() + text.find(key) + key.size());
  };
  while (std::getline(lines, line)) {
    // A start waits in `open` until its end line arrives, and a start below zero is taken as 0.
    if (line.find("silence_start: ") != std::string::npos)
      open = std::max(0.0, number_after(line, "silence_start: "));
    else if (line.find("silence_end: ") != std::string::npos && open) {
      map.silences.emplace_back(*open, number_after(line, "silence_end: "));
      open.reset();
    }
  }
  // A silence still open after the last line runs to the end of the sound.
  if (open) map.silences.emplace_back(*open, map.duration);
  return map;
}

fs::path face_photo() {
  const fs::path photo = fs::path(TARVONI_BUILD_DIR) / "test-fixtures" / "astronaut.png";
  if (!fs::exists(photo)) ADD_FAILURE() << photo << " is missing: run scripts/fetch-face-fixture " << photo.string();
  return photo;
}

const fs::path& moving_face_video() {
  // The face has 960 - 270 = 690 pixels to cross in 8 s, so at 4 s its left edge is at 345. The
  // photo is looped without end; shortest=1 ends the picture with the 8 s background.
  static const fs::path path = generated_video(
      "moving-face-loud-8s.mp4",
      {"-f",
       "lavfi",
       "-i",
       "color=c=0x2E7D32:s=960x540:r=25:d=8",
       "-loop",
       "1",
       "-framerate",
       "25",
       "-i",
       face_photo().string(),
       "-f",
       "lavfi",
       "-i",
       "sine=frequency=330:sample_rate=44100:duration=8",
       "-filter_complex",
       "[1:v]scale=270:270[face];[0:v][face]overlay=x='(W-w)*min(t/8,1)':y=(H-h)/2:shortest=1,format=yuv420p[v];"
       "[2:a]volume='if(between(t,1,7),1,0.01)':eval=frame[a]",
       "-map",
       "[v]",
       "-map",
       "[a]",
       "-t",
       "8",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-c:a",
       "aac"});
  return path;
}

double integrated_lufs(const fs::path& media) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-i", media.string(), "-map", "0:a:0",
                  "-af",    "ebur128",      "-f",       "null",     "-"};
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << "ebur128 failed on " << media;
    return NAN;
  }
  // The meter logs running values before its summary, and those contain "I:" as well. The last one
  // is the summary's, which covers the whole file.
  const auto at = run->stderr_bytes.rfind("I:");
  return at == std::string::npos ? NAN : std::strtod(run->stderr_bytes.c_str() + at + 2, nullptr);
}

std::optional<ProbeFacts> probe(const fs::path& file) {
  platform::ProcessOptions options;
  options.argv = {"ffprobe",       "-v", "error",      "-print_format", "json", "-show_format",
                  "-show_streams", "-i", file.string()};
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) return std::nullopt;
  auto json = parse_json(run->stdout_bytes);
  if (!json) return std::nullopt;
  ProbeFacts facts;
  for (const auto& stream : (*json)["streams"]) {
    // The first video stream and the first audio stream that name a codec are kept; later ones do
    // not overwrite them.
    if (stream.value("codec_type", "") == "video" && facts.video_codec.empty()) {
      facts.video_codec = stream.value("codec_name", "");
      facts.width = stream.value("width", 0);
      facts.height = stream.value("height", 0);
    }
    if (stream.value("codec_type", "") == "audio" && facts.audio_codec.empty())
      facts.audio_codec = stream.value("codec_name", "");
  }
  facts.format_name = (*json)["format"].value("format_name", "");
  // ffprobe writes the duration as a JSON string, hence the text default and the conversion.
  facts.duration = std::stod((*json)["format"].value("duration", "0"));
  return facts;
}

std::vector<std::string> clip_job_args(const fs::path& input, const fs::path& output, const std::string& job_id,
                                       int count, int seconds, const std::string& options) {
  return {"--input-path",    input.string(),
          "--job-id",        job_id,
          "--output-dir",    output.string(),
          "--temp-dir",      (output / "cache").string(),
          "--model-dir",     (output / "models").string(),
          "--ffmpeg",        "ffmpeg",
          "--ffprobe",       "ffprobe",
          "--clip-count",    std::to_string(count),
          "--clip-duration", std::to_string(seconds),
          "--options-json",  options};
}

WorkerSession::WorkerSession(std::vector<std::string> args,
                             std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.environment = std::move(environment);
  options.stdin_mode = platform::Stdio::Pipe;
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  options.kill_on_close = true;
  auto started = platform::start_process(options);
  // After a failed start the members stay empty. Reading then gives no events and finish() answers
  // -1, but pid() must not be called.
  if (!started) {
    ADD_FAILURE() << "the worker did not start: " << started.error();
    return;
  }
  process_.emplace(std::move(*started));
  stdin_ = process_->take_stdin();
  stdout_ = process_->take_stdout();
  stderr_ = process_->take_stderr();
  reader_.emplace(*stdout_);
  // Standard error needs a reader of its own: if its pipe filled up while the test waited for an
  // event, the worker would block on writing and neither side would move.
  stderr_reader_ = std::thread([this] {
    auto text = stderr_->read_to_end();
    if (text) stderr_text_ = *text;
  });
}

// The order matters: ending the process closes its end of the error pipe, which lets the reading
// thread finish and be joined. Joining first could wait for as long as the worker runs.
WorkerSession::~WorkerSession() {
  if (process_) (void)process_->terminate();
  if (stderr_reader_.joinable()) stderr_reader_.join();
  if (process_) (void)process_->wait();
}

void WorkerSession::send(const std::string& line) {
  ASSERT_TRUE(stdin_);
  auto written = stdin_->write_all(line + "\n");
  ASSERT_TRUE(written) << written.error();
}

// Lines that are not JSON go to the log lines and are skipped. Nothing is returned at the end of
// the output, after a read error, or when the worker never started.
std::optional<Json> WorkerSession::next_event() {
  if (!reader_) return std::nullopt;
  for (;;) {
    auto line = reader_->next();
    if (!line || !*line) return std::nullopt;
    auto value = parse_json(**line);
    if (!value) {
      log_lines_.push_back(**line);
      continue;
    }
    events_.push_back(*value);
    return *value;
  }
}

// Events passed over on the way are still recorded, so types() and of_type() find them later.
std::optional<Json> WorkerSession::read_until(const std::string& type) {
  while (auto event = next_event())
    if (event->value("type", "") == type) return event;
  return std::nullopt;
}

// The worker's input stays open until its output has ended, so a worker that waits for the end of
// its input would keep this from returning. The answer is -1 when there is no process or no exit
// code.
int WorkerSession::finish() {
  while (next_event()) {
  }
  if (stdin_) stdin_->close();
  if (stderr_reader_.joinable()) stderr_reader_.join();
  if (!process_) return -1;
  auto status = process_->wait();
  if (!status || !status->code) return -1;
  return *status->code;
}

std::vector<std::string> WorkerSession::types() const {
  std::vector<std::string> types;
  for (const auto& event : events_) types.push_back(event.value("type", ""));
  return types;
}

std::vector<Json> WorkerSession::of_type(const std::string& type) const {
  std::vector<Json> found;
  for (const auto& event : events_)
    if (event.value("type", "") == type) found.push_back(event);
  return found;
}

std::vector<int> processes_mentioning(const std::string& marker) {
  std::vector<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc named by digits alone are processes; the check also keeps stoi
    // from meeting other text.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (pid == ::getpid()) continue;
    // The arguments in cmdline are separated by zero bytes, so a marker has to lie within one
    // argument. A process that has ended in the meantime reads as empty text and does not match a
    // non-empty marker.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find(marker) != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

}  // namespace tarvoni::testing
