// The music preview's audio element against fake media elements: it seeks to where the video says
// the song should be only when it has drifted more than 0.35 s, plays and pauses with the video,
// follows the video's rate, sets its volume (ducking, mute) and reports the song's length.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { MusicPreview, type MusicPreviewProps } from "../../../editor/tools/audio/MusicPreview";
import type { BackgroundMusic } from "../../../editor/tools/editTypes";

/** What a fake media element holds; jsdom's own elements neither play nor seek. */
interface FakeMedia {
  currentTime: number;
  paused: boolean;
  duration: number;
  playbackRate: number;
  seeks: number[];
}
const media = new WeakMap<HTMLMediaElement, FakeMedia>();
const fake = (element: HTMLMediaElement): FakeMedia => {
  let state = media.get(element);
  if (!state) {
    state = { currentTime: 0, paused: true, duration: Number.NaN, playbackRate: 1, seeks: [] };
    media.set(element, state);
  }
  return state;
};
const saved = new Map<string, PropertyDescriptor | undefined>();

beforeEach(() => {
  const proto = HTMLMediaElement.prototype;
  for (const name of ["currentTime", "paused", "duration", "playbackRate"]) saved.set(name, Object.getOwnPropertyDescriptor(proto, name));
  Object.defineProperty(proto, "currentTime", {
    configurable: true,
    get() {
      return fake(this).currentTime;
    },
    set(value: number) {
      fake(this).currentTime = value;
      fake(this).seeks.push(value);
    },
  });
  Object.defineProperty(proto, "paused", {
    configurable: true,
    get() {
      return fake(this).paused;
    },
  });
  Object.defineProperty(proto, "duration", {
    configurable: true,
    get() {
      return fake(this).duration;
    },
  });
  Object.defineProperty(proto, "playbackRate", {
    configurable: true,
    get() {
      return fake(this).playbackRate;
    },
    set(value: number) {
      fake(this).playbackRate = value;
    },
  });
  vi.spyOn(proto, "play").mockImplementation(function (this: HTMLMediaElement) {
    fake(this).paused = false;
    return Promise.resolve();
  });
  vi.spyOn(proto, "pause").mockImplementation(function (this: HTMLMediaElement) {
    fake(this).paused = true;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  for (const [name, descriptor] of saved) {
    if (descriptor) Object.defineProperty(HTMLMediaElement.prototype, name, descriptor);
    else delete (HTMLMediaElement.prototype as unknown as Record<string, unknown>)[name];
  }
});

// A 30 s song from second 10, starting 2 s into a trim of 100–140 s.
const SONG: BackgroundMusic = {
  path: "/m/lagu.mp3",
  name: "lagu",
  volume: 0.5,
  offset: 2,
  trim_start: 10,
  duck: true,
  loop: true,
  fade_in: 1,
  fade_out: 1,
  duration: 30,
};

function mount(props: Partial<MusicPreviewProps> = {}) {
  const base: MusicPreviewProps = {
    music: SONG,
    playhead: 100,
    trimStart: 100,
    trimEnd: 140,
    videoPlaying: true,
    cues: [],
    volume: 1,
    muted: false,
    onDuration: () => {},
    ...props,
  };
  const view = render(<MusicPreview {...base} />);
  const element = view.container.querySelector("audio")!;
  return {
    element,
    state: fake(element),
    step: (change: Partial<MusicPreviewProps>) => view.rerender(<MusicPreview {...base} {...change} />),
  };
}

describe("music preview element", () => {
  it("re-seeks only past 0.35 s of drift while the video plays", () => {
    const { state, step } = mount({ playhead: 105 });
    // 3 s after the music's start: second 13 of the song, and it plays.
    expect(state.seeks).toEqual([13]);
    expect(state.paused).toBe(false);
    // The song runs a little ahead of the playhead: within the limit it is left alone…
    state.currentTime = 13.3;
    state.seeks = [];
    step({ playhead: 105.2 });
    step({ playhead: 105.64 });
    expect(state.seeks).toEqual([]);
    // …past it, it goes back to where the video is.
    step({ playhead: 105.7 });
    expect(state.seeks).toHaveLength(1);
    expect(state.seeks[0]).toBeCloseTo(13.7, 9);
    // Looping: 25 s after the music's start of a 20 s stretch is second 15 again.
    step({ playhead: 127 });
    expect(state.seeks.at(-1)).toBe(15);
  });

  it.each([
    ["the video pauses", { videoPlaying: false }],
    ["the playhead is before the music's start", { playhead: 101.5 }],
    ["the playhead reaches the trim end", { playhead: 140 }],
    ["the song ended without looping", { playhead: 123, music: { ...SONG, loop: false } }],
  ] as [string, Partial<MusicPreviewProps>][])("pauses without seeking when %s", (_name, change) => {
    const { state, step } = mount({ playhead: 105 });
    state.seeks = [];
    step(change);
    expect(state.paused).toBe(true);
    expect(state.seeks).toEqual([]);
  });

  it("plays at the video's rate, ducks under speech and is silent when muted", () => {
    const video = createRef<HTMLVideoElement>();
    const videoElement = document.createElement("video");
    (video as { current: HTMLVideoElement }).current = videoElement;
    videoElement.playbackRate = 2;
    const cue = { id: "c", start: 104, end: 106, text: "halo" };
    const { element, state, step } = mount({ playhead: 105, video, cues: [cue], volume: 0.8 });
    expect(state.playbackRate).toBe(2);
    expect(element.volume).toBeCloseTo(0.5 * 0.3 * 0.8, 9);
    step({ playhead: 107, video, cues: [cue], volume: 0.8 });
    expect(element.volume).toBeCloseTo(0.4, 9);
    step({ playhead: 107, video, cues: [cue], volume: 0.8, muted: true });
    expect(element.volume).toBe(0);
  });

  it("reports the song's length to one decimal once, when it differs", () => {
    const onDuration = vi.fn();
    const { element, state } = mount({ videoPlaying: false, onDuration, music: { ...SONG, duration: undefined } });
    state.duration = 184.26;
    fireEvent(element, new Event("loadedmetadata"));
    expect(onDuration).toHaveBeenCalledWith(184.3);
    const other = mount({ videoPlaying: false, onDuration: vi.fn() });
    other.state.duration = 30.02;
    fireEvent(other.element, new Event("loadedmetadata"));
    expect(onDuration).toHaveBeenCalledTimes(1);
  });
});
