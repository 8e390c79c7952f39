// Caption phrases: timed words grouped into short-form captions.
#include <gtest/gtest.h>

#include <sstream>

#include "worker/media/caption_phrases.hpp"

namespace tarvoni::worker {
namespace {

// Words spoken one after another, 0.3 s each with 0.05 s between; "|" before a word puts a pause
// of that many seconds ("|1.2 word").
std::vector<CueWord> spoken(const std::string& script) {
  std::vector<CueWord> words;
  std::istringstream in(script);
  std::string token;
  double at = 0;
  double pause = 0;
  while (in >> token) {
    if (token.starts_with("|")) {
      // A marker holds its number until the next word; of two markers in a row the later one
      // replaces the earlier. std::stod throws if no number follows the bar.
      pause = std::stod(token.substr(1));
      continue;
    }
    // The pause adds to the usual 0.05 s gap: in "a |1.2 b" the first word ends at 0.3 and the
    // second starts at 0.35 + 1.2 = 1.55, a gap of 1.25 s.
    at += pause;
    // Cleared so that one marker delays one word only.
    pause = 0;
    words.push_back({token, at, at + 0.3, Json::object()});
    at += 0.35;
  }
  return words;
}

std::vector<std::string> texts(const std::vector<Cue>& cues) {
  std::vector<std::string> out;
  for (const auto& cue : cues) out.push_back(cue.text);
  return out;
}

std::size_t word_count(const Cue& cue) { return cue.words.size(); }

// Only the cue texts are compared here, not their times. The lower bound of two words gives way to
// a long pause: "yes" before a 1.05 s gap stands as a cue of its own.
TEST(CaptionPhrases, BreakAtSentencesCommasAndPausesIntoTwoToSixWords) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"sentences",
       "Halo semua. Selamat datang di kanal kami hari ini.",
       {"Halo semua.", "Selamat datang di", "kanal kami hari ini."}},
      {"a long sentence is cut at its comma",
       "Kalau kamu mau masak nasi goreng, siapkan bawang merah dan bawang putih dulu.",
       {"Kalau kamu mau masak", "nasi goreng,", "siapkan bawang merah", "dan bawang putih dulu."}},
      {"a long pause ends a cue", "so we went |1.2 down to the river", {"so we went", "down to the river"}},
      {"a short pause is a good break",
       "this is the part |0.4 that everyone waits for every single time",
       {"this is the part", "that everyone waits", "for every single time"}},
      {"one word alone between pauses", "yes |1.0 we did it", {"yes", "we did it"}},
  };
  for (const auto& c : cases) {
    const auto cues = phrase_cues(spoken(c.script));
    EXPECT_EQ(texts(cues), c.expected) << c.name;
  }
}

TEST(CaptionPhrases, EveryCueIsAShortPhraseWithItsWordTimesAndNoLongPauseInside) {
  // Twelve rounds of 22 words. The gap before "nobody" cycles through 1.55 s, 0.4 s and the plain
  // 0.05 s, so the same text is cut with a long, a short and no pause.
  std::string script;
  for (int i = 0; i < 12; ++i)
    script += "we kept walking along the old road for many hours until the sun went down and then " +
              std::string(i % 3 == 0   ? "|1.5 "
                          : i % 3 == 1 ? "|0.35 "
                                       : "") +
              "nobody said anything at all. ";
  const auto words = spoken(script);
  const auto cues = phrase_cues(words);
  // Index of the next transcript word, carried across cues; a dropped, repeated or reordered word
  // makes the texts or times disagree.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const Cue& cue = cues[i];
    EXPECT_GE(word_count(cue), 2u) << cue.text;
    EXPECT_LE(word_count(cue), kPhraseMostWords) << cue.text;
    EXPECT_DOUBLE_EQ(cue.start, cue.words.front().start);
    // A cue may stay up after its last word, so its end is only bounded from below here.
    EXPECT_GE(cue.end, cue.words.back().end);
    for (std::size_t w = 0; w + 1 < cue.words.size(); ++w)
      EXPECT_LT(cue.words[w + 1].start - cue.words[w].end, kPhraseLongPause)
          << "a cue spans a long pause: " << cue.text;
    if (i + 1 < cues.size()) {
      EXPECT_LE(cue.end, cues[i + 1].start) << "cues overlap";
    }
    // The words are the transcript's, in order, with their own times.
    for (const auto& word : cue.words) {
      // Must stop the test, since the next lines index words with seen.
      ASSERT_LT(seen, words.size());
      EXPECT_EQ(word.text, words[seen].text);
      EXPECT_DOUBLE_EQ(word.start, words[seen].start);
      ++seen;
    }
  }
  // Catches words missing after the last cue, which the loop alone would not notice.
  EXPECT_EQ(seen, words.size());
}

TEST(CaptionPhrases, ACueHoldsAcrossAShortGapButNotALongOne) {
  const auto cues = phrase_cues(spoken("one two three. |0.2 four five six. |2 seven eight"));
  ASSERT_EQ(cues.size(), 3u);
  // "three." ends at 1.0 and "four" starts at 1.25, so the first cue is held until 1.25.
  EXPECT_DOUBLE_EQ(cues[0].end, cues[1].start) << "no flicker across 0.25 s";
  // "six." ends at 2.25 and "seven" starts at 4.3, so the second cue must be gone before 2.8.
  EXPECT_LT(cues[1].end + 1.5, cues[2].start) << "nothing shows through a 2 s silence";
}

TEST(CaptionPhrases, SegmentsWithoutWordTimesAreCutIntoPhrasesInsideTheirTime) {
  const std::vector<CueWord> segments = {
      {"ini kalimat yang cukup panjang untuk dipotong menjadi beberapa bagian kecil", 10, 16, Json::object()},
      {"pendek saja", 17, 18, Json::object()},
  };
  const auto cues = segment_cues(segments);
  // At least two phrases from the 11-word segment and one from the short one; this also keeps the
  // size() - 2 index below valid.
  ASSERT_GE(cues.size(), 3u);
  EXPECT_DOUBLE_EQ(cues.front().start, 10);
  EXPECT_EQ(cues.back().text, "pendek saja");
  EXPECT_DOUBLE_EQ(cues.back().start, 17);
  for (const auto& cue : cues) {
    // Words are counted from the text because these cues carry no word list.
    std::istringstream in(cue.text);
    std::size_t n = 0;
    for (std::string w; in >> w;) ++n;
    EXPECT_GE(n, 2u) << cue.text;
    EXPECT_LE(n, kPhraseMostWords) << cue.text;
    EXPECT_LT(cue.start, cue.end);
    EXPECT_TRUE(cue.words.empty()) << "no invented word times";
  }
  // The last cue is the whole second segment, so the one before it closes the first segment, which
  // ends at 16.
  EXPECT_NEAR(cues[cues.size() - 2].end, 16, 1e-9) << "the segment's phrases fill its time";
}

}  // namespace
}  // namespace tarvoni::worker
