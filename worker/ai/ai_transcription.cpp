/*
 * Takes a media file's sound to timed text and on to subtitle cues. ffmpeg first cuts the audio
 * into numbered WAV files, and each file's position in that order gives its offset in the source.
 * The pieces are then uploaded one after another, and each answer's times, which count from the
 * start of its own piece, are shifted by that offset as they join one shared Transcript. The last
 * step builds cues from the words, or from the segments when there are no words. Failures return
 * as a Result with a message, and a failed piece ends the whole transcription.
 */
#include "worker/ai/ai_transcription.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "worker/media/caption_phrases.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Gives a time only when the member exists, is a number, is finite and is not negative. The type
// is checked before the value is read, so a text such as "1.5" counts as missing.
std::optional<double> time_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  return std::isfinite(value) && value >= 0 ? std::optional<double>(value) : std::nullopt;
}

// One timed entry; "word" holds a word's text, "text" a segment's.
std::optional<TimedText> timed_text(const Json& entry, const char* text_key, double offset) {
  if (!entry.is_object()) return std::nullopt;
  auto start = time_member(entry, "start");
  auto end = time_member(entry, "end");
  auto text = entry.find(text_key);
  // Only an end before its start is refused: an entry from 2.0 to 2.0 has no length but stays.
  if (!start || !end || *end < *start || text == entry.end() || !text->is_string()) return std::nullopt;
  const std::string trimmed(trim_unicode(text->get<std::string>()));
  if (trimmed.empty()) return std::nullopt;
  // In the second 600-second piece, a word from 3.5 to 4.0 becomes 603.5 to 604.0 in the source.
  return TimedText{*start + offset, *end + offset, trimmed};
}

}  // namespace

Result<std::vector<AudioPiece>> extract_audio_pieces(ToolRunner& runner, const std::string& ffmpeg,
                                                     const std::string& source, const std::string& folder,
                                                     double piece_seconds) {
  std::error_code error;
  // The overload with an error code reports a failure through `error` instead of throwing, and a
  // folder that already exists is no error.
  fs::create_directories(folder, error);
  if (error) return fail("Folder audio sementara tidak dapat dibuat: " + error.message());
  const std::string pattern = (fs::path(folder) / "piece-%04d.wav").string();
  auto run = TRY(runner.run({ffmpeg,
                             "-hide_banner",
                             "-nostdin",
                             "-v",
                             "error",
                             "-y",
                             "-i",
                             source,
                             "-map",
                             "0:a:0",
                             "-vn",
                             "-ac",
                             "1",
                             "-ar",
                             "16000",
                             "-c:a",
                             "pcm_s16le",
                             "-f",
                             "segment",
                             "-segment_time",
                             display_to_string(piece_seconds),
                             "-reset_timestamps",
                             "1",
                             pattern}));
  if (!run.status.success()) return fail("ffmpeg gagal menyiapkan audio" + error_tail_suffix(run.stderr_tail) + ".");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().starts_with("piece-")) files.push_back(entry.path().string());
  // Directory iteration has no fixed order. The four-digit padding makes text order equal number
  // order, so piece-0002 comes before piece-0010, and the offsets below depend on that.
  std::sort(files.begin(), files.end());
  std::vector<AudioPiece> pieces;
  // The offset comes from the index alone: with 600-second pieces the third file, index 2, starts
  // at 1200.
  for (std::size_t i = 0; i < files.size(); ++i) pieces.push_back({files[i], static_cast<double>(i) * piece_seconds});
  // Also catches a folder that could not be listed, since the iterator is then at its end and no
  // file was collected.
  if (pieces.empty()) return fail("ffmpeg tidak menghasilkan audio.");
  return pieces;
}

