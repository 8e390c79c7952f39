// The processing settings of the configuration page: clip identity and output (subtitles,
// narration and framing are in `MediaSections`). Every control sets its field at once through the shell's setter.
import { useId, useState, type ReactNode } from "react";
import { errorText } from "../common/format";
import { ClipDurationControl, HighlightDurationControl } from "../common/controls/DurationControls";
import { OutputVariantPicker, RenderQualityPicker, applyOutputRatios } from "../common/controls/Pickers";
import { invoke, localFileAddress, pickFiles } from "../host";
import { SwitchCard } from "../common/controls/SwitchCard";
import { useShell } from "../common/shellContext";
import { openYouTubeSessionLogin, readYouTubeSession, useYouTubeSession } from "../common/youtubeSession";
import { clipCountOnLeave } from "../common/configurationRules";

export const BRAND_NAME_LIMIT = 25;

/** One titled section of the page with the categories it belongs to. */
export function Section(props: { label: string; title: string; categories?: string; className?: string; children?: ReactNode }) {
  const id = useId();
  return (
    <section className={`panel configuration-section ${props.className ?? ""}`} data-categories={props.categories} aria-labelledby={id}>
      <h2 id={id}>{props.label}</h2>
      <p className="section-label">{props.title}</p>
      {props.children}
    </section>
  );
}

export function Choice<T extends string>(props: {
  label: string;
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  disabled?: boolean;
  onChange(value: T): void;
}) {
  return (
    <label className="setting-field">
      <span className="field-label">{props.label}</span>
      <select
        className="setting-select"
        value={props.value}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.value as T)}
      >
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function IdentitySection() {
  const { settings, setSettingsField, showError, showNotice } = useShell();
  const length = Array.from(settings.brand_name).length;
  const chooseLogo = async () => {
    try {
      const picked = await pickFiles({ filters: [{ name: "Gambar", extensions: ["png", "jpg", "jpeg", "webp", "bmp"] }] });
      const source = Array.isArray(picked) ? picked[0] : picked;
      if (!source) return;
      const stored = await invoke("import_brand_logo", { source });
      setSettingsField("brand_logo", stored);
      showError(null);
      showNotice("Logo channel disimpan.");
    } catch (failure) {
      showError(errorText(failure));
    }
  };
  return (
    <Section label="Identitas Klip" title="Logo dan nama channel" categories="general">
      <div className="brand-logo-preview">
        {settings.brand_logo ? <img src={localFileAddress(settings.brand_logo)} alt="Logo channel" /> : <span>Belum ada logo</span>}
      </div>
      <label className="setting-field">
        <span className="field-label">Nama channel Anda</span>
        <input
          className="text-input"
          value={settings.brand_name}
          maxLength={BRAND_NAME_LIMIT}
          onChange={(e) => setSettingsField("brand_name", Array.from(e.target.value).slice(0, BRAND_NAME_LIMIT).join(""))}
        />
        <span className="field-counter">{`${length}/${BRAND_NAME_LIMIT}`}</span>
      </label>
      <p className="configuration-note">
        Maksimal 25 karakter, dan seluruhnya tampil di klip. Nama yang tidak muat satu baris dibungkus menjadi dua.
      </p>
      <div className="configuration-actions">
        <button type="button" className="button-secondary" onClick={() => void chooseLogo()}>
          Pilih Logo
        </button>
        <button
          type="button"
          className="button-quiet"
          disabled={!settings.brand_logo}
          onClick={() => {
            setSettingsField("brand_logo", "");
            showNotice("Logo channel dihapus.");
          }}
        >
          Hapus Logo
        </button>
      </div>
      <SwitchCard
        title="Atribusi channel sumber"
        checked={settings.brand_source_credit}
        onChange={(v) => setSettingsField("brand_source_credit", v)}
      />
    </Section>
  );
}

