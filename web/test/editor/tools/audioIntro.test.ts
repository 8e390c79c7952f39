import { describe, expect, it } from "vitest";
import {
  creditFromName,
  fadeValue,
  musicBlock,
  musicBlockTitle,
  musicFromImport,
  musicPreview,
  needsReseek,
  type MusicPreviewInput,
} from "../../../editor/tools/audio/music";
import {
  automaticNarration,
  defaultIntro,
  introInvalid,
  introLength,
  introPreviewKey,
  narrationCount,
  panLabel,
  readableTitle,
  shortenText,
  ttsOf,
} from "../../../editor/tools/intro/intro";
import { buildIntroPrompt, NO_TRANSCRIPT, promptTranscript } from "../../../editor/tools/intro/introPrompt";
import type { BackgroundMusic, Intro } from "../../../editor/tools/editTypes";

const song: BackgroundMusic = {
  path: "/m/a.mp3",
  name: "a.mp3",
  volume: 0.5,
  offset: 0,
  trim_start: 10,
  duck: true,
  loop: true,
  fade_in: 2,
  fade_out: 3,
  duration: 30,
};

describe("music", () => {
  it("a replaced song keeps its mix but starts from the song's start", () => {
    const next = musicFromImport({ path: "/m/b.mp3", name: "Alan - Fade [NCS Release].mp3" }, song);
    expect(next).toMatchObject({ volume: 0.5, offset: 0, trim_start: 0, duck: true, loop: true, fade_in: 2, fade_out: 3 });
    expect(next).not.toHaveProperty("duration");
    expect(next.credit!.split("\n")[0]).toBe("Song: Alan - Fade [NCS Release]");
    expect(musicFromImport({ path: "/m/c.wav", name: "c.wav" }, null)).toEqual({
      path: "/m/c.wav",
      name: "c.wav",
      volume: 0.25,
      offset: 0,
      trim_start: 0,
      duck: true,
      loop: true,
      fade_in: 1,
      fade_out: 1.5,
    });
  });

  it.each([
    ["Alan Walker - Fade [NCS Release].mp3", "Song: Alan Walker - Fade [NCS Release]"],
    ["Disfigure - Blank (ncs release).wav", "Song: Disfigure - Blank [NCS Release]"],
    ["Elektronomia - Sky High  [NCS Release]", "Song: Elektronomia - Sky High [NCS Release]"],
    ["my song.mp3", ""],
    ["Artist-Title [NCS Release].mp3", ""],
  ])("credit of %j", (name, first) => {
    const credit = creditFromName(name);
    expect(credit.split("\n")[0]).toBe(first);
    if (first) expect(credit.split("\n")).toHaveLength(4);
  });

  const base: MusicPreviewInput = {
    music: song,
    playhead: 0,
    trimStart: 100,
    trimEnd: 200,
    elementDuration: Number.NaN,
    videoPlaying: true,
    cues: [],
    editorVolume: 1,
    muted: false,
  };
  it.each([
    // 25 s after the offset, song 30 s from 10 s, looping: 10 + (25 mod 20)
    [{ playhead: 125 }, { position: 15, playing: true }],
    [
      { playhead: 125, elementDuration: 40 },
      { position: 10 + (25 % 30), playing: true },
    ],
    [{ playhead: 99 }, { position: 9, playing: false }],
    [{ playhead: 200 }, { playing: false }],
    [{ playhead: 125, videoPlaying: false }, { playing: false }],
    // loop off, song shorter than the clip: pauses at its end
    [
      { playhead: 119, music: { ...song, loop: false } },
      { position: 29, playing: true },
    ],
    [
      { playhead: 121, music: { ...song, loop: false } },
      { position: 31, playing: false },
    ],
    // length unknown: plays on
    [
      { playhead: 150, music: { ...song, loop: false, duration: undefined } },
      { position: 60, playing: true },
    ],
  ] as [Partial<MusicPreviewInput>, object][])("%j", (change, expected) => {
    expect(musicPreview({ ...base, ...change })).toMatchObject(expected);
  });

  it.each([
    [{}, 0.5],
    [{ cues: [{ id: "a", start: 120, end: 130, text: "x" }] }, 0.15],
    [{ cues: [{ id: "a", start: 120, end: 130, text: "x" }], music: { ...song, duck: false } }, 0.5],
    [{ editorVolume: 0.5 }, 0.25],
    [{ muted: true }, 0],
    [{ music: { ...song, volume: 3 } }, 1],
  ] as [Partial<MusicPreviewInput>, number][])("volume with %j is %s", (change, volume) => {
    expect(musicPreview({ ...base, playhead: 125, ...change }).volume).toBeCloseTo(volume, 9);
  });

  it("re-seeks past 0.35 s of drift; timeline block; fades", () => {
    expect([needsReseek(10, 10.35), needsReseek(10, 10.36)]).toEqual([false, true]);
    expect(musicBlock({ ...song, offset: 2 }, 100, 200)).toEqual({ from: 102, to: 200 });
    expect(musicBlock({ ...song, offset: 2, loop: false }, 100, 200)).toEqual({ from: 102, to: 122 });
    expect(musicBlock({ ...song, loop: false, duration: undefined }, 100, 200)).toEqual({ from: 100, to: 200 });
    expect(musicBlockTitle(song)).toBe("a.mp3 · volume 50% · ducking");
    expect([fadeValue(""), fadeValue("abc"), fadeValue("2.5"), fadeValue(11)]).toEqual([0, 0, 2.5, 10]);
  });
});

