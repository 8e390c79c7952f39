import { afterEach, describe, expect, it, vi } from "vitest";
import {
  animationSample,
  applyStyle,
  CAPTION_PRESETS,
  cueLines,
  languageOptions,
  mergeCues,
  readOwnStyle,
  saveOwnStyle,
  selectedLanguageOption,
  splitCue,
  styleOf,
} from "../../../editor/tools/subtitle/cues";
import { batchesOf, SubtitleTranslator } from "../../../editor/tools/subtitle/translation";
import type { Cue } from "../../../editor/tools/editTypes";

const cue = (id: string, start: number, end: number, text: string, extra: Partial<Cue> = {}): Cue => ({ id, start, end, text, ...extra });

describe("language modes", () => {
  it.each([
    ["id", ["source/en", "translation/en"]],
    ["id_ID", ["source/en", "translation/en"]],
    ["ID-id", ["source/en", "translation/en"]],
    ["en-US", ["source/id", "translation/id", "bilingual/id"]],
    ["", ["source/id", "translation/id", "bilingual/id", "translation/en", "bilingual/en"]],
    ["ja", ["source/id", "translation/id", "bilingual/id", "translation/en", "bilingual/en"]],
    ["indonesian", ["source/id", "translation/id", "bilingual/id", "translation/en", "bilingual/en"]],
  ])("source %j offers %j", (language, offered) => {
    expect(languageOptions(language).map((o) => `${o.mode}/${o.target}`)).toEqual(offered);
  });

  it("selects the stored option, else the first", () => {
    expect(selectedLanguageOption("en", "bilingual", "id").label).toBe("Bilingual + Indonesia");
    expect(selectedLanguageOption("en", "bilingual", "en").label).toBe("Bahasa sumber saja (Inggris)");
    expect(selectedLanguageOption("id", "mixed", "en").mode).toBe("source");
  });
});

describe("splitting and merging cues", () => {
  it.each([[cue("c", 1, 1.19, "hello world")], [cue("c", 1, 3, "a")], [cue("c", 1, 3, "  b ")]])("%j is not split", (c) => {
    expect(splitCue(c)).toBeNull();
  });

  it("splits a text without word timings at half its words", () => {
    const [a, b] = splitCue(cue("c", 1, 2.001, "one two three", { color: "#FDE047" }))!;
    expect(a).toEqual({ id: "c-a", start: 1, end: 1.501, text: "one", color: "#FDE047" });
    expect(b).toEqual({ id: "c-b", start: 1.501, end: 2.001, text: "two three", color: "#FDE047" });
  });

  it("splits at the first word starting at or after the middle", () => {
    const words = [
      { text: "a", start: 0, end: 0.3 },
      { text: "b", start: 0.3, end: 0.6 },
      { text: "c", start: 0.6, end: 0.9 },
      { text: "d", start: 1.2, end: 2 },
    ];
    const [a, b] = splitCue(cue("c", 0, 2, "a b c d", { words }))!;
    expect([a.text, b.text, a.end]).toEqual(["a b c", "d", 1]);
    expect(b.words).toEqual([words[3]]);
    // the first word already past the middle: half the words
    const late = words.map((w) => ({ ...w, start: w.start + 5, end: w.end + 5 }));
    const [c, d] = splitCue(cue("c", 0, 2, "a b c d", { words: late }))!;
    expect([c.text, d.text]).toEqual(["a b", "c d"]);
  });

  it("merges texts, translations and words", () => {
    expect(
      mergeCues(cue("a", 0, 1, " Hi ", { translation: "Hai", color: "#f00" }), cue("b", 1, 2, "there ", { translation: " " })),
    ).toEqual({
      id: "a",
      start: 0,
      end: 2,
      text: "Hi there",
      translation: "Hai",
      color: "#f00",
    });
    const words = [{ text: "x", start: 0, end: 1 }];
    const merged = mergeCues(cue("a", 0, 1, "x", { words }), cue("b", 1, 2, "y", { words: [{ text: "y", start: 1, end: 2 }] }));
    expect(merged.text).toBe("x y");
    expect(merged.words).toHaveLength(2);
    expect(merged).not.toHaveProperty("translation");
  });
});

