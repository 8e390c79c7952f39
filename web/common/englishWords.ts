// Common English words that no Indonesian text of the interface holds: a visible text with one of
// them (as a whole word, in any case) in an Indonesian view is the program's own English left
// untranslated. Names and labels the Indonesian interface keeps in English ("Dashboard", "Render",
// "Highlight") are not here; only words that such labels never use.
export const ENGLISH_WORDS: readonly string[] = [
  // Function words.
  "the",
  "of",
  "your",
  "you",
  "with",
  "without",
  "could",
  "cannot",
  "was",
  "were",
  "is",
  "are",
  "has",
  "have",
  "been",
  "this",
  "that",
  "which",
  "please",
  "only",
  // Words of messages and buttons.
  "found",
  "requested",
  "failed",
  "cancel",
  "copy",
  "relink",
  "settings",
  "updates",
  "moments",
  "rendering",
];

export const ENGLISH_WORD_PATTERN = `(?<![\\p{L}\\p{N}_'’-])(?:${ENGLISH_WORDS.join("|")})(?![\\p{L}\\p{N}_'’-])`;
export const ENGLISH_WORD_FLAGS = "iu";