const intro = (extra: Partial<Intro> = {}): Intro => ({
  title: "T",
  text: "",
  frame_time: 1,
  duration: 3.5,
  voice: null,
  layout: "framed",
  pan_x: 0,
  ...extra,
});

describe("intro", () => {
  it.each([
    [intro(), 3.5],
    [intro({ voice: { path: "/v.mp3", name: "v.mp3", duration: 3.2 } }), 3.7],
    [intro({ voice: { path: "/v.mp3", name: "v.mp3", duration: 25 } }), 20],
    [intro({ voice: { path: "/v.mp3", name: "v.mp3", duration: 0.2 } }), 1.5],
    [intro({ voice: { path: "/v.mp3", name: "v.mp3" }, duration: 6 }), 6],
  ])("length of %j is %s", (value, length) => {
    expect(introLength(value)).toBeCloseTo(length, 9);
  });

  it.each([
    ["my_clip--final.mp4", "my clip - final"],
    ["Podcast - Episode 4.webm", "Podcast - Episode 4"],
    ["talk-show-highlights", "talk show highlights"],
    ["Ask me - anything", "Ask me - anything"],
    ["a-b c.mkv", "a-b c"],
    ["report.final", "report.final"],
  ])("readable title of %j", (label, title) => {
    expect(readableTitle(label)).toBe(title);
  });

  it.each([
    ["short text", 20, "short text"],
    ["One two. Three four five six", 20, "One two. Three four…"],
    ["First sentence here. Then more words follow", 30, "First sentence here."],
    ["Nodelimiterhereatallforsure", 10, "Nodelimit…"],
    ["alpha beta, gamma", 15, "alpha beta…"],
  ])("shortening %j to %s", (text, n, shortened) => {
    expect(shortenText(text, n)).toBe(shortened);
  });

  it("makes the default intro from the clip", () => {
    const cues = [
      { id: "a", start: 0, end: 5, text: "Sebelum" },
      { id: "b", start: 9, end: 12, text: " Halo   semua " },
      { id: "c", start: 20, end: 23, text: "terima kasih" },
      { id: "d", start: 23, end: 25, text: "nanti" },
    ];
    expect(automaticNarration(cues, 10, 40, "fallback")).toBe("Halo semua terima kasih");
    expect(automaticNarration([], 10, 40, "fallback")).toBe("fallback");
    expect(defaultIntro({ jobLabel: "my_clip--final.mp4", cues, clipText: "", trimStart: 10, trimEnd: 40, playhead: 50.12345 })).toEqual({
      title: "my clip - final",
      text: "Halo semua terima kasih",
      frame_time: 10,
      duration: 3.5,
      voice: null,
      layout: "framed",
      pan_x: 0,
    });
    expect(
      defaultIntro({ jobLabel: "x", cues, clipText: "", trimStart: 10, trimEnd: 40, playhead: 12.34567, sequenceSource: "/s.mp4" }),
    ).toMatchObject({
      frame_time: 12.346,
      frame_source: "/s.mp4",
    });
  });

  it("validity, preview key, counts, reading settings", () => {
    expect([introInvalid(intro({ title: " ", text: "\n" })), introInvalid(intro({ title: "", text: "x" }))]).toEqual([true, false]);
    const key = introPreviewKey(intro({ voice: { path: "/v", name: "v" }, duration: 9, tts: false }));
    expect(JSON.parse(key)).toEqual({ title: "T", text: "", frame_time: 1, layout: "framed", pan_x: 0 });
    expect(key).toBe(introPreviewKey(intro()));
    expect(narrationCount("satu dua tiga empat lima")).toBe("24/400 karakter · ±2.0 dtk bila dibacakan");
    expect([panLabel(0), panLabel(-0.25), panLabel(1)]).toEqual(["Tengah", "Kiri 25%", "Kanan 100%"]);
    expect(ttsOf(intro())).toEqual({ engine: "edge", gender: "female", language: "id" });
    expect(ttsOf(intro({ tts: false }))).toBeNull();
  });
});

