// One item's settings before its render starts, or a finished item's re-render settings.
import { ClipCountInput } from "../common/controls/ClipCountInput";
import { useId, useState } from "react";
import { Modal } from "../common/modal";
import {
  defaultSettings,
  storedSettings,
  withItemSettingsField,
  type SettingsFieldSetter,
  type StoredJobOptions,
} from "../common/jobOptions";
import { OutputVariantPicker, RenderQualityPicker, VideoEncoderPicker, type EncoderDiagnostics } from "../common/controls/Pickers";
import { ClipDurationControl, HighlightDurationControl } from "../common/controls/DurationControls";
import { DENSITY_CHOICES, LAYOUT_CHOICES } from "./settingsText";
import { SwitchCard } from "../common/controls/SwitchCard";
import type { ItemOptions, QueueItem } from "../common/queue/types";

const SWITCHES: ReadonlyArray<[string, string, string]> = [
  ["smart_layout_enabled", "Smart Layout", "Pilih komposisi sesuai isi video."],
  ["detect_faces", "Deteksi wajah", "Temukan wajah untuk framing dan ekspresi."],
  ["active_speaker_tracking", "Ikuti pembicara", "Jaga pembicara aktif tetap di tengah."],
  ["smart_framing", "Smart Framing", "Sesuaikan crop mengikuti subjek."],
  ["subtitle_translate_indonesian", "Terjemahan Indonesia", "Bahasa asli tetap tampil bersama terjemahan."],
  ["audio_enhance", "Enhanced Audio", "Bersihkan dan ratakan suara hasil."],
  ["highlight_reel_enabled", "Video Highlight", "Satu video kompilasi dibuat dari video sumber setelah klip utama selesai."],
];

