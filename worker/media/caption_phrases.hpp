#pragma once
// Timed words grouped into caption phrases the way short-form captions read: 2 to 6 words a cue,
// broken at the ends of sentences and at pauses, never across a long pause, each cue keeping its
// words' times for the active-word highlight.
#include <string>
#include <vector>

#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

inline constexpr std::size_t kPhraseMostWords = 6;
inline constexpr std::size_t kPhraseMostCharacters = 28;  // beyond this a row is squeezed on 9:16
inline constexpr double kPhraseLongPause = 0.7;           // seconds of silence no cue spans
inline constexpr double kPhraseShortPause = 0.3;          // a good place to break a long sentence
inline constexpr double kPhraseHold = 0.4;                // a cue stays up across a gap this short

// The phrases of words in time order; ids "<prefix>1", "<prefix>2", ... A cue starts at its first
// word and ends at its last (held up to the next cue across a gap shorter than kPhraseHold). A cue
// of one word is only a sentence or a stretch between long pauses of one word.
std::vector<Cue> phrase_cues(const std::vector<CueWord>& words, const std::string& prefix = "c");

// Timed segments without word times, cut into cues of at most kPhraseMostWords words with their
// times shared out by length.
std::vector<Cue> segment_cues(const std::vector<CueWord>& segments, const std::string& prefix = "s");

}  // namespace tarvoni::worker
