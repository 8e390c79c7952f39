/*
 * Turns a timed transcript and per-second cues into a chat request for clip picks, and turns the
 * reply back into checked clips. clip_choice_request states the limits in the instructions and
 * repeats them as JSON facts, then appends as much transcript as fits. read_clip_choice extracts
 * the JSON object through chat_answer_json and tests each entry against the limits it is given.
 * Pass the same ClipChoiceLimits to both, or the answer is measured against rules the model was
 * not told. No state is kept between the two calls.
 */
#include "worker/ai/ai_clip_choice.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"
#include "worker/ai/ai_service.hpp"

namespace tarvoni::worker {

namespace {

std::string seconds_text(double seconds) { return display_to_string(std::round(seconds * 10) / 10); }

// The transcript as lines "[start-end] text": the segments, or words gathered into lines of
// about ten seconds when the service gave only words.
std::vector<std::string> transcript_lines(const Transcript& transcript) {
  std::vector<std::string> lines;
  if (!transcript.segments.empty()) {
    for (const auto& segment : transcript.segments)
      lines.push_back("[" + seconds_text(segment.start) + "-" + seconds_text(segment.end) + "] " + segment.text);
    return lines;
  }
  std::size_t first = 0;
  for (std::size_t i = 0; i < transcript.words.size(); ++i) {
    const bool last = i + 1 == transcript.words.size();
    // A line closes when the next word starts ten or more seconds after the line's first word, or
    // at the last word. With words starting at 0, 4, 9 and 11, the first three form one line and
    // the word at 11 opens the next.
    if (!last && transcript.words[i + 1].start - transcript.words[first].start < 10) continue;
    std::string text;
    for (std::size_t w = first; w <= i; ++w) text += (text.empty() ? "" : " ") + transcript.words[w].text;
    lines.push_back("[" + seconds_text(transcript.words[first].start) + "-" + seconds_text(transcript.words[i].end) +
                    "] " + text);
    first = i + 1;
  }
  return lines;
}

// Averages over five-second steps, rounded: small enough for a prompt, fine enough for a choice.
Json per_five_seconds(const std::vector<double>& values, int decimals) {
  Json out = Json::array();
  const double scale = std::pow(10.0, decimals);
  // The last step may hold fewer than five values, so the sum is divided by the number added, not
  // by five: seven values give averages over five and over two. Five face values 1, 1, 0, 0, 1
  // with two decimals give 0.6.
  for (std::size_t i = 0; i < values.size(); i += 5) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t j = i; j < std::min(values.size(), i + 5); ++j, ++n) sum += values[j];
    out.push_back(std::round(sum / static_cast<double>(n) * scale) / scale);
  }
  return out;
}

// A missing key and a value that is not a string both give nullopt, while a blank string gives an
// empty text. The title check has to test for both.
std::optional<std::string> trimmed_text(const Json& clip, const char* key) {
  auto found = clip.find(key);
  if (found == clip.end() || !found->is_string()) return std::nullopt;
  return std::string(trim_unicode(found->get<std::string>()));
}

}  // namespace

Json clip_choice_request(const std::string& model, const Transcript& transcript, const std::vector<double>& loudness_db,
                         const std::vector<double>& faces, const ClipChoiceLimits& limits) {
  std::string lines;
  for (const auto& line : transcript_lines(transcript)) {
    // The extra 1 is the newline. The loop stops at the first line that does not fit instead of
    // trying shorter ones later, so the prompt holds an unbroken beginning of the transcript. The
    // size is counted in bytes, and only transcript lines count towards it.
    if (lines.size() + line.size() + 1 > kMaxTranscriptCharacters) break;
    lines += line + "\n";
  }
  const std::string instructions =
      "You pick the best moments of a long video for short vertical clips. Choose at most " +
      std::to_string(limits.count) +
      " clips that each stand on their own: a strong hook in the first seconds, a "
      "complete thought, a clear end. Every clip lasts between " +
      seconds_text(limits.shortest) + " and " + seconds_text(limits.longest) + " seconds, lies inside 0.." +
      seconds_text(limits.source_seconds) +
      " seconds of the source, and no two clips overlap. Start and end where nobody is mid-word. Write the title and "
      "hook in the language of the transcript. Answer with JSON only, exactly: "
      "{\"clips\":[{\"start\":<seconds>,\"end\":<seconds>,\"title\":<text>,\"hook\":<text>,\"score\":<0-100>,"
      "\"reason\":<text>}]}";
  const Json facts{
      {"source_seconds", std::round(limits.source_seconds * 10) / 10},
      {"clip_count", limits.count},
      {"clip_seconds_min", std::round(limits.shortest * 10) / 10},
      {"clip_seconds_max", std::round(limits.longest * 10) / 10},
      {"loudness_db_per_5s", per_five_seconds(loudness_db, 0)},
      {"face_on_screen_per_5s", per_five_seconds(faces, 2)},
  };
  return json_chat_request(model, instructions,
                           "Facts (JSON): " + facts.dump() + "\nTranscript ([start-end] in seconds):\n" + lines);
}

