// Background music: a new record from an imported file (keeping the mix of the song it replaces),
// the credit text of an NCS song, and the arithmetic of the page's music preview (where in the
// song the playhead is, whether it plays, how loud) and of its timeline block.
import type { BackgroundMusic, Cue } from "../editTypes";

export const NCS_SITE = "https://ncs.io";
export const NCS_YOUTUBE = "https://www.youtube.com/@NoCopyrightSounds";
export const CANVA_SITE = "https://www.canva.com";
export const AUDIO_FILTER = { name: "Audio", extensions: ["mp3", "wav", "m4a", "aac", "ogg", "flac", "opus"] };
export const DRIFT_LIMIT = 0.35;

export const MUSIC_DEFAULTS = { volume: 0.25, offset: 0, trim_start: 0, duck: true, loop: true, fade_in: 1, fade_out: 1.5 } as const;

const NCS_NAME = /^(.+?)\s+-\s+(.+?)\s*[[(]\s*NCS Release\s*[\])]/i;

/** The credit lines of an NCS song from its file name ("Artist - Title [NCS Release].mp3"), else "". */
export function creditFromName(name: string): string {
  const base = name.replace(/\.[A-Za-z0-9]{2,5}$/, "");
  const match = NCS_NAME.exec(base);
  if (!match) return "";
  const artist = match[1]!.trim();
  const title = match[2]!.trim();
  return [
    `Song: ${artist} - ${title} [NCS Release]`,
    "Music provided by NoCopyrightSounds",
    `Free Download/Stream: ${NCS_SITE}`,
    `Watch: ${NCS_YOUTUBE}`,
  ].join("\n");
}

/** The record of a newly imported song; the mix of the previous song carries over. */
export function musicFromImport(answer: { path: string; name: string }, previous: BackgroundMusic | null): BackgroundMusic {
  const mix = previous ?? MUSIC_DEFAULTS;
  const music: BackgroundMusic = {
    path: answer.path,
    name: answer.name,
    volume: mix.volume,
    offset: mix.offset,
    trim_start: 0,
    duck: mix.duck,
    loop: mix.loop,
    fade_in: mix.fade_in,
    fade_out: mix.fade_out,
  };
  const credit = creditFromName(answer.name);
  if (credit) music.credit = credit;
  return music;
}

export interface MusicPreviewInput {
  music: BackgroundMusic;
  playhead: number;
  trimStart: number;
  trimEnd: number;
  /** The song element's duration (NaN or 0 while unknown). */
  elementDuration: number;
  videoPlaying: boolean;
  cues: readonly Cue[];
  editorVolume: number;
  muted: boolean;
}

export interface MusicPreviewState {
  position: number;
  playing: boolean;
  volume: number;
}

/** Where the song should be, whether it plays and how loud, for the playhead. */
export function musicPreview(input: MusicPreviewInput): MusicPreviewState {
  const { music } = input;
  const elapsed = input.playhead - input.trimStart - music.offset;
  const length = Number.isFinite(input.elementDuration) && input.elementDuration > 0 ? input.elementDuration : (music.duration ?? 0);
  const span = length - music.trim_start;
  const position = music.loop && span > 0.5 && elapsed >= 0 ? music.trim_start + (elapsed % span) : music.trim_start + elapsed;
  const playing = input.videoPlaying && elapsed >= 0 && input.playhead < input.trimEnd && (music.loop || length === 0 || position < length);
  const speaking = music.duck && input.cues.some((cue) => cue.start <= input.playhead && input.playhead < cue.end);
  const volume = Math.min(1, Math.max(0, music.volume * (speaking ? 0.3 : 1) * (input.muted ? 0 : input.editorVolume)));
  return { position, playing, volume };
}

/** Whether the song element must be re-seeked to the wanted position. */
export const needsReseek = (current: number, wanted: number) => Math.abs(current - wanted) > DRIFT_LIMIT;

/** The music block on the timeline, in source seconds. */
export function musicBlock(music: BackgroundMusic, trimStart: number, trimEnd: number): { from: number; to: number } {
  const from = trimStart + music.offset;
  let to = trimEnd;
  if (!music.loop && typeof music.duration === "number" && Number.isFinite(music.duration))
    to = Math.min(trimEnd, from + (music.duration - music.trim_start));
  return { from, to: Math.max(from, to) };
}

export function musicBlockTitle(music: BackgroundMusic): string {
  return `${music.name} · volume ${Math.round(music.volume * 100)}%${music.duck ? " · ducking" : ""}`;
}

/** A fade value from its field: not a number counts as 0, kept in [0, 10]. */
export function fadeValue(text: string | number): number {
  const value = typeof text === "number" ? text : Number(text);
  return Number.isFinite(value) ? Math.min(10, Math.max(0, value)) : 0;
}

/** Seconds to one decimal, as measured durations are stored. */
export const oneDecimal = (seconds: number) => Math.round(seconds * 10) / 10;