/** The clip count: each readable keystroke takes effect; leaving the field settles it. */
function ClipCountField() {
  const { settings, setSettingsField } = useShell();
  const [text, setText] = useState<string | null>(null);
  return (
    <label className="setting-field">
      <span className="field-label">Jumlah klip</span>
      <input
        type="number"
        className="setting-input"
        min={1}
        max={20}
        value={text ?? String(settings.clip_count)}
        onChange={(e) => {
          setText(e.target.value);
          const typed = Number(e.target.value);
          if (e.target.value.trim() !== "" && Number.isFinite(typed)) setSettingsField("clip_count", typed);
        }}
        onBlur={() => {
          setSettingsField("clip_count", clipCountOnLeave(text ?? String(settings.clip_count)));
          setText(null);
        }}
      />
    </label>
  );
}

function YouTubeSessionCard() {
  const { status, opening, checking } = useYouTubeSession();
  const shell = useShell();
  return (
    <div className="youtube-session-card">
      <p className="field-label">Login Sesi YouTube</p>
      <p>{status?.message || (checking ? "Memeriksa sesi browser khusus..." : "")}</p>
      <span className="pill">{status?.connected ? "TERHUBUNG" : "BELUM LOGIN"}</span>
      <div className="configuration-actions">
        <button
          type="button"
          className="button-secondary"
          disabled={opening || status?.browser_available === false}
          onClick={() => void openYouTubeSessionLogin(shell)}
        >
          Login Sesi
        </button>
        <button type="button" className="button-quiet" disabled={checking} onClick={() => void readYouTubeSession(shell)}>
          Cek Sesi
        </button>
      </div>
    </div>
  );
}

export function OutputSection() {
  const { settings, setSettingsField } = useShell();
  const smart = settings.smart_timing_enabled;
  return (
    <Section label="Output" title="Klip dan format" categories="video">
      <ClipCountField />
      <SwitchCard title="Smart Timing" checked={smart} onChange={(v) => setSettingsField("smart_timing_enabled", v)} />
      <SwitchCard
        title="Include reactions"
        checked={settings.include_reactions}
        disabled={!smart}
        onChange={(v) => setSettingsField("include_reactions", v)}
      />
      <SwitchCard
        title="Avoid duplicate moments"
        checked={settings.avoid_duplicate_moments}
        disabled={!smart}
        onChange={(v) => setSettingsField("avoid_duplicate_moments", v)}
      />
      <ClipDurationControl options={settings} setter={setSettingsField} />
      <OutputVariantPicker list={settings.output_variants} onChange={(list) => applyOutputRatios(setSettingsField, list)} />
      <RenderQualityPicker
        value={settings.render_quality}
        outputPreset={settings.output_preset}
        sources={[]}
        onChange={(v) => setSettingsField("render_quality", v)}
      />
      <SwitchCard
        title="Sesi browser YouTube"
        checked={settings.youtube_browser_cookies}
        onChange={(v) => setSettingsField("youtube_browser_cookies", v)}
      />
      <SwitchCard
        title="Update otomatis yt-dlp"
        checked={settings.yt_dlp_auto_update}
        onChange={(v) => setSettingsField("yt_dlp_auto_update", v)}
      />
      <SwitchCard
        title="Video Highlight tambahan"
        note="Setiap video menghasilkan klip utama sesuai jumlah di atas, lalu satu Highlight terpisah dari source asli."
        checked={settings.highlight_reel_enabled}
        onChange={(v) => setSettingsField("highlight_reel_enabled", v)}
      />
      {settings.highlight_reel_enabled && (
        <div className="configuration-subsection">
          <Choice
            label="Rasio Highlight"
            value={settings.highlight_aspect}
            options={[
              ["16:9", "16:9 video biasa"],
              ["9:16", "9:16 vertikal"],
            ]}
            onChange={(v) => setSettingsField("highlight_aspect", v)}
          />
          <SwitchCard
            title="Highlight Shorts"
            checked={settings.highlight_shorts}
            onChange={(v) => setSettingsField("highlight_shorts", v)}
          />
          <p className="field-label">Rentang durasi Highlight</p>
          <HighlightDurationControl options={settings} setter={setSettingsField} />
        </div>
      )}
      <YouTubeSessionCard />
      <SwitchCard title="Audio enhancement" checked={settings.audio_enhance} onChange={(v) => setSettingsField("audio_enhance", v)} />
    </Section>
  );
}
