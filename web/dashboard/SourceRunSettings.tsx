// Step 2 of "Video Baru", "Atur hasil": the rows of settings that matter for one run (output and
// quality, layout and zoom, durations, the highlight video). Every change is stored at once.
import { useEffect, useState } from "react";
import { ClipCountInput } from "../common/controls/ClipCountInput";
import {
  OutputVariantPicker,
  RenderQualityPicker,
  VideoEncoderPicker,
  applyOutputRatios,
  LayoutSchematic,
} from "../common/controls/Pickers";
import { ClipDurationControl, HighlightDurationControl } from "../common/controls/DurationControls";
import { RENDER_QUALITIES } from "../common/controls/renderQuality";
import { durationCompatibility } from "../common/controls/durations";
import type { SettingsFieldSetter, StoredJobOptions } from "../common/jobOptions";
import { STORAGE_KEYS, readStored, storeNow } from "../common/storage";
import { joinParts } from "../common/textParts";
import { aspectLabel } from "../common/queue/formats";
import { durationText } from "./submission";
import { DENSITY_CHOICES, LAYOUT_CHOICES, layoutLabel } from "./settingsText";
import { BlockHead, SettingRowText } from "./SourceStepParts";
import { SwitchCard } from "../common/controls/SwitchCard";

export interface SourceRunSettingsProps {
  busy: boolean;
  /** The probed size of the current source, when known. */
  sources: Array<{ width: number; height: number }>;
  diagnostics: unknown;
  settings: StoredJobOptions;
  setSettingsField: SettingsFieldSetter;
}

function ratioSummary(settings: StoredJobOptions): string {
  const ratios =
    Array.isArray(settings.output_variants) && settings.output_variants.length > 0 ? settings.output_variants : [settings.output_preset];
  return ratios.map(aspectLabel).join(" + ");
}