describe("styles and lines", () => {
  afterEach(() => localStorage.clear());
  it("applies a preset to every cue and keeps the own style", () => {
    const punch = CAPTION_PRESETS.find((p) => p.name === "Punch")!;
    const styled = applyStyle([cue("a", 0, 1, "x"), cue("b", 1, 2, "y", { font: "Anton" })], punch.style);
    expect(styled.every((c) => c.color === "#FDE047" && c.size === 78 && c.animation === "pop")).toBe(true);
    expect(styled[1]!.font).toBe("Anton");
    expect(readOwnStyle()).toBeNull();
    saveOwnStyle(styleOf(styled[1]!));
    expect(readOwnStyle()).toEqual({ font: "Anton", ...punch.style });
  });

  it.each([
    ["source", cue("a", 0, 1, "Halo", { translation: "Hello" }), ["Halo"]],
    ["translation", cue("a", 0, 1, "Halo", { translation: "Hello" }), ["Hello"]],
    ["translation", cue("a", 0, 1, "Halo"), ["Halo"]],
    ["bilingual", cue("a", 0, 1, "Halo", { translation: "Hello" }), ["Halo", "Hello"]],
    ["bilingual", cue("a", 0, 1, "Halo"), ["Halo"]],
    ["source", cue("a", 0, 1, " "), []],
  ] as const)("%s lines of %j", (mode, c, lines) => {
    expect(cueLines(c, mode)).toEqual(lines);
  });

  it("plays the animation sample from the cue under the playhead, the selected, the first in trim", () => {
    const cues = [cue("a", 0, 0.5, "x"), cue("b", 5, 9, "y"), cue("c", 10, 11, "z")];
    expect(animationSample(cues, 5.5, "c", 0)).toEqual({ start: 5, length: 2.5 });
    expect(animationSample(cues, 4, "c", 0)).toEqual({ start: 10, length: 1 });
    expect(animationSample(cues, 4, null, 1)).toEqual({ start: 5, length: 2.5 });
    expect(animationSample(cues, 4, null, 20)).toEqual({ start: 0, length: 0.9 });
    expect(animationSample([], 4, null, 0)).toBeNull();
  });
});

describe("translation in batches", () => {
  const cues = Array.from({ length: 61 }, (_, i) => cue(String(i), i, i + 1, `teks ${i}`));

  function harness(request: (batch: { id: string; text: string }[]) => Promise<unknown>) {
    let list = cues.slice();
    const progress: (number | null)[] = [];
    const messages: string[] = [];
    const hooks = {
      request: vi.fn(request),
      update: (change: (c: Cue[]) => Cue[]) => (list = change(list)),
      progress: (p: number | null) => progress.push(p),
      message: (m: string) => messages.push(m),
    };
    return { hooks, progress, messages, list: () => list };
  }

  it("sends 61 cues as 30, 30, 1 and reports 33, 67, 100", async () => {
    vi.useFakeTimers();
    const h = harness(async (batch) => ({ translations: batch.map((c) => ({ id: Number(c.id), translation: c.text.toUpperCase() })) }));
    await new SubtitleTranslator().translate(cues, "en", h.hooks);
    expect(batchesOf(cues).map((b) => b.length)).toEqual([30, 30, 1]);
    expect(h.hooks.request.mock.calls.map(([batch]) => batch.length)).toEqual([30, 30, 1]);
    expect(h.progress).toEqual([0, 33, 67, 100]);
    expect(h.messages).toEqual(["Menerjemahkan 61 cue...", "Terjemahan siap dan langsung tampil di preview."]);
    expect(h.list()[60]!.translation).toBe("TEKS 60");
    vi.advanceTimersByTime(1199);
    expect(h.progress.at(-1)).toBe(100);
    vi.advanceTimersByTime(1);
    expect(h.progress.at(-1)).toBeNull();
    vi.useRealTimers();
  });

  it("drops the answers of a translation a newer one superseded", async () => {
    const first = harness(() => new Promise(() => {}));
    let release!: (v: unknown) => void;
    first.hooks.request.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)));
    const translator = new SubtitleTranslator();
    const older = translator.translate(cues, "en", first.hooks);
    const second = harness(async (batch) => ({ translations: batch.map((c) => ({ id: c.id, translation: "new" })) }));
    await translator.translate(cues.slice(0, 2), "id", second.hooks);
    release({ translations: [{ id: "0", translation: "old" }] });
    await older;
    expect(first.list()[0]!.translation).toBeUndefined();
    expect(first.progress).toEqual([0]);
    expect(second.list()[0]!.translation).toBe("new");
  });

  it("shows the host's note when no translation service is configured, and keeps the cues", async () => {
    const note = "Layanan terjemahan belum dikonfigurasi: subtitle dikembalikan tanpa terjemahan.";
    const h = harness(async (batch) => ({ translations: batch.map((c) => ({ id: c.id, translation: c.text })), translated: false, note }));
    await new SubtitleTranslator().translate(cues, "en", h.hooks);
    expect(h.messages.at(-1)).toBe(note);
    expect(h.hooks.request).toHaveBeenCalledTimes(1);
    expect(h.list().some((c) => c.translation !== undefined)).toBe(false);
  });

  it("reports a failure with the host's message", async () => {
    const h = harness(async () => {
      throw "Layanan sibuk";
    });
    await new SubtitleTranslator().translate(cues, "en", h.hooks);
    expect(h.messages.at(-1)).toBe("Terjemahan gagal: Layanan sibuk");
  });
});
