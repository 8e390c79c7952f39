// The subtitle language modes offered for a clip, by the language of its source speech.
import type { SubtitleDisplayMode, SubtitleTargetLanguage } from "./types";

export interface LanguageMode {
  mode: SubtitleDisplayMode;
  target: SubtitleTargetLanguage;
  label: string;
}

export function languageModesFor(sourceLanguage: string): LanguageMode[] {
  const language = sourceLanguage.toLowerCase().replace(/_/g, "-");
  if (language === "id" || language.startsWith("id-")) {
    return [
      { mode: "source", target: "en", label: "Bahasa sumber saja (Indonesia)" },
      { mode: "translation", target: "en", label: "Terjemahan saja (Inggris)" },
    ];
  }
  if (language === "en" || language.startsWith("en-")) {
    return [
      { mode: "source", target: "id", label: "Bahasa sumber saja (Inggris)" },
      { mode: "translation", target: "id", label: "Indonesia saja" },
      { mode: "bilingual", target: "id", label: "Bilingual + Indonesia" },
    ];
  }
  return [
    { mode: "source", target: "id", label: "Bahasa sumber saja" },
    { mode: "translation", target: "id", label: "Indonesia saja" },
    { mode: "bilingual", target: "id", label: "Bilingual + Indonesia" },
    { mode: "translation", target: "en", label: "Inggris saja" },
    { mode: "bilingual", target: "en", label: "Bilingual + Inggris" },
  ];
}

/** The offered mode matching one of the pairs, tried in order, else the first offered. */
export function pickLanguageMode(sourceLanguage: string, ...wanted: ({ mode?: string; target?: string } | undefined)[]): LanguageMode {
  const offered = languageModesFor(sourceLanguage);
  for (const pair of wanted) {
    if (!pair) continue;
    const match = offered.find((option) => option.mode === pair.mode && option.target === pair.target);
    if (match) return match;
  }
  return offered[0]!;
}