export function SourceRunSettings({ busy, sources, diagnostics, settings, setSettingsField }: SourceRunSettingsProps) {
  const [durationOpen, setDurationOpen] = useState<boolean>(() => readStored<boolean>(STORAGE_KEYS.durationPanelOpen, false));
  useEffect(() => {
    storeNow(STORAGE_KEYS.durationPanelOpen, durationOpen);
  }, [durationOpen]);
  const qualityLabel = RENDER_QUALITIES.find((q) => q.id === settings.render_quality)?.label ?? "Auto";
  const compat = settings.timing_mode === "custom" ? durationCompatibility(settings.custom_min_duration) : null;
  const zoom = Number(settings.crop_zoom);

  return (
    <fieldset disabled={busy} className="dashboard-settings">
      <details className="dashboard-setting-row">
        <summary>
          <SettingRowText title="Output & Kualitas" note="Jumlah klip, kualitas render, rasio output, dan encoder." />
          <span className="dashboard-setting-row-summary">
            {joinParts(
              [
                [settings.timing_mode === "custom" ? "Custom" : "Auto"],
                [`${settings.clip_count} klip`],
                [qualityLabel],
                // The ratios as the user knows them ("9:16"), not the preset's inner name.
                [ratioSummary(settings)],
              ],
              " · ",
            )}
          </span>
        </summary>
        <div className="dashboard-setting-row-body dashboard-setting-fields">
          <label className="setting-field">
            <span className="field-label">Jumlah klip</span>
            <ClipCountInput value={settings.clip_count} fallback={5} onChange={(value) => setSettingsField("clip_count", value)} />
          </label>
          <RenderQualityPicker
            value={settings.render_quality}
            outputPreset={settings.output_preset}
            sources={sources}
            onChange={(v) => setSettingsField("render_quality", v)}
          />
          <div className="dashboard-setting-wide">
            <OutputVariantPicker list={settings.output_variants} onChange={(list) => applyOutputRatios(setSettingsField, list)} />
          </div>
          <div className="dashboard-setting-wide">
            <VideoEncoderPicker
              value={settings.video_encoder}
              diagnostics={diagnostics as never}
              onChange={(v) => setSettingsField("video_encoder", v)}
            />
          </div>
        </div>
      </details>
      <details className="dashboard-setting-row">
        <summary>
          <SettingRowText title="Layout & Zoom Output" note="Susunan video dan kedekatan crop. Auto cocok untuk hampir semua source." />
          <span className="dashboard-setting-row-summary">{`${layoutLabel(settings.smart_layout_layout) ?? "Auto"} · ${zoom.toFixed(2)}×`}</span>
        </summary>
        <div className="dashboard-setting-row-body">
          <div className="dashboard-setting-block">
            <BlockHead
              label="Layout Output"
              title="Pilih susunan video"
              hint="Pilihan diterapkan sebelum analisis. Auto tetap dapat menyesuaikan source."
            />
            <div className="dashboard-layout-choices">
              {LAYOUT_CHOICES.map((layout) => (
                <button
                  key={layout.value}
                  type="button"
                  className="dashboard-layout-choice"
                  aria-pressed={settings.smart_layout_layout === layout.value}
                  onClick={() => setSettingsField("smart_layout_layout", layout.value)}
                >
                  <LayoutSchematic layout={layout.value} />
                  <span className="dashboard-layout-choice-text">
                    <strong>{layout.label}</strong>
                    <small>{layout.description}</small>
                  </span>
                </button>
              ))}
            </div>
          </div>
          <div className="dashboard-setting-block">
            <BlockHead
              label="Kerapatan Analisis"
              title="Atur ketelitian visual"
              hint="Gunakan rapat untuk ekspresi cepat dan longgar untuk konten statis."
            />
            <select
              aria-label="Kerapatan Analisis"
              className="setting-select dashboard-density-select"
              value={String(settings.visual_sample_interval)}
              onChange={(e) =>
                setSettingsField("visual_sample_interval", e.target.value === "adaptive" ? "adaptive" : Number(e.target.value))
              }
            >
              {DENSITY_CHOICES.map((choice) => (
                <option key={String(choice.value)} value={String(choice.value)}>
                  {choice.label}
                </option>
              ))}
            </select>
            <p className="dashboard-hint">{DENSITY_CHOICES.find((c) => c.value === settings.visual_sample_interval)?.description}</p>
            <p className="dashboard-note">
              Adaptif membaca tempo per segmen. Manual 0,1 detik menangkap ekspresi singkat; 2 detik cocok untuk tempo normal; 4-8 detik
              hanya untuk bagian statis.
            </p>
          </div>
          <div className="dashboard-setting-block">
            <BlockHead
              label="Zoom Output"
              title="Atur kedekatan crop"
              hint="Zoom lebih tinggi memperbesar subjek dan memotong lebih banyak tepi video."
            />
            <div className="dashboard-zoom">
              <div className="dashboard-zoom-preview" aria-hidden="true">
                <span className="dashboard-zoom-subject" style={{ transform: `scale(${zoom})` }}>
                  SUBJEK
                </span>
              </div>
              <label className="dashboard-zoom-control">
                <span className="field-label">Zoom</span>
                <input
                  type="range"
                  className="dashboard-range"
                  min={1}
                  max={2}
                  step={0.05}
                  value={settings.crop_zoom}
                  onChange={(e) => setSettingsField("crop_zoom", Number(e.target.value))}
                />
                <span className="dashboard-zoom-value">{`${zoom.toFixed(2)}×`}</span>
              </label>
            </div>
            <p className="dashboard-note">1.00× mempertahankan area paling luas. 2.00× memberi close-up paling rapat.</p>
          </div>
        </div>
      </details>
      <details
        className="dashboard-setting-row"
        open={durationOpen || compat?.tone === "error"}
        onToggle={(e) => setDurationOpen((e.target as HTMLDetailsElement).open)}
      >
        <summary>
          <SettingRowText title="Durasi Video" note="Rentang durasi klip dan video Highlight." />
          <span className="dashboard-setting-row-summary">
            {settings.timing_mode === "custom"
              ? `Custom · ${durationText(settings.custom_min_duration)}–${durationText(settings.custom_max_duration)}`
              : "Auto · mengikuti topik"}
          </span>
          {compat && compat.tone !== "ok" && (
            <span
              className={
                compat.tone === "error" ? "badge badge-failed dashboard-setting-row-chip" : "badge badge-working dashboard-setting-row-chip"
              }
            >
              {compat.text}
            </span>
          )}
        </summary>
        <div className="dashboard-setting-row-body">
          <ClipDurationControl options={settings} setter={setSettingsField} />
          {settings.highlight_reel_enabled && <HighlightDurationControl options={settings} setter={setSettingsField} />}
        </div>
      </details>
      <SwitchCard
        title="Buat Video Highlight"
        note="Satu video kompilasi dibuat dari video sumber itu sendiri setelah klip utama selesai."
        checked={settings.highlight_reel_enabled}
        onChange={(checked) => setSettingsField("highlight_reel_enabled", checked)}
      />
      {settings.highlight_reel_enabled && (
        <label className="setting-field dashboard-highlight-format">
          <span className="field-label">Format Highlight</span>
          <select
            className="setting-select"
            value={settings.highlight_aspect}
            onChange={(e) => setSettingsField("highlight_aspect", e.target.value)}
          >
            <option value="16:9">16:9 video biasa</option>
            <option value="9:16">9:16 vertikal</option>
          </select>
        </label>
      )}
    </fieldset>
  );
}
