/*
 * Groups words into caption cues by cutting a word list into index ranges and turning each range
 * into a cue. phrase_cues first ends runs at sentence ends and long pauses; segment_cues has no
 * word times, so it makes them up from word lengths within each segment. Both then pass through
 * split_run, which chooses the cuts, and add_phrase, which numbers the cues. Short gaps are closed
 * last, since that needs the start of the following cue.
 */
#include "worker/media/caption_phrases.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/utf8.hpp"

namespace tarvoni::worker {

namespace {

// The last character of a word that is not a closing quote or bracket.
char last_mark(std::string_view text) {
  // Peels closers off one at a time: for a word ending in .") the bracket and then the quote go,
  // and the full stop is returned. A word made of closers alone gives '\0', which matches no mark.
  while (!text.empty()) {
    const char c = text.back();
    if (c == '"' || c == '\'' || c == ')' || c == ']')
      text.remove_suffix(1);
    else if (text.ends_with("\xE2\x80\x9D") || text.ends_with("\xE2\x80\x99"))
      text.remove_suffix(3);  // ” ’
    else if (text.ends_with("\xE2\x80\xA6"))
      return '.';  // …
    else
      return c;
  }
  return '\0';
}

bool ends_sentence(std::string_view text) {
  const char c = last_mark(text);
  return c == '.' || c == '!' || c == '?';
}

bool ends_clause(std::string_view text) {
  const char c = last_mark(text);
  // The en and em dash are three bytes each, so they are looked for in the text itself; last_mark
  // returns a single byte.
  return c == ',' || c == ';' || c == ':' || text.ends_with("\xE2\x80\x93") || text.ends_with("\xE2\x80\x94");
}

double gap_after(const std::vector<CueWord>& words, std::size_t i) {
  // The last word gets a huge gap, so its end counts as a long pause. Words that overlap give a
  // negative gap, which counts as none.
  return i + 1 < words.size() ? words[i + 1].start - words[i].end : 1e9;
}

std::size_t characters(const std::vector<CueWord>& words, std::size_t begin, std::size_t end) {
  std::size_t count = end > begin ? end - begin - 1 : 0;  // the blanks between
  for (std::size_t i = begin; i < end; ++i) count += utf8_length(words[i].text);
  return count;
}

// How good a place the end of word i is for a break inside a sentence.
double break_strength(const std::vector<CueWord>& words, std::size_t i) {
  // Runs from 0 to 4: a comma with a pause of 0.3 s after it scores 4, a pause of 0.2 s alone
  // scores 0.5.
  double strength = 0;
  if (ends_clause(words[i].text)) strength += 2;
  const double gap = gap_after(words, i);
  if (gap >= kPhraseShortPause)
    strength += 2;
  else if (gap >= kPhraseShortPause / 2)
    strength += 0.5;
  return strength;
}

// Cuts the words [begin, end) of one sentence or pause-bounded stretch into phrases.
void split_run(const std::vector<CueWord>& words, std::size_t begin, std::size_t end,
               std::vector<std::pair<std::size_t, std::size_t>>& out) {
  while (begin < end) {
    const std::size_t n = end - begin;
    const std::size_t chars = characters(words, begin, end);
    // Three words or fewer stay together even when too long, as any cut would leave a word alone.
    if ((n <= kPhraseMostWords && chars <= kPhraseMostCharacters) || n <= 3) {
      out.emplace_back(begin, end);
      return;
    }
    // Both divisions round up, and the stricter limit sets the number of pieces: 8 words of 30
    // characters need 2, so the target is 4 words each.
    const auto pieces = std::max((n + kPhraseMostWords - 1) / kPhraseMostWords,
                                 (chars + kPhraseMostCharacters - 1) / kPhraseMostCharacters);
    const double target = static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(2, pieces));
    std::size_t best = 2;
    double best_score = -1e9;
    // Both sides of a cut keep at least two words. A first pair is accepted even beyond the
    // character limit, so every pass moves begin forward and the loop ends.
    for (std::size_t k = 2; k + 2 <= n && k <= kPhraseMostWords; ++k) {
      if (k > 2 && characters(words, begin, begin + k) > kPhraseMostCharacters) break;
      // Each word away from the target costs 0.8. With a target of 4, a comma after word 3 scores
      // 2 - 0.8 = 1.2 and beats a plain break after word 4, which scores 0.
      const double score = break_strength(words, begin + k - 1) - 0.8 * std::abs(static_cast<double>(k) - target);
      if (score > best_score) {
        best_score = score;
        best = k;
      }
    }
    out.emplace_back(begin, begin + best);
    begin += best;
  }
}

std::string joined(const std::vector<CueWord>& words, std::size_t begin, std::size_t end) {
  std::string text;
  for (std::size_t i = begin; i < end; ++i) text += (i == begin ? "" : " ") + words[i].text;
  return text;
}

// Adds the cue of words [begin, end), with their times when they are the speaker's own.
void add_phrase(std::vector<Cue>& cues, const std::string& prefix, const std::vector<CueWord>& words, std::size_t begin,
                std::size_t end, bool timed_words) {
  Cue cue;
  // Numbered by the cues already in the list, so ids run on across segments as long as callers
  // share one vector.
  cue.id = prefix + std::to_string(cues.size() + 1);
  cue.start = words[begin].start;
  cue.end = words[end - 1].end;
  cue.text = joined(words, begin, end);
  // Times shared out by length are not real word times, so such a cue carries no words.
  if (timed_words)
    cue.words.assign(words.begin() + static_cast<std::ptrdiff_t>(begin),
                     words.begin() + static_cast<std::ptrdiff_t>(end));
  cues.push_back(std::move(cue));
}

// Keeps a cue up across a short gap to the next one, so captions do not flicker between phrases.
void hold_across_short_gaps(std::vector<Cue>& cues) {
  // A cue ending at 1.0 with the next starting at 1.3 is held until 1.3; a gap of kPhraseHold or
  // more stays open.
  for (std::size_t i = 0; i + 1 < cues.size(); ++i)
    if (cues[i + 1].start > cues[i].end && cues[i + 1].start - cues[i].end < kPhraseHold)
      cues[i].end = cues[i + 1].start;
  // Gives a cue whose words have no length, or end before they start, at least 0.05 s on screen.
  for (auto& cue : cues) cue.end = std::max(cue.end, cue.start + 0.05);
}

}  // namespace