Status add_transcription_answer(const Json& answer, double offset, Transcript& into) {
  if (!answer.is_object()) return fail("jawaban transkripsi bukan objek");
  // Set by a list of either kind, even an empty one. Without a list, the answer passes only if it
  // has a "text" member.
  bool any_list = false;
  if (auto words = answer.find("words"); words != answer.end() && words->is_array()) {
    any_list = true;
    for (const auto& word : *words)
      if (auto timed = timed_text(word, "word", offset)) into.words.push_back(std::move(*timed));
  }
  if (auto segments = answer.find("segments"); segments != answer.end() && segments->is_array()) {
    any_list = true;
    // Words inside segments count only when the answer has no top-level "words" at all; otherwise
    // the same word could enter the transcript twice.
    const bool words_inside = !answer.contains("words");
    for (const auto& segment : *segments) {
      if (auto timed = timed_text(segment, "text", offset)) into.segments.push_back(std::move(*timed));
      if (words_inside && segment.is_object())
        if (auto words = segment.find("words"); words != segment.end() && words->is_array())
          for (const auto& word : *words)
            if (auto timed = timed_text(word, "word", offset)) into.words.push_back(std::move(*timed));
    }
  }
  // A piece without speech may come back as {"text": ""}: no times, nothing to add.
  if (!any_list && !answer.contains("text")) return fail("jawaban transkripsi tanpa teks dan waktu");
  return {};
}

// Works strictly in order and returns at the first error, so the caller gets either all pieces or
// none.
Result<Transcript> transcribe_pieces(AiClient& client, const std::string& model, const std::vector<AudioPiece>& pieces,
                                     const std::string& vocabulary,
                                     const std::function<void(std::size_t, std::size_t)>& on_piece) {
  Transcript transcript;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string audio = TRY(platform::read_file(pieces[i].path));
    std::vector<std::pair<std::string, std::string>> fields = {
        {"model", model},
        {"response_format", "verbose_json"},
        {"timestamp_granularities[]", "word"},
        {"timestamp_granularities[]", "segment"},
    };
    // The prompt field is left out entirely when there is no vocabulary.
    if (!vocabulary.empty()) fields.emplace_back("prompt", vocabulary);
    MultipartBody body =
        multipart_body(fields, "file", fs::path(pieces[i].path).filename().string(), "audio/wav", audio);
    const AiReply reply = TRY(client.send("POST", "/audio/transcriptions", std::move(body.bytes), body.content_type,
                                          client.limits().transcription));
    // A status outside 2xx can come back as an ordinary reply, so it has to be refused here before
    // the body is read as JSON.
    if (reply.status < 200 || reply.status >= 300)
      return fail(client.redact("transkripsi ditolak (HTTP " + std::to_string(reply.status) + ")"));
    auto answer = parse_json(reply.body);
    if (!answer) return fail("jawaban transkripsi bukan JSON");
    TRY_STATUS(add_transcription_answer(*answer, pieces[i].offset, transcript));
    // Called once the piece's entries are in the transcript, so the first call reports 1. An empty
    // callback is allowed.
    if (on_piece) on_piece(i + 1, pieces.size());
  }
  auto by_start = [](const TimedText& a, const TimedText& b) { return a.start < b.start; };
  // Puts entries in time order whatever order the answers listed them in. The stable sort keeps
  // entries with the same start in the order they arrived.
  std::stable_sort(transcript.words.begin(), transcript.words.end(), by_start);
  std::stable_sort(transcript.segments.begin(), transcript.segments.end(), by_start);
  return transcript;
}

// A single timed word is enough for the words to be used and the segments ignored. The end is
// raised to the start where needed, so no cue word has a negative length.
std::vector<Cue> transcript_cues(const Transcript& transcript) {
  std::vector<CueWord> timed;
  for (const auto& entry : transcript.words.empty() ? transcript.segments : transcript.words)
    timed.push_back({entry.text, entry.start, std::max(entry.end, entry.start), Json::object()});
  return transcript.words.empty() ? segment_cues(timed) : phrase_cues(timed);
}

}  // namespace tarvoni::worker
