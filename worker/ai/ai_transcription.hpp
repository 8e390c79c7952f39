#pragma once
// Transcription through the AI service: the source's sound as 16 kHz mono PCM in pieces well
// below the usual 25 MB upload limit, each sent to "/audio/transcriptions" for word and segment
// times, put together into one transcript in source seconds.
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

// 10 minutes of 16 kHz 16-bit mono PCM: 19.2 MB a piece.
inline constexpr double kTranscriptionPieceSeconds = 600;

struct TimedText {
  double start = 0;  // source seconds
  double end = 0;
  std::string text;
};

struct Transcript {
  std::vector<TimedText> words;
  std::vector<TimedText> segments;
  bool empty() const { return words.empty() && segments.empty(); }
};

struct AudioPiece {
  std::string path;
  double offset = 0;  // where the piece starts in the source
};

// Cuts the first audio stream of `source` into WAV pieces of `piece_seconds` in `folder`.
Result<std::vector<AudioPiece>> extract_audio_pieces(ToolRunner& runner, const std::string& ffmpeg,
                                                     const std::string& source, const std::string& folder,
                                                     double piece_seconds = kTranscriptionPieceSeconds);

// Adds one "verbose_json" answer (top-level "words", or words inside "segments") to `into`,
// moved by `offset` seconds. Entries without finite times or with blank text are left out.
Status add_transcription_answer(const Json& answer, double offset, Transcript& into);

// Sends each piece in turn; `on_piece` hears (pieces done, pieces in all).
Result<Transcript> transcribe_pieces(AiClient& client, const std::string& model, const std::vector<AudioPiece>& pieces,
                                     const std::string& vocabulary,
                                     const std::function<void(std::size_t, std::size_t)>& on_piece);

// The subtitle cues of a transcript: phrases of its timed words, each with its words (ids "c1",
// "c2", ...); without word times, its segments cut into phrases (ids "s1", ...).
std::vector<Cue> transcript_cues(const Transcript& transcript);

}  // namespace tarvoni::worker
