// The prompt the intro tool copies for the user to paste into any AI chat: it asks for five
// title-and-narration options for the clip, built from the clip's title, transcript and length.

export interface IntroPromptInput {
  videoTitle: string;
  transcript: string;
  clipSeconds: number;
  language: string;
}

export const MAX_PROMPT_TRANSCRIPT = 3000;
export const NO_TRANSCRIPT = "(transkrip tidak tersedia -- gunakan judul video)";

/** The transcript as the prompt quotes it: white space collapsed, cut near 3000 characters. */
export function promptTranscript(text: string): string {
  const clean = (text ?? "").replace(/\s+/g, " ").trim();
  if (clean.length <= MAX_PROMPT_TRANSCRIPT) return clean || NO_TRANSCRIPT;
  const head = clean.slice(0, MAX_PROMPT_TRANSCRIPT + 1);
  const sentenceEnd = Math.max(head.lastIndexOf(". "), head.lastIndexOf("? "), head.lastIndexOf("! "));
  if (sentenceEnd >= 1500) return clean.slice(0, sentenceEnd + 1);
  const within = clean.slice(0, MAX_PROMPT_TRANSCRIPT);
  const space = within.lastIndexOf(" ");
  const cut = space >= 0 ? within.slice(0, space) : clean.slice(0, MAX_PROMPT_TRANSCRIPT - 1);
  const trimmed = cut.replace(/[,;:\-–]+$/, "");
  return (trimmed + "…").trim() || NO_TRANSCRIPT;
}

export function buildIntroPrompt(input: IntroPromptInput): string {
  const english = (input.language ?? "").toLowerCase().startsWith("en");
  const title = (input.videoTitle ?? "").trim() || "-";
  const seconds = Math.round(Number.isFinite(input.clipSeconds) ? input.clipSeconds : 0);
  const transcript = `"""${promptTranscript(input.transcript)}"""`;
  if (english)
    return [
      "You are a scriptwriter for short vertical videos (TikTok, Reels, Shorts).",
      "Write a short INTRO that plays before the clip below: a title shown on screen and a narration read aloud by a voice-over.",
      "",
      `Video title: ${title}`,
      `Clip length: ${seconds} seconds`,
      "Clip transcript:",
      transcript,
      "",
      "Rules:",
      "- Give exactly 5 options with different angles (curiosity, stakes, question, bold claim, context).",
      "- Title: max 8 words, no hashtags, no emoji.",
      "- Narration: 12-25 words (about 5-10 seconds when spoken), one or two sentences, natural spoken English.",
      "- Explain WHO/WHAT the clip is about using only facts from the transcript; do not invent names, numbers, or events.",
      "- Do not reveal the punchline or ending of the clip.",
      "",
      "Answer ONLY in this format, nothing else:",
      "1. Title: ...",
      "   Narration: ...",
      "2. Title: ...",
      "   Narration: ...",
      "(continue to 5)",
    ].join("\n");
  return [
    "Kamu penulis naskah untuk video vertikal pendek (TikTok, Reels, Shorts).",
    "Tulis INTRO singkat yang diputar sebelum klip di bawah: judul yang tampil di layar dan narasi yang dibacakan pengisi suara.",
    "",
    `Judul video: ${title}`,
    `Durasi klip: ${seconds} detik`,
    "Transkrip klip:",
    transcript,
    "",
    "Aturan:",
    "- Berikan tepat 5 opsi dengan sudut berbeda (rasa penasaran, taruhan/risiko, pertanyaan, klaim tegas, konteks).",
    "- Judul: maksimal 8 kata, tanpa tagar, tanpa emoji.",
    "- Narasi: 12-25 kata (sekitar 5-10 detik saat dibacakan), satu atau dua kalimat, bahasa Indonesia lisan yang natural.",
    "- Jelaskan SIAPA/APA isi klip hanya dari fakta di transkrip; jangan mengarang nama, angka, atau kejadian.",
    "- Jangan membocorkan punchline atau akhir klip.",
    "",
    "Jawab HANYA dengan format ini, tanpa teks lain:",
    "1. Judul: ...",
    "   Narasi: ...",
    "2. Judul: ...",
    "   Narasi: ...",
    "(lanjutkan sampai 5)",
  ].join("\n");
}
