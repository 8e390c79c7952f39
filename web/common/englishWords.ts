// Common English words that no Indonesian text of the interface holds: a visible text with one of
// them (as a whole word, in any case) in an Indonesian view is the program's own English left
// untranslated. Names and labels the Indonesian interface keeps in English ("Dashboard", "Render",
// "Avoid duplicate moments", "Before You Publish", "Analyzing Your PC diperlukan") are not here;
// only words that such labels never use.
export const ENGLISH_WORDS: readonly string[] = [
  // Function words of English sentences.
  "the",
  "of",
  "could",
  "cannot",
  "was",
  "were",
  "been",
  "please",
  // Words of messages and buttons.
  "requested",
  "failed",
  "cancel",
  "copy",
  "relink",
  "settings",
  "updates",
];

export const ENGLISH_WORD_PATTERN = `(?<![\\p{L}\\p{N}_'’-])(?:${ENGLISH_WORDS.join("|")})(?![\\p{L}\\p{N}_'’-])`;
export const ENGLISH_WORD_FLAGS = "iu";
