// Pickers of the output ratios, the render quality and the video encoder, the GPU Strict notice
// and the small layout drawing.
import { useId } from "react";
import type { OutputRatio, RenderQualityChoice, SettingsFieldSetter, VideoEncoder } from "../jobOptions";
import { OUTPUT_RATIOS } from "../jobOptions";
import { OUTPUT_RATIO_LABELS, RENDER_QUALITIES, qualitySupport, type SourceSize } from "./renderQuality";

export function OutputVariantPicker(props: { list: readonly string[]; disabled?: boolean; onChange(list: OutputRatio[]): void }) {
  const chosen: OutputRatio[] = props.list.length > 0 ? (props.list as OutputRatio[]) : ["tiktok"];
  const only = chosen.length === 1 ? chosen[0] : null;
  const id = useId();
  return (
    <fieldset className="output-variants" disabled={props.disabled}>
      <legend className="field-label">Rasio output</legend>
      <div className="output-variants-options">
        {OUTPUT_RATIOS.map((ratio) => (
          <label key={ratio} className="output-variant">
            <input
              type="checkbox"
              aria-labelledby={`${id}-${ratio}`}
              checked={chosen.includes(ratio)}
              disabled={props.disabled || ratio === only}
              onChange={(event) => props.onChange(event.target.checked ? [...chosen, ratio] : chosen.filter((entry) => entry !== ratio))}
            />
            <span id={`${id}-${ratio}`}>{OUTPUT_RATIO_LABELS[ratio]}</span>
          </label>
        ))}
      </div>
      <p className="output-variants-caption">
        {chosen.length === 1 ? "1 hasil per klip" : `${chosen.length} hasil per klip · analisis dipakai bersama`}
      </p>
    </fieldset>
  );
}

/** What a caller does with the picker's list: the ratios, and the first one as the preset. */
export function applyOutputRatios(setter: SettingsFieldSetter, list: OutputRatio[]): void {
  setter("output_variants", list);
  setter("output_preset", list[0]);
}

export function RenderQualityPicker(props: {
  value: string;
  outputPreset: string;
  sources: readonly SourceSize[];
  disabled?: boolean;
  onChange(value: RenderQualityChoice): void;
}) {
  // Every quality stays open: a source below one is scaled up (its clips' details say so).
  const support = qualitySupport(props.outputPreset, props.sources);
  const shown = RENDER_QUALITIES.some((quality) => quality.id === props.value) ? props.value : "auto";
  return (
    <label className="setting-field">
      <span className="field-label">Render Quality</span>
      <select
        className="setting-select"
        value={shown}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.value as RenderQualityChoice)}
      >
        <option value="auto">{`Auto (${support.autoLabel})`}</option>
        {RENDER_QUALITIES.map((quality) => (
          <option key={quality.id} value={quality.id}>
            {quality.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The parts of the GPU diagnostics the encoder picker reads. */
export interface EncoderDiagnostics {
  video_encoder?: { label?: string; hardware?: boolean; reason?: string } | null;
  video_encoders?: ReadonlyArray<{ id?: string; available?: boolean }> | null;
}

const ENCODER_OPTIONS: ReadonlyArray<{ id: Exclude<VideoEncoder, "auto">; label: string; hardware: boolean }> = [
  { id: "nvenc", label: "NVIDIA NVENC — GPU strict", hardware: true },
  { id: "qsv", label: "Intel Quick Sync (CPU compose + encode GPU)", hardware: true },
  { id: "amf", label: "AMD AMF (CPU compose + encode GPU)", hardware: true },
  { id: "cpu", label: "CPU x264", hardware: false },
];

export function VideoEncoderPicker(props: {
  value: string;
  diagnostics?: EncoderDiagnostics | null;
  disabled?: boolean;
  onChange(value: VideoEncoder): void;
}) {
  const detected = props.diagnostics?.video_encoder;
  const autoLabel = detected?.hardware && detected.label ? detected.label : "CPU x264";
  const available = new Set(
    (props.diagnostics?.video_encoders ?? []).filter((entry) => entry?.available === true).map((entry) => entry.id),
  );
  return (
    <label className="setting-field">
      <span className="field-label">Encoder Render</span>
      <select
        className="setting-select"
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.value as VideoEncoder)}
      >
        <option value="auto">{`Auto (${autoLabel})`}</option>
        {ENCODER_OPTIONS.map((option) => (
          <option key={option.id} value={option.id} disabled={option.hardware && !available.has(option.id)}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function GpuStrictNotice(props: {
  encoder: string;
  subtitleMode: string;
  brandName: string;
  brandLogo: string;
  sourceCredit: boolean;
}) {
  if (props.encoder !== "nvenc") return null;
  const ownBranding = props.brandName.trim() !== "" || props.brandLogo !== "";
  const conflicts: string[] = [];
  if (props.subtitleMode === "on") conflicts.push("Subtitle (mode: Aktif)");
  if (ownBranding) conflicts.push("Branding channel Anda (nama/logo)");
  return (
    <section className="gpu-strict-notice" role="note">
      <p className="gpu-strict-title">GPU Strict aktif (NVIDIA NVENC)</p>
      <ul>
        <li>
          Semua tahap video (decode, crop/scale, split/grid/PiP, layout/pan) wajib berjalan di GPU dan encode wajib NVENC -- tidak ada
          fallback diam-diam ke CPU compositing.
        </li>
        <li>
          Layout yang belum punya compositor GPU-native membuat render <strong>gagal sebelum/saat mulai</strong>, bukan diam-diam memakai
          CPU.
        </li>
        <li>
          Subtitle dan branding channel Anda (nama/logo) selalu membuat render gagal, karena belum ada compositor GPU-native untuk keduanya.
        </li>
        <li>
          <strong>Tetap di GPU, presisi terbatas</strong> (bukan pelanggaran Strict): dynamic zoom/pan memakai satu level zoom rata-rata per
          klip, bukan evaluasi per-frame penuh -- ini keterbatasan presisi filter, bukan CPU fallback.
        </li>
        <li>
          Tetap sah di CPU (bukan tahap kompositor video): transkripsi, analisis topik/momen, perhitungan Party Sync, audio ringan,
          thumbnail, metadata/storage/queue/validasi.
        </li>
      </ul>
      {conflicts.length > 0 && (
        <p className="gpu-strict-conflict">
          {`Konfigurasi saat ini tidak kompatibel dengan GPU Strict: ${conflicts.join(
            ", ",
          )}. Render akan ditolak sebelum mulai. Pilih Auto/CPU, atau nonaktifkan fitur tersebut.`}
        </p>
      )}
      {props.subtitleMode === "auto" && (
        <p className="gpu-strict-note">
          Subtitle mode Auto: baru diketahui per klip (aktif hanya bila video punya ucapan) -- klip yang ternyata butuh subtitle akan
          ditolak saat itu juga, bukan langsung di awal job.
        </p>
      )}
      {props.sourceCredit && !ownBranding && (
        <p className="gpu-strict-note">
          Atribusi channel sumber aktif: akan menggagalkan render HANYA bila video sumber ini punya channel untuk diatribusikan.
        </p>
      )}
    </section>
  );
}

export function LayoutSchematic({ layout }: { layout: string }) {
  return (
    <span className="layout-schematic" data-layout={layout} aria-hidden="true">
      <span />
      <span />
      <span />
      <span />
    </span>
  );
}
