// "Video Baru": sources, the settings that matter for one run, estimates, and "Generate".
import { ClipCountInput } from "../common/controls/ClipCountInput";
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useShell } from "../common/shellContext";
import { useLanguage } from "../common/language";
import { STORAGE_KEYS, readStored, storeNow } from "../common/storage";
import { invoke, pickFiles } from "../host";
import { OutputVariantPicker, RenderQualityPicker, VideoEncoderPicker, applyOutputRatios, LayoutSchematic } from "../common/controls/Pickers";
import { ClipDurationControl, HighlightDurationControl } from "../common/controls/DurationControls";
import { qualityAfterProbe, RENDER_QUALITIES } from "../common/controls/renderQuality";
import { durationCompatibility } from "../common/controls/durations";
import { formatBytes } from "../common/format";
import { joinParts } from "../common/textParts";
import { addressLines, durationText, estimateRun, isValidAddress, type SourceChannel, type SourceKind } from "./submission";
import { submitSources } from "./sourceSubmit";
import { addSavedConfiguration } from "./savedConfigurations";
import { DENSITY_CHOICES, LAYOUT_CHOICES, layoutLabel } from "./settingsText";
import { ChannelConfirm, ChannelQuestionDialog, type ChannelPrompt } from "./ChannelQuestion";
import { SwitchCard } from "../common/controls/SwitchCard";
import type { QueueItem } from "../common/queue/types";

