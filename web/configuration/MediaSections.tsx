// The configuration page's subtitle, narration and framing settings. Every control sets its field
// at once through the shell's setter.
import { CAPTION_FONTS, shippedCaptionFont } from "../common/captionFonts";
import { useLanguage } from "../common/language";
import { SwitchCard } from "../common/controls/SwitchCard";
import { useShell } from "../common/shellContext";
import { VoiceTest } from "../common/controls/VoiceTest";
import { Choice, Section } from "./SettingsSections";

export function SubtitleSection() {
  const { settings, setSettingsField } = useShell();
  const off = settings.subtitle_mode === "off";
  return (
    <Section label="Subtitle" title="Teks otomatis" categories="subtitle">
      <div className="configuration-grid">
        <Choice
          label="Mode"
          value={settings.subtitle_mode}
          options={[
            ["auto", "Auto"],
            ["on", "Aktif"],
            ["off", "Nonaktif"],
          ]}
          onChange={(v) => setSettingsField("subtitle_mode", v)}
        />
        <Choice
          label="Posisi"
          value={settings.subtitle_position}
          options={[
            ["smart", "Smart Layout"],
            ["top", "Atas"],
            ["middle", "Tengah"],
            ["bottom", "Bawah"],
          ]}
          onChange={(v) => setSettingsField("subtitle_position", v)}
        />
        <Choice
          label="Mode bahasa subtitle"
          value={settings.subtitle_display_mode}
          disabled={off}
          options={[
            ["source", "Bahasa sumber saja"],
            ["translation", "Terjemahan saja"],
            ["bilingual", "Bilingual: sumber + terjemahan"],
          ]}
          onChange={(v) => setSettingsField("subtitle_display_mode", v)}
        />
        <Choice
          label="Bahasa terjemahan"
          value={settings.subtitle_target_language}
          disabled={off || settings.subtitle_display_mode === "source"}
          options={[
            ["id", "Bahasa Indonesia"],
            ["en", "Bahasa Inggris"],
          ]}
          onChange={(v) => setSettingsField("subtitle_target_language", v)}
        />
        <Choice
          label="Font"
          value={shippedCaptionFont(settings.subtitle_font)}
          options={CAPTION_FONTS.map((font) => [font, font] as const)}
          onChange={(v) => setSettingsField("subtitle_font", v)}
        />
        <label className="setting-field">
          <span className="field-label">Kosa kata khusus</span>
          <textarea
            className="text-input"
            maxLength={1000}
            placeholder="Nama orang, brand, istilah teknis, dipisahkan koma"
            value={settings.subtitle_vocabulary}
            onChange={(e) => setSettingsField("subtitle_vocabulary", e.target.value)}
          />
        </label>
        <label className="setting-field">
          <span className="field-label">Warna teks</span>
          <input type="color" value={settings.subtitle_color} onChange={(e) => setSettingsField("subtitle_color", e.target.value)} />
        </label>
        <label className="setting-field">
          <span className="field-label">Warna sorotan</span>
          <input
            type="color"
            value={settings.subtitle_highlight_color}
            onChange={(e) => setSettingsField("subtitle_highlight_color", e.target.value)}
          />
        </label>
      </div>
      <SwitchCard
        title="Sorot kata aktif"
        checked={settings.subtitle_highlight}
        onChange={(v) => setSettingsField("subtitle_highlight", v)}
      />
    </Section>
  );
}

const ENGINE_NOTES: Record<string, string> = {
  edge: "Edge neural membutuhkan internet dan dapat berubah sewaktu-waktu.",
  provider: "Provider AI memakai endpoint /audio/speech dari Konfigurasi AI yang tersimpan.",
  windows: "Suara espeak-ng berjalan offline memakai suara yang terpasang di sistem.",
};