describe("intro prompt", () => {
  it("an empty clip gives the placeholder lines; 21 lines in both languages", () => {
    const prompt = buildIntroPrompt({ videoTitle: "", transcript: "  ", clipSeconds: 41.6, language: "id" });
    const lines = prompt.split("\n");
    expect(lines).toHaveLength(21);
    expect(lines[3]).toBe("Judul video: -");
    expect(lines[4]).toBe("Durasi klip: 42 detik");
    expect(lines[6]).toBe(`"""${NO_TRANSCRIPT}"""`);
    expect(lines[17]).toBe("   Narasi: ...");
    const english = buildIntroPrompt({ videoTitle: "Talk", transcript: "a  b", clipSeconds: 10, language: "en-US" }).split("\n");
    expect(english).toHaveLength(21);
    expect(english.slice(3, 7)).toEqual(["Video title: Talk", "Clip length: 10 seconds", "Clip transcript:", '"""a b"""']);
    expect(english[20]).toBe("(continue to 5)");
    expect(buildIntroPrompt({ videoTitle: "x", transcript: "y", clipSeconds: 1, language: "ms" }).split("\n")[0]).toMatch(/^Kamu penulis/);
  });

  it.each([
    // a sentence end after 1500 within the first 3001 characters: cut there, no ellipsis
    ["x".repeat(2000) + ". " + "y".repeat(1998), "x".repeat(2000) + "."],
    // no sentence end: cut at the last space within 3000, trailing punctuation removed
    ["w ".repeat(1400) + "z".repeat(190) + ", " + "q".repeat(2000), "w ".repeat(1399) + "w " + "z".repeat(190) + "…"],
    // a sentence end before 1500 does not count
    ["a".repeat(1000) + ". " + "b".repeat(2998), "a".repeat(1000) + ".…"],
    // no blank at all: 2999 characters and the ellipsis
    ["c".repeat(4000), "c".repeat(2999) + "…"],
  ])("transcript cut %#", (text, prepared) => {
    const expected = prepared.replace(/\s+/g, " ").replace(/ …$/, "…");
    expect(promptTranscript(text)).toBe(expected);
  });
});
