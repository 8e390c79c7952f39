#pragma once
// Running the built worker in tests: its path, generated fixture videos, and a session that
// collects its events line by line.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"

namespace tarvoni::testing {

std::filesystem::path worker_program();

// A 40 s 320x240 test picture with a 440 Hz tone that is loud from 9 s to 13 s and from 27 s to
// 31 s and quiet (-26 dB) elsewhere. Generated once into the build folder and shared.
const std::filesystem::path& loud_fixture_video();

// The face photo of the face-framing tests (scripts/fetch-face-fixture puts it in the build folder).
std::filesystem::path face_photo();

// 8 s of a 960x540 green field over which a face photo (270 px) slides from the left edge to the
// right edge, with a tone that is loud from 1 s to 7 s (a face alone is no moment). Generated once.
const std::filesystem::path& moving_face_video();

// The talk of tests/fixtures/speech (56 s, a portrait over spoken passages, silence and quiet
// music) and what its talk-speech.txt says is where: start and end (seconds) of each part.
struct TalkPart {
  double start = 0;
  double end = 0;
  bool speech = false;  // else music
};
std::filesystem::path talk_fixture_video();
std::vector<TalkPart> talk_fixture_parts();

// A talk put together at test time from espeak-ng's speech and music, each piece in turn: a
// spoken passage (its text, read by espeak-ng's English voice), the music of the talk fixture
// (a tracker piece from a Debian package) or a chord progression with a beat made by ffmpeg, both
// raised to about the level of the speech, or silence. A few seconds of room noise lie under it
// all; the picture is a still test card. A spoken passage may have music under it (a music bed).
// `parts` gives where each spoken passage and each music
// piece lies (silence is in none).
struct TalkPiece {
  enum Kind { Speech, Music, Chords, Silence } kind = Silence;
  double seconds = 0;  // music, chords and silence: their length; speech: as long as it is read
  std::string text;    // speech only
  // Music: its level against the usual one (dB). Speech: a bed of the same music under it, at
  // this level against the usual one; none when not given.
  std::optional<double> music_db;
};
struct BuiltTalk {
  std::filesystem::path video;
  std::vector<TalkPart> parts;
};
BuiltTalk built_talk(const std::string& name, const std::vector<TalkPiece>& pieces);

// The pauses of a media file's sound as ffmpeg's silencedetect finds them (under -40 dB for at
// least 0.3 s), and the length of its sound.
struct SilenceMap {
  double duration = 0;
  std::vector<std::pair<double, double>> silences;
  double lead_in() const;        // silence at the start
  double tail() const;           // silence at the end
  double longest_inner() const;  // the longest silence between sounds
};
SilenceMap silences_of(const std::filesystem::path& media);

// The integrated loudness of a media file's sound (LUFS), by ffmpeg's EBU R128 meter; NaN when it
// cannot be measured.
double integrated_lufs(const std::filesystem::path& media);

// Generates (once) a video with ffmpeg's lavfi sources; `extra` are the output options.
std::filesystem::path generated_video(const std::string& name, const std::vector<std::string>& inputs_and_options);

struct ProbeFacts {
  int width = 0;
  int height = 0;
  double duration = 0;
  std::string video_codec;
  std::string audio_codec;
  std::string format_name;
};
// ffprobe's view of a file; nothing when ffprobe cannot read it.
std::optional<ProbeFacts> probe(const std::filesystem::path& file);

// The command line of a clip job on `input` whose result, cache and models go below `output`, with
// the system's ffmpeg and ffprobe.
std::vector<std::string> clip_job_args(const std::filesystem::path& input, const std::filesystem::path& output,
                                       const std::string& job_id, int count, int seconds,
                                       const std::string& options = "{}");

// One worker run: started with piped standard streams; events are the JSON lines of its
// standard output, in order.
class WorkerSession {
 public:
  explicit WorkerSession(std::vector<std::string> args,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment = {});
  WorkerSession(const WorkerSession&) = delete;
  WorkerSession& operator=(const WorkerSession&) = delete;
  ~WorkerSession();
  // Writes one line to the worker's standard input.
  void send(const std::string& line);
  // Reads events until one whose "type" is `type` (answers it), or the end of the output.
  std::optional<Json> read_until(const std::string& type);
  // Reads the rest of the output and waits for the exit code.
  int finish();

  const std::vector<Json>& events() const { return events_; }
  const std::vector<std::string>& log_lines() const { return log_lines_; }
  const std::string& stderr_text() const { return stderr_text_; }
  int pid() const { return process_->pid(); }
  std::vector<std::string> types() const;
  std::vector<Json> of_type(const std::string& type) const;

 private:
  std::optional<Json> next_event();
  std::optional<platform::Process> process_;
  std::optional<platform::WritePipe> stdin_;
  std::optional<platform::ReadPipe> stdout_;
  std::optional<platform::ReadPipe> stderr_;
  std::optional<platform::LineReader> reader_;
  std::thread stderr_reader_;
  std::vector<Json> events_;
  std::vector<std::string> log_lines_;
  std::string stderr_text_;
};

// Pids of processes whose command line mentions `marker` (other than this test process).
std::vector<int> processes_mentioning(const std::string& marker);

}  // namespace tarvoni::testing