export function NarrationSection() {
  const { settings, setSettingsField } = useShell();
  const { language } = useLanguage();
  return (
    <Section label="Narasi" title="Voice-over otomatis" categories="subtitle">
      <SwitchCard
        title="Render narasi di klip"
        checked={settings.narration_enabled}
        onChange={(v) => setSettingsField("narration_enabled", v)}
      />
      <div className="configuration-grid">
        <Choice
          label="Sumber suara"
          value={settings.narration_engine}
          options={[
            ["edge", "Edge neural (eksperimental)"],
            ["provider", "Provider AI (/audio/speech)"],
            ["windows", "Suara espeak-ng (offline)"],
          ]}
          onChange={(v) => setSettingsField("narration_engine", v)}
        />
        <Choice
          label="Suara"
          value={settings.narration_voice}
          options={[
            ["female", "Wanita"],
            ["male", "Pria"],
          ]}
          onChange={(v) => setSettingsField("narration_voice", v)}
        />
      </div>
      <p className="configuration-note">{ENGINE_NOTES[settings.narration_engine]}</p>
      <VoiceTest engine={settings.narration_engine} voice={settings.narration_voice} language={language} />
    </Section>
  );
}

function Slider(props: { label: string; min: number; max: number; value: number; shown: string; onChange(value: number): void }) {
  return (
    <label className="setting-field">
      <span className="field-label">{props.label}</span>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={0.05}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
      />
      <span className="field-counter">{props.shown}</span>
    </label>
  );
}

export function FramingSection() {
  const { settings, setSettingsField } = useShell();
  const faces = settings.detect_faces;
  return (
    <Section label="Framing" title="Pelacakan visual" categories="video">
      <SwitchCard title="Smart framing" checked={settings.smart_framing} onChange={(v) => setSettingsField("smart_framing", v)} />
      <div className="configuration-card">
        <strong>Smart Layout</strong> <span className="pill">AUTO</span>
      </div>
      <SwitchCard title="Deteksi wajah" checked={faces} onChange={(v) => setSettingsField("detect_faces", v)} />
      <div className="configuration-grid">
        <Choice
          label="Face ID"
          value={settings.face_identity_mode}
          disabled={!faces}
          options={[
            ["auto", "Otomatis"],
            ["full", "Penuh"],
            ["lite", "Lite"],
            ["off", "Mati"],
          ]}
          onChange={(v) => setSettingsField("face_identity_mode", v)}
        />
        <Choice
          label="Voice ID"
          value={settings.voice_identity_mode}
          disabled={!faces}
          options={[
            ["auto", "Otomatis"],
            ["on", "Aktif"],
            ["off", "Mati"],
          ]}
          onChange={(v) => setSettingsField("voice_identity_mode", v)}
        />
        <Choice
          label="Mode framing"
          value={settings.framing_mode}
          options={[
            ["auto", "Auto"],
            ["fit", "Fit"],
            ["fill", "Fill"],
            ["center", "Center"],
          ]}
          onChange={(v) => setSettingsField("framing_mode", v)}
        />
      </div>
      <SwitchCard
        title="Ikuti pembicara aktif"
        checked={settings.active_speaker_tracking}
        disabled={!faces || !settings.smart_framing}
        onChange={(v) => setSettingsField("active_speaker_tracking", v)}
      />
      <Slider
        label="Zoom"
        min={1}
        max={2}
        value={settings.crop_zoom}
        shown={`${settings.crop_zoom.toFixed(2)}×`}
        onChange={(v) => setSettingsField("crop_zoom", v)}
      />
      <Slider
        label="Pan horizontal"
        min={-1}
        max={1}
        value={settings.crop_pan_x}
        shown={`${Math.round(settings.crop_pan_x * 100)}%`}
        onChange={(v) => setSettingsField("crop_pan_x", v)}
      />
      <Slider
        label="Pan vertikal"
        min={-1}
        max={1}
        value={settings.crop_pan_y}
        shown={`${Math.round(settings.crop_pan_y * 100)}%`}
        onChange={(v) => setSettingsField("crop_pan_y", v)}
      />
    </Section>
  );
}