export function ItemConfigDialog(props: {
  item: QueueItem;
  position: number;
  retryMode: boolean;
  downloadStarted: boolean;
  savedConfigurations: ReadonlyArray<{ name: string; settings: StoredJobOptions }>;
  diagnostics?: EncoderDiagnostics | null;
  onSave: (options: ItemOptions) => void;
  onRerender: (options: ItemOptions) => void;
  onClose: () => void;
}) {
  const titleId = useId();
  const { item } = props;
  const [draft, setDraft] = useState<ItemOptions>(() => ({ ...item.options, ...storedSettings(item.options) }));
  const set = (field: string, value: unknown) => setDraft((current) => ({ ...current, ...withItemSettingsField(current, field, value) }));
  const setter: SettingsFieldSetter = (field, value) => set(field, value);
  const sources = item.sourceWidth && item.sourceHeight ? [{ width: item.sourceWidth, height: item.sourceHeight }] : [];
  const faceOff = !draft.detect_faces;
  return (
    <div className="modal-click-outside" onMouseDown={(event) => event.target === event.currentTarget && props.onClose()}>
      <Modal kind="item-config" onEscape={props.onClose} labelledBy={titleId} className="dashboard-dialog item-config-dialog">
        <div className="dashboard-dialog-head">
          <div>
            <p className="section-label">{props.retryMode ? "ULANGI RENDER" : "KONFIGURASI VIDEO"}</p>
            <h2 id={titleId}>{item.label}</h2>
          </div>
          <p className="item-config-position">{`#${props.position}`}</p>
        </div>
        <p>
          {props.retryMode
            ? "Video ini sudah selesai. Ubah setting yang diinginkan lalu render ulang -- tahap yang tidak terpengaruh (transkrip, analisis) otomatis dilewati bila belum berubah."
            : "Hanya video ini berubah. Pengaturan masih dapat diedit sampai giliran render dimulai."}
        </p>
        {props.savedConfigurations.length > 0 && (
          <div className="item-config-presets">
            <p className="field-label">Preset tersimpan</p>
            <div className="item-config-preset-buttons">
              {props.savedConfigurations.map((config) => (
                <button
                  key={config.name}
                  type="button"
                  className="button-chip"
                  onClick={() => setDraft((d) => ({ ...d, ...storedSettings(config.settings) }))}
                >
                  {config.name}
                </button>
              ))}
            </div>
          </div>
        )}
        <div className="item-config-body">
          <section className="item-config-section">
            <div className="item-config-fields">
              <label className="setting-field">
                <span className="field-label">Jumlah klip</span>
                <ClipCountInput value={draft.clip_count} onChange={(value) => set("clip_count", value)} />
              </label>
              <div className="item-config-wide">
                <OutputVariantPicker
                  list={draft.output_variants}
                  onChange={(list) =>
                    setDraft((d) => ({ ...d, ...withItemSettingsField({ ...d, output_variants: list }, "output_preset", list[0]) }))
                  }
                />
              </div>
              <RenderQualityPicker
                value={draft.render_quality}
                outputPreset={draft.output_preset}
                sources={sources}
                onChange={(v) => set("render_quality", v)}
              />
              <VideoEncoderPicker value={draft.video_encoder} diagnostics={props.diagnostics} onChange={(v) => set("video_encoder", v)} />
              <label className="setting-field">
                <span className="field-label">Kerapatan analisis</span>
                <select
                  className="setting-select"
                  value={String(draft.visual_sample_interval)}
                  onChange={(e) => set("visual_sample_interval", e.target.value === "adaptive" ? "adaptive" : Number(e.target.value))}
                >
                  {DENSITY_CHOICES.map((choice) => (
                    <option key={String(choice.value)} value={String(choice.value)}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="setting-field">
                <span className="field-label">Layout</span>
                <select
                  className="setting-select"
                  value={draft.smart_layout_layout}
                  disabled={!draft.smart_layout_enabled}
                  onChange={(e) => set("smart_layout_layout", e.target.value)}
                >
                  {LAYOUT_CHOICES.map((choice) => (
                    <option key={choice.value} value={choice.value}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="setting-field">
                <span className="field-label">Face ID</span>
                <select
                  className="setting-select"
                  value={draft.face_identity_mode}
                  disabled={faceOff}
                  onChange={(e) => set("face_identity_mode", e.target.value)}
                >
                  <option value="auto">Otomatis</option>
                  <option value="full">Penuh</option>
                  <option value="lite">Lite</option>
                  <option value="off">Mati</option>
                </select>
              </label>
              <label className="setting-field">
                <span className="field-label">Voice ID</span>
                <select
                  className="setting-select"
                  value={draft.voice_identity_mode}
                  disabled={faceOff}
                  onChange={(e) => set("voice_identity_mode", e.target.value)}
                >
                  <option value="auto">Otomatis</option>
                  <option value="on">Aktif</option>
                  <option value="off">Mati</option>
                </select>
              </label>
              <label className="setting-field item-config-zoom">
                <span className="field-label">Zoom wajah</span>
                <span className="item-config-zoom-control">
                  <input
                    type="range"
                    className="dashboard-range"
                    min={1}
                    max={2}
                    step={0.05}
                    value={draft.crop_zoom}
                    onChange={(e) => set("crop_zoom", Number(e.target.value))}
                  />
                  <span className="dashboard-zoom-value" aria-hidden="true">{`${Number(draft.crop_zoom).toFixed(2)}×`}</span>
                </span>
              </label>
              <label className="setting-field">
                <span className="field-label">Subtitle</span>
                <select className="setting-select" value={draft.subtitle_mode} onChange={(e) => set("subtitle_mode", e.target.value)}>
                  <option value="auto">Auto</option>
                  <option value="on">Aktif</option>
                  <option value="off">Nonaktif</option>
                </select>
              </label>
            </div>
            <div className="item-config-switches">
              {SWITCHES.map(([field, label, note]) => (
                <SwitchCard
                  key={field}
                  title={label}
                  note={note}
                  checked={draft[field] === true}
                  onChange={(checked) => set(field, checked)}
                />
              ))}
            </div>
          </section>
          <section className="item-config-section">
            <p className="field-label">Durasi klip</p>
            <p className="dashboard-hint">
              Auto mengikuti pergantian topik natural. Custom membiarkan Anda menentukan sendiri rentang durasinya.
            </p>
            <ClipDurationControl options={draft} setter={setter} />
            {draft.highlight_reel_enabled && (
              <>
                <p className="field-label">Rentang durasi Highlight</p>
                <p className="dashboard-hint">Atur total panjang kompilasi dan panjang tiap momen di dalamnya secara terpisah.</p>
                <HighlightDurationControl options={draft} setter={setter} />
              </>
            )}
            <p className="field-label">Pengaturan unduhan</p>
            <p className="dashboard-hint">
              {props.downloadStarted
                ? "Dikunci karena unduhan sudah dimulai. Pengaturan analisis dan render tetap dapat diubah."
                : "Masih dapat diubah sebelum unduhan dimulai."}
            </p>
            <div className="item-config-switches">
              <SwitchCard
                title="Cookie browser"
                disabled={props.downloadStarted}
                checked={draft.youtube_browser_cookies}
                onChange={(checked) => set("youtube_browser_cookies", checked)}
              />
              <SwitchCard
                title="Auto-update yt-dlp"
                disabled={props.downloadStarted}
                checked={draft.yt_dlp_auto_update}
                onChange={(checked) => set("yt_dlp_auto_update", checked)}
              />
            </div>
          </section>
        </div>
        <div className="modal-actions">
          <button
            type="button"
            className="button-primary"
            data-autofocus=""
            onClick={() => (props.retryMode ? props.onRerender(draft) : props.onSave(draft))}
          >
            {props.retryMode ? "Render Ulang dengan Konfigurasi Ini" : "Simpan untuk Video Ini"}
          </button>
          <button type="button" className="button-quiet" onClick={() => setDraft((d) => ({ ...d, ...defaultSettings() }))}>
            Reset Default
          </button>
          <button type="button" className="button-quiet" onClick={props.onClose}>
            Batal
          </button>
        </div>
      </Modal>
    </div>
  );
}