std::vector<Cue> phrase_cues(const std::vector<CueWord>& words, const std::string& prefix) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t run = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // run is the first word not yet in a span. The last word closes the open run, so no word is
    // dropped, and a run of one word becomes a cue of its own.
    if (i + 1 == words.size() || ends_sentence(words[i].text) || gap_after(words, i) >= kPhraseLongPause) {
      split_run(words, run, i + 1, spans);
      run = i + 1;
    }
  }
  std::vector<Cue> cues;
  for (const auto& [begin, end] : spans) add_phrase(cues, prefix, words, begin, end, true);
  hold_across_short_gaps(cues);
  return cues;
}

std::vector<Cue> segment_cues(const std::vector<CueWord>& segments, const std::string& prefix) {
  std::vector<Cue> cues;
  for (const auto& segment : segments) {
    std::vector<CueWord> pieces;
    std::string_view rest = segment.text;
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos) break;
      const std::size_t end = std::min(rest.find_first_of(" \t\r\n", start), rest.size());
      pieces.push_back({std::string(rest.substr(start, end - start)), 0, 0, Json::object()});
      rest.remove_prefix(end);
    }
    if (pieces.empty()) continue;
    // The segment's time shared out by length, so the phrases can be cut like timed words.
    const double total = static_cast<double>(characters(pieces, 0, pieces.size()) + 1);
    double at = segment.start;
    for (auto& piece : pieces) {
      const double share = (segment.end - segment.start) * static_cast<double>(utf8_length(piece.text) + 1) / total;
      piece.start = at;
      piece.end = at + share;
      at += share;
    }
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // The pieces touch, so pauses play no part here and only clause marks and length steer the
    // cuts. Splitting per segment keeps a cue from spanning two.
    split_run(pieces, 0, pieces.size(), spans);
    for (const auto& [begin, end] : spans) add_phrase(cues, prefix, pieces, begin, end, false);
  }
  hold_across_short_gaps(cues);
  return cues;
}

}  // namespace tarvoni::worker