export function SourceInput(props: { appendItems(items: QueueItem[]): void; setThumbnail(id: string, address: string): void; runQueue(): void }) {
  const shell = useShell();
  const { locale } = useLanguage();
  const { settings, setSettingsField, dashboardInput, setDashboardInput } = shell;
  const [kind, setKind] = useState<SourceKind>(dashboardInput.sourceKind);
  const [reading, setReading] = useState(false);
  const [checking, setChecking] = useState(false);
  const [quality, setQuality] = useState<{ width: number; height: number; quality?: string } | null>(null);
  const [savePreset, setSavePreset] = useState(false);
  const [presetName, setPresetName] = useState("");
  const [durationOpen, setDurationOpen] = useState<boolean>(() => readStored<boolean>(STORAGE_KEYS.durationPanelOpen, false));
  const [prompt, setPrompt] = useState<ChannelPrompt | null>(null);
  const busy = reading || checking;

  useEffect(() => setKind((current) => (current === "playlist" && dashboardInput.sourceKind === "url" ? current : dashboardInput.sourceKind)), [dashboardInput.sourceKind, dashboardInput.probeGeneration]);
  useEffect(() => {
    storeNow(STORAGE_KEYS.durationPanelOpen, durationOpen);
  }, [durationOpen]);

  // The quality probe of the current source: 500 ms after typing settles, at once for a file.
  const lines = addressLines(dashboardInput.addresses);
  const probeSource =
    kind === "local" ? dashboardInput.localFile : kind === "url" && lines.length === 1 && isValidAddress(lines[0]) ? lines[0] : "";
  useEffect(() => {
    setQuality(null);
    if (!probeSource) return;
    let current = true;
    const timer = window.setTimeout(() => {
      invoke("probe_source_quality", { source: probeSource, sourceMode: kind === "local" ? "local" : "url" })
        .then((answer) => {
          if (!current || typeof answer !== "object" || answer === null) return;
          const a = answer as Record<string, unknown>;
          const width = Number(a.width);
          const height = Number(a.height);
          if (Number.isFinite(width) && Number.isFinite(height)) setQuality({ width, height, quality: String(a.quality ?? "") });
        })
        .catch(() => {});
    }, kind === "local" ? 0 : 500);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [probeSource, kind, dashboardInput.probeGeneration]);
  const sources = quality ? [{ width: quality.width, height: quality.height }] : [];
  useEffect(() => {
    if (!quality) return;
    const next = qualityAfterProbe(settings.render_quality, settings.output_preset, sources);
    if (next !== settings.render_quality) setSettingsField("render_quality", next);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [quality, settings.output_preset]);

  const diagnostics = shell.gpuTools?.diagnostics ?? null;
  const hardwareReported = (diagnostics as { video_encoder?: { hardware?: boolean } } | null)?.video_encoder?.hardware === true;
  const estimate = estimateRun(settings, hardwareReported);

  const detectLocalChannel = useCallback(async (path: string): Promise<SourceChannel | null> => {
    let answer: Record<string, unknown> | null = null;
    try {
      const raw = await invoke("detect_local_source_channel", { path });
      answer = typeof raw === "object" && raw !== null ? (raw as Record<string, unknown>) : null;
    } catch {
      answer = null;
    }
    const name = typeof answer?.name === "string" ? answer.name : "";
    const url = typeof answer?.url === "string" ? answer.url : "";
    if (answer?.source === "metadata" && name) return url ? { name, url } : { name };
    if (answer?.source === "search" && name) {
      const confirmed = await new Promise<SourceChannel | null | "reject">((resolve) =>
        setPrompt({ kind: "confirm", name, url, matchedTitle: String(answer?.matched_title ?? ""), answer: resolve }),
      );
      setPrompt(null);
      if (confirmed !== "reject") return confirmed;
    }
    const typed = await new Promise<SourceChannel | null>((resolve) => setPrompt({ kind: "question", answer: resolve }));
    setPrompt(null);
    return typed;
  }, []);

  const formRef = useRef<HTMLFormElement>(null);
  const submit = useCallback(async () => {
    await submitSources(
      {
        kind,
        addressText: dashboardInput.addresses,
        localPath: dashboardInput.localFile,
        settings,
        contentRightsAcknowledged: readStored<boolean>(STORAGE_KEYS.externalContentAcknowledged, false) === true,
        diskFreeBytes: typeof diagnostics?.disk_free_bytes === "number" ? diagnostics.disk_free_bytes : null,
        hardwareEncoderReported: hardwareReported,
        savePreset: { enabled: savePreset, name: presetName },
      },
      {
        invoke,
        now: () => Date.now(),
        showError: shell.showError,
        requireContentRights: () => shell.requireContentRights("dashboard"),
        setReading,
        setChecking,
        detectLocalChannel,
        appendItems: props.appendItems,
        setThumbnail: props.setThumbnail,
        saveConfiguration: (name, value) => addSavedConfiguration(name, value),
        presetFallbackName: () =>
          `Dashboard ${new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(new Date())}`,
        clearAfterSubmit: (submitted) =>
          setDashboardInput((input) => (submitted === "local" ? { ...input, localFile: "" } : { ...input, addresses: "" })),
        resetPreset: () => {
          setSavePreset(false);
          setPresetName("");
        },
        runQueue: props.runQueue,
      },
    );
  }, [kind, dashboardInput, settings, diagnostics, hardwareReported, savePreset, presetName, shell, detectLocalChannel, props, locale, setDashboardInput]);

  useEffect(() => {
    shell.setContentRightsResubmit("dashboard", () => formRef.current?.requestSubmit());
    return () => shell.setContentRightsResubmit("dashboard", null);
  }, [shell]);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) void submit();
  };
  const browse = async () => {
    const picked = await pickFiles({ multiple: false, directory: false, filters: [{ name: "Video", extensions: ["mp4", "mov", "mkv", "webm", "avi", "m4v"] }] }).catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path === "string" && path) {
      setDashboardInput((input) => ({ ...input, localFile: path }));
      shell.showError(null);
    }
  };

  const hint =
    kind === "url"
      ? lines.length > 0
        ? `${lines.length} tautan siap diproses`
        : "Satu URL per baris. Beberapa tautan diproses berurutan."
      : kind === "playlist"
        ? "Seluruh video di playlist dibaca saat Generate."
        : dashboardInput.localFile
          ? "File siap diproses di perangkat ini."
          : "Video tetap di perangkat Anda; tidak diunggah.";
  const qualityLabel = RENDER_QUALITIES.find((q) => q.id === settings.render_quality)?.label ?? "Auto";
  const compat = settings.timing_mode === "custom" ? durationCompatibility(settings.custom_min_duration) : null;

  const zoom = Number(settings.crop_zoom);

  return (
    <section className="panel dashboard-panel dashboard-source-panel">
      <header className="dashboard-panel-head">
        <div>
          <p className="section-label">Video Baru</p>
          <h2 className="dashboard-panel-title">Tambahkan sumber</h2>
          <p className="dashboard-panel-text">Masukkan sumber, periksa pengaturan hasil, lalu tekan Generate.</p>
        </div>
        <button type="button" className="button-quiet" onClick={() => shell.openPage("configuration")}>
          Ubah Konfigurasi
        </button>
      </header>
      <form ref={formRef} id="dashboard-source-form" className="dashboard-source-form" onSubmit={onSubmit}>
        <div className="dashboard-step dashboard-step-source">
          <StepLabel number="1" title="Sumber" />
          <div role="group" aria-label="Jenis sumber" className="dashboard-segmented">
            {(
              [
                ["url", "Tautan"],
                ["playlist", "Playlist"],
                ["local", "File Lokal"],
              ] as const
            ).map(([id, label]) => (
              <button key={id} type="button" aria-pressed={kind === id} disabled={busy} className="dashboard-segment" onClick={() => setKind(id)}>
                {label}
              </button>
            ))}
          </div>
          {kind === "url" && (
            <textarea
              aria-label="URL video"
              className="dashboard-source-text"
              disabled={busy}
              spellCheck={false}
              value={dashboardInput.addresses}
              placeholder={"Satu URL per baris\nhttps://www.youtube.com/watch?v=..."}
              onChange={(e) => setDashboardInput((input) => ({ ...input, addresses: e.target.value }))}
            />
          )}
          {kind === "playlist" && (
            <input
              aria-label="URL playlist"
              className="dashboard-source-line"
              disabled={busy}
              spellCheck={false}
              value={dashboardInput.addresses}
              placeholder="https://www.youtube.com/playlist?list=..."
              onChange={(e) => setDashboardInput((input) => ({ ...input, addresses: e.target.value }))}
            />
          )}
          {kind === "local" && (
            <button
              type="button"
              className={dashboardInput.localFile ? "dashboard-file-picker dashboard-file-picker-chosen" : "dashboard-file-picker"}
              disabled={busy}
              onClick={() => void browse()}
            >
              <span className="dashboard-file-picker-path">{dashboardInput.localFile || "Pilih file video dari perangkat"}</span>{" "}
              <span className="dashboard-file-picker-browse">Telusuri</span>
            </button>
          )}
          <p className="dashboard-hint" aria-live="polite">
            {hint}
          </p>
        </div>

        <div className="dashboard-step dashboard-step-settings">
          <StepLabel number="2" title="Atur hasil" hint="Buka baris untuk mengubah. Pengaturan tersimpan otomatis." />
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
                      [settings.output_preset],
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
                <RenderQualityPicker value={settings.render_quality} outputPreset={settings.output_preset} sources={sources} onChange={(v) => setSettingsField("render_quality", v)} />
                <div className="dashboard-setting-wide">
                  <OutputVariantPicker list={settings.output_variants} onChange={(list) => applyOutputRatios(setSettingsField, list)} />
                </div>
                <div className="dashboard-setting-wide">
                  <VideoEncoderPicker value={settings.video_encoder} diagnostics={diagnostics as never} onChange={(v) => setSettingsField("video_encoder", v)} />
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
                  <BlockHead label="Layout Output" title="Pilih susunan video" hint="Pilihan diterapkan sebelum analisis. Auto tetap dapat menyesuaikan source." />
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
                  <BlockHead label="Kerapatan Analisis" title="Atur ketelitian visual" hint="Gunakan rapat untuk ekspresi cepat dan longgar untuk konten statis." />
                  <select
                    aria-label="Kerapatan Analisis"
                    className="setting-select dashboard-density-select"
                    value={String(settings.visual_sample_interval)}
                    onChange={(e) => setSettingsField("visual_sample_interval", e.target.value === "adaptive" ? "adaptive" : Number(e.target.value))}
                  >
                    {DENSITY_CHOICES.map((choice) => (
                      <option key={String(choice.value)} value={String(choice.value)}>
                        {choice.label}
                      </option>
                    ))}
                  </select>
                  <p className="dashboard-hint">{DENSITY_CHOICES.find((c) => c.value === settings.visual_sample_interval)?.description}</p>
                  <p className="dashboard-note">
                    Adaptif membaca tempo per segmen. Manual 0,1 detik menangkap ekspresi singkat; 2 detik cocok untuk tempo normal; 4-8 detik hanya untuk bagian statis.
                  </p>
                </div>
                <div className="dashboard-setting-block">
                  <BlockHead label="Zoom Output" title="Atur kedekatan crop" hint="Zoom lebih tinggi memperbesar subjek dan memotong lebih banyak tepi video." />
                  <div className="dashboard-zoom">
                    <div className="dashboard-zoom-preview" aria-hidden="true">
                      <span className="dashboard-zoom-subject" style={{ transform: `scale(${zoom})` }}>
                        SUBJEK
                      </span>
                    </div>
                    <label className="dashboard-zoom-control">
                      <span className="field-label">Zoom</span>
                      <input type="range" className="dashboard-range" min={1} max={2} step={0.05} value={settings.crop_zoom} onChange={(e) => setSettingsField("crop_zoom", Number(e.target.value))} />
                      <span className="dashboard-zoom-value">{`${zoom.toFixed(2)}×`}</span>
                    </label>
                  </div>
                  <p className="dashboard-note">1.00× mempertahankan area paling luas. 2.00× memberi close-up paling rapat.</p>
                </div>
              </div>
            </details>
            <details className="dashboard-setting-row" open={durationOpen || compat?.tone === "error"} onToggle={(e) => setDurationOpen((e.target as HTMLDetailsElement).open)}>
              <summary>
                <SettingRowText title="Durasi Video" note="Rentang durasi klip dan video Highlight." />
                <span className="dashboard-setting-row-summary">
                  {settings.timing_mode === "custom"
                    ? `Custom · ${durationText(settings.custom_min_duration)}–${durationText(settings.custom_max_duration)}`
                    : "Auto · mengikuti topik"}
                </span>
                {compat && compat.tone !== "ok" && (
                  <span className={compat.tone === "error" ? "badge badge-failed dashboard-setting-row-chip" : "badge badge-working dashboard-setting-row-chip"}>{compat.text}</span>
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
                <select className="setting-select" value={settings.highlight_aspect} onChange={(e) => setSettingsField("highlight_aspect", e.target.value)}>
                  <option value="16:9">16:9 video biasa</option>
                  <option value="9:16">9:16 vertikal</option>
                </select>
              </label>
            )}
          </fieldset>
        </div>

        <div className="dashboard-step dashboard-step-estimate">
          <StepLabel number="3" title="Estimasi" />
          <div className="dashboard-estimate">
            <p className="dashboard-estimate-value">{[`~${estimate.minutes}`, " ", "menit", ` · ${formatBytes(estimate.bytes)}`]}</p>
            <p className="dashboard-hint">
              {estimate.ratios > 1 ? `${estimate.ratios} rasio berbagi analisis; render diulang per rasio.` : "Smart Layout berjalan otomatis setelah source siap."}
            </p>
          </div>
          <SwitchCard
            title="Simpan konfigurasi ini"
            note="Simpan layout, zoom, kualitas, subtitle, dan opsi aktif sebagai preset."
            checked={savePreset}
            onChange={setSavePreset}
          />
          {savePreset && (
            <input
              className="text-input"
              aria-label="Nama preset (opsional)"
              placeholder="Nama preset (opsional)"
              maxLength={60}
              value={presetName}
              onChange={(e) => setPresetName(e.target.value)}
            />
          )}
          <button type="submit" className="button-primary dashboard-generate" disabled={busy}>
            {reading ? "Membaca..." : checking ? "Memeriksa file..." : "Generate"}
          </button>
        </div>
      </form>
      {prompt?.kind === "confirm" && <ChannelConfirm prompt={prompt} />}
      {prompt?.kind === "question" && <ChannelQuestionDialog prompt={prompt} probe={(url) => invoke("probe_channel_from_url", { url })} />}
    </section>
  );
}

/** The number and name of a step of the panel, with its hint. */
function StepLabel(props: { number: string; title: string; hint?: string }) {
  return (
    <div className="dashboard-step-head">
      <p className="dashboard-step-label">
        <span className="dashboard-step-number">{props.number}</span> <span className="section-label">{props.title}</span>
      </p>
      {props.hint && <p className="dashboard-hint">{props.hint}</p>}
    </div>
  );
}

function SettingRowText(props: { title: string; note: string }) {
  return (
    <span className="dashboard-setting-row-text">
      <span className="dashboard-setting-row-title">{props.title}</span>{" "}
      <span className="dashboard-setting-row-note">{props.note}</span>
    </span>
  );
}

function BlockHead(props: { label: string; title: string; hint: string }) {
  return (
    <div className="dashboard-setting-block-head">
      <p className="section-label">{props.label}</p>
      <p className="dashboard-setting-block-title">{props.title}</p>
      <p className="dashboard-hint">{props.hint}</p>
    </div>
  );
}
