// The clip-duration and highlight-duration controls and the per-platform compatibility line.
import type { JobOptions, SettingsFieldSetter, StoredJobOptions } from "../jobOptions";
import { DualRangeSlider } from "./DualRangeSlider";
import { LineIcon } from "./LineIcon";
import {
  CLIP_DURATION_SCALE,
  CLIP_DURATION_TICKS,
  HIGHLIGHT_TICKS,
  HIGHLIGHT_TOTAL_SCALE,
  durationCompatibility,
  platformMarkers,
  tickDuration,
  type CompatStatus,
} from "./durations";

type Options = StoredJobOptions | JobOptions;

const CLIP_MARKERS = platformMarkers(14400);
const HIGHLIGHT_MARKERS = platformMarkers(3600);

const TONE_ICONS = { ok: "check", warning: "warning", error: "cross" } as const;

export function DurationCompatLine({ status }: { status: CompatStatus }) {
  return (
    <p className={`duration-compat duration-compat-${status.tone}`}>
      <LineIcon name={TONE_ICONS[status.tone]} size={14} />
      <span>{status.tone === "ok" ? "Muat untuk semua platform yang didukung" : status.text}</span>
    </p>
  );
}

export function ClipDurationControl({ options, setter }: { options: Options; setter: SettingsFieldSetter }) {
  const custom = options.timing_mode === "custom";
  return (
    <div className="duration-control">
      <p className="section-label">Durasi Klip</p>
      <p className="duration-control-hint">Atur rentang durasi klip yang diinginkan. Klip yang dihasilkan akan berada dalam rentang ini.</p>
      <div className="duration-mode" role="group" aria-label="Mode">
        <span className="field-label">Mode</span>
        <button
          type="button"
          className={custom ? "button-chip" : "button-chip button-chip-active"}
          aria-pressed={!custom}
          onClick={() => setter("timing_mode", "smart")}
        >
          Auto
        </button>
        <button
          type="button"
          className={custom ? "button-chip button-chip-active" : "button-chip"}
          aria-pressed={custom}
          onClick={() => setter("timing_mode", "custom")}
        >
          Custom
        </button>
      </div>
      {custom ? (
        <>
          <DualRangeSlider
            min={5}
            max={14400}
            minGap={5}
            value={[options.custom_min_duration, options.custom_max_duration]}
            onChange={([low, high]) => {
              setter("custom_min_duration", low);
              setter("custom_max_duration", high);
            }}
            markers={CLIP_MARKERS}
            ticks={CLIP_DURATION_TICKS}
            scale={CLIP_DURATION_SCALE}
            formatLabel={tickDuration}
            floatingLabels
            label="Durasi Klip"
          />
          <DurationCompatLine status={durationCompatibility(options.custom_min_duration)} />
        </>
      ) : (
        <p className="duration-control-note">
          Klip mengikuti momen bicaranya hingga sekitar 60 detik, lalu selesai di akhir kalimat atau pada pergantian topik natural.
        </p>
      )}
    </div>
  );
}

const oneDecimal = (value: number) => `${value.toFixed(1)}s`;

export function HighlightDurationControl({ options, setter }: { options: Options; setter: SettingsFieldSetter }) {
  return (
    <div className="duration-control">
      <p className="section-label">Durasi Highlights</p>
      <p className="duration-control-hint">
        Tentukan bagian video yang akan diambil sebagai highlight, dipilih otomatis dari transcript, audio, dan visual.
      </p>
      <p className="field-label">Target total durasi kompilasi (bukan jaminan)</p>
      <DualRangeSlider
        min={10}
        max={3600}
        minGap={5}
        value={[options.highlight_total_min_seconds, options.highlight_total_max_seconds]}
        onChange={([low, high]) => {
          setter("highlight_total_min_seconds", low);
          setter("highlight_total_max_seconds", high);
        }}
        markers={HIGHLIGHT_MARKERS}
        ticks={HIGHLIGHT_TICKS}
        scale={HIGHLIGHT_TOTAL_SCALE}
        formatLabel={tickDuration}
        floatingLabels
        label="Target total durasi kompilasi"
      />
      <details className="duration-foldout">
        <summary>Kenapa batas bawah cuma "target", bukan jaminan?</summary>
        <p>
          Batas atas selalu ditegakkan. Batas bawah adalah target upaya terbaik -- rekaman dengan sedikit momen menonjol tetap menghasilkan
          kompilasi lebih pendek daripada memaksakan momen lemah masuk. Kalau target tidak tercapai, ini akan diberitahukan setelah selesai.
        </p>
      </details>
      <details className="duration-foldout">
        <summary>Pengaturan lanjutan highlight</summary>
        <p className="field-label">Durasi per-momen</p>
        <DualRangeSlider
          min={0.2}
          max={60}
          minGap={0.5}
          step={0.1}
          value={[options.highlight_clip_min_seconds, options.highlight_clip_max_seconds]}
          onChange={([low, high]) => {
            setter("highlight_clip_min_seconds", low);
            setter("highlight_clip_max_seconds", high);
          }}
          formatLabel={oneDecimal}
          label="Durasi per-momen"
        />
      </details>
    </div>
  );
}
