// The transport bar: loop and range-only toggles, moves to the trim edges and by frames, play,
// stop, the timecode, playback rate, sound and the shortcut list toggle.
import type { ReactNode } from "react";
import { formatTimecode } from "../edit/timecode";
import { Icon } from "./icons";

export interface TransportProps {
  playing: boolean;
  loop: boolean;
  rangeOnly: boolean;
  rate: number;
  muted: boolean;
  volume: number;
  shortcutsShown: boolean;
  /** The timecode (a part of its own that follows the playhead). */
  timecode: ReactNode;
  onLoop(): void;
  onRangeOnly(): void;
  onToStart(): void;
  onFrame(direction: -1 | 1): void;
  onPlayPause(): void;
  onToEnd(): void;
  onStop(): void;
  onRate(rate: number): void;
  onMute(): void;
  onVolume(volume: number): void;
  onShortcuts(): void;
}

export const RATES = [0.5, 0.75, 1, 1.25, 1.5, 2];

/** The transport's timecode: in the cut view the offset from its start over its length. */
export function transportTimecode(playhead: number, duration: number, cut: { from: number; to: number } | null): string {
  return cut
    ? `${formatTimecode(playhead - cut.from)} / ${formatTimecode(cut.to - cut.from)}`
    : `${formatTimecode(playhead)} / ${formatTimecode(duration)}`;
}

export function Transport(p: TransportProps) {
  const toggle = (on: boolean) => (on ? "ew-toggle ew-on" : "ew-toggle");
  return (
    <div role="toolbar" aria-label="Kontrol pemutaran" className="ew-transport">
      <div className="ew-transport-side">
        <button type="button" className={toggle(p.loop)} aria-pressed={p.loop} title="Loop rentang trim" onClick={p.onLoop}>
          <Icon name="loop" /> Loop rentang
        </button>
        <button type="button" className={toggle(p.rangeOnly)} aria-pressed={p.rangeOnly} onClick={p.onRangeOnly}>
          <Icon name="range" /> Preview hanya rentang trim
        </button>
      </div>
      <div className="ew-transport-middle">
        <button type="button" title="Ke Awal rentang (Home)" aria-label="Ke Awal rentang" onClick={p.onToStart}>
          <Icon name="to-start" />
        </button>
        <button type="button" title="Frame - (←, Shift+← = 1 detik)" aria-label="Frame sebelumnya" onClick={() => p.onFrame(-1)}>
          <Icon name="frame-prev" />
        </button>
        <button
          type="button"
          className="ew-play"
          title={p.playing ? "Jeda (Spasi / K)" : "Putar (Spasi)"}
          aria-label={p.playing ? "Jeda" : "Putar"}
          onClick={p.onPlayPause}
        >
          <Icon name={p.playing ? "pause" : "play"} />
        </button>
        <button type="button" title="Frame + (→, Shift+→ = 1 detik)" aria-label="Frame berikutnya" onClick={() => p.onFrame(1)}>
          <Icon name="frame-next" />
        </button>
        <button type="button" title="Ke Akhir rentang (End)" aria-label="Ke Akhir rentang" onClick={p.onToEnd}>
          <Icon name="to-end" />
        </button>
        <button type="button" title="Stop: jeda dan kembali ke awal rentang" aria-label="Stop" onClick={p.onStop}>
          <Icon name="stop" />
        </button>
        <output className="ew-timecode" data-testid="timecode">
          {p.timecode}
        </output>
      </div>
      <div className="ew-transport-side">
        <select aria-label="Kecepatan putar" value={String(p.rate)} onChange={(event) => p.onRate(Number(event.target.value))}>
          {RATES.map((rate) => (
            <option key={rate} value={String(rate)}>
              {rate}x
            </option>
          ))}
        </select>
        <button
          type="button"
          title={p.muted ? "Nyalakan suara" : "Mute"}
          aria-label={p.muted ? "Nyalakan suara" : "Mute"}
          onClick={p.onMute}
        >
          <Icon name={p.muted ? "muted" : "volume"} />
        </button>
        <input
          type="range"
          aria-label="Volume"
          min={0}
          max={1}
          step={0.05}
          value={p.volume}
          onChange={(event) => p.onVolume(Number(event.target.value))}
        />
        <button
          type="button"
          className={toggle(p.shortcutsShown)}
          aria-pressed={p.shortcutsShown}
          title="Pintasan keyboard"
          aria-label="Pintasan keyboard"
          onClick={p.onShortcuts}
        >
          <Icon name="keyboard" />
        </button>
      </div>
    </div>
  );
}