// Refuses the whole answer at the first rule an entry breaks; it does not return the good clips of
// a partly bad answer.
Result<std::vector<AiClip>> read_clip_choice(const Json& completion, const ClipChoiceLimits& limits) {
  const Json answer_object = TRY(chat_answer_json(completion));
  const auto* answer = &answer_object;
  auto list = answer->find("clips");
  if (list == answer->end() || !list->is_array()) return fail("jawaban tanpa daftar \"clips\"");
  if (list->empty()) return fail("jawaban tidak memilih klip");
  if (static_cast<int>(list->size()) > limits.count)
    return fail("jawaban memilih " + std::to_string(list->size()) + " klip, diminta paling banyak " +
                std::to_string(limits.count));

  std::vector<AiClip> clips;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& entry = (*list)[i];
    const std::string which = "klip " + std::to_string(i + 1) + ": ";
    if (!entry.is_object()) return fail(which + "bukan objek");
    // Gives nullopt for a missing key, a value that is not a number and a number that is not
    // finite, so the range checks below compare real values only.
    auto number = [&](const char* key) -> std::optional<double> {
      auto found = entry.find(key);
      if (found == entry.end() || !found->is_number()) return std::nullopt;
      const double value = found->get<double>();
      return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    AiClip clip;
    auto start = number("start");
    auto end = number("end");
    if (!start || !end) return fail(which + "start dan end harus angka");
    clip.start = *start;
    clip.end = *end;
    // The end may pass the source by a millisecond, which absorbs rounding in the times. Requiring
    // end > start also keeps the length below positive.
    if (clip.start < 0 || clip.end > limits.source_seconds + 1e-3 || clip.end <= clip.start)
      return fail(which + seconds_text(clip.start) + "-" + seconds_text(clip.end) + " di luar video " +
                  seconds_text(limits.source_seconds) + " detik");
    const double length = clip.end - clip.start;
    // With the default longest of 60 and a tolerance of 1, a clip of 61 seconds passes and one of
    // 61.5 fails.
    if (length < limits.shortest - kLengthTolerance || length > limits.longest + kLengthTolerance)
      return fail(which + "durasi " + seconds_text(length) + " detik di luar " + seconds_text(limits.shortest) + "-" +
                  seconds_text(limits.longest) + " detik");
    auto title = trimmed_text(entry, "title");
    if (!title || title->empty()) return fail(which + "tanpa judul");
    // Measured in bytes after trimming, so a title in a non-Latin script reaches the limit with
    // fewer than 300 characters.
    if (title->size() > 300) return fail(which + "judul terlalu panjang");
    clip.title = *title;
    clip.hook = trimmed_text(entry, "hook").value_or("");
    clip.reason = trimmed_text(entry, "reason").value_or("");
    // Leaving the score out is fine, but a score that is present must be a number in range: null
    // or "80" as a string fails the answer.
    if (entry.contains("score")) {
      auto score = number("score");
      if (!score || *score < 0 || *score > 100) return fail(which + "score harus 0-100");
      clip.score = *score;
    }
    clips.push_back(std::move(clip));
  }
  // The pointers refer into clips, so they are taken only once it has stopped growing; a later
  // push_back could move the elements. Sorting pointers leaves clips in the answer's order for the
  // return.
  std::vector<const AiClip*> by_start;
  for (const auto& clip : clips) by_start.push_back(&clip);
  std::sort(by_start.begin(), by_start.end(), [](const AiClip* a, const AiClip* b) { return a->start < b->start; });
  // Once sorted by start, comparing neighbours is enough. After a clip ending at 30, one starting
  // at 29.9995 passes and one starting at 29.9 fails.
  for (std::size_t i = 1; i < by_start.size(); ++i)
    if (by_start[i]->start < by_start[i - 1]->end - 1e-3)
      return fail("klip " + seconds_text(by_start[i - 1]->start) + "-" + seconds_text(by_start[i - 1]->end) + " dan " +
                  seconds_text(by_start[i]->start) + "-" + seconds_text(by_start[i]->end) + " tumpang-tindih");
  return clips;
}

}  // namespace tarvoni::worker
